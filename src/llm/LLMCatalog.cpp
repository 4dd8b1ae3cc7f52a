/*
 * Holds two fixed lists of downloadable models and looks an entry up by its repository id, so that
 * a download or a load can learn which file to use. Both lists are built on their first call and
 * then stay the same for the life of the process, including their translated notes.
 */
#include "llm/LLMCatalog.h"

#include <QCoreApplication>

namespace qelo::llm {

namespace {

QString legacyNote()
{
    return QCoreApplication::translate("LLMCatalog", "舊版本");
}

} // namespace

const QList<CatalogModel> &catalogModels()
{
    static const QList<CatalogModel> list = {
        {"unsloth/Qwen3.5-9B-GGUF", "Qwen3.5 9B", 5.7,
         QCoreApplication::translate("LLMCatalog", "翻譯及書面語最準，需要 16 GB 記憶體"), true,
         "Qwen3.5-9B-Q4_K_M.gguf", 5680522464},
        {"unsloth/Qwen3.5-4B-GGUF", "Qwen3.5 4B", 2.7,
         QCoreApplication::translate("LLMCatalog", "較輕巧，適合 8–16 GB 記憶體"), false, "Qwen3.5-4B-Q4_K_M.gguf",
         2740937888},
    };
    return list;
}

const QList<CatalogModel> &legacyCatalogModels()
{
    static const QList<CatalogModel> list = {
        {"Qwen/Qwen3-8B-GGUF", "Qwen3 8B", 5.0, legacyNote(), false, "Qwen3-8B-Q4_K_M.gguf", 5027783488},
        {"unsloth/Qwen3-4B-Instruct-2507-GGUF", "Qwen3 4B", 2.5, legacyNote(), false,
         "Qwen3-4B-Instruct-2507-Q4_K_M.gguf", 2497281120},
        {"unsloth/Qwen3-1.7B-GGUF", "Qwen3 1.7B", 1.1, legacyNote(), false, "Qwen3-1.7B-Q4_K_M.gguf", 1107409472},
    };
    return list;
}

std::optional<CatalogModel> findCatalogModel(const QString &id)
{
    // The current models are searched first, so an id present in both lists would give the current
    // entry; an unknown id gives none.
    for (const QList<CatalogModel> *list : {&catalogModels(), &legacyCatalogModels()})
        for (const CatalogModel &model : *list)
            if (model.id == id)
                return model;
    return std::nullopt;
}

} // namespace qelo::llm
