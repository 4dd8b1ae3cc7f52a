#pragma once

#include "ui/transcript/PlaybackControls.h"
#include "ui/transcript/TranscriptBody.h"
#include "ui/transcript/TranscriptPlayer.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store

namespace qelo::ui {

// The state of one transcript's detail view and what its handlers do, without the window: the player, the
// selected tab, the speaker-rename dialog, segment edits and saving. Edits are written into the record at
// once and saved when editing ends, when the view goes and when the program quits.
class TranscriptDetailState : public QObject
{
    Q_OBJECT

public:
    TranscriptDetailState(store::Transcript &transcript, store::StoreContext &context,
                          std::unique_ptr<TranscriptPlayer> player = {}, QObject *parent = nullptr);
    // Unloads the media and saves.
    ~TranscriptDetailState() override;

    // The record, found again by its identity each time: none once it has been deleted.
    store::Transcript *transcript() const;
    TranscriptPlayer &player() { return *m_player; }

    DetailTab tab() const { return m_tab; }
    void setTab(DetailTab tab);
    std::optional<QString> renamingSpeaker() const { return m_renamingSpeaker; }
    QString speakerNameDraft() const { return m_speakerNameDraft; }
    void setSpeakerNameDraft(const QString &draft) { m_speakerNameDraft = draft; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void showError(const QString &message);
    void dismissError();

    // The view came on screen (or shows another transcript's media): loads the audio with its known length.
    void loadDetailMedia();
    // The view went: pauses and saves.
    void disappear();
    // The segment under the player's position, for the document's marker.
    std::optional<QUuid> playingSegmentID() const;

    // The document's handlers.
    void seekToSegment(const QUuid &segmentId);
    void beginRenameSpeaker(const QString &speakerId);
    void saveSpeakerName();
    void cancelRename();
    void editSegment(const QUuid &segmentId, const std::optional<QString> &text,
                     const std::optional<QString> &translation);
    // Editing ended: the edits are saved (a failed save is ignored; the record keeps the values).
    void commit();

signals:
    void tabChanged();
    void renameChanged();
    void errorChanged();

private:
    store::RecordId m_transcriptId;
    QPointer<store::StoreContext> m_context;
    std::unique_ptr<TranscriptPlayer> m_player;
    DetailTab m_tab = DetailTab::transcript;
    std::optional<QString> m_renamingSpeaker;
    QString m_speakerNameDraft;
    std::optional<QString> m_errorMessage;
};

} // namespace qelo::ui
