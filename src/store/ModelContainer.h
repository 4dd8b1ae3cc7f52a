#pragma once

#include "store/StoreContext.h"

namespace qelo::app {
class AppFolders;
}

namespace qelo::store {

// Opens the program's store with the built-in summary templates seeded: the file "QELO.store" in the
// application data folder, or, with `inMemory`, a private in-memory store that touches no file.
std::expected<std::unique_ptr<StoreContext>, StoreError> makeModelContainer(bool inMemory);
// The same on disk, in the given folders.
std::expected<std::unique_ptr<StoreContext>, StoreError> makeModelContainer(const app::AppFolders &folders);

// What the program says on its error stream before it exits when the store cannot be opened.
QString openFailureMessage(const StoreError &error);

} // namespace qelo::store
