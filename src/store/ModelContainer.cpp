/*
 * Hands out a store only after its built-in summary templates are seeded. Both overloads end in
 * seeded(), which passes a failed open through untouched; the flag overload resolves the standard
 * folders when the store is on disk and leaves the rest to the folder overload.
 */
#include "store/ModelContainer.h"

#include "app/AppFolders.h"
#include "store/BuiltInSummaryTemplates.h"

#include <QLoggingCategory>

namespace qelo::store {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcStore, "qelo.store", QtInfoMsg)

std::expected<std::unique_ptr<StoreContext>, StoreError>
seeded(std::expected<std::unique_ptr<StoreContext>, StoreError> opened)
{
    if (opened) {
        seedSummaryTemplates(**opened);
        qCDebug(lcStore) << "Store ready:" << ((*opened)->isInMemory() ? u"in memory"_s : (*opened)->path());
    }
    return opened;
}

} // namespace

std::expected<std::unique_ptr<StoreContext>, StoreError> makeModelContainer(bool inMemory)
{
    if (inMemory)
        return seeded(StoreContext::openInMemory());
    return makeModelContainer(app::AppFolders::standard());
}

std::expected<std::unique_ptr<StoreContext>, StoreError> makeModelContainer(const app::AppFolders &folders)
{
    // Has to come before the open, while this call holds no connection to the file at that path.
    StoreContext::replaceIfAsked(folders.storePath());
    return seeded(StoreContext::open(folders.storePath()));
}

QString openFailureMessage(const StoreError &error)
{
    return QStringLiteral("Could not open the QELO database: ") + error.description;
}

} // namespace qelo::store
