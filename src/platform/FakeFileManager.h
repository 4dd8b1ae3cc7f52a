#pragma once

#include "platform/FileManager.h"

#include <QStringList>

namespace qelo::platform {

// Records the files it was asked to show.
class FakeFileManager : public FileManager
{
public:
    QStringList shown;

    void showItem(const QString &path) override;
};

} // namespace qelo::platform
