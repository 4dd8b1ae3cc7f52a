#pragma once

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace qelo::store {
class ReplacementRule;
class StoreContext;
} // namespace qelo::store

namespace qelo::design {
class QelButton;
class UnderlineField;
} // namespace qelo::design

namespace qelo::ui {

class PageText;

class FlowLayout;
class VocabularyModel;

// A vocabulary term as a removable chip: the term and a small close mark.
class TermChip : public QWidget
{
    Q_OBJECT

public:
    explicit TermChip(const QString &term, QWidget *parent = nullptr);

    QString term() const { return m_term; }
    // The close mark, shared by painting and clicking.
    QRectF closeRect() const;
    QSize sizeHint() const override;

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_term;
    bool m_hovering = false;
};

// A replacement rule as a row: its switch, find and replacement texts, the case checkbox and a delete button.
class RuleRow : public QWidget
{
    Q_OBJECT

public:
    RuleRow(VocabularyModel &model, store::ReplacementRule &rule, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};

// The "詞彙" section: the vocabulary terms as chips and the replacement rules as rows, each list with its
// input row. Adding and deleting save at once.
class VocabularyView : public QScrollArea
{
    Q_OBJECT

public:
    explicit VocabularyView(store::StoreContext *store, QWidget *parent = nullptr);

    VocabularyModel *model() const { return m_model; }
    design::UnderlineField *termField() const { return m_termField; }
    design::UnderlineField *findField() const { return m_findField; }
    design::UnderlineField *replaceField() const { return m_replaceField; }
    design::QelButton *addTermButton() const { return m_addTerm; }
    design::QelButton *addRuleButton() const { return m_addRule; }

private:
    void showTerms();
    void showRules();
    void refreshFields();

    VocabularyModel *m_model;
    design::UnderlineField *m_termField;
    design::UnderlineField *m_findField;
    design::UnderlineField *m_replaceField;
    design::QelButton *m_addTerm;
    design::QelButton *m_addRule;
    QWidget *m_chips;
    PageText *m_noTerms;
    PageText *m_noRules;
    FlowLayout *m_flow;
    QVBoxLayout *m_rules;
};

} // namespace qelo::ui
