#pragma once

#include <QString>
#include <QUuid>

// One dictionary replacement: occurrences of `from` in recognised text become `to`.
struct DictionaryEntry {
    QUuid id = QUuid::createUuid();
    QString from;
    QString to;

    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};
