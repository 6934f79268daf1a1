#include "windows/dictionary/DictionaryEditor.h"

#include "model/AppState.h"
#include "model/StoredFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDictionaryEditor, "com.parlanscribe.DictionaryEditor")

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

template <typename Config>
auto* findEntry(Config& dictionary, const QUuid& id)
{
    const auto found = std::find_if(dictionary.replacements.begin(), dictionary.replacements.end(),
                                    [&](const DictionaryEntry& entry) { return entry.id == id; });
    return found == dictionary.replacements.end() ? nullptr : &*found;
}

}  // namespace

DictionaryEditor::DictionaryEditor(AppState& appState) : m_appState(appState) {}

const DictionaryConfig& DictionaryEditor::dictionary() const
{
    return m_appState.settings().dictionary;
}

QString DictionaryEditor::trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) ++begin;
    while (end > begin && isBlank(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

void DictionaryEditor::change(const std::function<void(DictionaryConfig&)>& edit)
{
    m_appState.updateSettings([&](UserSettings& settings) { edit(settings.dictionary); });
    // A failed save is told to the user by the application (AppState::saveFailed).
    (void)m_appState.saveSettings();
}

bool DictionaryEditor::addTerm(const QString& text)
{
    const QString term = trimBlanks(text);
    if (term.isEmpty()) return false;
    change([&](DictionaryConfig& dictionary) { dictionary.promptTerms.append(term); });
    return true;
}

bool DictionaryEditor::removeTerm(int position, const QString& term)
{
    const QStringList& terms = dictionary().promptTerms;
    if (position < 0 || position >= terms.size() || terms.at(position) != term) return false;
    change([&](DictionaryConfig& dictionary) { dictionary.promptTerms.removeAt(position); });
    return true;
}

std::optional<QUuid> DictionaryEditor::addReplacement(const QString& from, const QString& to)
{
    const QString find = trimBlanks(from);
    if (find.isEmpty()) return std::nullopt;
    DictionaryEntry entry{QUuid::createUuid(), find, trimBlanks(to)};
    const QUuid id = entry.id;
    change([&](DictionaryConfig& dictionary) { dictionary.replacements.append(std::move(entry)); });
    return id;
}

DictionaryEditor::Edit DictionaryEditor::setFrom(const QUuid& id, const QString& text)
{
    const DictionaryEntry* entry = findEntry(dictionary(), id);
    if (!entry) return Edit::Gone;
    if (trimBlanks(text).isEmpty()) return Edit::Refused;
    if (entry->from == text) return Edit::Stored;
    change([&](DictionaryConfig& dictionary) { findEntry(dictionary, id)->from = text; });
    return Edit::Stored;
}

DictionaryEditor::Edit DictionaryEditor::setTo(const QUuid& id, const QString& text)
{
    const DictionaryEntry* entry = findEntry(dictionary(), id);
    if (!entry) return Edit::Gone;
    if (entry->to == text) return Edit::Stored;
    change([&](DictionaryConfig& dictionary) { findEntry(dictionary, id)->to = text; });
    return Edit::Stored;
}

bool DictionaryEditor::removeReplacement(const QUuid& id)
{
    if (!findEntry(dictionary(), id)) return false;
    change([&](DictionaryConfig& dictionary) {
        dictionary.replacements.removeIf([&](const DictionaryEntry& entry) { return entry.id == id; });
    });
    return true;
}

DictionaryEditor::ImportSummary DictionaryEditor::merge(DictionaryConfig& into, const DictionaryConfig& imported)
{
    ImportSummary summary;
    for (const QString& term : imported.promptTerms) {
        if (into.promptTerms.contains(term)) continue;
        into.promptTerms.append(term);
        ++summary.termsAdded;
    }
    for (DictionaryEntry entry : imported.replacements) {
        if (trimBlanks(entry.from).isEmpty()) {
            ++summary.skippedWithoutFrom;
            continue;
        }
        const bool present = std::any_of(into.replacements.cbegin(), into.replacements.cend(),
                                         [&](const DictionaryEntry& existing) { return existing.from == entry.from; });
        if (present) continue;
        // Rows are addressed by id: two entries must never share one.
        if (findEntry(into, entry.id)) entry.id = QUuid::createUuid();
        into.replacements.append(std::move(entry));
        ++summary.replacementsAdded;
    }
    return summary;
}

Result<DictionaryEditor::ImportSummary, DictionaryError> DictionaryEditor::importFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(DictionaryError{DictionaryError::Kind::Unreadable,
                                          QFileInfo(path).fileName() + QStringLiteral(": ") + file.errorString()});
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unexpected(DictionaryError{DictionaryError::Kind::Unreadable,
                                          QFileInfo(path).fileName() + QStringLiteral(": ") + file.errorString()});
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const std::optional<DictionaryConfig> imported =
        parseError.error == QJsonParseError::NoError ? DictionaryConfig::fromJson(document.object()) : std::nullopt;
    if (!imported || !document.isObject()) {
        qCInfo(lcDictionaryEditor).noquote() << "Not a dictionary file:" << QFileInfo(path).fileName();
        return unexpected(DictionaryError{DictionaryError::Kind::NotADictionary, {}});
    }

    ImportSummary summary;
    change([&](DictionaryConfig& dictionary) { summary = merge(dictionary, *imported); });
    qCInfo(lcDictionaryEditor).noquote()
        << QStringLiteral("Imported %1 terms and %2 replacements from %3; skipped %4 without find text")
               .arg(summary.termsAdded)
               .arg(summary.replacementsAdded)
               .arg(QFileInfo(path).fileName())
               .arg(summary.skippedWithoutFrom);
    return summary;
}

Result<void, DictionaryError> DictionaryEditor::exportFile(const QString& path) const
{
    const QByteArray bytes = QJsonDocument(dictionary().toJson()).toJson(QJsonDocument::Compact);
    Result<void, QString> written = StoredFile::writeAtomically(path, bytes, AtomicFile::Access::Shared);
    if (!written) {
        qCWarning(lcDictionaryEditor).noquote() << "Dictionary export failed:" << written.error();
        return unexpected(DictionaryError{DictionaryError::Kind::WriteFailed, written.error()});
    }
    return {};
}
