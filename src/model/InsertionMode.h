#pragma once

#include "model/EnumStrings.h"

#include <QString>

// What happens to a finished dictation: pasted into the focused application, held for the
// panel's Insert button, or only put on the clipboard.
enum class InsertionMode { AutoInsert, InsertOnButton, CopyOnly };

QString toString(InsertionMode mode);  // "autoInsert", "insertOnButton", "copyOnly"
template <>
std::optional<InsertionMode> fromString<InsertionMode>(QStringView text);
template <>
const QList<InsertionMode>& allCases<InsertionMode>();

const char* nameKey(InsertionMode mode);         // "insertionMode.autoInsert", …
const char* descriptionKey(InsertionMode mode);  // "insertionMode.autoInsert.description", …
QString displayName(InsertionMode mode);
QString localizedDescription(InsertionMode mode);
