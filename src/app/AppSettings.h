/*
 * Keeps the user's preferences as typed fields in memory, in step with a QSettings store that
 * someone else owns. The constructor reads the store once; after that the getters answer from the
 * fields, while a change goes through a setter that updates the field, writes its key and signals
 * listeners. The private templates and the store overloads carry the shared part of that path, so
 * a setter has little more to name than its field, key and signal. Capsule visibility is the
 * exception: it has no field or key and is worked out from two flags. Two free helpers deal with
 * the default language model, and two more convert a capsule position to and from JSON.
 */
#pragma once

#include "app/Hotkey.h"
#include "app/SettingsEnums.h"

#include <QObject>
#include <QString>

#include <optional>

// A forward declaration is enough because this header only handles QSettings by reference; code
// that calls its methods has to include the real header.
class QSettings;

namespace qelo::app {

// Where the user left the floating capsule: a screen's number and the capsule centre as fractions of that
// screen's visible area (x from the left edge, y from the bottom edge).
struct FloatingPosition
{
    quint32 screenID = 0;
    double x = 0;
    // Measured upwards, while Qt's screen coordinates grow downwards, so it has to be flipped when
    // placing a window. On a visible area of 1920 by 1080, x = 0.5 and y = 0.25 put the centre 960
    // from the left and 270 from the bottom, which is 810 from the top.
    double y = 0;

