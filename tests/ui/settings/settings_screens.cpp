// Not a test: writes every settings page, onboarding step and the tray popover, light and dark, for a developer
// to look at.
#include "LoopbackHub.h"
#include "ScreenShots.h"
#include "SettingsFixture.h"

#include "hub/HubCache.h"
#include "hub/ModelDownloads.h"
#include "speech/SpeakerDiarizer.h"

#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "design/Theme.h"
#include "ui/settings/MenuBarView.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/ModelRows.h"
#include "ui/settings/OnboardingSteps.h"
#include "ui/settings/SettingsSections.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TemplateSettings.h"
#include "ui/settings/UpdateWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTranslator>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyleHints>
#include <QThread>
#include <QVBoxLayout>

using namespace qelo;
using namespace settingsfixture;
using namespace Qt::Literals::StringLiterals;
using screenshots::Surface;
using screenshots::save;

// Prepares one fixture that is reused for all settings pages, then goes through the light and the
// dark scheme and writes the same set of pictures for both. The exit code is 0 even when a wait
// ran out or a picture could not be written, so the result has to be judged by looking at the
// files.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // QELO_SCREENS_LANGUAGE=en writes the English interface.
    QTranslator english;
    // The translator is loaded only when the variable is exactly "en". Installing it does not hand
    // over ownership, so it is a local of main() and lasts until the end.
    if (qgetenv("QELO_SCREENS_LANGUAGE") == "en" && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
    design::Theme::registerBundledFonts();
    design::Theme::followAppearance();
    // The first argument names the output folder, otherwise the current folder is used. The
    // mkpath() below creates it together with missing parents.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    folder.mkpath(u"."_s);

    // Downloads go to a hub on this machine that has no model: a download fails there.
    LoopbackHub hub;
    // Set before any services are built, so that it holds for this fixture and for the newcomer's
    // further down.
    qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());

    Fixture fixture;
    // The speaker models downloaded.
    {
        using speech::SpeakerDiarizer;
        // The markers are written before build(), so they are already in place when the services
        // are created.
        hub::ModelDownloads speakerModels(hub::HubCache::rootIn(fixture.models()),
                                          SpeakerDiarizer::markerFolder(fixture.models()));
        for (const auto &model : {SpeakerDiarizer::segmentationModel, SpeakerDiarizer::embeddingModel})
            (void)speakerModels.markComplete(QString::fromLatin1(model.repository));
    }
    fixture.build();
    // The model must be marked as downloaded before it is restored. Loading then ends in the
    // fixture's scripted recognizer, and the wait lets the pages show a loaded model instead of
    // one still loading.
    fixture.installLocal(qwenLarge);
    fixture.services->restoreSpeechModel();
    (void)QTest::qWaitFor([&] { return fixture.services->speechState().kind == speech::LoadState::Kind::ready; }, 10000);
    fixture.devices = {{u"usb"_s, u"USB Audio Device"_s}};
    fixture.settings.setFloatingPosition(app::FloatingPosition{1, 0.5, 0.5});
    // The probe's answers are set first, then refresh() and settleMicrophone() bring them into the
    // permissions, so the first picture already shows the denied microphone.
    fixture.probe->inputAnswer = false;
    fixture.probe->microphoneAnswer = platform::PermissionProbe::Microphone::denied;
    fixture.probe->soundSettingsInstalled = false;
    fixture.permissions.refresh();
    fixture.settleMicrophone();
    // The hotkey's key combination is held by another program.
    fixture.dictation.taken = true;
    store::StoreContext &context = fixture.services->modelContainer();
    const QStringList texts = {u"今日嘅會議主要講下季嘅發佈計劃。"_s, u"記得聽日十點前回覆客戶。"_s,
                               u"Please send the slides before Friday."_s};
    // The first text becomes a meeting and the other two dictations. Their creation times lie a
    // second apart, which gives them a definite order with the English one as the newest.
    for (int i = 0; i < texts.size(); ++i) {
        auto *transcript = new store::Transcript(i == 0 ? store::TranscriptKind::meeting : store::TranscriptKind::dictation, {});
        transcript->setText(texts[i]);
        transcript->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(i));
        context.insert(transcript);
    }
    (void)context.save();

    for (const bool dark : {false, true}) {
        // The scheme is set in Qt and in the environment before followAppearance() runs again; the
        // views are created after that, inside the loop, so none is carried over from the other
        // scheme.
        QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
        qputenv("QELO_COLOR_SCHEME", dark ? "dark" : "light");
        design::Theme::followAppearance();
        const QString scheme = dark ? u"dark"_s : u"light"_s;
        for (const app::SettingsSection section : ui::settings::allSettingsSections()) {
            // The view has no parent here, but the layout of the Surface takes it as a child, so
            // it is deleted with the Surface at the end of the round.
            auto *view = new ui::settings::SettingsView(fixture.environment());
            view->setSection(section);
            Surface surface(view);
            surface.resize(1180, 820);
            save(&surface, folder, u"settings-%1-%2"_s.arg(ui::settings::rawValue(section), scheme));
            // A downloaded speaker model's menu, as the screen shows it over the page.
            if (QWidget *speakers = view->page()->findChild<QWidget *>(u"diarizer"_s)) {
                if (auto *more = speakers->findChild<QAbstractButton *>(u"more"_s)) {
                    // The row is scrolled into view before the click, so that the menu opens
                    // beside it and inside the area grabbed below.
                    if (auto *scroll = view->findChild<QScrollArea *>())
                        scroll->ensureWidgetVisible(speakers);
                    more->click();
                    (void)QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 5000);
                    QTest::qWait(200);
                    // An open menu is a window of its own, which QWidget::grab() on the page would
                    // leave out. The screen is grabbed instead, at the place the page covers; this
                    // works because save() has already shown the page.
                    const QPoint corner = surface.mapToGlobal(QPoint(0, 0));
                    QGuiApplication::primaryScreen()
                        ->grabWindow(0, corner.x(), corner.y(), surface.width(), surface.height())
                        .save(folder.filePath(u"settings-models-speaker-menu-%1.png"_s.arg(scheme)));
                    // Asked for again because the wait above may have run out without a menu.
                    if (QWidget *menu = QApplication::activePopupWidget())
                        menu->close();
                }
            }
            // The cast gives null on all other pages. constFirst() needs at least one template in
            // the list.
            if (auto *templates = qobject_cast<ui::settings::TemplateSettings *>(view->page())) {
                templates->list().toggleTemplate(templates->list().templates().constFirst());
                save(&surface, folder, u"settings-templates-open-%1"_s.arg(scheme));
            }
        }
        {
            // A copy is changed here, so the website and the long build name appear only in this
            // picture and the later ones get the fixture's own values.
            auto environment = fixture.environment();
            environment.website = ui::settings::productSite(u"https://qelo.example.org"_s);
            environment.build = u"4f2c9e1a7b-dirty"_s;
            auto *view = new ui::settings::SettingsView(environment);
            view->setSection(app::SettingsSection::about);
            Surface surface(view);
            surface.resize(1180, 820);
            save(&surface, folder, u"settings-about-site-%1"_s.arg(scheme));
        }
        {
            // A refused microphone's "允許" with no sound settings tool says why.
            ui::settings::OnboardingView onboarding(fixture.environment());
            onboarding.goNext();
            const QList<QAbstractButton *> buttons = onboarding.findChildren<QAbstractButton *>();
            // Only the first button with this label is clicked.
            for (QAbstractButton *button : buttons) {
                if (button->text() == u"允許"_s) {
                    button->click();
                    break;
                }
            }
            save(&onboarding, folder, u"onboarding-microphone-note-%1"_s.arg(scheme));
        }
        {
            // The model step after the recommended model failed to download: the other models are offered.
            Fixture newcomer;
            // Nothing is marked as downloaded in this second fixture, which has its own temporary
            // home and leaves the first one's models alone.
            newcomer.build();
            ui::settings::OnboardingView onboarding(newcomer.environment());
            onboarding.goNext();
            onboarding.goNext();
            if (auto *download = onboarding.findChild<QAbstractButton *>(u"download"_s))
                download->click();
            // The failure arrives through the event loop. If the other models do not show up
            // within 30 seconds, a warning is printed and the picture is taken anyway.
            if (!QTest::qWaitFor([&] { return onboarding.findChild<QWidget *>(u"otherModels"_s) != nullptr; }, 30000))
                qWarning("The failed download offered no other model.");
            save(&onboarding, folder, u"onboarding-model-failed-%1"_s.arg(scheme));
        }
        // A new view is walked forward for each step, so step 0 is saved untouched and step 2
        // after two goNext() calls, named for example onboarding-2-light.png.
        for (int step = 0; step < ui::settings::onboardingSteps; ++step) {
            ui::settings::OnboardingView onboarding(fixture.environment());
            for (int i = 0; i < step; ++i)
                onboarding.goNext();
            save(&onboarding, folder, u"onboarding-%1-%2"_s.arg(step).arg(scheme));
        }
        {
            // A newer release whose page no browser opened: the window gives the address.
            services::UpdateCheckResult newer;
            newer.kind = services::UpdateCheckResult::Kind::newer;
            newer.currentVersion = u"1.2"_s;
            newer.release = {u"1.3"_s, u"匯入更快，字幕編輯器可以一次移動多句字幕。"_s,
                             QUrl(u"https://qelo.example.org/releases/1.3"_s)};
            // The callback that should open the page reports failure, so the click below leads to
            // the window without a browser. The first picture has to be taken before that click.
            ui::settings::UpdateWindow update(newer, [](const QUrl &) { return false; });
            // The window is a local variable; if closing it deleted it, it would be destroyed a
            // second time at the end of the block.
            update.setAttribute(Qt::WA_DeleteOnClose, false);
            save(&update, folder, u"update-newer-%1"_s.arg(scheme));
            if (auto *get = update.findChild<QAbstractButton *>(u"getUpdate"_s))
                get->click();
            save(&update, folder, u"update-nobrowser-%1"_s.arg(scheme));
        }
        ui::settings::MenuBarView popover(fixture.environment(), {});
        // Nothing around the popover gives it a size, so it takes the one its content asks for.
        popover.adjustSize();
        save(&popover, folder, u"popover-%1"_s.arg(scheme));
    }
    return 0;
}
