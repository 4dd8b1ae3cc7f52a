#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QStackedWidget;

namespace qelo::design {
class IconButton;
class QelButton;
class RoleLabel;
} // namespace qelo::design

namespace qelo::ui {

class MarkdownDocument;

// The summary tab: the stored summary rendered as notes, or as plain text in an editor while editing, under
// a toolbar with the template's name, "修改摘要"/"完成" and "重新生成"; "未有摘要" with "生成摘要" when there is
// none. Edits are written through `onEdit` as they are typed; `onCommit` runs when editing ends (the editor
// loses the keyboard or "完成" is pressed).
class SummaryTab : public QWidget
{
    Q_OBJECT

public:
    explicit SummaryTab(QWidget *parent = nullptr);

    std::function<void()> onGenerate;
    std::function<void(const QString &summary)> onEdit;
    std::function<void()> onCommit;

    // Shows the summary; `busy` disables the buttons that start a summary.
    void showSummary(const std::optional<QString> &summary, const std::optional<QString> &templateName, bool busy);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    QPlainTextEdit *editor() const { return m_editor; }
    MarkdownDocument *notes() const { return m_notes; }
    design::QelButton *generateButton() const { return m_generate; }
    design::QelButton *regenerateButton() const { return m_regenerate; }
    design::QelButton *doneButton() const { return m_done; }
    design::IconButton *editButton() const { return m_edit; }
    bool showsEmptyState() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshToolbar();

    QStackedWidget *m_pages;
    QWidget *m_empty;
    QWidget *m_content;
    design::QelButton *m_generate;
    design::RoleLabel *m_templateName;
    design::IconButton *m_edit;
    design::QelButton *m_regenerate;
    design::QelButton *m_done;
    QStackedWidget *m_body;
    MarkdownDocument *m_notes;
    QPlainTextEdit *m_editor;
    std::optional<QString> m_summary;
    bool m_editing = false;
    bool m_busy = false;
};

} // namespace qelo::ui
