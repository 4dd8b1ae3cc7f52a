/*
 * Gives Qt's accessibility layer an interface for each painted control, picked by class name.
 * installControlAccessibility registers the factory; when an assistive client asks about a widget,
 * Qt calls it with the widget's class name and then with its base classes' names until one
 * matches. The wrappers keep no state of their own, so each query reads the live widget and each
 * action works on it directly.
 */
#include "design/ControlAccessibility.h"

#include "design/ChoiceControls.h"
#include "design/Icon.h"
#include "design/Toggles.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace qelo::design {

namespace {
// A switch or checkbox as one accessible element. The switch speaks "開"/"關" as its value. Its actions do
// nothing while the control is disabled.
class AccessibleToggle : public QAccessibleWidget
{
public:
    AccessibleToggle(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    // The cast is unchecked and relies on the factory building this wrapper for toggle classes
    // only. A further class routed here must derive from QAbstractButton.
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            // An accessible name found by Qt wins; the button's own text is the fallback.
            return name.isEmpty() ? button()->text() : name;
        }
        if (t == QAccessible::Value) {
            // A checkbox fails this cast and falls through to the base text; its state is told by
            // the checked flag.
            if (auto *toggle = qobject_cast<QelSwitch *>(button()))
                return toggle->valueText();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }

    void doAction(const QString &name) override
    {
        if (!button()->isEnabled())
            return;
        // Both names flip the state. setChecked emits toggled but not clicked, so code that must
        // hear this path has to listen to toggled.
        if (name == toggleAction() || name == pressAction())
            button()->setChecked(!button()->isChecked());
    }
};

// A choice control as one element: a list (segments, tabs) or a combo box (select) whose value is the chosen
// option's title.
class AccessibleChoice : public QAccessibleWidget
{
public:
    AccessibleChoice(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    ChoiceControl *control() const { return static_cast<ChoiceControl *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // selectedIndex is -1 when no option equals the selection, so the list must not be
            // indexed then and the value is empty.
            const int index = control()->selectedIndex();
            return index < 0 ? QString() : control()->options()[index].title;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        // Segments and tabs offer no action; only the select can be pressed, which opens its menu.
        return qobject_cast<QelSelect *>(control()) ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &name) override
    {
        if (auto *select = qobject_cast<QelSelect *>(control()); select && name == pressAction())
            select->openMenu();
    }
};

// A decorative icon: present in the tree (Qt needs every widget there) but invisible to screen readers;
// the control around it carries the label.
class AccessibleDecoration : public QAccessibleWidget
{
public:
    explicit AccessibleDecoration(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

// Returning null means "not ours" and lets Qt go on to the next base class or factory.
QAccessibleInterface *controlAccessibilityFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // staticMetaObject's name includes the namespace, as does the name Qt passes in, so the two
    // compare equal.
    if (className == QLatin1StringView(IconView::staticMetaObject.className()))
        return new AccessibleDecoration(static_cast<QWidget *>(object));
    if (className == QLatin1StringView(QelSelect::staticMetaObject.className()))
        return new AccessibleChoice(static_cast<QWidget *>(object), QAccessible::ComboBox);
    if (className == QLatin1StringView(Segmented::staticMetaObject.className()) ||
        className == QLatin1StringView(TabBar::staticMetaObject.className()))
        return new AccessibleChoice(static_cast<QWidget *>(object), QAccessible::PageTabList);
    if (className == QLatin1StringView(QelSwitch::staticMetaObject.className()))
        return new AccessibleToggle(static_cast<QWidget *>(object), QAccessible::Button);
    if (className == QLatin1StringView(QelCheckbox::staticMetaObject.className()))
        return new AccessibleToggle(static_cast<QWidget *>(object), QAccessible::CheckBox);
    return nullptr;
}
} // namespace

void installControlAccessibility()
{
    // A function-local static is initialised once, even across threads, so repeated calls register
    // a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessibilityFactory);
        return true;
    }();
    Q_UNUSED(installed);
}


} // namespace qelo::design
