/*
 * Makes the choices behind the settings pages, onboarding and the tray popover: state goes in as
 * arguments, and a text, a small row description or an enum comes out. The functions keep no state
 * of their own, so a caller has to ask again after a change. deleteSpeechModel differs in that it
 * acts, calling the steps it is handed in a fixed order. Where several conditions are tested in
 * turn, the first match wins.
 */
#include "ui/settings/SettingsDecisions.h"

#include "speech/SpeechModelCatalog.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("qelo::ui::settings::SettingsDecisions", text);
}

// Sets the order in which allSettingsSections lists the sections. settingsSectionFromRaw searches
// it too, so a section left out here could not be found by its raw name. Its static lifetime is
// what allows handing it out as a span.
constexpr std::array sections = {SettingsSection::general,     SettingsSection::dictation, SettingsSection::text,
                                 SettingsSection::models,      SettingsSection::templates,
                                 SettingsSection::permissions, SettingsSection::about};

} // namespace

std::span<const SettingsSection> allSettingsSections()
{
    return sections;
}

QString rawValue(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return u"general"_s;
    case SettingsSection::dictation: return u"dictation"_s;
    case SettingsSection::text: return u"text"_s;
    case SettingsSection::models: return u"models"_s;
    case SettingsSection::templates: return u"templates"_s;
    case SettingsSection::permissions: return u"permissions"_s;
    case SettingsSection::about: return u"about"_s;
    }
    // The switch has no default, so a compiler can warn about a new section that is not handled;
    // this line serves values outside the enum.
    return {};
}

// Goes through rawValue, so both directions share one table of names. The match is case-sensitive:
// "about" is found, "About" gives nullopt.
std::optional<SettingsSection> settingsSectionFromRaw(QStringView raw)
{
    for (const SettingsSection section : sections) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString displayName(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return tr("一般");
    case SettingsSection::dictation: return tr("聽寫");
    case SettingsSection::text: return tr("語言");
    case SettingsSection::models: return tr("模型");
    case SettingsSection::templates: return tr("摘要範本");
    case SettingsSection::permissions: return tr("權限");
    case SettingsSection::about: return tr("關於");
    }
    return {};
}

design::Icon icon(SettingsSection section)
{
    using design::Icon;
    switch (section) {
    case SettingsSection::general: return Icon::settings;
    case SettingsSection::dictation: return Icon::mic;
    case SettingsSection::text: return Icon::languages;
    case SettingsSection::models: return Icon::waveform;
    case SettingsSection::templates: return Icon::list;
    case SettingsSection::permissions: return Icon::shield;
    case SettingsSection::about: return Icon::info;
    }
    return Icon::settings;
}

// x11 yields the default row, and so does commandOnly outside Wayland. Both portal roads share one
// case: the text depends on whether the desktop named a key and, if it did not, on whether it has
// a dialog for changing it.
DesktopShortcutRow desktopShortcutRow(platform::HotkeyRoad road, platform::DisplayServer session,
                                      const QString &trigger, bool canChange)
{
    switch (road) {
    case platform::HotkeyRoad::x11:
        return {};
    case platform::HotkeyRoad::portal:
    case platform::HotkeyRoad::portalWithoutKey:
        return {true,
                trigger.isEmpty()
                    ? (canChange ? tr("桌面尚未為聽寫指定按鍵，按任何鍵都不會開始聽寫。請按「在桌面中更改…」，在桌面的對話框中指定一個按鍵。")
                                 : tr("桌面尚未為聽寫指定按鍵，按任何鍵都不會開始聽寫。請在桌面的鍵盤快捷鍵設定中為 QELO 的「聽寫」指定一個按鍵。"))
                    : tr("桌面為聽寫指定的按鍵：%1。上面的快捷鍵只是建議，實際按鍵由桌面決定。").arg(trigger),
                canChange};
    case platform::HotkeyRoad::commandOnly:
        if (session != platform::DisplayServer::wayland)
            return {};
        return {true,
                tr("這個桌面沒有提供全域快捷鍵服務。請在桌面的鍵盤快捷鍵設定中，把指令 %1 設為快捷鍵；"
                   "若桌面能分別綁定按下與放開，用 %2 及 %3 即可按住說話。")
                    .arg(services::Permissions::dictationCommand(u"toggle"_s),
                         services::Permissions::dictationCommand(u"start"_s),
                         services::Permissions::dictationCommand(u"stop"_s)),
                false};
    }
    return {};
}

bool escapeCancelsRecording(platform::HotkeyRoad road)
{
    return road == platform::HotkeyRoad::x11;
}

bool showsPermissionDot(SettingsSection section, services::Permissions::State accessibility)
{
    return section == SettingsSection::permissions && accessibility != services::Permissions::State::granted;
}

// The recorders count only while recording, not while finishing or failed. Dictation counts in any
// phase but idle, so done and failed still mean busy.
bool generalIsBusy(RecorderPhase memo, RecorderPhase meeting, DictationPhase dictation)
{
    return memo == RecorderPhase::recording || meeting == RecorderPhase::recording
           || dictation != DictationPhase::idle;
}

