#pragma once

#include "store/Record.h"
#include "design/Motion.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

namespace qelo::design {
class QelButton;
}
namespace qelo::store {
class StoreContext;
class SummaryTemplate;
} // namespace qelo::store

namespace qelo::ui {

// One template in the summary sheet: its name and the start of its instruction on a rounded card that is
// tinted and outlined in blue while chosen.
class TemplateRow : public QAbstractButton
{
    Q_OBJECT

public:
    TemplateRow(const QString &name, const QString &prompt, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_prompt;
    bool m_selected = false;
};

// "生成摘要": lists the summary templates, oldest first, with the first one chosen, and hands the chosen one
// to `onGenerate` when "生成" (or Return) is pressed, then closes. A chosen template that was deleted
// meanwhile hands over nothing and leaves the sheet open.
class SummarySheet : public QDialog
{
    Q_OBJECT

public:
    SummarySheet(store::StoreContext &context, std::function<void(const store::SummaryTemplate &)> onGenerate,
                 QWidget *parent = nullptr);

    std::optional<store::RecordId> selection() const { return m_selection; }
    void select(const std::optional<store::RecordId> &templateId);
    const QList<TemplateRow *> &rows() const { return m_rows; }
    design::QelButton *generateButton() const { return m_generate; }
    design::QelButton *cancelButton() const { return m_cancel; }
    void generateFromSelection();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<store::SummaryTemplate *> templates() const;

    store::StoreContext &m_context;
    std::function<void(const store::SummaryTemplate &)> m_onGenerate;
    QList<store::RecordId> m_ids;
    QList<TemplateRow *> m_rows;
    std::optional<store::RecordId> m_selection;
    design::QelButton *m_cancel = nullptr;
    design::QelButton *m_generate = nullptr;
};

} // namespace qelo::ui
