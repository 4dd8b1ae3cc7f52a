#pragma once

#include "app/AppNotifications.h"
#include "design/Motion.h"
#include "ui/settings/SettingsEnvironment.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qelo::ui::settings {

using app::SettingsSection;

// One row of the settings sidebar: the page's icon and title, highlighted when it is the page shown; the
// permissions row carries a red dot while typing into other programs is not possible.
class SettingsSectionRow : public QAbstractButton
{
    Q_OBJECT

public:
    SettingsSectionRow(SettingsSection section, SettingsEnvironment environment, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool showsDot() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SettingsSection m_section;
    SettingsEnvironment m_environment;
    bool m_selected = false;
    bool m_hovering = false;
};

// The column of section rows, with the selection's wash behind them: it slides from the row left to the row
// chosen (0.2 s).
class SectionList : public QWidget
{
    Q_OBJECT

public:
    explicit SectionList(QWidget *parent = nullptr);

    void select(QWidget *row);
    // The top of the wash as drawn now.
    double highlightTop() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_selected;
    design::AnimatedValue m_top;
};

// The settings section of the main window: a sidebar of the seven pages, a rule, and the page shown in a
// scrolling column at most 680 wide. The main window owns which page is shown and hands it in; leaving a page
// discards it, so a page shown again starts afresh at the top.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 320;
    static constexpr int minimumPageWidth = 440;
    static constexpr int maximumPageWidth = 680;

    explicit SettingsView(SettingsEnvironment environment, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    // Shows `section`; the page already shown stays as it is.
    void setSection(SettingsSection section);
    QWidget *page() const { return m_page; }
    SettingsSectionRow *row(SettingsSection section) const;
    SectionList *sectionList() const { return m_list; }

signals:
    void sectionChanged(qelo::app::SettingsSection section);

private:
    void showPage();

    SettingsEnvironment m_environment;
    SettingsSection m_section = SettingsSection::general;
    QList<SettingsSectionRow *> m_rows;
    SectionList *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_page;
};

// The page of one section.
QWidget *makeSettingsPage(SettingsSection section, const SettingsEnvironment &environment);

} // namespace qelo::ui::settings
