#include "model/DictionaryConfig.h"

#include "model/JsonFields.h"
#include "model/UuidText.h"

#include <QJsonArray>

QJsonObject DictionaryConfig::toJson() const
{
    QJsonArray entries;
    for (const DictionaryEntry& entry : replacements) {
        entries.append(QJsonObject{{QLatin1String("id"), UuidText::format(entry.id)},
                                   {QLatin1String("from"), entry.from},
                                   {QLatin1String("to"), entry.to}});
    }
    return {{QLatin1String("promptTerms"), QJsonArray::fromStringList(promptTerms)},
            {QLatin1String("replacements"), entries}};
}

std::optional<DictionaryConfig> DictionaryConfig::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue terms = object.value(QLatin1String("promptTerms"));
    const QJsonValue entries = object.value(QLatin1String("replacements"));
    if (!terms.isArray() || !entries.isArray()) return std::nullopt;

    DictionaryConfig config;
    for (const QJsonValue term : terms.toArray()) {
        if (!term.isString()) return std::nullopt;
        config.promptTerms.append(term.toString());
    }
    for (const QJsonValue item : entries.toArray()) {
        if (!item.isObject()) return std::nullopt;
        const QJsonObject entry = item.toObject();
        const std::optional<QString> idText = JsonFields::string(entry, QLatin1String("id"));
        const std::optional<QString> from = JsonFields::string(entry, QLatin1String("from"));
        const std::optional<QString> to = JsonFields::string(entry, QLatin1String("to"));
        if (!idText || !from || !to) return std::nullopt;
        const std::optional<QUuid> id = UuidText::parse(*idText);
        if (!id) return std::nullopt;
        config.replacements.append(DictionaryEntry{*id, *from, *to});
    }
    return config;
}
