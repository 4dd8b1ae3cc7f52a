/*
 * Turns plain facts about models into what a row offers: a control, whether it has a delete menu,
 * and its detail or error text. The row functions take flags or states and return small values
 * without touching widgets or services, so the page only has to draw the answer. Deleting a speech
 * model is a fixed order of calls on an interface that the caller supplies.
 */
#include "ui/settings/ModelRows.h"

#include "speech/SpeechModelCatalog.h"

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

SpeechRow speechRow(const SpeechRowInput &input)
{
    // This tests whether a fraction is present, not its value: a download at 0.0 still counts and
    // offers cancel.
    if (input.progress)
        return {SpeechRowControl::cancel, false};
    if (!input.downloaded)
        return {SpeechRowControl::download, false};
    // Tested before selected, so a reserved model that is also the stored choice shows autoUse and
    // not the load state.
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
    // One decimal is kept, so 4.68 reads "4.7 GB"; the no-break space keeps number and unit on one
    // line.
    return note + u" \u00B7 "_s + QString::asprintf("%.1f", sizeGB) + u"\u00A0GB"_s;
}

void deleteSpeechModel(SpeechModelDeletion &steps, bool localEngine, const QString &source, bool selected)
{
    if (selected) {
        steps.clearSelection();
        if (!localEngine)
            steps.unloadWhisper();
    }
    if (localEngine) {
        // This does not depend on selected: the specialist can hold a model that is not the stored
        // choice, and it has to let go before the files are deleted.
        if (steps.specialistHolds(source))
            steps.unloadSpecialist();
        steps.deleteLocalModel(source);
    } else {
        steps.deleteWhisperModel(source);
    }
    // Runs last, once the selection and the model's files have been dealt with.
    steps.restoreSpeechModel();
}

} // namespace qelo::ui::settings
