/*
 * Runs export, file writing and copying against real files in a temporary folder and the
 * application's clipboard, with a scripted chooser in place of the save dialog. A test sets the
 * chooser's answer before the call, then checks what the chooser was shown and what the file
 * holds. The export result has two layers: the outer one tells success from failure, the inner one
 * holds the path or is empty after a cancel. The slots share one folder, so each uses its own file
 * names.
 */
#include "ScriptedChooser.h"
#include "SegmentFixtures.h"

#include "store/Transcript.h"
#include "ui/transcript/DetailActions.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo;
using Format = jobs::Format;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers
// therefore compare with text that is not empty.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDetailActions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    void exportsToTheChosenFile()
    {
        store::Transcript meeting(store::TranscriptKind::meeting, QStringLiteral("週會"));
        meeting.setSegments({segment(65, 70, "你好", "S1")});
        // The source file need not exist: its path serves to give the folder in which the dialog
        // starts.
        meeting.setSourcePath(m_folder.filePath(QStringLiteral("meeting.m4a")));
        ScriptedChooser chooser;
        chooser.answer = m_folder.filePath(QStringLiteral("out.txt"));
        const auto written = ui::exportTranscript(meeting, Format::txt, 18, false, chooser);
        QVERIFY(written);
        QCOMPARE(*written, std::optional(*chooser.answer));
        QCOMPARE(chooser.proposedName, QStringLiteral("週會.txt"));
        QCOMPARE(chooser.startFolder, std::optional<QString>(m_folder.path()));
        QCOMPARE(chooser.extension, QStringLiteral("txt"));
        QCOMPARE(readFile(*chooser.answer), QStringLiteral("[1:05] 說話者 1： 你好"));
    }

    void dictationPlainTextHasNoTimes()
    {
        store::Transcript dictation(store::TranscriptKind::dictation, QString());
        dictation.setText(QStringLiteral("just words"));
        // The segment has times that could be written, so the plain result shows that a
        // dictation's text is preferred to its segments.
        dictation.setSegments({segment(0, 1, "just words")});
        ScriptedChooser chooser;
        chooser.answer = m_folder.filePath(QStringLiteral("d.txt"));
        QVERIFY(ui::exportTranscript(dictation, Format::txt, 18, false, chooser));
        QCOMPARE(readFile(*chooser.answer), QStringLiteral("just words"));
    }

    void cancellingWritesNothing()
    {
        store::Transcript memo(store::TranscriptKind::memo, QStringLiteral("memo"));
        // The answer stays unset, which the export sees as a cancelled dialog.
        ScriptedChooser chooser;
        const auto written = ui::exportTranscript(memo, Format::srt, 18, false, chooser);
        QVERIFY(written);
        // Cancelling is no failure: the outer result succeeds and the path inside is empty.
        QCOMPARE(*written, std::optional<QString>());
        // Filtered by ending because other slots leave .txt files in the same folder.
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files).filter(QStringLiteral(".srt")), QStringList());
    }

    void aFailedWriteIsReportedAndLeavesTheOldFile()
    {
        const QString existing = m_folder.filePath(QStringLiteral("keep.md"));
        QVERIFY(ui::writeTextFile(existing, QStringLiteral("old")));
        // The parent folders do not exist and writing does not create them, so the call has to
        // report failure.
        QVERIFY(!ui::writeTextFile(m_folder.filePath(QStringLiteral("missing/folder/x.md")), QStringLiteral("new")));
        QCOMPARE(readFile(existing), QStringLiteral("old"));
    }

    void copyReplacesTheClipboard()
    {
        // Something is put on the clipboard first; otherwise an empty clipboard afterwards would
        // prove nothing.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ui::copyToClipboard(QString());
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }
};

QTEST_MAIN(TestDetailActions)
#include "tst_DetailActions.moc"
