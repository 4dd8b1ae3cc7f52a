#include "common/Mailbox.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace qelo;

namespace {

// What a worker's result is for; records where it was used.
class Receiver : public QObject
{
public:
    QList<QThread *> usedOn;
    void use(int) { usedOn.append(QThread::currentThread()); }
};

// The worker's post, as every user of a mailbox writes it: the result goes to the mailbox, and the receiver
// is looked at only there, on its own thread.
void post(const QPointer<Receiver> &self, const std::shared_ptr<QObject> &mailbox, int result)
{
    QMetaObject::invokeMethod(
        mailbox.get(), [self, mailbox, result] { if (self) self->use(result); }, Qt::QueuedConnection);
}

// Spins for a while without sleeping, so that two threads meet at a fine grain.
void spin(int rounds)
{
    static std::atomic<int> sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// A worker posts a result while its receiver is deleted on the main thread. Run under ASan: a post that
// reaches the deleted receiver is a use after free.
class tst_Mailbox : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // Each round, the worker holds its result until the main thread has done what the row says, then posts.
    void aResultReachesOnlyALiveReceiverOnItsThread_data()
    {
        QTest::addColumn<bool>("deleteBeforePost");
        QTest::newRow("receiver alive") << false;
        QTest::newRow("receiver deleted between the result and the post") << true;
    }

    void aResultReachesOnlyALiveReceiverOnItsThread()
    {
        QFETCH(bool, deleteBeforePost);
        for (int round = 0; round < 200; ++round) {
            auto *receiver = new Receiver;
            auto mailbox = makeMailbox();
            QSignalSpy mailboxGone(mailbox.get(), &QObject::destroyed);
            QSemaphore resultReady;
            QSemaphore mayPost;
            QThreadPool::globalInstance()->start(
                [self = QPointer(receiver), mailbox = std::move(mailbox), &resultReady, &mayPost] {
                    resultReady.release();
                    mayPost.acquire();
                    post(self, mailbox, 42);
                });
            resultReady.acquire();
            if (deleteBeforePost)
                delete receiver;
            mayPost.release();
            // The mailbox goes once the worker and the posted function have let go of it.
            if (mailboxGone.isEmpty())
                QVERIFY(mailboxGone.wait(10000));
            QCOMPARE(mailboxGone.size(), 1);
            if (!deleteBeforePost) {
                QCOMPARE(receiver->usedOn, QList<QThread *>{thread()});
                delete receiver;
            }
        }
    }

    // No handshake: the deletion lands at a different point of the worker's post each round, down to a few
    // instructions around it, many times.
    void deletionAnywhereAroundThePostIsSafe()
    {
        constexpr int rounds = 2000;
        std::atomic<int> gone = 0;
        for (int round = 0; round < rounds; ++round) {
            auto *receiver = new Receiver;
            auto mailbox = makeMailbox();
            connect(mailbox.get(), &QObject::destroyed, this, [&gone] { ++gone; }, Qt::DirectConnection);
            std::atomic<bool> resultReady = false;
            std::atomic<bool> posted = false;
            QThreadPool::globalInstance()->start(
                [self = QPointer(receiver), mailbox = std::move(mailbox), &resultReady, &posted] {
                    resultReady = true;
                    post(self, mailbox, 42);
                    posted = true;
                });
            while (!resultReady)
                ;
            spin(round % 400);
            delete receiver;
            while (!posted)
                ;
        }
        QTRY_COMPARE(gone.load(), rounds);
    }
};

QTEST_GUILESS_MAIN(tst_Mailbox)
#include "tst_Mailbox.moc"
