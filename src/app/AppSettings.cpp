/*
 * Holds the user's preferences in memory and mirrors them to a QSettings store. Construction reads
 * the stored values through load(), which fills the fields directly and emits nothing; a missing
 * entry falls back to a default. Later changes come through the setters, which hand field, key and
 * signal to assign(): it updates the field, writes and syncs the store, then emits if the value
 * differs. A store() overload for the value's type picks the stored form, which has to stay one
 * that load() accepts for that key. Capsule visibility is not stored itself but derived from two
 * flags.
 */
#include "app/AppSettings.h"

#include "app/JsonSettingsFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cmath>
#include <unistd.h>

namespace qelo::app {

using namespace Qt::StringLiterals;

namespace {

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Boolean reading of a stored value that is not necessarily a boolean: numbers are true when not zero, and
// a text is true when it starts (after blanks, a sign and leading zeros) with Y, T or a digit from 1 to 9.
bool lenientBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isInteger(value) || value.typeId() == QMetaType::Double)
        return value.toDouble() != 0;
    if (value.typeId() != QMetaType::QString)
        return false;
    // " -007" loses its blank, sign and zeros and is true because of the 7; "+0" runs out of
    // characters and is false, and so is "no".
    const QString text = value.toString().trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar first = text[i];
    return first == u'Y' || first == u'y' || first == u'T' || first == u't' || (first >= u'1' && first <= u'9');
}

// A value stored as nested JSON (an object, an array or null); anything else is not JSON data.
std::optional<QJsonValue> storedJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::Nullptr:
        return QJsonValue::fromVariant(value);
    default:
        return std::nullopt;
    }
}

std::optional<double> jsonNumber(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

} // namespace

std::optional<QJsonObject> toJson(const FloatingPosition &position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return std::nullopt;
    return QJsonObject{{u"screenID"_s, qint64(position.screenID)}, {u"x"_s, position.x}, {u"y"_s, position.y}};
}

std::optional<FloatingPosition> floatingPositionFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto screen = jsonNumber(object, u"screenID");
    const auto x = jsonNumber(object, u"x");
    const auto y = jsonNumber(object, u"y");
    // The optionals are tested before they are dereferenced, and the range before the cast, since
    // converting an out-of-range double to quint32 is undefined. 4294967295 passes; 4294967296, -1
    // and 1.5 each reject the whole position.
    if (!screen || !x || !y || *screen < 0 || *screen > 0xFFFFFFFFu || std::trunc(*screen) != *screen)
        return std::nullopt;
    return FloatingPosition{quint32(*screen), *x, *y};
}

QString defaultLocalModel(quint64 physicalMemoryBytes)
{
    // The shift drops the fraction of a GiB: a machine reporting 15.6 GiB counts as 15 and gets
    // the 9B model, one reporting 14.9 counts as 14 and gets the 4B. An unknown size, passed as 0,
    // also gets the 4B.
    return (physicalMemoryBytes >> 30) < 15 ? u"unsloth/Qwen3.5-4B-GGUF"_s
                                            : u"unsloth/Qwen3.5-9B-GGUF"_s;
}

quint64 physicalMemoryBytes()
{
    // sysconf gives -1 for a value it cannot determine, which ends as 0 here. Both factors are
    // widened before they are multiplied, so the product is not limited to the range of long.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
}

// Keeps a reference to `defaults`, so the QSettings object must outlive this one.
AppSettings::AppSettings(QSettings &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
}

AppSettings &AppSettings::shared()
{
    static auto *instance = new AppSettings(standardSettings());
    return *instance;
}

