#pragma once

#include "llm/LLMCatalog.h"
#include "speech/LoadState.h"
#include "speech/SpeakerDiarizer.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The Models page: what each speech model, language model and speaker model row offers, and deleting a speech model.
namespace qelo::ui::settings {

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

} // namespace qelo::ui::settings
