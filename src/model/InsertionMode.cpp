/*
 * Holds each insertion mode's stored string and catalogue keys in one table and answers every
 * lookup from it. Going from a mode to text indexes the table by the enum value, while going from
 * text to a mode searches the rows.
 */
#include "model/InsertionMode.h"

namespace {

constexpr EnumRow<InsertionMode> rows[] = {
    {InsertionMode::AutoInsert, "autoInsert", QT_TRID_NOOP("insertionMode.autoInsert"),
     QT_TRID_NOOP("insertionMode.autoInsert.description")},
    {InsertionMode::InsertOnButton, "insertOnButton", QT_TRID_NOOP("insertionMode.insertOnButton"),
     QT_TRID_NOOP("insertionMode.insertOnButton.description")},
    {InsertionMode::CopyOnly, "copyOnly", QT_TRID_NOOP("insertionMode.copyOnly"),
     QT_TRID_NOOP("insertionMode.copyOnly.description")},
};
static_assert(isCompleteTable(rows, InsertionMode::CopyOnly));

}  // namespace

QString toString(InsertionMode mode) { return EnumTable::stored(rows, mode); }

template <>
std::optional<InsertionMode> fromString<InsertionMode>(QStringView text)
{
    // The match is exact and case-sensitive: "copyOnly" gives CopyOnly, "CopyOnly" gives none.
    return EnumTable::parse(rows, text);
}

template <>
const QList<InsertionMode>& allCases<InsertionMode>()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<InsertionMode> cases = EnumTable::cases(rows);
    return cases;
}

const char* nameKey(InsertionMode mode) { return EnumTable::row(rows, mode).nameKey; }
const char* descriptionKey(InsertionMode mode) { return EnumTable::row(rows, mode).descriptionKey; }
QString displayName(InsertionMode mode) { return EnumTable::name(rows, mode); }
QString localizedDescription(InsertionMode mode) { return EnumTable::description(rows, mode); }
