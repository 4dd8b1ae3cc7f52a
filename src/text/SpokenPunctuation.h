#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Spoken punctuation: "逗號", "full stop", "換行" … become marks, in the Chinese or the Latin form that suits
// the characters around them; a command word the speaker is only talking about stays a word.
namespace qelo::text {

enum class SpokenCommandKind { mark, open, close, newline };

struct SpokenCommand
{
    QStringList words;
    QString cjk;
    QString latin;
    SpokenCommandKind kind;
};

const QList<SpokenCommand> &spokenCommandTable();

// Replaces the spoken commands in `text`. With `keep` false the recognizer's own punctuation between commands
// is stripped as well.
QString applySpokenCommands(const QString &text, bool keep);

// The text without punctuation marks (decimal points and marks inside Latin words stay). With `trim`, blanks
// at both ends go too; line breaks always stay.
QString stripPunctuation(const QString &text, bool trim);

// Makes the first English word of `piece` start with a capital (state true) or a small letter (state false,
// sparing "I" and "I'…"); state none leaves the piece alone. The state is used up by the first visible character.
QString fixCapitalization(const QString &piece, std::optional<bool> &capitalizeNext);

// Whether a command word stands for itself ("the word comma", "講逗號", "逗號嘅用法").
bool isLiteralMention(const QString &word, bool leadHasMark, const QString &before, const QString &after);

} // namespace qelo::text
