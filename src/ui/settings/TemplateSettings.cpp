/*
 * Keeps a sorted list of the store's summary templates in TemplateList and draws the page from it
 * in TemplateSettings. The page's buttons call the list, which works on the store and emits a
 * signal, and either of its signals makes rebuild throw the rows away and build them anew. Typing
 * takes another way: the fields write straight into the record, and reload stays silent while the
 * same records come back in the same order, so the editor in use keeps its cursor. The context is
 * held by reference and must outlive the list, whose destructor still saves through it.
 */
#include "ui/settings/TemplateSettings.h"

#include "store/StoreContext.h"
#include "design/AlertDialog.h"
#include "design/Fields.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "ui/settings/PageLabels.h"
#include "ui/settings/PageLayout.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

using namespace design;

TemplateList::TemplateList(store::StoreContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(&context, &store::StoreContext::changed, this, [this](const QList<store::Entity> &entities) {
        if (entities.contains(store::Entity::summaryTemplate))
            reload();
    });
    // Whatever is being typed when the program quits is kept.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &TemplateList::save);
    reload();
}

TemplateList::~TemplateList()
{
    // A page discarded with an editor still open has its last edits written here.
    save();
}

void TemplateList::reload()
{
    // A fetch that yields no value counts as an empty list.
    QList<store::SummaryTemplate *> templates = m_context.summaryTemplates().value_or(QList<store::SummaryTemplate *>());
    // The sort is stable, so templates created at the same moment keep the order in which the
    // store gave them.
    std::stable_sort(templates.begin(), templates.end(), [](const auto *a, const auto *b) {
        return a->createdAt() < b->createdAt();
    });
    if (templates == m_templates)
        return;
    // This must come before setEditing: its signal makes the page redraw from templates(), which
    // has to be the new list by then.
    m_templates = templates;
    if (m_editing && !m_templates.contains(m_editing.data()))
        setEditing(nullptr);
    emit templatesChanged();
}

store::SummaryTemplate *TemplateList::addTemplate()
{
    auto *added = new store::SummaryTemplate(tr("新範本"), tr("根據以下逐字稿，"), false);
    m_context.insert(added);
    save();
    reload();
    // The reload has to come first, because rebuild opens an editor only for a template it finds
    // in the list.
    setEditing(added);
    return added;
}

void TemplateList::toggleTemplate(store::SummaryTemplate *summaryTemplate)
{
    setEditing(m_editing == summaryTemplate ? nullptr : summaryTemplate);
}

void TemplateList::deleteTemplate(store::SummaryTemplate *summaryTemplate)
{
    if (!summaryTemplate)
        return;
    // Cleared directly, since setEditing would save and emit while the template is still in the
    // list.
    if (m_editing == summaryTemplate)
        m_editing = nullptr;
    // Taken out before the store removes the record, so that a redraw during the removal or the
    // save does not meet it in m_templates.
    m_templates.removeOne(summaryTemplate);
    m_context.remove(summaryTemplate);
    save();
    reload();
    // The template left m_templates above, so reload normally finds nothing changed and emits
    // nothing; without these two signals the deleted row would stay on the page.
    emit templatesChanged();
    emit editingChanged();
}

QList<store::BuiltInSummaryTemplate> TemplateList::missingBuiltInTemplates() const
{
    // A built-in template is still there when one that came with the program reads as it in any language, by its
    // name or by its prompt (the user may have changed either).
    QList<store::BuiltInSummaryTemplate> missing;
    for (const store::BuiltInSummaryTemplate &entry : store::builtInSummaryTemplates()) {
        // A template the user made under a built-in's name does not count, as isBuiltIn is false
        // for it. A built-in one with a new name and its old prompt counts as present; with both
        // changed it is reported missing, and restoring adds a second record beside it.
        const bool present = std::ranges::any_of(m_templates, [&entry](const store::SummaryTemplate *kept) {
            return kept->isBuiltIn()
                   && (store::summaryTemplateDisplayName(kept->name()) == entry.name || kept->prompt() == entry.prompt);
        });
        if (!present)
            missing.append(entry);
    }
    return missing;
}

// The new records carry the built-in flag (true); without it missingBuiltInTemplates would go on
// reporting them, and each restore would add them again.
void TemplateList::restoreBuiltInTemplates()
{
    const QList<store::BuiltInSummaryTemplate> missing = missingBuiltInTemplates();
    if (missing.isEmpty())
        return;
    for (const store::BuiltInSummaryTemplate &entry : missing)
        m_context.insert(new store::SummaryTemplate(entry.name, entry.prompt, true));
    save();
    reload();
}

// Costs nothing when the context has no changes, so setEditing, the destructor and the name field
// call it without checking first.
void TemplateList::save()
{
    // A failed save keeps the edits in the context; the next save writes them.
    if (m_context.hasChanges())
        (void)m_context.save();
}

void TemplateList::setEditing(store::SummaryTemplate *summaryTemplate)
{
    // Opening the open template again, or closing when none is open, emits nothing and so causes
    // no rebuild.
    if (m_editing == summaryTemplate)
        return;
    // The editor that closes has its edits saved.
    save();
    m_editing = summaryTemplate;
    emit editingChanged();
}

