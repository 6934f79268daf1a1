#include "model/InsertionMode.h"

#include "base/L10n.h"

QString toString(InsertionMode mode)
{
    switch (mode) {
    case InsertionMode::AutoInsert: return QStringLiteral("autoInsert");
    case InsertionMode::InsertOnButton: return QStringLiteral("insertOnButton");
    case InsertionMode::CopyOnly: return QStringLiteral("copyOnly");
    }
    return QStringLiteral("copyOnly");
}

template <>
std::optional<InsertionMode> fromString<InsertionMode>(QStringView text)
{
    for (InsertionMode mode : allCases<InsertionMode>())
        if (text == toString(mode)) return mode;
    return std::nullopt;
}

template <>
const QList<InsertionMode>& allCases<InsertionMode>()
{
    static const QList<InsertionMode> cases{InsertionMode::AutoInsert, InsertionMode::InsertOnButton,
                                            InsertionMode::CopyOnly};
    return cases;
}

const char* nameKey(InsertionMode mode)
{
    switch (mode) {
    case InsertionMode::AutoInsert: return QT_TRID_NOOP("insertionMode.autoInsert");
    case InsertionMode::InsertOnButton: return QT_TRID_NOOP("insertionMode.insertOnButton");
    case InsertionMode::CopyOnly: return QT_TRID_NOOP("insertionMode.copyOnly");
    }
    return "insertionMode.copyOnly";
}

const char* descriptionKey(InsertionMode mode)
{
    switch (mode) {
    case InsertionMode::AutoInsert: return QT_TRID_NOOP("insertionMode.autoInsert.description");
    case InsertionMode::InsertOnButton: return QT_TRID_NOOP("insertionMode.insertOnButton.description");
    case InsertionMode::CopyOnly: return QT_TRID_NOOP("insertionMode.copyOnly.description");
    }
    return "insertionMode.copyOnly.description";
}

QString displayName(InsertionMode mode)
{
    return L10n::text(nameKey(mode));
}

QString localizedDescription(InsertionMode mode)
{
    return L10n::text(descriptionKey(mode));
}
