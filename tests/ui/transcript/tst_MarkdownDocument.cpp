/*
 * Renders short Markdown sources and reads the result back from the text document: block texts,
 * margins, indents, font sizes, weights and marker colours. Two helpers, lines and boldPieces,
 * turn a document into plain values that can be compared. The last two slots work on the view
 * widgets instead, checking when a document is rebuilt and whether a caret is drawn. Each source
 * line is expected to become one block, and the tests pick out lines by that count.
 */
#include "ui/transcript/DocumentStyle.h"
#include "ui/transcript/MarkdownDocument.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace qelo::ui;

namespace {

// One paragraph as rendered: its text, the font of its first run of text, whether a piece is bold, margins.
struct Line
{
    QString text;
    int size = 0;
    qreal topMargin = 0;
    qreal leftMargin = 0;
    qreal textIndent = 0;
};

QList<Line> lines(const QTextDocument &document)
{
    QList<Line> result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Line line{block.text(), 0, block.blockFormat().topMargin(), block.blockFormat().leftMargin(),
                  block.blockFormat().textIndent()};
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Each fragment overwrites the size of the one before, so a line ends with the size of
            // its last fragment: for a task that is the text after the box. A block without
            // fragments keeps 0.
            line.size = it.fragment().charFormat().font().pixelSize();
        }
        result << line;
    }
    return result;
}

// The texts of the runs set in the bold face.
QStringList boldPieces(const QTextDocument &document)
{
    // Bold in these documents is the Medium weight and not QFont::Bold, so a change of weight in
    // the document style has to be repeated here. Neighbouring text of one format forms a single
    // fragment, so a bold phrase gives one piece.
    QStringList pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().font().weight() == QFont::Medium)
                pieces << it.fragment().text();
    return pieces;
}

} // namespace

