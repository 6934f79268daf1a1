#pragma once

#include "model/DictionaryConfig.h"
#include "base/AbandonableExecutor.h"
#include "base/Result.h"
#include "windows/dictionary/DictionaryError.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppState;

// The operations of the dictionary editor over the one live dictionary in AppState::settings():
// every change is made there (so every open editor sees it at once) and saved straight away.
// Replacements are addressed by their id, so a row whose entry has gone (removed in the other
// open editor, or just before) changes nothing. Main thread only.
class DictionaryEditor final {
public:
    explicit DictionaryEditor(AppState& appState);

    const DictionaryConfig& dictionary() const;

    // Spaces and tabs removed at both ends; line breaks stay.
    static QString trimBlanks(const QString& text);

    // Appends the trimmed term (equal terms may repeat); false, changing nothing, when it is blank.
    bool addTerm(const QString& text);
    // Removes the term at `position` when it still holds `term`; a stale row removes nothing.
    bool removeTerm(int position, const QString& term);

    // Appends a new entry with the trimmed texts; none, changing nothing, when `from` is blank.
    std::optional<QUuid> addReplacement(const QString& from, const QString& to);

    enum class Edit { Stored, Refused, Gone };
    // Stores the text as typed. A blank find text is refused: an entry that matches nothing
    // would sit in the dictionary unseen.
    Edit setFrom(const QUuid& id, const QString& text);
    Edit setTo(const QUuid& id, const QString& text);
    bool removeReplacement(const QUuid& id);

    struct ImportSummary {
        int termsAdded = 0;
        int replacementsAdded = 0;
        int skippedWithoutFrom = 0;
    };
    // Larger dictionary files are refused: the whole dictionary is rewritten with the settings at
    // every change.
    static constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

    // Merges a "dictionary.json" file: terms not yet present (exact text), then entries whose find
    // text is not yet present; existing entries are never changed. Entries with a blank find text
    // are skipped, and an entry whose id is already taken gets a new one. Only a regular file of
    // at most kMaxImportBytes is read (a FIFO or a device is refused without waiting on it); an
    // unreadable, refused or malformed file changes nothing. The file is read and parsed on a
    // thread of its own, one import after another: the chosen folder may be a share that answers
    // slowly or not at all, which must not hold the GUI thread. The merge and its one save follow
    // here, while the editor is there; gone by then, it merges nothing.
    QCoro::Task<Result<ImportSummary, DictionaryError>> importFile(QString path);
    // The merge itself, on any dictionary; one pass over each list.
    static ImportSummary merge(DictionaryConfig& into, const DictionaryConfig& imported);

    // Writes the dictionary as it is now in its exchange form, replacing a file there only with a
    // complete one. On a thread of its own, one export after another: the chosen folder may be a
    // share that does not answer, which must not hold the GUI thread.
    QCoro::Task<Result<void, DictionaryError>> exportFile(QString path);

private:
    static Result<QByteArray, DictionaryError> readImportFile(const QString& path);
    static Result<DictionaryConfig, DictionaryError> parseImportFile(const QString& path);
    void change(const std::function<void(DictionaryConfig&)>& edit);

    AppState& m_appState;
    // Expires with the editor: an import that has read its file merges only while it holds.
    std::shared_ptr<void> m_alive = std::make_shared<char>();
    // An import or an export that does not answer is left to its thread at the editor's end.
    AbandonableExecutor m_imports{std::chrono::milliseconds(0)};
    AbandonableExecutor m_exports{std::chrono::milliseconds(0)};
};
