/*
 * Sends real space key presses to focused widgets in a shown window and counts how often the
 * playback callback runs. Three widgets must keep the space for themselves, two must give it up,
 * and a disabled key must do nothing. The count carries on through the whole test, so the order of
 * the steps matters.
 */
#include "ui/transcript/MarkdownDocument.h"
#include "ui/transcript/PlaybackSpaceKey.h"
#include "ui/transcript/TranscriptDocument.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qelo::ui;

// A view with a title field, the transcript document, a summary editor, the notes and a button: the space
// bar plays and pauses from the button and the notes, and is typed into the three fields.
class TestPlaybackSpaceKey : public QObject
{
    Q_OBJECT

private slots:
    void spaceIsTypedIntoFieldsAndPlaysElsewhere()
    {
        QWidget view;
        auto *layout = new QVBoxLayout(&view);
        auto *title = new QLineEdit;
        auto *document = new TranscriptDocument;
        auto *summaryEditor = new QPlainTextEdit;
        auto *notes = new MarkdownDocument;
        auto *button = new QPushButton(QStringLiteral("x"));
        // The layout makes each widget a child of the view, which deletes them when it goes out of
        // scope.
        for (QWidget *widget : std::initializer_list<QWidget *>{title, document, summaryEditor, notes, button})
            layout->addWidget(widget);
        int toggles = 0;
        PlaybackSpaceKey key(&view, [&] { ++toggles; });
        view.show();
        view.activateWindow();
        // A widget has keyboard focus only in an active window, so the hasFocus() checks below
        // would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&view));

        for (QWidget *field : std::initializer_list<QWidget *>{title, document, summaryEditor}) {
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClick(field, Qt::Key_Space);
            QCOMPARE(toggles, 0);
        }
        QCOMPARE(title->text(), QStringLiteral(" "));
        QCOMPARE(summaryEditor->toPlainText(), QStringLiteral(" "));

        for (QWidget *other : std::initializer_list<QWidget *>{notes, button}) {
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
            // Comparing with the count just before shows that one press toggles exactly once: 0 to
            // 1 for the notes, 1 to 2 for the button.
            const int before = toggles;
            QTest::keyClick(other, Qt::Key_Space);
            QCOMPARE(toggles, before + 1);
        }

        // The button still has the focus, so only the switch differs from the press that counted;
        // the total stays at 2.
        key.setEnabled(false);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(toggles, 2);
    }
};

QTEST_MAIN(TestPlaybackSpaceKey)
#include "tst_PlaybackSpaceKey.moc"
