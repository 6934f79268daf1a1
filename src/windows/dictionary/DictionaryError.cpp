#include "windows/dictionary/DictionaryError.h"

#include "base/L10n.h"

const char* localisationKey(DictionaryError::Kind kind)
{
    switch (kind) {
    case DictionaryError::Kind::Unreadable: return QT_TRID_NOOP("dictionary.error.unreadable %1");
    case DictionaryError::Kind::NotADictionary: return QT_TRID_NOOP("dictionary.error.notADictionary");
    case DictionaryError::Kind::WriteFailed: return QT_TRID_NOOP("dictionary.error.writeFailed %1");
    }
    return "";
}

QString DictionaryError::errorDescription() const
{
    const QString text = L10n::text(localisationKey(kind));
    return kind == Kind::NotADictionary ? text : text.arg(detail);
}
