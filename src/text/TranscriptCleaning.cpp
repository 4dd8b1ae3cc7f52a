#include "text/TranscriptCleaning.h"

namespace qelo::text {

// The speech library owns the cleaner; until it is linked here the text is only trimmed.
QString cleanTranscription(const QString &text)
{
    return text.trimmed();
}

} // namespace qelo::text
