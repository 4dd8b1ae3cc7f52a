#pragma once

#include "store/BuiltInSummaryTemplates.h"
#include "store/SummaryTemplate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qelo::store {
class StoreContext;
}

namespace qelo::ui::settings {

// The summary templates of the store, oldest first, and the one whose editor is open. Edits go straight into
// the records; the store is saved after adding and deleting, when an editor closes, and on quit.
class TemplateList : public QObject
{
    Q_OBJECT

public:
    explicit TemplateList(store::StoreContext &context, QObject *parent = nullptr);
    ~TemplateList() override;

    QList<store::SummaryTemplate *> templates() const { return m_templates; }
    store::SummaryTemplate *editing() const { return m_editing; }

    // Adds "新範本" and opens it.
    store::SummaryTemplate *addTemplate();
    // Opens a closed template (closing the open one), or closes the open one.
    void toggleTemplate(store::SummaryTemplate *summaryTemplate);
    // Deletes after the user confirmed it.
    void deleteTemplate(store::SummaryTemplate *summaryTemplate);
    // The built-in templates that are no longer in the store, in the interface language.
    QList<store::BuiltInSummaryTemplate> missingBuiltInTemplates() const;
    // Brings the missing built-in templates back, as built-in ones.
    void restoreBuiltInTemplates();
    // Writes the edits made so far; a failure keeps them in memory.
    void save();
    void reload();

signals:
    void templatesChanged();
    void editingChanged();

private:
    void setEditing(store::SummaryTemplate *summaryTemplate);

    store::StoreContext &m_context;
    QList<store::SummaryTemplate *> m_templates;
    QPointer<store::SummaryTemplate> m_editing;
};

// The Summary templates page: the list with one template open in place for editing.
class TemplateSettings : public QWidget
{
    Q_OBJECT

public:
    explicit TemplateSettings(store::StoreContext &context, QWidget *parent = nullptr);

    TemplateList &list() { return m_list; }
    // Asks before deleting; tests replace it.
    std::function<bool(const QString &name, QWidget *parent)> confirmDelete;

private:
    void rebuild();

    TemplateList m_list;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace qelo::ui::settings
