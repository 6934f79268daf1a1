/*
 * Turns a dictionary import or export error into the text shown to the user: the kind picks a
 * catalogue id, and the detail fills the placeholder of the text found there.
 */
#include "windows/dictionary/DictionaryError.h"

#include "base/L10n.h"
#include "windows/dictionary/DictionaryEditor.h"

const char* localisationKey(DictionaryError::Kind kind)
{
    switch (kind) {
    case DictionaryError::Kind::Unreadable: return QT_TRID_NOOP("dictionary.error.unreadable %1");
    case DictionaryError::Kind::NotAFile: return QT_TRID_NOOP("dictionary.error.notAFile %1");
    case DictionaryError::Kind::TooLarge: return QT_TRID_NOOP("dictionary.error.tooLarge %1 %2");
    case DictionaryError::Kind::NotADictionary: return QT_TRID_NOOP("dictionary.error.notADictionary");
    case DictionaryError::Kind::WriteFailed: return QT_TRID_NOOP("dictionary.error.writeFailed %1");
    }
    return "";
}

QString DictionaryError::errorDescription() const
{
    const QString text = L10n::text(localisationKey(kind));
    switch (kind) {
    case Kind::NotADictionary: return text;
    // The first arg fills %1 with the file's name, the second fills %2 with the limit: 16 * 1024 *
    // 1024 / (1024 * 1024) gives 16.
    case Kind::TooLarge: return text.arg(detail).arg(DictionaryEditor::kMaxImportBytes / (1024 * 1024));
    default: return text.arg(L10n::localisedSystemTexts(detail));
    }
}