void AppSettings::load()
{
    // value() gives an invalid QVariant for a missing key; its type matches none of the checks
    // below, so each reader ends at its own default.
    const auto stored = [this](QLatin1StringView key) { return m_defaults.value(key); };
    const auto enumeration = [&]<typename E>(QLatin1StringView key, E fallback) {
        const QVariant value = stored(key);
        if (value.typeId() != QMetaType::QString)
            return fallback;
        return fromRawValue<E>(value.toString()).value_or(fallback);
    };
    // Only a real boolean can turn these settings off: a stored 0 or the text "false" still reads
    // as true. falseDefault is looser, and there a stored 1 or "yes" turns the setting on.
    const auto trueDefault = [&](QLatin1StringView key) {
        const QVariant value = stored(key);
        return value.typeId() == QMetaType::Bool ? value.toBool() : true;
    };
    const auto falseDefault = [&](QLatin1StringView key) { return lenientBool(stored(key)); };
    const auto optionalString = [&](QLatin1StringView key) -> std::optional<QString> {
        const QVariant value = stored(key);
        // A number stored where text belongs reads as its digits (QVariant's conversion ignores the locale).
        if (value.typeId() == QMetaType::QString || isInteger(value) || value.typeId() == QMetaType::Double)
            return value.toString();
        return std::nullopt;
    };
    const auto json = [&](QLatin1StringView key) { return storedJson(stored(key)); };

    m_spokenLanguage = enumeration("spokenLanguage"_L1, SpokenLanguage::autoDetect);
    m_cantoneseStyle = enumeration("cantoneseStyle"_L1, CantoneseStyle::colloquial);
    m_chineseScript = enumeration("chineseScript"_L1, ChineseScript::followSystem);
    m_dictationMode = enumeration("dictationMode"_L1, DictationMode::both);
    m_insertionMethod = enumeration("insertionMethod"_L1, InsertionMethod::paste);
    // A missing or undecodable hotkey leaves the field at the value it was initialised with.
    if (const auto hotkey = json("hotkey"_L1)) {
        if (const auto decoded = hotkeyFromJson(*hotkey))
            m_hotkey = *decoded;
    }
    m_restoreClipboard = trueDefault("restoreClipboard"_L1);
    m_polishEnabled = falseDefault("polishEnabled"_L1);
    m_autoPunctuation = trueDefault("autoPunctuation"_L1);
    m_spokenPunctuation = trueDefault("spokenPunctuation"_L1);
    m_translateEnabled = falseDefault("translateEnabled"_L1);
    m_translationTarget = enumeration("translationTarget"_L1, TranslationTarget::english);
    m_whisperModel = optionalString("whisperModel"_L1);
    m_llmBackend = enumeration("llmBackend"_L1, LLMBackend::automatic);
    // setLocalModel() writes under the same key; renaming it in one place only would lose the
    // saved choice. The default depends on the memory size and is not written back here, so it is
    // worked out anew at each load.
    m_localModel = optionalString("mlxModel"_L1).value_or(defaultLocalModel(physicalMemoryBytes()));
    // soundStyle wins when it holds a known style. Otherwise the older playSounds switch decides:
    // only a stored boolean false silences, while true, a missing key or another type gives blip.
    // Once setSoundStyle() has saved a style, playSounds no longer matters.
    if (const auto style = fromRawValue<SoundStyle>(stored("soundStyle"_L1).toString()))
        m_soundStyle = *style;
    else {
        const QVariant legacy = stored("playSounds"_L1);
        const bool soundsOff = legacy.typeId() == QMetaType::Bool && !legacy.toBool();
        m_soundStyle = soundsOff ? SoundStyle::off : SoundStyle::blip;
    }
    m_capsuleStyle = enumeration("capsuleStyle"_L1, CapsuleStyle::module);
    m_saveHistory = trueDefault("saveHistory"_L1);
    m_showIndicator = trueDefault("showIndicator"_L1);
    m_appearance = enumeration("appearance"_L1, AppearanceMode::system);
    m_floatingAlwaysVisible = trueDefault("floatingAlwaysVisible"_L1);
    // Null is the stored form of "no position": it gets through storedJson(), is not an object,
    // and so yields nullopt.
    if (const auto position = json("floatingPosition"_L1))
        m_floatingPosition = floatingPositionFromJson(*position);
    m_microphoneUID = optionalString("microphoneUID"_L1);
    m_hasCompletedOnboarding = falseDefault("hasCompletedOnboarding"_L1);
    m_vocabularyInPrompt = trueDefault("vocabularyInPrompt"_L1);
    m_bilingualSubtitles = falseDefault("bilingualSubtitles"_L1);
    const QVariant maxChars = stored("subtitleMaxChars"_L1);
    // A missing, fractional or textual length becomes 18; a stored integer is taken as it is.
    m_subtitleMaxChars = isInteger(maxChars) ? maxChars.toLongLong() : 18;
}

