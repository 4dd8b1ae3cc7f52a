#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qelo::llm {

// One local language model offered for download: a GGUF file in a hub repository.
struct CatalogModel
{
    QString id;
    QString title;
    double sizeGB = 0;
    QString note;
    bool recommended = false;
    QString file;
    qint64 bytes = 0;

    friend bool operator==(const CatalogModel &, const CatalogModel &) = default;
};

// The models offered now, in the order the settings page lists them.
const QList<CatalogModel> &catalogModels();
// Models of earlier versions, still recognised and listed while they are downloaded.
const QList<CatalogModel> &legacyCatalogModels();
std::optional<CatalogModel> findCatalogModel(const QString &id);

} // namespace qelo::llm