namespace {

// The clickable header line of one template: its name, "內建" for a built-in one, and a chevron that points
// down while the template is open.
class TemplateHeader : public QAbstractButton
{
public:
    // The chevron is chosen once from `open`; rebuild makes a new header whenever another template
    // opens or closes.
    TemplateHeader(store::SummaryTemplate *summaryTemplate, bool open)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(u"templateHeader"_s);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 12, 0, 12);
        auto *name = parts::titleText(summaryTemplate->name());
        name->setObjectName(u"templateName"_s);
        layout->addWidget(name);
        // Carries each keystroke in the name field to the header without a rebuild. The label is
        // the context object, so the connection ends when the label is destroyed.
        connect(summaryTemplate, &store::SummaryTemplate::nameChanged, name,
                [name, summaryTemplate] { name->setText(summaryTemplate->name()); });
        // This class has no Q_OBJECT and so no translation context of its own; the text is looked
        // up under that of TemplateSettings.
        if (summaryTemplate->isBuiltIn())
            layout->addWidget(new Tag(QCoreApplication::translate("qelo::ui::settings::TemplateSettings", "內建"),
                                      Tag::Tone::muted, false));
        layout->addStretch(1);
        auto *chevron = new IconView(open ? Icon::chevronDown : Icon::chevronRight, 16);
        chevron->setColor(Theme::inkTertiary.resolve(Theme::programAppearance()));
        layout->addWidget(chevron);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be defined; the child widgets
    // draw all there is to see.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

TemplateSettings::TemplateSettings(store::StoreContext &context, QWidget *parent)
    : QWidget(parent)
    , m_list(context)
{
    confirmDelete = [](const QString &name, QWidget *parent) {
        return confirmDestructive(parent, tr("刪除範本「%1」？").arg(name), {}, tr("刪除"));
    };
    auto *layout = parts::column(this);
    auto *header = new SectionHeader(tr("摘要範本"));
    auto *add = new QelButton(tr("新增範本"), ButtonKind::primary, QelSize::md);
    add->setObjectName(u"addTemplate"_s);
    connect(add, &QAbstractButton::clicked, this, [this] { m_list.addTemplate(); });
    header->addTrailing(add);
    parts::addPageHeader(layout, header);
    // The rows have a layout of their own, so rebuild can clear it and leave the page header and
    // the stretch alone.
    auto *rows = new QWidget(this);
    m_rows = parts::column(rows);
    layout->addWidget(rows);
    layout->addStretch(1);
    connect(&m_list, &TemplateList::templatesChanged, this, &TemplateSettings::rebuild);
    connect(&m_list, &TemplateList::editingChanged, this, &TemplateSettings::rebuild);
    // The list was loaded in the initialiser, before its signals were connected, so the first rows
    // have to be drawn by hand.
    rebuild();
}

void TemplateSettings::rebuild()
{
    parts::clearLayout(m_rows);
    for (store::SummaryTemplate *summaryTemplate : m_list.templates()) {
        const bool open = summaryTemplate == m_list.editing();
        auto *headerLine = new TemplateHeader(summaryTemplate, open);
        connect(headerLine, &QAbstractButton::clicked, this,
                [this, summaryTemplate] { m_list.toggleTemplate(summaryTemplate); });
        m_rows->addWidget(headerLine);
        if (open) {
            auto *editor = new QWidget;
            editor->setObjectName(u"templateEditor"_s);
            auto *column = parts::column(editor, 10);
            column->setContentsMargins(0, 0, 0, 12);
            auto *name = new UnderlineField(tr("名稱"));
            // Filled before the connection below, so that showing the name does not write it back
            // into the record.
            name->setText(summaryTemplate->name());
            name->lineEdit()->setObjectName(u"templateNameField"_s);
            connect(name, &UnderlineField::textEdited, summaryTemplate, &store::SummaryTemplate::setName);
            // QLineEdit emits this on Return and when it loses the focus, so a finished name is
            // saved while the editor stays open.
            connect(name->lineEdit(), &QLineEdit::editingFinished, &m_list, &TemplateList::save);
            column->addWidget(name);
            auto *prompt = new QPlainTextEdit(summaryTemplate->prompt());
            prompt->setObjectName(u"templatePromptField"_s);
            prompt->setFixedHeight(180);
            // QPlainTextEdit has no signal for finished editing, so a changed prompt waits in the
            // record for the next save, at the latest when the editor closes.
            connect(prompt, &QPlainTextEdit::textChanged, summaryTemplate,
                    [prompt, summaryTemplate] { summaryTemplate->setPrompt(prompt->toPlainText()); });
            auto *chrome = new FieldChrome(prompt);
            column->addWidget(chrome);
            auto *remove = new QelButton(tr("刪除"), ButtonKind::danger, QelSize::sm);
            remove->setObjectName(u"deleteTemplate"_s);
            remove->setLeadingIcon(Icon::trash);
            connect(remove, &QAbstractButton::clicked, this, [this, summaryTemplate, remove] {
                // The record may be destroyed while the question is on screen; the guard is then
                // null and nothing is deleted. An empty confirmDelete deletes nothing either.
                QPointer<store::SummaryTemplate> guard(summaryTemplate);
                if (confirmDelete && confirmDelete(summaryTemplate->name(), remove) && guard)
                    m_list.deleteTemplate(guard);
            });
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            actions->addWidget(remove);
            column->addLayout(actions);
            m_rows->addWidget(editor);
        }
        m_rows->addWidget(new Hairline);
    }
    // A built-in template deleted can be had again.
    if (!m_list.missingBuiltInTemplates().isEmpty()) {
        auto *restore = new QelButton(tr("恢復內建範本"), ButtonKind::secondary, QelSize::sm);
        restore->setObjectName(u"restoreTemplates"_s);
        connect(restore, &QAbstractButton::clicked, &m_list, &TemplateList::restoreBuiltInTemplates);
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 12, 0, 0);
        lineLayout->addWidget(restore);
        lineLayout->addStretch(1);
        m_rows->addWidget(line);
    }
}

} // namespace qelo::ui::settings
