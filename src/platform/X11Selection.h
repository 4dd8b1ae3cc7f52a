#pragma once

#include "platform/Clipboard.h"

#include <memory>
#include <optional>

class QMimeData;

namespace qelo::platform {

// The X clipboard read as its owner offers it: every target under its own name with the owner's bytes, nothing
// converted or added (`ClipboardContent::x11Targets`). The selection protocol's own targets (TARGETS, TIMESTAMP,
// MULTIPLE, …) are left out, and so is a target whose owner gives no data or does not answer within a second.
// Reads over a connection of its own and waits for the owner: the owner must not be this thread's own. None
// without an X display.
std::optional<ClipboardContent> readX11Clipboard();

// The selection protocol's own targets, which every owner answers itself and which hold no data.
bool isSelectionProtocolTarget(const QString &target);

// Mime data that Qt's X clipboard offers under exactly the content's target names, each with its bytes. Qt names
// its text "text/plain" and offers that as UTF8_STRING, STRING and TEXT: the text is found under the owner's
// text targets but offered only under the names the content has.
std::unique_ptr<QMimeData> targetMimeDataOf(const ClipboardContent &content);

} // namespace qelo::platform
