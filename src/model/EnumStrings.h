#pragma once

#include "base/L10n.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// Enumerations that are stored in files go through one toString / fromString pair each; those
// strings are the file format. Each enumeration's header declares its specialisations.
template <typename E>
std::optional<E> fromString(QStringView text);

// Every case of an enumeration, in declaration order (also the order of every picker).
template <typename E>
const QList<E>& allCases();

// One row of an enumeration's table: the case, the string stored in files (the file format: never
// change one), and the catalogue keys of its name and description (null where it has none).
template <typename E>
struct EnumRow {
    E value;
    const char* stored;
    const char* nameKey = nullptr;
    const char* descriptionKey = nullptr;
};

// A table lists every case once, in declaration order, so that a case indexes its own row. Each
// table is checked where it is written:
//   static_assert(isCompleteTable(rows, InsertionMode::CopyOnly));   // the last case
template <typename E, std::size_t N>
constexpr bool isCompleteTable(const EnumRow<E> (&rows)[N], E lastCase)
{
    if (N != static_cast<std::size_t>(lastCase) + 1) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].value) != i) return false;
    return true;
}

// The readers every enumeration's toString, fromString, allCases, displayName and description
// forward to.
namespace EnumTable {

template <typename E, std::size_t N>
const EnumRow<E>& row(const EnumRow<E> (&rows)[N], E value)
{
    return rows[static_cast<std::size_t>(value)];
}

template <typename E, std::size_t N>
QString stored(const EnumRow<E> (&rows)[N], E value)
{
    return QString::fromLatin1(row(rows, value).stored);
}

template <typename E, std::size_t N>
std::optional<E> parse(const EnumRow<E> (&rows)[N], QStringView text)
{
    for (const EnumRow<E>& entry : rows)
        if (text == QLatin1String(entry.stored)) return entry.value;
    return std::nullopt;
}

template <typename E, std::size_t N>
QList<E> cases(const EnumRow<E> (&rows)[N])
{
    QList<E> values;
    values.reserve(qsizetype(N));
    for (const EnumRow<E>& entry : rows) values.append(entry.value);
    return values;
}

template <typename E, std::size_t N>
QString name(const EnumRow<E> (&rows)[N], E value)
{
    return L10n::text(row(rows, value).nameKey);
}

template <typename E, std::size_t N>
QString description(const EnumRow<E> (&rows)[N], E value)
{
    return L10n::text(row(rows, value).descriptionKey);
}

}  // namespace EnumTable
