// The recorder panels with a real microphone (the test sound server's): what moves when a recording starts.
#include "LibraryFixture.h"

#include "ui/main/RecorderPanel.h"
#include "ui/main/RecordingsView.h"

#include <QTest>
#include <QThreadPool>

using namespace qelo;
using namespace qelo::ui;
using store::TranscriptKind;
using Phase = jobs::MeetingRecorder::Phase;

class TestRecorderPanel : public QObject
{
    Q_OBJECT

private slots:
    // Two clicks on one spot start and stop a recording: the button stays under the pointer when the meeting's
    // title field goes away.
    void theRecordButtonKeepsItsPlaceWhenARecordingStarts_data()
    {
        QTest::addColumn<TranscriptKind>("kind");
        QTest::newRow("meeting") << TranscriptKind::meeting;
        QTest::newRow("memo") << TranscriptKind::memo;
    }
    void theRecordButtonKeepsItsPlaceWhenARecordingStarts()
    {
        QFETCH(TranscriptKind, kind);
        LibraryFixture fixture;
        fixture.meeting->setIncludeSystemAudio(false);
        jobs::MeetingRecorder &recorder = kind == TranscriptKind::meeting ? *fixture.meeting : *fixture.memo;
        RecordingsView page(fixture.services(), kind);
        page.resize(900, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        RecordButton *button = page.panel()->recordButton();
        QVERIFY(button->isEnabled());
        const QPoint spot = button->mapTo(&page, button->rect().center());
        // A click where the pointer is: on whatever the page has at that spot.
        const auto clickAt = [&page](QPoint at) {
            QWidget *target = page.childAt(at);
            if (target)
                QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&page, at));
            return target;
        };

        QCOMPARE(clickAt(spot), static_cast<QWidget *>(button));
        QTRY_COMPARE(recorder.phase().kind, Phase::Kind::recording);
        QCOMPARE(page.panel()->state().titleField, false);
        // Once the page is laid out again, the button is where it was.
        QTRY_COMPARE(button->mapTo(&page, button->rect().center()), spot);
        QCOMPARE(clickAt(spot), static_cast<QWidget *>(button));
        QTRY_VERIFY(recorder.phase().kind != Phase::Kind::recording);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.phase().kind, Phase::Kind::idle, 30000);
        QThreadPool::globalInstance()->waitForDone();
    }
};

QTEST_MAIN(TestRecorderPanel)
#include "tst_RecorderPanel.moc"