template <typename T, typename Signal>
void AppSettings::assign(T &field, const T &value, QLatin1StringView key, Signal changed)
{
    // Compared before the field is overwritten, or no change would ever be seen. An unchanged
    // value is still written, which puts a default explicitly into the store; only the signal is
    // left out.
    const bool isChange = !(field == value);
    field = value;
    store(key, field);
    // Writes now rather than when QSettings would do so by itself, so that status() below reflects
    // this change.
    m_defaults.sync();
    // The field keeps the new value even when writing fails, so the setting still works for this
    // run. The flag limits the warning to the first failure.
    if (m_defaults.status() != QSettings::NoError && !m_reportedWriteFailure) {
        m_reportedWriteFailure = true;
        qWarning("The settings cannot be written to %s; changes last until QELO quits.",
                 qPrintable(m_defaults.fileName()));
    }
    // Emitted last, so a slot that reads the setting back finds the new value.
    if (isChange)
        emit(this->*changed)(field);
}

template <typename Setter>
void AppSettings::assignAffectingVisibility(Setter setter)
{
    // Compares the derived visibility, not the flag: switching showIndicator while
    // floatingAlwaysVisible is on emits showIndicatorChanged but no capsuleVisibilityChanged. The
    // setter runs in between, so the flag's own signal comes first.
    const CapsuleVisibility before = capsuleVisibility();
    setter();
    if (capsuleVisibility() != before)
        emit capsuleVisibilityChanged(capsuleVisibility());
}

template <SettingsEnumeration E>
void AppSettings::store(QLatin1StringView key, E value)
{
    m_defaults.setValue(key, rawValue(value));
}

void AppSettings::store(QLatin1StringView key, bool value)
{
    m_defaults.setValue(key, value);
}

void AppSettings::store(QLatin1StringView key, qint64 value)
{
    m_defaults.setValue(key, value);
}

void AppSettings::store(QLatin1StringView key, const QString &value)
{
    m_defaults.setValue(key, value);
}

void AppSettings::store(QLatin1StringView key, const std::optional<QString> &value)
{
    // Absence removes the key, so the next load finds nothing and gives nullopt again.
    if (value)
        m_defaults.setValue(key, *value);
    else
        m_defaults.remove(key);
}

void AppSettings::store(QLatin1StringView key, const Hotkey &value)
{
    // Stored as a map because storedJson() accepts maps as JSON and turns text away.
    m_defaults.setValue(key, toJson(value).toVariantMap());
}

void AppSettings::store(QLatin1StringView key, const std::optional<FloatingPosition> &value)
{
    // Absence is written as an explicit null instead of removing the key; load() reads both as no
    // position.
    if (!value) {
        m_defaults.setValue(key, QVariant::fromValue(nullptr));
        return;
    }
    // toJson() refuses infinite and NaN coordinates, which JSON cannot express. Removing the key
    // then keeps an older position from coming back at the next start.
    if (const auto json = toJson(*value))
        m_defaults.setValue(key, json->toVariantMap());
    else
        m_defaults.remove(key);
}

CapsuleVisibility AppSettings::capsuleVisibility() const
{
    // This flag outranks showIndicator, which is not looked at while it is on.
    if (m_floatingAlwaysVisible)
        return CapsuleVisibility::always;
    return m_showIndicator ? CapsuleVisibility::whileRecording : CapsuleVisibility::never;
}

void AppSettings::setSpokenLanguage(SpokenLanguage value)
{
    assign(m_spokenLanguage, value, "spokenLanguage"_L1, &AppSettings::spokenLanguageChanged);
}

void AppSettings::setCantoneseStyle(CantoneseStyle value)
{
    assign(m_cantoneseStyle, value, "cantoneseStyle"_L1, &AppSettings::cantoneseStyleChanged);
}

void AppSettings::setChineseScript(ChineseScript value)
{
    assign(m_chineseScript, value, "chineseScript"_L1, &AppSettings::chineseScriptChanged);
}

void AppSettings::setDictationMode(DictationMode value)
{
    assign(m_dictationMode, value, "dictationMode"_L1, &AppSettings::dictationModeChanged);
}

void AppSettings::setInsertionMethod(InsertionMethod value)
{
    assign(m_insertionMethod, value, "insertionMethod"_L1, &AppSettings::insertionMethodChanged);
}

void AppSettings::setHotkey(const Hotkey &value)
{
    assign(m_hotkey, value, "hotkey"_L1, &AppSettings::hotkeyChanged);
}

void AppSettings::setRestoreClipboard(bool value)
{
    assign(m_restoreClipboard, value, "restoreClipboard"_L1, &AppSettings::restoreClipboardChanged);
}