// With the floating capsule off, the indicator on and a position saved, the style row is on and
// the reset button off.
CapsuleRows capsuleRows(bool floatingAlwaysVisible, bool showIndicator, bool hasSavedPosition)
{
    return {.resetButton = floatingAlwaysVisible && hasSavedPosition,
            .styleRow = floatingAlwaysVisible || showIndicator};
}

PolishRow polishRow(bool hasLanguageModel)
{
    if (hasLanguageModel)
        return {tr("刪去口頭禪，修正錯字。"), true};
    return {tr("需要先下載語言模型。"), false};
}

std::optional<QString> cantoneseWarning(bool hasLanguageModel, app::CantoneseStyle style)
{
    if (!hasLanguageModel && style == app::CantoneseStyle::written)
        return tr("書面語需要先下載語言模型。");
    return std::nullopt;
}

// The order of the tests is the priority: a download under way hides the other facts, and a
// reserved model gets autoUse even when it is also selected. The second value is true just for a
// downloaded model with no download in progress.
SpeechRow speechRow(const SpeechRowInput &input)
{
    if (input.progress)
        return {SpeechRowControl::cancel, false};
    if (!input.downloaded)
        return {SpeechRowControl::download, false};
    if (input.reserved)
        return {SpeechRowControl::autoUse, true};
    if (input.selected)
        return {SpeechRowControl::loadState, true};
    return {SpeechRowControl::use, true};
}

LoadStateView loadStateView(const speech::LoadState &state)
{
    switch (state.kind) {
    case speech::LoadState::Kind::loading: return LoadStateView::loading;
    case speech::LoadState::Kind::ready: return LoadStateView::inUse;
    case speech::LoadState::Kind::failed: return LoadStateView::failed;
    case speech::LoadState::Kind::unloaded: return LoadStateView::notLoaded;
    }
    return LoadStateView::notLoaded;
}

LanguageModelRow languageModelRow(bool downloading, bool downloaded, bool inUse)
{
    if (downloading)
        return {LanguageModelControl::progress, false};
    if (downloaded && inUse)
        return {LanguageModelControl::inUse, true};
    if (downloaded)
        return {LanguageModelControl::use, true};
    return {LanguageModelControl::download, false};
}

// Legacy models follow the current ones, and only if already downloaded, so nobody is offered a
// legacy model they lack.
QList<llm::CatalogModel> languageModelList(const QSet<QString> &downloadedIDs)
{
    QList<llm::CatalogModel> list = llm::catalogModels();
    for (const llm::CatalogModel &model : llm::legacyCatalogModels()) {
        if (downloadedIDs.contains(model.id))
            list.append(model);
    }
    return list;
}

DiarizerControl diarizerControl(speech::SpeakerDiarizer::State::Kind state)
{
    using Kind = speech::SpeakerDiarizer::State::Kind;
    switch (state) {
    case Kind::notDownloaded: return DiarizerControl::download;
    case Kind::preparing: return DiarizerControl::busy;
    case Kind::ready: return DiarizerControl::downloaded;
    case Kind::failed: return DiarizerControl::failed;
    }
    return DiarizerControl::download;
}

// An empty message counts as no error: an empty whisperError with a localError of "x" gives "x".
// With two real messages whisperError wins.
std::optional<QString> speechErrorText(const std::optional<QString> &whisperError,
                                       const std::optional<QString> &localError)
{
    if (whisperError && !whisperError->isEmpty())
        return whisperError;
    if (localError && !localError->isEmpty())
        return localError;
    return std::nullopt;
}

QString speechModelDetail(const QString &note, qint64 sizeMB)
{
    return note + u" \u00B7 "_s + speech::formatModelSize(sizeMB);
}

QString languageModelDetail(const QString &note, double sizeGB)
{
    return note + u" \u00B7 "_s + QString::asprintf("%.1f GB", sizeGB);
}

// The selection is cleared first, an engine lets go of a model before the model is deleted, and
// restoreSpeechModel comes last in every case. A selected Whisper model thus runs clearSelection,
// unloadWhisper, deleteWhisperModel, restoreSpeechModel. A local model is unloaded whenever the
// specialist holds it, selected or not.
void deleteSpeechModel(SpeechModelDeletion &steps, bool localEngine, const QString &source, bool selected)
{
    if (selected) {
        steps.clearSelection();
        if (!localEngine)
            steps.unloadWhisper();
    }
    if (localEngine) {
        if (steps.specialistHolds(source))
            steps.unloadSpecialist();
        steps.deleteLocalModel(source);
    } else {
        steps.deleteWhisperModel(source);
    }
    steps.restoreSpeechModel();
}

bool permissionGranted(services::Permissions::State state)
{
    return state == services::Permissions::State::granted;
}

// Steps 0 and 1 proceed whether or not the engine is ready, step 2 only when it is, and step 3 or
// later finishes.
OnboardingNext onboardingNext(int step, bool engineReady)
{
    if (step == 2 && !engineReady)
        return OnboardingNext::downloadLater;
    if (step > 2)
        return OnboardingNext::finish;
    return OnboardingNext::proceed;
}

