#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Everything the clipboard held at one moment: each format (MIME type) with its data, in the
// order the owner offered them. Empty when the clipboard had no owner.
struct ClipboardSnapshot {
    std::vector<std::pair<QString, QByteArray>> formats;

    bool isEmpty() const { return formats.empty(); }
};
