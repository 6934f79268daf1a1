/*
 * Edits the dictionary held in the application's settings and moves it to and from JSON files.
 * Reads go through dictionary(), which hands out the live object; edits go through change() once a
 * method has checked its input and its target. An import reads and parses on a worker, then
 * resumes here, checks that the editor still exists and merges in a single change. An export turns
 * the dictionary into bytes before its wait, so later edits do not reach the file.
 */
#include "windows/dictionary/DictionaryEditor.h"

#include "model/AppState.h"
#include "model/StoredFile.h"
#include "base/RegularFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDictionaryEditor, "com.parlanscribe.DictionaryEditor")

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Linear search by id; null when no entry has it. A template, so that a const dictionary yields a
// const entry and the one being edited a writable one. The pointer leads into the list's storage
// and must not be kept across a change to the list.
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
    // A text of blanks only, say two spaces, moves begin to 2, where it meets end; the second loop
    // then does nothing and mid(2, 0) is empty. The add methods and setFrom test for that empty
    // result.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) ++begin;
    while (end > begin && isBlank(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

// Narrows AppState::changeSettings to the dictionary. Callers pass lambdas that capture locals by
// reference, and importFile reads its summary right after the call, so the edit has to run before
// this returns.
void DictionaryEditor::change(const std::function<void(DictionaryConfig&)>& edit)
{
    // A failed save is told to the user by the application (AppState::saveFailed).
    m_appState.changeSettings([&](UserSettings& settings) { edit(settings.dictionary); });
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
    // The position tells equal terms apart, and the text catches a stale row: once the term at 1
    // is removed, a click still queued for position 3 finds what used to be at 4 and is ignored
    // unless both texts are equal.
    if (position < 0 || position >= terms.size() || terms.at(position) != term) return false;
    change([&](DictionaryConfig& dictionary) { dictionary.promptTerms.removeAt(position); });
    return true;
}

std::optional<QUuid> DictionaryEditor::addReplacement(const QString& from, const QString& to)
{
    const QString find = trimBlanks(from);
    if (find.isEmpty()) return std::nullopt;
    DictionaryEntry entry{QUuid::createUuid(), find, trimBlanks(to)};
    // Copied out before the entry is moved into the list, as the caller gets the id back.
    const QUuid id = entry.id;
    change([&](DictionaryConfig& dictionary) { dictionary.replacements.append(std::move(entry)); });
    return id;
}

DictionaryEditor::Edit DictionaryEditor::setFrom(const QUuid& id, const QString& text)
{
    const DictionaryEntry* entry = findEntry(dictionary(), id);
    // Checked before the text, so Refused tells the caller that the entry is still there.
    if (!entry) return Edit::Gone;
    if (trimBlanks(text).isEmpty()) return Edit::Refused;
    // Compared and stored untrimmed, as trimming at each keystroke would eat a space typed between
    // two words. An unchanged text costs no save.
    if (entry->from == text) return Edit::Stored;
    change([&](DictionaryConfig& dictionary) { findEntry(dictionary, id)->from = text; });
    return Edit::Stored;
}

// Unlike the find text, a blank replacement is accepted, so this never returns Refused.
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
    // Each imported entry is looked up in what is there (and what came before it in the file):
    // indexed, so a file of many thousand entries merges in one pass.
    ImportSummary summary;
    QSet<QString> terms(into.promptTerms.cbegin(), into.promptTerms.cend());
    for (const QString& term : imported.promptTerms) {
        // The index grows with each accepted term, which also drops repeats within the file: ["a"]
        // merged with ["a", "b", "b"] gains one "b", and termsAdded is 1.
        if (terms.contains(term)) continue;
        terms.insert(term);
        into.promptTerms.append(term);
        ++summary.termsAdded;
    }
    QSet<QString> froms;
    QSet<QUuid> ids;
    froms.reserve(into.replacements.size());
    ids.reserve(into.replacements.size());
    for (const DictionaryEntry& existing : std::as_const(into.replacements)) {
        froms.insert(existing.from);
        ids.insert(existing.id);
    }
    // Taken by copy: the entry may get a new id and is then moved into the list, while `imported`
    // stays untouched.
    for (DictionaryEntry entry : imported.replacements) {
        if (trimBlanks(entry.from).isEmpty()) {
            ++summary.skippedWithoutFrom;
            continue;
        }
        // Passed over without being counted; skippedWithoutFrom covers blank find texts only.
        if (froms.contains(entry.from)) continue;
        // Rows are addressed by id: two entries must never share one.
        while (ids.contains(entry.id)) entry.id = QUuid::createUuid();
        froms.insert(entry.from);
        ids.insert(entry.id);
        into.replacements.append(std::move(entry));
        ++summary.replacementsAdded;
    }
    return summary;
}

Result<QByteArray, DictionaryError> DictionaryEditor::readImportFile(const QString& path)
{
    Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(path, kMaxImportBytes);
    if (bytes) return std::move(*bytes);
    const RegularFile::ReadError& error = bytes.error();
    switch (error.kind) {
    case RegularFile::ReadError::Kind::Unreadable: return unexpected(DictionaryError{DictionaryError::Kind::Unreadable, error.detail});
    case RegularFile::ReadError::Kind::NotAFile:
        qCInfo(lcDictionaryEditor).noquote() << "Not a regular file, not imported:" << error.detail;
        return unexpected(DictionaryError{DictionaryError::Kind::NotAFile, error.detail});
    case RegularFile::ReadError::Kind::TooLarge:
        qCInfo(lcDictionaryEditor).noquote() << "Too large, not imported:" << error.detail;
        return unexpected(DictionaryError{DictionaryError::Kind::TooLarge, error.detail});
    }
    return unexpected(DictionaryError{DictionaryError::Kind::Unreadable, error.detail});
}

Result<DictionaryConfig, DictionaryError> DictionaryEditor::parseImportFile(const QString& path)
{
    const Result<QByteArray, DictionaryError> bytes = readImportFile(path);
    if (!bytes) return unexpected(bytes.error());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    std::optional<DictionaryConfig> imported =
        parseError.error == QJsonParseError::NoError ? DictionaryConfig::fromJson(document.object()) : std::nullopt;
    // A file holding [1, 2] parses without error, and object() then gives an empty object;
    // isObject() turns it away whatever fromJson makes of that.
    if (!imported || !document.isObject()) {
        qCInfo(lcDictionaryEditor).noquote() << "Not a dictionary file:" << QFileInfo(path).fileName();
        return unexpected(DictionaryError{DictionaryError::Kind::NotADictionary, {}});
    }
    return std::move(*imported);
}

QCoro::Task<Result<DictionaryEditor::ImportSummary, DictionaryError>> DictionaryEditor::importFile(QString path)
{
    // Held in the coroutine's own frame, so it can be asked after the wait without touching an
    // editor that may be gone.
    const std::weak_ptr<void> alive = m_alive;
    // Named: the GCC 12 coroutine rule.
    auto reading = m_imports.run([path] { return parseImportFile(path); });
    const std::optional<Result<DictionaryConfig, DictionaryError>> imported = co_await std::move(reading);
    if (!imported || alive.expired())
        co_return unexpected(DictionaryError{DictionaryError::Kind::Unreadable, QStringLiteral("the import was given up")});
    // The outer optional is empty when the worker was given up; the inner result fails when the
    // file could not be read or parsed.
    if (!*imported) co_return unexpected(imported->error());

    ImportSummary summary;
    change([&](DictionaryConfig& dictionary) { summary = merge(dictionary, **imported); });
    qCInfo(lcDictionaryEditor).noquote()
        << QStringLiteral("Imported %1 terms and %2 replacements from %3; skipped %4 without find text")
               .arg(summary.termsAdded)
               .arg(summary.replacementsAdded)
               .arg(QFileInfo(path).fileName())
               .arg(summary.skippedWithoutFrom);
    co_return summary;
}

QCoro::Task<Result<void, DictionaryError>> DictionaryEditor::exportFile(QString path)
{
    const QByteArray bytes = QJsonDocument(dictionary().toJson()).toJson(QJsonDocument::Compact);
    // Named: the GCC 12 coroutine rule. Nothing of the editor is used after the wait: it may be
    // gone by then, which gives the export up.
    auto writing = m_exports.run([bytes, path] { return StoredFile::writeAtomically(path, bytes, AtomicFile::Access::Shared); });
    const std::optional<Result<void, QString>> written = co_await std::move(writing);
    // Folds three outcomes into one text: no result at all, a failed write, and an empty string
    // for success.
    const QString error = !written ? QStringLiteral("the export was given up") : !*written ? written->error() : QString();
    if (error.isEmpty()) co_return {};
    qCWarning(lcDictionaryEditor).noquote() << "Dictionary export failed:" << error;
    co_return unexpected(DictionaryError{DictionaryError::Kind::WriteFailed, error});
}
