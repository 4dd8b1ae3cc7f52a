#pragma once

#include "ui/transcript/DocumentTextView.h"

#include <QString>
#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

namespace qelo::ui {

// Replaces the document with a short Markdown text in the program's faces. Understood: "#" headings (large),
// "### " headings (small), "- [ ] " and "- [x] " task items, "- ", "* " and "• " bullets indented by two
// spaces (or a tab) per level, and "**" bold; every other line is a plain paragraph as written.
void renderMarkdown(QTextDocument &document, const QString &markdown);
// Appends one line's text: the pieces between "**" markers alternate plain and bold (at the line's size)
// when the line has a pair of them; the markers themselves never show.
void inlineBold(QTextCursor &cursor, const QString &text, const QTextCharFormat &attributes);

// Meeting notes as read-only, selectable text.
class MarkdownDocument : public DocumentTextView
{
    Q_OBJECT

public:
    explicit MarkdownDocument(QWidget *parent = nullptr);

    QString markdown() const { return m_markdown; }
    // Renders the text again unless it is the very text already shown.
    void setMarkdown(const QString &markdown);

protected:
    void restyle() override;

private:
    QString m_markdown;
    bool m_rendered = false;
};

} // namespace qelo::ui