bool onboardingShowsBack(int step)
{
    return step >= 1;
}

StepBar stepBar(int index, int step)
{
    if (index < step)
        return StepBar::done;
    return index == step ? StepBar::current : StepBar::later;
}

QString percentText(double fraction)
{
    // NaN is caught first, because clamp would let it through and converting it to int is
    // undefined. Truncating keeps 100% for a complete fraction: 0.999 gives 99%.
    const double percent = std::isnan(fraction) ? 0.0 : std::trunc(std::clamp(fraction, 0.0, 1.0) * 100);
    return QString::number(int(percent)) + u'%';
}

// A failed or unloaded model gets download unless a download is already running, which is the case
// left for none.
OnboardingModelStatus onboardingModelStatus(bool engineReady, const speech::LoadState &state, bool downloading)
{
    if (engineReady)
        return OnboardingModelStatus::ready;
    if (state.kind == speech::LoadState::Kind::loading)
        return OnboardingModelStatus::loading;
    if (!downloading)
        return OnboardingModelStatus::download;
    return OnboardingModelStatus::none;
}

// The hotkey matters only for a ready model; in the other states the badge tells of the model
// alone.
PopoverBadge popoverBadge(const speech::LoadState &state, bool hotkeyTapInstalled)
{
    switch (state.kind) {
    case speech::LoadState::Kind::unloaded: return PopoverBadge::noModel;
    case speech::LoadState::Kind::failed: return PopoverBadge::failed;
    case speech::LoadState::Kind::ready:
        return hotkeyTapInstalled ? PopoverBadge::ready : PopoverBadge::needsAccessibility;
    case speech::LoadState::Kind::loading: return PopoverBadge::loading;
    }
    return PopoverBadge::noModel;
}

QString dictationButtonTitle(DictationPhase phase)
{
    switch (phase) {
    case DictationPhase::recording: return tr("完成");
    case DictationPhase::transcribing: return tr("轉換中…");
    case DictationPhase::idle:
    case DictationPhase::failed:
    case DictationPhase::done: return tr("開始聽寫");
    }
    return {};
}

// Goes with dictationButtonTitle: done and failed start anew like idle, and a press while
// transcribing does nothing.
DictationToggle dictationToggle(DictationPhase phase)
{
    switch (phase) {
    case DictationPhase::recording: return DictationToggle::stop;
    case DictationPhase::transcribing: return DictationToggle::nothing;
    default: return DictationToggle::start;
    }
}

RecorderControls recorderControls(RecorderPhase phase)
{
    switch (phase) {
    case RecorderPhase::recording: return RecorderControls::recording;
    case RecorderPhase::finishing: return RecorderControls::finishing;
    default: return RecorderControls::buttons;
    }
}

QList<float> lastLevels(const QList<float> &levels, qsizetype count)
{
    // Five levels with a count of 3 give mid(2), the last three in their old order; a shorter list
    // is returned whole.
    return levels.size() <= count ? levels : levels.mid(levels.size() - count);
}

QString copiedText(const QString &text, const std::optional<QString> &translatedText)
{
    return translatedText ? *translatedText : text;
}

QPoint popoverPosition(const QRect &iconGeometry, const QSize &popover, const QRect &screen, const QPoint &cursor)
{
    QPoint at;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        // Centred on the icon; under it when the tray is in the top half of the screen, else above it.
        at.setX(iconGeometry.center().x() - popover.width() / 2);
        const bool below = iconGeometry.center().y() < screen.center().y();
        // bottom() is the last row inside the rectangle, so + 1 steps past it and 4 is the gap. An
        // icon 24 high at y 0 has bottom 23 and puts the popover at 28; below the middle, one at y
        // 1056 with a popover 400 high gives 652.
        at.setY(below ? iconGeometry.bottom() + 1 + 4 : iconGeometry.top() - popover.height() - 4);
    } else {
        // Without a usable icon rectangle the cursor takes its place, and in the lower half of the
        // screen the popover opens upwards from it.
        at = cursor;
        if (cursor.y() > screen.center().y())
            at.ry() -= popover.height();
    }
    // A little away from the screen's edges, as a window the window manager places.
    const QRect room = screen.adjusted(popoverScreenMargin, popoverScreenMargin, -popoverScreenMargin, -popoverScreenMargin);
    // right() + 1 - width is the furthest x at which the popover still fits. If it is wider than
    // the room, that value falls below room.left(), and clamp is undefined when its upper bound is
    // under the lower one; max prevents this and puts the popover at the left edge. The line below
    // does the same for the height.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popover.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - popover.height())));
    return at;
}

QString versionLine(const QString &version, const QString &build)
{
    const QString dash = u"\u2013"_s;
    // An empty version or build appears as an en dash, so the line keeps its shape.
    return tr("版本 %1（%2）").arg(version.isEmpty() ? dash : version, build.isEmpty() ? dash : build);
}

} // namespace qelo::ui::settings
