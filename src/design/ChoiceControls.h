#pragma once

#include "design/Fields.h"
#include "design/Motion.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace qelo::design {

// One labelled choice. Titles are shown as given (pass translated text).
struct ChoiceOption
{
    QVariant value;
    QString title;
};
using ChoiceOptions = QList<ChoiceOption>;

// Options from (value, title) pairs of any type QVariant holds, e.g. an enumeration:
//     choiceOptions<CapsuleStyle>({{CapsuleStyle::module, tr("硬件模組")}, {CapsuleStyle::led, tr("LED 膠囊")}})
template <typename T>
ChoiceOptions choiceOptions(std::initializer_list<std::pair<T, QString>> pairs)
{
    ChoiceOptions options;
    for (const auto &[value, title] : pairs)
        options.append({QVariant::fromValue(value), title});
    return options;
}

// What the three choice controls share: an ordered option list and the chosen value. selectionChanged fires
// when the user picks a different value and when setSelection changes it.
class ChoiceControl : public QWidget
{
    Q_OBJECT
public:
    explicit ChoiceControl(QWidget *parent = nullptr);

    const ChoiceOptions &options() const { return m_options; }
    void setOptions(const ChoiceOptions &options);
    QVariant selection() const { return m_selection; }
    template <typename T>
    T selectionAs() const { return m_selection.value<T>(); }
    // Sets the chosen value; `animated` slides the thumb or wash (when motion is not reduced).
    void setSelection(const QVariant &value, bool animated = false);
    // Index of the option equal to the selection, or -1.
    int selectedIndex() const;

signals:
    void selectionChanged(const QVariant &value);

protected:
    // Called after the selection or the options change.
    virtual void selectionUpdated(bool animated);
    // The user picked option `index`: stores it with the selection animation.
    void choose(int index);

private:
    ChoiceOptions m_options;
    QVariant m_selection;
};

// A pull-down menu that looks like a field: the chosen option's title and a chevron. Opening it lists every
// option with a check mark on the chosen one.
//
//     auto *style = new QelSelect(choiceOptions<CapsuleStyle>({…}));
//     style->setSelection(QVariant::fromValue(settings->capsuleStyle()));
//     connect(style, &QelSelect::selectionChanged, this, [=](const QVariant &v) { … v.value<CapsuleStyle>() … });
class QelSelect : public ChoiceControl
{
    Q_OBJECT
public:
    explicit QelSelect(const ChoiceOptions &options = {}, bool small = false, QWidget *parent = nullptr);

    // The text shown: the title of the chosen option, empty when none matches.
    QString currentTitle() const;
    bool isSmall() const { return m_small; }
    QSize sizeHint() const override;
    // Opens the menu (as a click does).
    void openMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void selectionUpdated(bool animated) override;

private:
    void refreshHalo();

    bool m_small;
    bool m_hovering = false;
    AnimatedValue m_drop;
    class FocusHalo *m_halo = nullptr;
};

// A row of segments on a grey track with a raised thumb under the chosen one; the thumb slides on a change.
class Segmented : public ChoiceControl
{
    Q_OBJECT
public:
    explicit Segmented(const ChoiceOptions &options = {}, bool small = false, QWidget *parent = nullptr);

    // The segments' rectangles, shared by painting and clicking.
    QList<QRectF> segmentRects() const;
    // Where the thumb is drawn now (mid-slide while animating).
    QRectF thumbRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void selectionUpdated(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_small;
    AnimatedValue m_thumbLeft;
    AnimatedValue m_thumbWidth;
};

// A row of text tabs with a tinted wash under the chosen one; hovering an unchosen tab shows a faint wash.
class TabBar : public ChoiceControl
{
    Q_OBJECT
public:
    explicit TabBar(const ChoiceOptions &options = {}, QWidget *parent = nullptr);

    QList<QRectF> tabRects() const;
    QRectF washRect() const;
    int hoveredIndex() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void selectionUpdated(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_hovered = -1;
    AnimatedValue m_washLeft;
    AnimatedValue m_washWidth;
};

} // namespace qelo::design
