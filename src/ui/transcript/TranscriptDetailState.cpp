/*
 * Holds the state behind the transcript detail: the chosen tab, the error message, a speaker
 * rename in progress and the player. It keeps the transcript's id rather than the record and looks
 * the record up for each action, so every use has to allow for it being gone. Edits go into the
 * record at once through the plain detail functions and are saved by commit, which runs after a
 * rename, on disappearing and when the application quits. A rename starts with beginRenameSpeaker
 * and ends in saveSpeakerName or cancelRename.
 */
#include "ui/transcript/TranscriptDetailState.h"

#include "ui/transcript/SegmentEdits.h"

#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QCoreApplication>

#include <algorithm>

namespace qelo::ui {

TranscriptDetailState::TranscriptDetailState(store::Transcript &transcript, store::StoreContext &context,
                                             std::unique_ptr<TranscriptPlayer> player, QObject *parent)
    : QObject(parent)
    , m_transcriptId(transcript.persistentId())
    , m_context(&context)
    , m_player(player ? std::move(player) : std::make_unique<TranscriptPlayer>())
{
    // Segment edits are not saved as they are made, so quitting has to write what is still
    // pending.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TranscriptDetailState::commit);
}

TranscriptDetailState::~TranscriptDetailState()
{
    disappear();
}

store::Transcript *TranscriptDetailState::transcript() const
{
    return m_context ? m_context->transcript(m_transcriptId) : nullptr;
}

void TranscriptDetailState::setTab(DetailTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void TranscriptDetailState::showError(const QString &message)
{
    m_errorMessage = message;
    emit errorChanged();
}

void TranscriptDetailState::dismissError()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    emit errorChanged();
}

void TranscriptDetailState::loadDetailMedia()
{
    const store::Transcript *shown = transcript();
    if (!shown) {
        m_player->loadMedia(std::nullopt, 0);
        return;
    }
    m_player->loadMedia(shown->audioURL(), shown->duration());
}

// Also run by the destructor, so it can happen twice for one state; commit then finds nothing left
// to save unless new changes came in.
void TranscriptDetailState::disappear()
{
    m_player->unloadMedia();
    commit();
}

std::optional<QUuid> TranscriptDetailState::playingSegmentID() const
{
    const store::Transcript *shown = transcript();
    if (!shown)
        return std::nullopt;
    // The ui:: prefix is needed because the member function of the same name hides the free one.
    return ui::playingSegmentID(shown->segments(), m_player->hasMedia(), m_player->isPlaying(),
                                m_player->currentTime());
}

void TranscriptDetailState::seekToSegment(const QUuid &segmentId)
{
    const store::Transcript *shown = transcript();
    if (!shown)
        return;
    // The list needs a name of its own, since an iterator into a temporary would dangle. An
    // unknown id leaves the player as it is.
    const QList<store::TranscriptSegment> segments = shown->segments();
    const auto found = std::ranges::find(segments, segmentId, &store::TranscriptSegment::id);
    if (found != segments.end())
        m_player->seek(found->start, true);
}

void TranscriptDetailState::beginRenameSpeaker(const QString &speakerId)
{
    const store::Transcript *shown = transcript();
    if (!shown)
        return;
    m_renamingSpeaker = speakerId;
    // The name shown now, the default one included, so that a small change needs no retyping.
    m_speakerNameDraft = shown->speakerName(speakerId);
    emit renameChanged();
}

void TranscriptDetailState::saveSpeakerName()
{
    if (!m_renamingSpeaker)
        return;
    store::Transcript *shown = transcript();
    // The default name saved unchanged stays the default, which follows the interface language.
    const bool unchangedDefault = shown && !shown->speakerNames().contains(*m_renamingSpeaker)
                                  && m_speakerNameDraft == shown->speakerName(*m_renamingSpeaker);
    // If the record is gone, nothing is written and the rename simply closes. A changed draft is
    // stored and saved at once, without waiting for the view to disappear.
    if (shown && !unchangedDefault) {
        renameSpeaker(*shown, *m_renamingSpeaker, m_speakerNameDraft);
        commit();
    }
    cancelRename();
}

void TranscriptDetailState::cancelRename()
{
    if (!m_renamingSpeaker)
        return;
    // The draft is left in place; beginRenameSpeaker overwrites it before the next rename.
    m_renamingSpeaker.reset();
    emit renameChanged();
}

void TranscriptDetailState::editSegment(const QUuid &segmentId, const std::optional<QString> &text,
                                        const std::optional<QString> &translation)
{
    if (store::Transcript *shown = transcript())
        applySegmentEdit(*shown, segmentId, text, translation);
}

void TranscriptDetailState::commit()
{
    // The check makes repeated calls cheap. It covers the whole context, so pending changes to
    // other records in it are saved too.
    if (m_context && m_context->hasChanges())
        (void)m_context->save();
}

} // namespace qelo::ui
