/*
 * Holds the fixed list of speech models and answers lookups over it. The list is built on the
 * first call of speechModelCatalog() and then kept; the lookups scan it from the front and hand
 * back copies, so their results follow catalogue order. An entry with `onlyFor` set is a
 * specialist and stays out of generalModels().
 */
#include "speech/SpeechModelCatalog.h"

#include <QCoreApplication>
#include <QHashFunctions>

namespace qelo::speech {

namespace {

// Looks each text up under the fixed context "SpeechModelCatalog"; a translation filed under
// another context is not found, and the source text is shown instead.
QString tr(const char *text)
{
    return QCoreApplication::translate("SpeechModelCatalog", text);
}

QList<SpeechModelInfo> buildCatalog()
{
    // For these entries the repository doubles as `source`, while the id carries the prefix
    // "mlx:". find() therefore needs the prefixed form, such as
    // "mlx:ggml-org/Qwen3-ASR-0.6B-GGUF".
    const auto local = [](QString repository, QString title, qint64 sizeMB, QString note, bool recommended,
                        std::optional<SpokenLanguage> onlyFor, QStringList files) {
        return SpeechModelInfo{QStringLiteral("mlx:") + repository, SpeechEngineKind::local, repository, std::move(title), sizeMB,
                               std::move(note), recommended, onlyFor, repository, std::move(files)};
    };
    return {
        local(QStringLiteral("ggml-org/Qwen3-ASR-1.7B-GGUF"), QStringLiteral("Qwen3-ASR 1.7B"), 2521,
            tr("最準確，尤其廣東話及中英夾雜"), true, std::nullopt,
            {QStringLiteral("Qwen3-ASR-1.7B-Q8_0.gguf"), QStringLiteral("mmproj-Qwen3-ASR-1.7B-Q8_0.gguf")}),
        local(QStringLiteral("ggml-org/Qwen3-ASR-0.6B-GGUF"), QStringLiteral("Qwen3-ASR 0.6B"), 1019,
            tr("較輕巧，適合 8–16 GB 記憶體"), false, std::nullopt,
            {QStringLiteral("Qwen3-ASR-0.6B-Q8_0.gguf"), QStringLiteral("mmproj-Qwen3-ASR-0.6B-Q8_0.gguf")}),
        local(QStringLiteral("csukuangfj/sherpa-onnx-nemo-parakeet-tdt_ctc-0.6b-ja-35000-int8"), tr("Parakeet 日語"), 656,
            tr("日語專用，說話語言是日文時自動使用"), false, SpokenLanguage::japanese,
            {QStringLiteral("model.int8.onnx"), QStringLiteral("tokens.txt")}),
        SpeechModelInfo{QStringLiteral("large-v3-turbo-q5_0"), SpeechEngineKind::whisper,
                        QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("Whisper Large v3 Turbo"), 574,
                        tr("較省電，適合英文及普通話"), false, std::nullopt, QStringLiteral("ggerganov/whisper.cpp"),
                        {QStringLiteral("ggml-large-v3-turbo-q5_0.bin")}},
    };
}

} // namespace

const QList<SpeechModelInfo> &speechModelCatalog()
{
    static const QList<SpeechModelInfo> catalog = buildCatalog();
    return catalog;
}

std::optional<SpeechModelInfo> SpeechModelInfo::find(const std::optional<QString> &id)
{
    // An absent id and an unknown one get the same answer, nullopt.
    if (!id)
        return std::nullopt;
    for (const SpeechModelInfo &info : speechModelCatalog()) {
        if (info.id == *id)
            return info;
    }
    return std::nullopt;
}

std::optional<SpeechModelInfo> SpeechModelInfo::specialist(SpokenLanguage language)
{
    for (const SpeechModelInfo &info : speechModelCatalog()) {
        // An empty `onlyFor` equals no language, so general models never match here; the first
        // specialist listed for a language wins.
        if (info.onlyFor == language)
            return info;
    }
    return std::nullopt;
}

QList<SpeechModelInfo> SpeechModelInfo::generalModels()
{
    QList<SpeechModelInfo> models;
    for (const SpeechModelInfo &info : speechModelCatalog()) {
        if (!info.onlyFor)
            models.append(info);
    }
    return models;
}

size_t qHash(const SpeechModelInfo &info, size_t seed) noexcept
{
    // Covers the same fields as the defaulted operator==, so equal entries hash alike; -1 stands
    // for a missing `onlyFor`.
    return qHashMulti(seed, info.id, int(info.engine), info.source, info.title, info.sizeMB, info.note,
                      info.recommended, info.onlyFor ? int(*info.onlyFor) : -1, info.repository, info.files);
}

QString formatModelSize(qint64 sizeMB)
{
    // A no-break space keeps the number and its unit on one line.
    if (sizeMB < 1000)
        return QString::number(sizeMB) + QStringLiteral("\u00A0MB");
    // Divides by 1000, not 1024: 2521 gives 2.5 and 1019 gives 1.0.
    return QString::asprintf("%.1f", double(sizeMB) / 1000.0) + QStringLiteral("\u00A0GB");
}

} // namespace qelo::speech
