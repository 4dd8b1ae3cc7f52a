#pragma once

#include "store/Transcript.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// Edits of a transcript's segments and speakers from the detail view.
namespace qelo::ui {

// Every speaker id of the segments with the name to show for it.
QMap<QString, QString> speakerNameMap(const store::Transcript &transcript);

// An edit of a segment's text (its word timings go with it) and/or translation, written into the record
// with the whole text, and the whole translation when a translation was edited. Nothing is saved.
void applySegmentEdit(store::Transcript &transcript, const QUuid &segmentId, const std::optional<QString> &text,
                      const std::optional<QString> &translation);

// Stores a speaker's custom name without the spaces and tabs around it; a blank name shows the default again.
void renameSpeaker(store::Transcript &transcript, const QString &speakerId, const QString &draft);

} // namespace qelo::ui
