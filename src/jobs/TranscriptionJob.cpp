#include "jobs/TranscriptionJob.h"

namespace qelo::jobs {

using Kind = TranscriptionJob::Stage::Kind;

bool TranscriptionJob::Stage::isActive() const
{
    return kind == Kind::decoding || kind == Kind::transcribing || kind == Kind::speakers || kind == Kind::processing;
}

bool operator==(const TranscriptionJob::Stage &a, const TranscriptionJob::Stage &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::decoding:
    case Kind::transcribing:
    case Kind::speakers:
        return a.fraction == b.fraction;
    case Kind::processing:
    case Kind::failed:
        return a.message == b.message;
    case Kind::done:
        return a.transcript == b.transcript;
    case Kind::waiting:
        return true;
    }
    return true;
}

std::optional<double> TranscriptionJob::progress() const
{
    switch (stage.kind) {
    case Kind::decoding:
        return 0.1 * stage.fraction;
    case Kind::transcribing:
        return 0.1 + 0.7 * stage.fraction;
    case Kind::speakers:
        return 0.8 + 0.15 * stage.fraction;
    case Kind::processing:
        return 0.95;
    case Kind::done:
        return 1.0;
    case Kind::failed:
    case Kind::waiting:
        return std::nullopt;
    }
    return std::nullopt;
}

QString TranscriptionJob::stageText() const
{
    switch (stage.kind) {
    case Kind::decoding:
        return tr("讀取音訊");
    case Kind::transcribing:
        return tr("轉錄中");
    case Kind::speakers:
        return tr("分辨說話者");
    case Kind::processing:
    case Kind::failed:
        return stage.message;
    case Kind::done:
        return tr("完成");
    case Kind::waiting:
        return tr("等候中");
    }
    return {};
}

} // namespace qelo::jobs
