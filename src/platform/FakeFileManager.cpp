/*
 * Appends each requested path to a list, repeats included.
 */
#include "platform/FakeFileManager.h"

namespace qelo::platform {

void FakeFileManager::showItem(const QString &path)
{
    shown.append(path);
}

} // namespace qelo::platform