void AppSettings::setPolishEnabled(bool value)
{
    assign(m_polishEnabled, value, "polishEnabled"_L1, &AppSettings::polishEnabledChanged);
}

void AppSettings::setAutoPunctuation(bool value)
{
    assign(m_autoPunctuation, value, "autoPunctuation"_L1, &AppSettings::autoPunctuationChanged);
}

void AppSettings::setSpokenPunctuation(bool value)
{
    assign(m_spokenPunctuation, value, "spokenPunctuation"_L1, &AppSettings::spokenPunctuationChanged);
}

void AppSettings::setTranslateEnabled(bool value)
{
    assign(m_translateEnabled, value, "translateEnabled"_L1, &AppSettings::translateEnabledChanged);
}

void AppSettings::setTranslationTarget(TranslationTarget value)
{
    assign(m_translationTarget, value, "translationTarget"_L1, &AppSettings::translationTargetChanged);
}

void AppSettings::setWhisperModel(const std::optional<QString> &value)
{
    assign(m_whisperModel, value, "whisperModel"_L1, &AppSettings::whisperModelChanged);
}

void AppSettings::setLlmBackend(LLMBackend value)
{
    assign(m_llmBackend, value, "llmBackend"_L1, &AppSettings::llmBackendChanged);
}

void AppSettings::setLocalModel(const QString &value)
{
    assign(m_localModel, value, "mlxModel"_L1, &AppSettings::localModelChanged);
}

void AppSettings::setSoundStyle(SoundStyle value)
{
    assign(m_soundStyle, value, "soundStyle"_L1, &AppSettings::soundStyleChanged);
}

void AppSettings::setCapsuleStyle(CapsuleStyle value)
{
    assign(m_capsuleStyle, value, "capsuleStyle"_L1, &AppSettings::capsuleStyleChanged);
}

void AppSettings::setSaveHistory(bool value)
{
    assign(m_saveHistory, value, "saveHistory"_L1, &AppSettings::saveHistoryChanged);
}

void AppSettings::setShowIndicator(bool value)
{
    assignAffectingVisibility(
        [&] { assign(m_showIndicator, value, "showIndicator"_L1, &AppSettings::showIndicatorChanged); });
}

void AppSettings::setAppearance(AppearanceMode value)
{
    assign(m_appearance, value, "appearance"_L1, &AppSettings::appearanceChanged);
}

void AppSettings::setFloatingAlwaysVisible(bool value)
{
    assignAffectingVisibility([&] {
        assign(m_floatingAlwaysVisible, value, "floatingAlwaysVisible"_L1,
               &AppSettings::floatingAlwaysVisibleChanged);
    });
}

void AppSettings::setFloatingPosition(const std::optional<FloatingPosition> &value)
{
    assign(m_floatingPosition, value, "floatingPosition"_L1, &AppSettings::floatingPositionChanged);
}

void AppSettings::setMicrophoneUID(const std::optional<QString> &value)
{
    assign(m_microphoneUID, value, "microphoneUID"_L1, &AppSettings::microphoneUIDChanged);
}

void AppSettings::setHasCompletedOnboarding(bool value)
{
    assign(m_hasCompletedOnboarding, value, "hasCompletedOnboarding"_L1,
           &AppSettings::hasCompletedOnboardingChanged);
}

void AppSettings::setVocabularyInPrompt(bool value)
{
    assign(m_vocabularyInPrompt, value, "vocabularyInPrompt"_L1, &AppSettings::vocabularyInPromptChanged);
}

void AppSettings::setBilingualSubtitles(bool value)
{
    assign(m_bilingualSubtitles, value, "bilingualSubtitles"_L1, &AppSettings::bilingualSubtitlesChanged);
}

void AppSettings::setSubtitleMaxChars(qint64 value)
{
    assign(m_subtitleMaxChars, value, "subtitleMaxChars"_L1, &AppSettings::subtitleMaxCharsChanged);
}

void AppSettings::setCapsuleVisibility(CapsuleVisibility value)
{
    // Each call stores one flag and may emit capsuleVisibilityChanged. With both flags on, going
    // to never first gives whileRecording and then never; going from never to always gives a
    // single signal, as the first flag already decides the result.
    setFloatingAlwaysVisible(value == CapsuleVisibility::always);
    setShowIndicator(value != CapsuleVisibility::never);
}

} // namespace qelo::app
