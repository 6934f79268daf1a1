#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The stored text form of identities: the canonical 36 characters with hyphens, upper-case hex.
namespace UuidText {

QString format(const QUuid& id);

// Accepts exactly the canonical form, in upper- or lower-case hex (no braces, no other layout).
std::optional<QUuid> parse(QStringView text);

}  // namespace UuidText
