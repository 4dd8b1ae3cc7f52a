// The program started as a user whose interface language is English starts it, on a real X server: a tour of
// the main window's sections, every settings page, the onboarding steps, the tray popover and menu, a
// transcript's detail and the subtitle editor finds no Chinese in anything a window shows, except the user's
// own words. QELO_SCREENSHOTS=<folder> also writes each stop of the tour there (QELO_COLOR_SCHEME=dark for the
// dark appearance).
#include "app/AppFolders.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "common/CjkText.h"
#include "program/AppDelegate.h"
#include "program/InterfaceTranslation.h"
#include "program/TrayIcon.h"
#include "services/AppServices.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/TranscriptSegment.h"
#include "design/ChoiceControls.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "ui/main/LibraryPage.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/OnboardingSteps.h"
#include "ui/settings/SettingsSections.h"
#include "ui/subtitles/SubtitleProjects.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

#include <unistd.h>

using namespace qelo;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(qelo::app::MainSection)

namespace {

// What the tour seeds as the user's own words. Their characters are rare in an interface, so a text made only of
// them (and of what is not Chinese) is the user's, also when a row shortens it.
const QString noteTitle = u"鯨魚觀察"_s;
const QString noteText = u"藍鯨游過海灣。"_s;
const QString projectTitle = u"海豚之旅"_s;
const QStringList cueTexts = {u"海豚跳躍"_s, u"浪花飛濺"_s};

// Chinese the English interface shows on purpose: a language's own name in the interface-language choice, and
// the examples of the two Cantonese writing styles.
const QStringList meantChinese = {u"繁體中文"_s, u"佢哋係咁"_s, u"他們是這樣"_s};

// Whether `text` holds Chinese that is neither the user's nor meant.
bool showsUntranslatedChinese(QString text)
{
    for (const QString &meant : meantChinese)
        text.remove(meant);
    static const QList<uint> userCharacters = (noteTitle + noteText + projectTitle + cueTexts.join(QString())).toUcs4();
    bool onlyUserWords = true;
    bool anyChinese = false;
    for (const uint scalar : text.toUcs4()) {
        if (!common::isCJK(scalar))
            continue;
        anyChinese = true;
        if (!userCharacters.contains(scalar))
            onlyUserWords = false;
    }
    return anyChinese && !onlyUserWords;
}

// Every text a widget shows or tells: its own text, titles of its choices, tool tip, placeholder, what a screen
// reader hears, and the rows of a list.
QStringList textsOf(QWidget *widget)
{
    QStringList texts = {widget->toolTip(), widget->accessibleName(), widget->accessibleDescription(),
                         widget->whatsThis(), widget->statusTip()};
    if (widget->isWindow())
        texts << widget->windowTitle();
    if (auto *label = qobject_cast<QLabel *>(widget))
        texts << label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        texts << button->text();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        texts << line->text() << line->placeholderText();
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        texts << edit->toPlainText() << edit->placeholderText();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        texts << edit->toPlainText() << edit->placeholderText();
    if (auto *tag = qobject_cast<design::Tag *>(widget))
        texts << tag->text();
    if (auto *header = qobject_cast<design::SectionHeader *>(widget))
        texts << header->title();
    if (auto *choice = qobject_cast<design::ChoiceControl *>(widget)) {
        for (const design::ChoiceOption &option : choice->options())
            texts << option.title;
    }
    for (const QAction *action : widget->actions())
        texts << action->text() << action->toolTip();
    if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget)) {
        for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            texts << accessible->text(kind);
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
        const QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
                    texts << model->data(index, role).toString();
            }
        }
    }
    texts.removeAll(QString());
    return texts;
}

// "Class name: text" for each untranslated text of the shown widgets of `window`.
QStringList untranslatedIn(QWidget *window)
{
    QStringList found;
    QList<QWidget *> widgets = {window};
    widgets += window->findChildren<QWidget *>();
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible() && widget != window)
            continue;
        for (const QString &text : textsOf(widget)) {
            if (showsUntranslatedChinese(text))
                found << u"%1 %2: %3"_s.arg(QString::fromLatin1(widget->metaObject()->className()),
                                             widget->objectName(), text);
        }
    }
    found.removeDuplicates();
    return found;
}

QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            windows << window;
    }
    return windows;
}

// Lets layouts, queued updates and the X server settle before a stop of the tour is read and photographed.
void settle()
{
    for (int i = 0; i < 8; ++i) {
        QApplication::processEvents();
        QTest::qWait(25);
    }
}

} // namespace

class tst_EnglishInterface : public QObject
{
    Q_OBJECT

    std::unique_ptr<program::InterfaceTranslation> m_translation;
    std::unique_ptr<program::AppDelegate> m_delegate;
    QPointer<store::Transcript> m_note;
    QPointer<store::Transcript> m_project;
    QStringList m_untranslated;

    ui::MainWindow *mainWindow() const
    {
        return qobject_cast<ui::MainWindow *>(
            m_delegate->scenes().window(QString::fromLatin1(program::Scenes::mainId)));
    }

    // Reads every shown window at this stop, and photographs them when asked to.
    void visit(const QString &stop)
    {
        settle();
        for (QWidget *window : shownWindows()) {
            for (const QString &text : untranslatedIn(window))
                m_untranslated << u"%1 — %2"_s.arg(stop, text);
        }
        const QString folder = qEnvironmentVariable("QELO_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // The capsule floats over every stop; it is photographed once.
        for (QWidget *window : shownWindows()) {
            const bool capsule = window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
            const QString name = capsule                  ? u"capsule"_s
                                 : window == mainWindow() ? stop
                                                          : u"%1-%2"_s.arg(stop, window->objectName());
            window->grab().save(QDir(folder).filePath(u"english-%1.png"_s.arg(name)));
        }
    }

    void reportUntranslated()
    {
        const QStringList found = std::exchange(m_untranslated, {});
        QVERIFY2(found.isEmpty(), qPrintable(u"\n"_s + found.join(u'\n')));
    }

    void hideAll()
    {
        for (QWidget *window : shownWindows())
            window->hide();
        settle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        // Started as the program starts: the stored choice picks the English translation.
        m_translation = std::make_unique<program::InterfaceTranslation>();
        QCOMPARE(app::runningLocalization(), u"en"_s);
        QCOMPARE(QLocale::system().language(), QLocale::Chinese);

        m_delegate = std::make_unique<program::AppDelegate>(
            app::AppSettings::shared(), app::standardSettings(), []() -> std::unique_ptr<services::AppServices> {
                auto services = services::AppServices::create(app::AppSettings::shared(), false);
                return services ? std::move(*services) : nullptr;
            });
        QVERIFY(&m_delegate->services());

        // The user's own words: a memo with a title, and a subtitle project with two cues.
        store::StoreContext &store = m_delegate->services().modelContainer();
        m_note = new store::Transcript(store::TranscriptKind::memo, noteTitle);
        m_note->setText(noteText);
        m_note->setSegments({store::TranscriptSegment::make(0, 3, noteText)});
        m_note->setDuration(42);
        store.insert(m_note);
        // Enough of them for the History list to scroll.
        for (int i = 0; i < 30; ++i) {
            auto *more = new store::Transcript(store::TranscriptKind::dictation, {});
            more->setText(noteText);
            more->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1)));
            store.insert(more);
        }
        m_project = new store::Transcript(store::TranscriptKind::subtitle, projectTitle);
        m_project->setSegments({store::TranscriptSegment::make(0, 2, cueTexts[0]),
                                store::TranscriptSegment::make(2.5, 4.5, cueTexts[1])});
        m_project->setDuration(8);
        store.insert(m_project);
        QVERIFY(store.save().has_value());

        m_delegate->buildScenes();
        m_delegate->scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
        m_delegate->applicationDidFinishLaunching();
        QVERIFY(mainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }

    void cleanupTestCase()
    {
        hideAll();
        if (m_delegate)
            (void)m_delegate->services().shutdown();
        m_delegate.reset();
    }

    void mainWindowSections_data()
    {
        QTest::addColumn<app::MainSection>("section");
        QTest::newRow("record") << app::MainSection::record;
        QTest::newRow("files") << app::MainSection::files;
        QTest::newRow("subtitles") << app::MainSection::subtitles;
        QTest::newRow("meetings") << app::MainSection::meetings;
        QTest::newRow("history") << app::MainSection::history;
        QTest::newRow("vocabulary") << app::MainSection::vocabulary;
    }

    void mainWindowSections()
    {
        QFETCH(app::MainSection, section);
        mainWindow()->navigation().selectSection(section);
        visit(u"main-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        reportUntranslated();
    }

    void settingsPages()
    {
        for (const app::SettingsSection page : ui::settings::allSettingsSections()) {
            m_delegate->scenes().openSettings(page);
            visit(u"settings-%1"_s.arg(ui::settings::rawValue(page)));
        }
        reportUntranslated();
    }

    void transcriptDetail()
    {
        QVERIFY(m_note);
        ui::MainNavigation &navigation = mainWindow()->navigation();
        navigation.selectSection(app::MainSection::history);
        settle();
        auto *history = qobject_cast<ui::LibraryPage *>(mainWindow()->page());
        QVERIFY(history);
        history->showDetail(m_note);
        QVERIFY(history->detailWidget());
        visit(u"detail"_s);
        reportUntranslated();
    }

    void subtitleEditor()
    {
        QVERIFY(m_project);
        ui::subtitles::openSubtitleProject(*m_project);
        QTRY_VERIFY(mainWindow()->navigation().section() == app::MainSection::subtitles);
        visit(u"subtitle-editor"_s);
        reportUntranslated();
    }

    void trayPopoverAndMenu()
    {
        QWidget *popover = m_delegate->popover();
        popover->adjustSize();
        popover->move(200, 40);
        popover->show();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        visit(u"popover"_s);
        popover->hide();
        for (QAction *action : m_delegate->trayIcon()->menu().actions()) {
            if (showsUntranslatedChinese(action->text()))
                m_untranslated << u"tray menu — "_s + action->text();
        }
        reportUntranslated();
    }

    void onboardingSteps()
    {
        hideAll();
        m_delegate->scenes().openAppWindow(QString::fromLatin1(program::Scenes::onboardingId));
        auto *onboarding = qobject_cast<ui::settings::OnboardingView *>(
            m_delegate->scenes().window(QString::fromLatin1(program::Scenes::onboardingId)));
        QVERIFY(onboarding);
        QVERIFY(QTest::qWaitForWindowExposed(onboarding));
        for (int step = 0; step < ui::settings::onboardingSteps; ++step) {
            QCOMPARE(onboarding->step(), step);
            visit(u"onboarding-%1"_s.arg(step));
            onboarding->goNext();
        }
        reportUntranslated();
    }
};

int main(int argc, char *argv[])
{
    // A desktop whose own language is Chinese: only the stored choice makes the interface English. The desktop's
    // locale is read once per process, possibly before main, so the test starts itself again in it.
    if (qgetenv("LANG") != "zh_TW.UTF-8") {
        qputenv("LANG", "zh_TW.UTF-8");
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"})
            qunsetenv(name);
        execv("/proc/self/exe", argv);
        return 1;
    }
    // A home of its own, as a user's session gives it, whose settings choose English and have finished onboarding.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"data"_s)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(u"run"_s)));
    qputenv("HF_ENDPOINT", "http://127.0.0.1:1");
    QDir().mkpath(home.filePath(u"run"_s));
    QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.filePath(u"config/QELO"_s));
    QFile settings(home.filePath(u"config/QELO/QELO.json"_s));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write(R"({"hasCompletedOnboarding": true, "interfaceLanguages": ["en"]})") <= 0)
        return 1;
    settings.close();

    QApplication application(argc, argv);
    app::identifyApplication(application);
    application.setQuitOnLastWindowClosed(false);
    tst_EnglishInterface test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EnglishInterface.moc"
