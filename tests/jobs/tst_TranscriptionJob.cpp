/*
 * Checks, without running a queue, how a job's stage becomes a progress fraction and a line of
 * text, when two stages are equal, and which stages count as active or finished. The first two are
 * table tests: a slot ending in _data builds the rows, and the slot of the same name runs once for
 * each row and fetches the columns by name, so the names and types in both must agree.
 */
#include "jobs/TranscriptionJob.h"

#include <QTest>

using qelo::jobs::TranscriptionJob;
using Stage = TranscriptionJob::Stage;
using namespace Qt::StringLiterals;

// QTest keeps column values as meta types, so Stage must be known as one before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(Stage)

class tst_TranscriptionJob : public QObject
{
    Q_OBJECT

private slots:
    void progressAndText_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<double>("progress"); // negative: indeterminate
        QTest::addColumn<QString>("text");

        QTest::newRow("decoding starts at zero") << Stage::decoding(0) << 0.0 << u"讀取音訊"_s;
        QTest::newRow("decoding is the first tenth") << Stage::decoding(1) << 0.1 << u"讀取音訊"_s;
        QTest::newRow("transcribing half way") << Stage::transcribing(0.5) << 0.45 << u"轉錄中"_s;
        QTest::newRow("speakers done") << Stage::speakers(1.0) << 0.95 << u"分辨說話者"_s;
        QTest::newRow("processing shows its message") << Stage::processing(u"整理文字"_s) << 0.95 << u"整理文字"_s;
        QTest::newRow("translation percentage") << Stage::processing(u"翻譯中 40%"_s) << 0.95 << u"翻譯中 40%"_s;
        QTest::newRow("done") << Stage::done({qelo::store::Entity::transcript, 3}) << 1.0 << u"完成"_s;
        QTest::newRow("failed shows its message") << Stage::failed(u"已取消"_s) << -1.0 << u"已取消"_s;
        QTest::newRow("waiting") << Stage::waiting() << -1.0 << u"等候中"_s;
    }
    void progressAndText()
    {
        QFETCH(Stage, stage);
        QFETCH(double, progress);
        QFETCH(QString, text);
        TranscriptionJob job;
        job.stage = stage;
        // A negative row value stands for std::nullopt. The others are compared with 1 added to
        // both sides, because qFuzzyCompare is relative and cannot match a value close to 0
        // against exactly 0, as in the first decoding row.
        if (progress < 0)
            QCOMPARE(job.progress(), std::nullopt);
        else
            QVERIFY(job.progress() && qFuzzyCompare(1 + *job.progress(), 1 + progress));
        QCOMPARE(job.stageText(), text);
    }

    void stageEquality_data()
    {
        QTest::addColumn<Stage>("a");
        QTest::addColumn<Stage>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same case, same fraction") << Stage::decoding(0.5) << Stage::decoding(0.5) << true;
        QTest::newRow("same case, other fraction") << Stage::decoding(0.5) << Stage::decoding(0.6) << false;
        QTest::newRow("same fraction, other case") << Stage::decoding(0.5) << Stage::transcribing(0.5) << false;
        QTest::newRow("messages compared") << Stage::failed(u"a"_s) << Stage::failed(u"b"_s) << false;
        QTest::newRow("processing vs failed with one text")
            << Stage::processing(u"a"_s) << Stage::failed(u"a"_s) << false;
        QTest::newRow("waiting") << Stage::waiting() << Stage::waiting() << true;
        // Two done stages with different record numbers differ, so equality covers the stage's
        // payload as well as its kind.
        QTest::newRow("done by transcript") << Stage::done({qelo::store::Entity::transcript, 1})
                                            << Stage::done({qelo::store::Entity::transcript, 2}) << false;
    }
    void stageEquality()
    {
        QFETCH(Stage, a);
        QFETCH(Stage, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
    }

    void activeAndFinished()
    {
        QVERIFY(Stage::decoding(0).isActive());
        QVERIFY(Stage::processing({}).isActive());
        QVERIFY(!Stage::waiting().isActive());
        // Waiting is neither active nor finished, so neither test can be written as the negation
        // of the other.
        QVERIFY(!Stage::waiting().isFinished());
        QVERIFY(Stage::done({}).isFinished());
        QVERIFY(Stage::failed({}).isFinished());
    }
};

QTEST_GUILESS_MAIN(tst_TranscriptionJob)
#include "tst_TranscriptionJob.moc"
