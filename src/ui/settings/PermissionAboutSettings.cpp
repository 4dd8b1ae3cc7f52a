/*
 * Builds the Permissions page and the About page. On the first, updateRows reads the shared
 * permissions service and replaces the rows' controls; it runs at construction and again on each
 * of three change signals. While the page is visible a timer also asks the service to refresh, and
 * the rows follow when it signals a change. The About page is built once from its environment,
 * after which its two update controls follow the updates service. Both pages use these services
 * through pointers or references, so the services must outlive them.
 */
#include "ui/settings/SettingsPages.h"

#include "services/Permissions.h"
#include "services/Updates.h"
#include "platform/DisplayServer.h"
#include "design/BrandMark.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "ui/settings/PageLabels.h"
#include "ui/settings/PageLayout.h"
#include "ui/settings/SettingSwitch.h"
#include "ui/settings/AboutTexts.h"
#include "ui/settings/Credits.h"
#include "ui/settings/PermissionRows.h"
#include "ui/settings/SettingsSections.h"

#include <QCoreApplication>
#include <QDate>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

using namespace design;
using State = services::Permissions::State;

namespace {

// An information box: the info icon beside a title and an explanation, on the pale accent fill.
class InfoBox : public QWidget
{
public:
    InfoBox(const QString &title, const QString &text, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(10);
        auto *mark = new IconView(Icon::info, 16);
        mark->setColor(Theme::link.resolve(Theme::appearance(this)));
        mark->setContentsMargins(0, 1, 0, 0);
        layout->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *heading = new RoleLabel(Theme::ink, Theme::font(Face::medium, 14));
        heading->setText(title);
        heading->setWordWrap(true);
        texts->addWidget(heading);
        m_body = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
        m_body->setText(text);
        m_body->setWordWrap(true);
        texts->addWidget(m_body);
        layout->addLayout(texts, 1);
    }

    void setText(const QString &text) { m_body->setText(text); }

protected:
    void paintEvent(QPaintEvent *) override { parts::paintCard(this, Theme::accentWashSoft.in(this), Theme::accentWash.in(this)); }

private:
    RoleLabel *m_body = nullptr;
};

} // namespace

// A granted permission gets a plain tag and request is dropped; otherwise a button runs request on
// each click. The choice is made once, so a change of state needs a new control, which is why
// updateRows builds them afresh. An empty askLabel falls back to the general wording.
QWidget *permissionControl(bool granted, std::function<void()> request, const QString &askLabel)
{
    if (granted)
        return new Tag(QCoreApplication::translate("qelo::ui::settings::PermissionSettings", "已允許"),
                       Tag::Tone::done, true);
    auto *button = new QelButton(askLabel.isEmpty()
                                     ? QCoreApplication::translate("qelo::ui::settings::PermissionSettings", "允許")
                                     : askLabel,
                                 ButtonKind::primary, QelSize::md);
    QObject::connect(button, &QAbstractButton::clicked, button, [request = std::move(request)] { request(); });
    return button;
}

// ---- Permissions

PermissionSettings::PermissionSettings(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    // Read from the member, because the environment parameter has been moved from by now.
    services::Permissions *permissions = m_environment.permissions;
    auto *layout = parts::column(this);
    parts::addPageHeader(layout, new SectionHeader(tr("權限")));
    m_microphoneRow = new SettingRow(tr("麥克風"));
    layout->addWidget(m_microphoneRow);
    m_accessibilityRow = new SettingRow(typingPermissionTitle());
    layout->addWidget(m_accessibilityRow);

    // Typing into other windows depends on the kind of desktop session and on the desktop's portals, not on a
    // switch in a settings tool.
    m_hint = new InfoBox(tr("仍未能使用快捷鍵或自動輸入？"), {});
    m_hint->setObjectName(u"accessibilityHint"_s);
    layout->addSpacing(10);
    layout->addWidget(m_hint);
    layout->addSpacing(10);

    m_note = parts::detailText({});
    m_note->setObjectName(u"permissionNote"_s);
    m_note->setContentsMargins(0, 8, 0, 0);
    m_note->hide();
    layout->addWidget(m_note);
    layout->addStretch(1);

    connect(permissions, &services::Permissions::microphoneChanged, this, &PermissionSettings::updateRows);
    connect(permissions, &services::Permissions::accessibilityChanged, this, &PermissionSettings::updateRows);
    connect(permissions, &services::Permissions::roadsChanged, this, &PermissionSettings::updateRows);
    // Just the interval is set here; showEvent starts the timer, so a page that is never shown
    // does not poll.
    m_refresh.setInterval(refreshIntervalMs);
    connect(&m_refresh, &QTimer::timeout, permissions, &services::Permissions::refresh);
    // Comes last because it uses both rows and the hint, which still lack their controls and text
    // at this point.
    updateRows();
}

void PermissionSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer's first tick comes a whole interval after its start, so the state is refreshed
    // once right away.
    m_environment.permissions->refresh();
    m_refresh.start();
}

void PermissionSettings::hideEvent(QHideEvent *event)
{
    m_refresh.stop();
    QWidget::hideEvent(event);
}

void PermissionSettings::showNote(const std::optional<QString> &text)
{
    // nullopt hides the note; a present but empty string would still show it, as a blank label.
    m_note->setText(text.value_or(QString()));
    m_note->setVisible(text.has_value());
}

void PermissionSettings::updateRows()
{
    services::Permissions *permissions = m_environment.permissions;
    m_microphoneRow->setControl(
        microphonePermissionControl(*permissions, [this](const std::optional<QString> &why) { showNote(why); }));
    m_accessibilityRow->setDetail(typingPermissionDetail(*permissions));
    m_accessibilityRow->setControl(typingPermissionControl(*permissions));
    // The advice depends on how hotkeys and typing work in this session; when it is empty, the
    // general explanation takes its place.
    const QString advice = services::Permissions::advice(permissions->hotkeyRoad(), permissions->typingRoad(),
                                                         platform::sessionDisplayServer());
    // The constructor made m_hint an InfoBox, which this unchecked cast relies on.
    static_cast<InfoBox *>(m_hint)->setText(advice.isEmpty() ? services::Permissions::explanation(services::Permissions::Pane::accessibility)
                                     : advice);
    // Only granted hides the hint, so it also shows while the state is still being checked.
    m_hint->setVisible(!permissionGranted(permissions->accessibility()));
}

QString typingPermissionTitle()
{
    return QCoreApplication::translate("qelo::ui::settings::PermissionSettings", "快捷鍵與輸入到其他視窗");
}

QString typingPermissionDetail(const services::Permissions &permissions)
{
    return services::Permissions::roadsText(permissions.hotkeyRoad(), permissions.typingRoad());
}

QWidget *typingPermissionControl(services::Permissions &permissions)
{
    // There is no switch to flip: the button looks again, asks the desktop's portals again where they
    // refused, and keeps looking for a while.
    return permissionControl(permissionGranted(permissions.accessibility()),
                             [&permissions] { permissions.requestAccessibility(); },
                             QCoreApplication::translate("qelo::ui::settings::PermissionSettings", "再檢查"));
}

// Returns null while the state is checking, so the caller must allow for a missing control;
// updateRows runs again when the microphone state changes.
QWidget *microphonePermissionControl(services::Permissions &permissions,
                                     std::function<void(const std::optional<QString> &why)> showWhy)
{
    if (permissions.microphone() == State::checking)
        return nullptr;
    // The state is read again at the click, since it may have changed after the button was built.
    // If access was denied, the privacy settings are opened and the result goes to showWhy: a text
    // to show, or nullopt, which on the page hides the note. In other states access is requested.
    return permissionControl(permissionGranted(permissions.microphone()), [&permissions, showWhy = std::move(showWhy)] {
        if (permissions.microphone() == State::denied)
            showWhy(permissions.openPrivacySettings(services::Permissions::Pane::microphone));
        else
            permissions.requestMicrophone();
    });
}

// ---- About