    // Compares the three members exactly, with no tolerance for the doubles, so even a tiny move
    // makes two positions differ. Comparing two std::optional<FloatingPosition> values relies on
    // this operator too.
    friend bool operator==(const FloatingPosition &, const FloatingPosition &) = default;
};

// Stored as {"screenID":…,"x":…,"y":…}; nullopt when a member is missing or not a number (or the numbers
// cannot be written as JSON).
std::optional<QJsonObject> toJson(const FloatingPosition &position);
// Takes any JSON value, so the result of looking up an absent member can be passed in directly and
// comes back as nullopt.
std::optional<FloatingPosition> floatingPositionFromJson(const QJsonValue &value);

// The local language model a machine of this much memory gets until the user picks one.
QString defaultLocalModel(quint64 physicalMemoryBytes);
// Gives bytes, the unit defaultLocalModel takes, so the result can be passed straight on. It needs
// 64 bits: 8 GiB is already 8589934592, beyond what a quint32 can hold.
quint64 physicalMemoryBytes();

// The user's preferences. Each property lives in the settings file under its own name; every assignment
// writes the key at once (also when the value is unchanged), and the change signal fires only on a real
// change. Reading is lenient: a missing key or a value of the wrong kind gives the property's default and
// nothing is written back. Main thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qelo::app::SpokenLanguage spokenLanguage READ spokenLanguage WRITE setSpokenLanguage NOTIFY spokenLanguageChanged)
    Q_PROPERTY(qelo::app::CantoneseStyle cantoneseStyle READ cantoneseStyle WRITE setCantoneseStyle NOTIFY cantoneseStyleChanged)
    Q_PROPERTY(qelo::app::ChineseScript chineseScript READ chineseScript WRITE setChineseScript NOTIFY chineseScriptChanged)
    Q_PROPERTY(qelo::app::DictationMode dictationMode READ dictationMode WRITE setDictationMode NOTIFY dictationModeChanged)
    Q_PROPERTY(qelo::app::InsertionMethod insertionMethod READ insertionMethod WRITE setInsertionMethod NOTIFY insertionMethodChanged)
    Q_PROPERTY(qelo::app::Hotkey hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(bool restoreClipboard READ restoreClipboard WRITE setRestoreClipboard NOTIFY restoreClipboardChanged)
    Q_PROPERTY(bool polishEnabled READ polishEnabled WRITE setPolishEnabled NOTIFY polishEnabledChanged)
    Q_PROPERTY(bool autoPunctuation READ autoPunctuation WRITE setAutoPunctuation NOTIFY autoPunctuationChanged)
    Q_PROPERTY(bool spokenPunctuation READ spokenPunctuation WRITE setSpokenPunctuation NOTIFY spokenPunctuationChanged)
    Q_PROPERTY(bool translateEnabled READ translateEnabled WRITE setTranslateEnabled NOTIFY translateEnabledChanged)
    Q_PROPERTY(qelo::app::TranslationTarget translationTarget READ translationTarget WRITE setTranslationTarget NOTIFY translationTargetChanged)
    Q_PROPERTY(std::optional<QString> whisperModel READ whisperModel WRITE setWhisperModel NOTIFY whisperModelChanged)
    Q_PROPERTY(qelo::app::LLMBackend llmBackend READ llmBackend WRITE setLlmBackend NOTIFY llmBackendChanged)
    Q_PROPERTY(QString localModel READ localModel WRITE setLocalModel NOTIFY localModelChanged)
    Q_PROPERTY(qelo::app::SoundStyle soundStyle READ soundStyle WRITE setSoundStyle NOTIFY soundStyleChanged)
    Q_PROPERTY(qelo::app::CapsuleStyle capsuleStyle READ capsuleStyle WRITE setCapsuleStyle NOTIFY capsuleStyleChanged)
    Q_PROPERTY(bool saveHistory READ saveHistory WRITE setSaveHistory NOTIFY saveHistoryChanged)
    Q_PROPERTY(bool showIndicator READ showIndicator WRITE setShowIndicator NOTIFY showIndicatorChanged)
    Q_PROPERTY(qelo::app::AppearanceMode appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool floatingAlwaysVisible READ floatingAlwaysVisible WRITE setFloatingAlwaysVisible NOTIFY floatingAlwaysVisibleChanged)
    Q_PROPERTY(std::optional<qelo::app::FloatingPosition> floatingPosition READ floatingPosition WRITE setFloatingPosition NOTIFY floatingPositionChanged)
    Q_PROPERTY(std::optional<QString> microphoneUID READ microphoneUID WRITE setMicrophoneUID NOTIFY microphoneUIDChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool vocabularyInPrompt READ vocabularyInPrompt WRITE setVocabularyInPrompt NOTIFY vocabularyInPromptChanged)
    Q_PROPERTY(bool bilingualSubtitles READ bilingualSubtitles WRITE setBilingualSubtitles NOTIFY bilingualSubtitlesChanged)
    Q_PROPERTY(qint64 subtitleMaxChars READ subtitleMaxChars WRITE setSubtitleMaxChars NOTIFY subtitleMaxCharsChanged)
    Q_PROPERTY(qelo::app::CapsuleVisibility capsuleVisibility READ capsuleVisibility WRITE setCapsuleVisibility NOTIFY capsuleVisibilityChanged)

public:
    // Reads every key of `defaults` once; writes nothing. `defaults` must outlive this object.
    explicit AppSettings(QSettings &defaults, QObject *parent = nullptr);

    // The program's one instance over standardSettings(), built on first use.
    static AppSettings &shared();

    // Hands out the live store, not a copy. A value written through it reaches neither the fields
    // nor the change signals, because the keys are read only once, at construction; use the
    // setters for the properties declared above.
    QSettings &defaults() const { return m_defaults; }

    // The getters below return the field by value and never touch the store, so they are cheap to
    // call often. A caller's copy does not follow later changes; connect to the matching signal
    // for that.
    SpokenLanguage spokenLanguage() const { return m_spokenLanguage; }
    CantoneseStyle cantoneseStyle() const { return m_cantoneseStyle; }
    ChineseScript chineseScript() const { return m_chineseScript; }
    DictationMode dictationMode() const { return m_dictationMode; }
    InsertionMethod insertionMethod() const { return m_insertionMethod; }
    Hotkey hotkey() const { return m_hotkey; }
    bool restoreClipboard() const { return m_restoreClipboard; }
    bool polishEnabled() const { return m_polishEnabled; }
    bool autoPunctuation() const { return m_autoPunctuation; }
    bool spokenPunctuation() const { return m_spokenPunctuation; }
    bool translateEnabled() const { return m_translateEnabled; }
    TranslationTarget translationTarget() const { return m_translationTarget; }
    // An empty optional is not the same as an optional holding an empty string, so test for a
    // value before using it.
    std::optional<QString> whisperModel() const { return m_whisperModel; }
    LLMBackend llmBackend() const { return m_llmBackend; }
    // Not optional, unlike whisperModel: when the user has picked nothing, a default suited to the
    // machine stands in.
    QString localModel() const { return m_localModel; }
    SoundStyle soundStyle() const { return m_soundStyle; }
    CapsuleStyle capsuleStyle() const { return m_capsuleStyle; }
    bool saveHistory() const { return m_saveHistory; }
    // One of the two flags capsuleVisibility is derived from; the other is floatingAlwaysVisible.
    bool showIndicator() const { return m_showIndicator; }
    AppearanceMode appearance() const { return m_appearance; }
    bool floatingAlwaysVisible() const { return m_floatingAlwaysVisible; }
    // Empty when no position is held, so the caller must have a placement of its own to fall back
    // on. A held position names a screen by number, and that screen may since have been unplugged.
    std::optional<FloatingPosition> floatingPosition() const { return m_floatingPosition; }
    std::optional<QString> microphoneUID() const { return m_microphoneUID; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    bool vocabularyInPrompt() const { return m_vocabularyInPrompt; }
    bool bilingualSubtitles() const { return m_bilingualSubtitles; }
    qint64 subtitleMaxChars() const { return m_subtitleMaxChars; }

    // Derived from floatingAlwaysVisible and showIndicator; assigning sets both, each with its own write.
    CapsuleVisibility capsuleVisibility() const;

    // Directly connected slots run inside the setter, before it returns. A slot may call the same
    // setter again with the same value without looping, because an unchanged value raises no
    // signal, though it does cost another write.
    void setSpokenLanguage(SpokenLanguage value);
    void setCantoneseStyle(CantoneseStyle value);
    void setChineseScript(ChineseScript value);
    void setDictationMode(DictationMode value);
    void setInsertionMethod(InsertionMethod value);
    void setHotkey(const Hotkey &value);
    void setRestoreClipboard(bool value);
    void setPolishEnabled(bool value);
    void setAutoPunctuation(bool value);
    void setSpokenPunctuation(bool value);
    void setTranslateEnabled(bool value);
    void setTranslationTarget(TranslationTarget value);
    // Pass std::nullopt to clear the choice; an empty string would count as a chosen value.
    void setWhisperModel(const std::optional<QString> &value);
    void setLlmBackend(LLMBackend value);
    void setLocalModel(const QString &value);
    void setSoundStyle(SoundStyle value);
    void setCapsuleStyle(CapsuleStyle value);
    void setSaveHistory(bool value);
    // Can change capsuleVisibility as well, so listeners to that derived property are affected by
    // this setter and by setFloatingAlwaysVisible.
    void setShowIndicator(bool value);
    // The program applies the appearance to the running application when it changes.
    void setAppearance(AppearanceMode value);
    void setFloatingAlwaysVisible(bool value);
    // Takes the whole position at once, so the screen number and both fractions cannot be stored
    // out of step with each other.
    void setFloatingPosition(const std::optional<FloatingPosition> &value);
    void setMicrophoneUID(const std::optional<QString> &value);
    void setHasCompletedOnboarding(bool value);
    void setVocabularyInPrompt(bool value);
    void setBilingualSubtitles(bool value);
    void setSubtitleMaxChars(qint64 value);
    // Has no key of its own: the value is split into the two flags, and those are what the store
    // keeps.
    void setCapsuleVisibility(CapsuleVisibility value);

signals:
    // The signals carry the new value, so a slot need not read it back. Enum types are spelled
    // with their full namespace here and in Q_PROPERTY because Qt's meta-object compiler records
    // type names as written, and string-based lookups compare that text.
    void spokenLanguageChanged(qelo::app::SpokenLanguage value);
    void cantoneseStyleChanged(qelo::app::CantoneseStyle value);
    void chineseScriptChanged(qelo::app::ChineseScript value);
    void dictationModeChanged(qelo::app::DictationMode value);
    void insertionMethodChanged(qelo::app::InsertionMethod value);
    void hotkeyChanged(const qelo::app::Hotkey &value);
    void restoreClipboardChanged(bool value);
    void polishEnabledChanged(bool value);
    void autoPunctuationChanged(bool value);
    void spokenPunctuationChanged(bool value);
    void translateEnabledChanged(bool value);
    void translationTargetChanged(qelo::app::TranslationTarget value);
    void whisperModelChanged(const std::optional<QString> &value);
    void llmBackendChanged(qelo::app::LLMBackend value);
    void localModelChanged(const QString &value);
    void soundStyleChanged(qelo::app::SoundStyle value);
    void capsuleStyleChanged(qelo::app::CapsuleStyle value);
    void saveHistoryChanged(bool value);
    void showIndicatorChanged(bool value);
    void appearanceChanged(qelo::app::AppearanceMode value);
    void floatingAlwaysVisibleChanged(bool value);
    void floatingPositionChanged(const std::optional<qelo::app::FloatingPosition> &value);
    void microphoneUIDChanged(const std::optional<QString> &value);
    void hasCompletedOnboardingChanged(bool value);
    void vocabularyInPromptChanged(bool value);
    void bilingualSubtitlesChanged(bool value);
    void subtitleMaxCharsChanged(qint64 value);
    // Reports a derived value, so it has to be raised from changes to showIndicator and
    // floatingAlwaysVisible rather than from a field of its own.
    void capsuleVisibilityChanged(qelo::app::CapsuleVisibility value);

private:
    // Must not write to the store: a default that stands in for a missing or malformed key stays
    // in memory only, as the constructor promises.
    void load();
    // T is deduced from both the field and the value, so the two types must match exactly. Passing
    // the int literal 18 for a qint64 field does not compile; a qint64 variable does. Signal is
    // left open because the signals differ in their argument types.
    template <typename T, typename Signal>
    void assign(T &field, const T &value, QLatin1StringView key, Signal changed);
    // Takes the change as a callable so that code can run on both sides of it. With no stored
    // visibility to compare against, a real change shows only by deriving the value before and
    // after the flags move.
    template <typename Setter>
    void assignAffectingVisibility(Setter setter);

    // The constraint keeps this template to settings enums. Without it, a plain int would match
    // here exactly and be treated as an enum.
    template <SettingsEnumeration E>
    void store(QLatin1StringView key, E value);
    // Beware of string literals: a const char pointer converts to bool more readily than to
    // QString, so a bare literal would select this overload. Pass a QString for text.
    void store(QLatin1StringView key, bool value);
    // An int argument is ambiguous between this overload and the bool one, since both need a
    // conversion; pass a qint64.
    void store(QLatin1StringView key, qint64 value);
    void store(QLatin1StringView key, const QString &value);
    // A bare std::nullopt fits both optional overloads and does not compile, so pass an optional
    // of the intended type.
    void store(QLatin1StringView key, const std::optional<QString> &value);
    void store(QLatin1StringView key, const Hotkey &value);
    void store(QLatin1StringView key, const std::optional<FloatingPosition> &value);

    QSettings &m_defaults;
    // One flag for the whole object, not one for each key, so it cannot tell which write failed.
    bool m_reportedWriteFailure = false;

    // These initialisers give the fields a defined value from the start of construction, before
    // anything has been read from the store.
    SpokenLanguage m_spokenLanguage = SpokenLanguage::autoDetect;
    CantoneseStyle m_cantoneseStyle = CantoneseStyle::colloquial;
    ChineseScript m_chineseScript = ChineseScript::followSystem;
    DictationMode m_dictationMode = DictationMode::both;
    InsertionMethod m_insertionMethod = InsertionMethod::paste;
    Hotkey m_hotkey;
    bool m_restoreClipboard = true;
    bool m_polishEnabled = false;
    bool m_autoPunctuation = true;
    bool m_spokenPunctuation = true;
    bool m_translateEnabled = false;
    TranslationTarget m_translationTarget = TranslationTarget::english;
    std::optional<QString> m_whisperModel;
    LLMBackend m_llmBackend = LLMBackend::automatic;
    // Has no initialiser because no constant would fit: the default depends on how much memory the
    // machine has.
    QString m_localModel;
    SoundStyle m_soundStyle = SoundStyle::blip;
    CapsuleStyle m_capsuleStyle = CapsuleStyle::module;
    bool m_saveHistory = true;
    bool m_showIndicator = true;
    AppearanceMode m_appearance = AppearanceMode::system;
    bool m_floatingAlwaysVisible = true;
    std::optional<FloatingPosition> m_floatingPosition;
    std::optional<QString> m_microphoneUID;
    bool m_hasCompletedOnboarding = false;
    bool m_vocabularyInPrompt = true;
    bool m_bilingualSubtitles = false;
    // Kept as qint64 so that it matches its store overload without a conversion.
    qint64 m_subtitleMaxChars = 18;
};

} // namespace qelo::app
