#pragma once

// A speech model with random weights in the program's models folder, downloaded from a hub on this machine the
// way the program downloads it.
#include "LoopbackHub.h"
#include "RandomWhisperModel.h"

#include "app/AppFolders.h"
#include "speech/WhisperModelManager.h"

#include <QFile>
#include <QTest>

namespace hubmodel {

// Writes the model to `modelFile`, serves it from `hub` under the catalog entry `model` and downloads it under
// `dataHome`. Answers what went wrong, or an empty text.
inline QString download(LoopbackHub &hub, const QString &model, const QString &modelFile, const QString &dataHome)
{
    if (!writeRandomWhisperModel(modelFile, WhisperDimensions{}))
        return QStringLiteral("could not write the model");
    QFile file(modelFile);
    const auto catalogEntry = qelo::speech::WhisperModelInfo::find(model);
    if (!file.open(QIODevice::ReadOnly) || !catalogEntry)
        return QStringLiteral("no model to serve");
    hub.addFile(catalogEntry->repository, catalogEntry->file, {file.readAll()});
    qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());
    qelo::speech::WhisperModelManager manager(qelo::app::AppFolders(dataHome).modelsDirectory());
    manager.startDownload(model);
    if (!QTest::qWaitFor([&] { return manager.downloading().isEmpty(); }, 120000))
        return QStringLiteral("the download did not end in two minutes");
    if (!manager.downloaded().contains(model))
        return manager.lastError().value_or(QStringLiteral("the download did not finish"));
    return {};
}

} // namespace hubmodel
