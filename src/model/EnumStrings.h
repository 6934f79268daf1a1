#pragma once

#include <QList>
#include <QStringView>

#include <optional>

// Enumerations that are stored in files go through one toString / fromString pair each; those
// strings are the file format. Each enumeration's header declares its specialisations.
template <typename E>
std::optional<E> fromString(QStringView text);

// Every case of an enumeration, in declaration order (also the order of every picker).
template <typename E>
const QList<E>& allCases();