AboutSettings::AboutSettings(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = parts::column(this, 16);
    parts::addPageHeader(layout, new SectionHeader(tr("關於")));
    layout->addWidget(new QelLockup(80, 56), 0, Qt::AlignLeft);
    // The line's words in capitals, as the label style draws them; the build's revision as version control writes
    // it (a git revision in capitals names no commit).
    const QString revision = u"\uFFFC"_s;
    // For version 1.2-beta and build a1b2c3d, versionLine gets U+FFFC in place of the build,
    // toUpper yields 1.2-BETA and leaves that sign alone, and replace then puts in a1b2c3d, still
    // in small letters. With no build, versionLine writes its dash and there is nothing to
    // replace.
    auto *version = parts::sectionLabel(versionLine(environment.version, environment.build.isEmpty() ? QString() : revision)
                                            .toUpper()
                                            .replace(revision, environment.build));
    // The font from sectionLabel draws everything in capitals, the revision too, so capitalization
    // is switched off on a copy of the font, which is then set again.
    QFont versionFont = version->font();
    versionFont.setCapitalization(QFont::MixedCase);
    version->setFont(versionFont);
    version->setObjectName(u"version"_s);
    layout->addWidget(version);
    auto *description = parts::bodyText(tr("在這部電腦上把語音轉成文字。"));
    description->setMaximumWidth(460);
    layout->addWidget(description);
    // The program's own licence, whose full text is the LICENSE file of its sources.
    auto *licence = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 15));
    licence->setText(programLicence());
    licence->setObjectName(u"licence"_s);
    auto *licenceText = new LinkButton(tr("授權條款全文"), true, 15);
    licenceText->setObjectName(u"licenceText"_s);
    // The environment is captured by value, since the constructor's parameter is gone by the time
    // of a click. Without an openUrl the click does nothing.
    connect(licenceText, &QAbstractButton::clicked, this, [environment] {
        if (environment.openUrl)
            environment.openUrl(QUrl(u"https://www.gnu.org/licenses/gpl-3.0.html"_s));
    });
    auto *licenceRow = parts::row({licence, licenceText}, 12);
    // The expanding spacer takes the spare width and keeps the two widgets at the left. layout()
    // returns a plain QLayout, which has addItem but no addStretch.
    licenceRow->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    layout->addWidget(licenceRow);
    // Without a valid website the whole row of links is left out.
    if (environment.website.isValid()) {
        const QUrl site = environment.website;
        auto *home = new LinkButton(site.host(), true, 15);
        auto *privacy = new LinkButton(tr("私隱政策"), false, 15);
        auto *terms = new LinkButton(tr("使用條款"), false, 15);
        const auto open = [environment](const QUrl &url) {
            if (environment.openUrl)
                environment.openUrl(url);
        };
        connect(home, &QAbstractButton::clicked, this, [open, site] { open(site); });
        // The leading slash makes this path replace the site's own: a website with the path /app
        // leads to /privacy/ on the same host, not to /app/privacy/.
        connect(privacy, &QAbstractButton::clicked, this, [open, site] { open(site.resolved(QUrl(u"/privacy/"_s))); });
        connect(terms, &QAbstractButton::clicked, this, [open, site] { open(site.resolved(QUrl(u"/terms/"_s))); });
        auto *links = parts::row({home, privacy, terms}, 20);
        links->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        layout->addWidget(links);
    }

    // Tested once, while the page is built; updates that become available later do not add the
    // block.
    if (services::Updates *updates = environment.updates; updates && updates->isAvailable()) {
        auto *block = new QWidget;
        block->setObjectName(u"updates"_s);
        auto *column = parts::column(block);
        column->addWidget(new Hairline);
        auto *automatic = parts::settingSwitch(updates->checksAutomatically(),
                                               [updates](bool on) { updates->setChecksAutomatically(on); });
        // The service's own changes reach the switch silently; a plain setChecked would fire
        // toggled and write the value straight back to the service.
        connect(updates, &services::Updates::checksAutomaticallyChanged, automatic,
                [automatic](bool on) { parts::setSilently(automatic, on); });
        column->addWidget(new SettingRow(tr("自動檢查更新"), automatic));
        auto *check = new QelButton(tr("檢查更新…"), ButtonKind::secondary, QelSize::sm);
        check->setObjectName(u"checkForUpdates"_s);
        // The signal reports later changes alone, so the current state is set first.
        check->setEnabled(updates->canCheck());
        connect(updates, &services::Updates::canCheckChanged, check, &QWidget::setEnabled);
        connect(check, &QAbstractButton::clicked, updates, &services::Updates::checkNow);
        column->addWidget(new SettingRow(tr("軟體更新"), check));
        layout->addWidget(block);
    }

    layout->addWidget(new Hairline);
    layout->addWidget(parts::sectionLabel(tr("第三方軟體")));
    auto *creditList = new QWidget;
    auto *creditColumn = parts::column(creditList, 4);
    for (const Credit &credit : credits()) {
        auto *text = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
        text->setText(credit.line);
        text->setWordWrap(true);
        creditColumn->addWidget(text);
    }
    layout->addWidget(creditList);
    auto *notice = new RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13));
    // The year is read when the page is built and does not change while the page exists.
    notice->setText(tr("© %1 QELO 開發者").arg(QDate::currentDate().year()));
    notice->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(notice);
    layout->addStretch(1);
}

} // namespace qelo::ui::settings
