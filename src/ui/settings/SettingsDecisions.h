#pragma once

#include "app/AppNotifications.h"
#include "app/SettingsEnums.h"
#include "llm/LLMCatalog.h"
#include "services/Permissions.h"
#include "speech/LoadState.h"
#include "speech/SpeakerDiarizer.h"
#include "design/Icon.h"
#include "ui/settings/ServiceLinks.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <optional>
#include <span>

// The decisions of the settings pages, the onboarding window and the tray popover, apart from their widgets.
namespace qelo::ui::settings {

using app::SettingsSection;

// ---- The Dictation page

// The row under the hotkey that tells how the desktop delivers it, where that is not the X server.
struct DesktopShortcutRow
{
    bool visible = false;
    QString detail;
    bool offersChange = false; // the desktop's own dialog for the key can be opened
};
DesktopShortcutRow desktopShortcutRow(platform::HotkeyRoad road, platform::DisplayServer session,
                                      const QString &trigger, bool canChange);
// Escape cancels a recording only where the X server's keyboard grab takes it; a desktop's shortcuts portal or a
// bound command never hears it.
bool escapeCancelsRecording(platform::HotkeyRoad road);

// ---- The settings pane

std::span<const SettingsSection> allSettingsSections();
QString rawValue(SettingsSection section);
// Exactly the seven raw values; anything else (other case, empty) gives none.
std::optional<SettingsSection> settingsSectionFromRaw(QStringView raw);
QString displayName(SettingsSection section);
design::Icon icon(SettingsSection section);
// The red dot of the permissions row: accessibility not granted, whatever the microphone.
bool showsPermissionDot(SettingsSection section, services::Permissions::State accessibility);

// ---- General

// While recording a memo or a meeting, or while a dictation is anywhere but idle, the program is not relaunched.
bool generalIsBusy(RecorderPhase memo, RecorderPhase meeting, DictationPhase dictation);

struct CapsuleRows
{
    bool resetButton = false; // "重設位置"
    bool styleRow = false;    // "膠囊樣式"
    friend bool operator==(const CapsuleRows &, const CapsuleRows &) = default;
};
CapsuleRows capsuleRows(bool floatingAlwaysVisible, bool showIndicator, bool hasSavedPosition);

// ---- Dictation and language

struct PolishRow
{
    QString detail;
    bool enabled = false;
    friend bool operator==(const PolishRow &, const PolishRow &) = default;
};
PolishRow polishRow(bool hasLanguageModel);
std::optional<QString> cantoneseWarning(bool hasLanguageModel, app::CantoneseStyle style);

inline constexpr qint64 minSubtitleChars = 10;
inline constexpr qint64 maxSubtitleChars = 42;

// ---- Models

enum class SpeechRowControl { cancel, download, autoUse, loadState, use };

struct SpeechRowInput
{
    bool downloaded = false;
    bool selected = false;
    bool reserved = false; // the model is kept for one spoken language
    std::optional<double> progress;
};

struct SpeechRow
{
    SpeechRowControl control = SpeechRowControl::download;
    bool menu = false; // the "more" menu with "刪除模型"
    friend bool operator==(const SpeechRow &, const SpeechRow &) = default;
};
// The first matching rule: downloading, not downloaded, reserved, selected, else "使用".
SpeechRow speechRow(const SpeechRowInput &input);

enum class LoadStateView { loading, inUse, failed, notLoaded };
LoadStateView loadStateView(const speech::LoadState &state);

enum class LanguageModelControl { progress, inUse, use, download };
struct LanguageModelRow
{
    LanguageModelControl control = LanguageModelControl::download;
    bool menu = false;
    friend bool operator==(const LanguageModelRow &, const LanguageModelRow &) = default;
};
// `inUse`: this model is the provider really answering now.
LanguageModelRow languageModelRow(bool downloading, bool downloaded, bool inUse);
// The current models, then the legacy ones that are on disk.
QList<llm::CatalogModel> languageModelList(const QSet<QString> &downloadedIDs);

enum class DiarizerControl { download, busy, downloaded, failed };
DiarizerControl diarizerControl(speech::SpeakerDiarizer::State::Kind state);

// The Whisper manager's error first, else the local engine's.
std::optional<QString> speechErrorText(const std::optional<QString> &whisperError,
                                       const std::optional<QString> &localError);

// "最準確 · 2.5 GB"
QString speechModelDetail(const QString &note, qint64 sizeMB);
QString languageModelDetail(const QString &note, double sizeGB);

// What deleting a speech model touches, in order.
class SpeechModelDeletion
{
public:
    virtual ~SpeechModelDeletion() = default;
    virtual void clearSelection() = 0;
    virtual void unloadWhisper() = 0;
    // Whether the specialist engine holds `source`, loaded and ready.
    virtual bool specialistHolds(const QString &source) const = 0;
    virtual void unloadSpecialist() = 0;
    virtual void deleteLocalModel(const QString &source) = 0;
    virtual void deleteWhisperModel(const QString &source) = 0;
    virtual void restoreSpeechModel() = 0;
};
void deleteSpeechModel(SpeechModelDeletion &steps, bool localEngine, const QString &source, bool selected);

// ---- Permissions

bool permissionGranted(services::Permissions::State state);

// ---- Onboarding

inline constexpr int onboardingSteps = 4;
enum class OnboardingNext { downloadLater, finish, proceed };
// "稍後再下載" on the model step until the selected model's engine is ready; "完成" after it; else "繼續".
OnboardingNext onboardingNext(int step, bool engineReady);
bool onboardingShowsBack(int step);
enum class StepBar { done, current, later };
StepBar stepBar(int index, int step);
// The fraction as a whole percentage, cut toward zero: 0.426 gives "42%".
QString percentText(double fraction);
enum class OnboardingModelStatus { ready, loading, download, none };
OnboardingModelStatus onboardingModelStatus(bool engineReady, const speech::LoadState &state, bool downloading);

// ---- Tray popover

enum class PopoverBadge { noModel, failed, ready, needsAccessibility, loading };
PopoverBadge popoverBadge(const speech::LoadState &state, bool hotkeyTapInstalled);
QString dictationButtonTitle(DictationPhase phase);
enum class DictationToggle { stop, nothing, start };
DictationToggle dictationToggle(DictationPhase phase);
enum class RecorderControls { recording, finishing, buttons };
RecorderControls recorderControls(RecorderPhase phase);
// The newest `count` values (all when there are fewer).
QList<float> lastLevels(const QList<float> &levels, qsizetype count = 20);
// The text a click on a recent row copies: the translation when there is one, else the text.
QString copiedText(const QString &text, const std::optional<QString> &translatedText);
// Where the popover goes: under (or above) the tray icon, kept on the icon's screen and popoverScreenMargin
// away from its edges; at the cursor when the tray tells no place.
inline constexpr int popoverScreenMargin = 8;
QPoint popoverPosition(const QRect &iconGeometry, const QSize &popover, const QRect &screen, const QPoint &cursor);

// ---- About

// "版本 1.2（34）", an en dash for a missing value.
QString versionLine(const QString &version, const QString &build);

} // namespace qelo::ui::settings