class TestMarkdownDocument : public QObject
{
    Q_OBJECT

private slots:
    void lineKinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("leftMargin");
        QTest::addColumn<QColor>("markerColor");
        // An invalid colour marks the rows that expect no list marker; lineKinds then skips its
        // marker checks.
        const QColor none;
        // The sources start with an "intro" line so that the line under test is the second one and
        // does not get the special spacing of a document's first line.
        QTest::newRow("two number signs") << "intro\n## Title" << "Title" << 21 << 0.0 << none;
        QTest::newRow("one number sign") << "intro\n# Title" << "Title" << 21 << 0.0 << none;
        QTest::newRow("four number signs") << "intro\n#### Title" << "Title" << 21 << 0.0 << none;
        QTest::newRow("three number signs: small heading") << "intro\n### Title" << "Title" << 14 << 0.0 << none;
        QTest::newRow("checked task") << "intro\n- [x] done it" << "☑\tdone it" << 14 << 18.0
                                      << documentColor(DocumentColor::muted);
        QTest::newRow("open task") << "intro\n- [ ] to do" << "☐\tto do" << 14 << 18.0
                                   << documentColor(DocumentColor::muted);
        // The task box is recognised with a small x alone. With a capital the brackets stay in the
        // text and the line gets an ordinary bullet in the accent colour.
        QTest::newRow("capital X is a bullet") << "intro\n- [X] odd" << "•\t[X] odd" << 14 << 18.0
                                               << documentColor(DocumentColor::accent);
        // Indented bullets sit one step of 18 further in, at 36, and their marker is muted where a
        // top-level bullet has the accent colour. The next row expects the same of a single tab.
        QTest::newRow("indented bullet") << "intro\n  - deeper" << "•\tdeeper" << 14 << 36.0
                                         << documentColor(DocumentColor::muted);
        QTest::newRow("tab-indented bullet") << "intro\n\t* deeper" << "•\tdeeper" << 14 << 36.0
                                             << documentColor(DocumentColor::muted);
        QTest::newRow("round bullet") << "intro\n• item" << "•\titem" << 14 << 18.0
                                      << documentColor(DocumentColor::accent);
        // Numbered lists get no marker or margin of their own; the number stays part of the text.
        QTest::newRow("numbered line is plain") << "intro\n1. first" << "1. first" << 14 << 0.0 << none;
    }
    void lineKinds()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(qreal, leftMargin);
        QFETCH(QColor, markerColor);
        QTextDocument document;
        renderMarkdown(document, source);
        const QList<Line> rendered = lines(document);
        QCOMPARE(rendered.size(), 2);
        QCOMPARE(rendered[1].text, text);
        QCOMPARE(rendered[1].size, size);
        QCOMPARE(rendered[1].leftMargin, leftMargin);
        if (markerColor.isValid()) {
            // The negative indent pulls the first line back by one step, so the marker hangs left
            // of the text: at 18 - 18 = 0 for a top-level item and 36 - 18 = 18 for an indented
            // one. Wrapped lines stay aligned with the text.
            QCOMPARE(rendered[1].textIndent, -18.0);
            // With two blocks checked above, the last block is the line under test. Its first
            // fragment is the marker, which has its own colour.
            const QTextFragment marker = document.lastBlock().begin().fragment();
            QCOMPARE(marker.charFormat().foreground().color(), markerColor);
        }
    }

    void headingSpacing()
    {
        QTextDocument document;
        renderMarkdown(document, QStringLiteral("# First\ntext\n# Later\n### Small"));
        const QList<Line> rendered = lines(document);
        // A heading at the very top gets no space above it, while the same kind of heading further
        // down gets 18. A small heading gets 10 and plain text 4.
        QCOMPARE(rendered[0].topMargin, 0.0);
        QCOMPARE(rendered[1].topMargin, 4.0);
        QCOMPARE(rendered[2].topMargin, 18.0);
        QCOMPARE(rendered[3].topMargin, 10.0);
    }

    void boldPiecesLoseTheirMarkers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bold");
        QTest::newRow("two bold words") << "a **one** and **two**" << "a one and two" << QStringList{"one", "two"};
        // Without a partner the marker still disappears, but nothing turns bold.
        QTest::newRow("a lone marker") << "half **open" << "half open" << QStringList();
        QTest::newRow("bold at the start") << "**Key** points" << "Key points" << QStringList{"Key"};
    }
    void boldPiecesLoseTheirMarkers()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(QStringList, bold);
        QTextDocument document;
        renderMarkdown(document, source);
        QCOMPARE(document.toPlainText(), text);
        QCOMPARE(boldPieces(document), bold);
    }

    void emptyLinesStay()
    {
        QTextDocument document;
        renderMarkdown(document, QString());
        QCOMPARE(document.toPlainText(), QString());
        // Renders into the document used before: three blocks afterwards show that new content
        // replaces the old and that the blank line keeps a block of its own.
        renderMarkdown(document, QStringLiteral("one\n\nthree"));
        QCOMPARE(document.blockCount(), 3);
        QCOMPARE(document.findBlockByNumber(1).text(), QString());
    }

    void sameShownTextIsLeftAlone()
    {
        MarkdownDocument view;
        view.setMarkdown(QStringLiteral("plain words"));
        // The revision goes up with each change to the document, so an equal number afterwards
        // shows that it was not rebuilt, which a comparison of texts could not tell.
        const int revision = view.document()->revision();
        view.setMarkdown(QStringLiteral("plain words"));
        QCOMPARE(view.document()->revision(), revision);
        // This source shows the same words as before but as a heading, so the view has to render
        // again although the visible text is equal.
        view.setMarkdown(QStringLiteral("# plain words"));
        QVERIFY(view.document()->revision() != revision);
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("plain words"));
    }

    // Text that cannot be typed into shows no caret when it has the focus; it is still selected with the mouse.
    // The editable transcript beside it shows one, so the test sees a caret when there is one.
    void onlyEditableTextShowsACaret_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("notes, read-only") << false;
        QTest::newRow("transcript, editable") << true;
    }
    void onlyEditableTextShowsACaret()
    {
        QFETCH(bool, editable);
        // A caret that never blinks, so that a picture shows it whenever it is on.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        std::unique_ptr<DocumentTextView> view;
        if (editable) {
            view = std::make_unique<DocumentTextView>(true);
            view->setPlainText(QStringLiteral("plain words"));
        } else {
            auto notes = std::make_unique<MarkdownDocument>();
            // Called before the move because the variable outside has the base class type, through
            // which just the shared text view can be reached.
            notes->setMarkdown(QStringLiteral("plain words"));
            view = std::move(notes);
        }
        view->resize(400, 200);
        view->show();
        // A widget gets the keyboard focus only in an active window, so the focus checks below
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        view->setTextCursor(end);
        // Widened by one pixel on each side so that a caret drawn at the edge of its rectangle is
        // still inside the picture.
        const QRect caret = view->cursorRect().adjusted(-1, 0, 1, 0);
        view->clearFocus();
        QTRY_VERIFY(!view->hasFocus());
        // Both pictures take the same rectangle with the same text and cursor position, so the
        // caret is what can differ between them. The waits around them let each focus change
        // arrive first.
        const QImage unfocused = view->viewport()->grab(caret).toImage();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        const QImage focused = view->viewport()->grab(caret).toImage();
        // Works in both directions: the read-only text must look the same with and without focus,
        // and the editable one must not. The second case shows that the method can detect a caret.
        QCOMPARE(focused != unfocused, editable);
        QVERIFY(view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
};

QTEST_MAIN(TestMarkdownDocument)
#include "tst_MarkdownDocument.moc"
