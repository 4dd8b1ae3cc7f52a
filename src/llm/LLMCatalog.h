#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qelo::llm::LLMCatalog {

// One local language model offered for download: a GGUF file in a hub repository.
struct Model
{
    QString id;
    QString title;
    double sizeGB = 0;
    QString note;
    bool recommended = false;
    QString file;
    qint64 bytes = 0;

    friend bool operator==(const Model &, const Model &) = default;
};

// The models offered now, in the order the settings page lists them.
const QList<Model> &models();
// Models of earlier versions, still recognised and listed while they are downloaded.
const QList<Model> &legacyModels();
std::optional<Model> find(const QString &id);

} // namespace qelo::llm::LLMCatalog
