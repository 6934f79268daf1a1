#pragma once

#include "model/TranscriptionRecord.h"
#include "platform/clipboard/ClipboardManager.h"
#include "windows/common/FileDialogs.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppState;
class HistoryRowView;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TextToSpeechService;
class TranscriptionHistoryManager;

// The history window's content: every stored transcription, newest first, with a search over the
// texts, copy, read aloud (always with the system voice), full text, delete, export of the whole
// history to JSON or text, and clear after a confirmation. It owns only what the rows show (the
// entry just copied, the entry being read) and redraws whenever the store changes. Main thread
// only.
class HistoryView final : public QWidget {
    Q_OBJECT
public:
    enum class ExportFormat { Json, Text };

    HistoryView(AppState& appState, TranscriptionHistoryManager& historyManager, TextToSpeechService& speech,
                FileDialogs::SaveChooser chooseSave = {}, QWidget* parent = nullptr);
    ~HistoryView() override;

    // The records the list shows: all of them, or those whose text contains the search text
    // (case-insensitive, not trimmed).
    QList<TranscriptionRecord> filteredRecords() const;
    static QList<TranscriptionRecord> filter(const QList<TranscriptionRecord>& records, const QString& searchText);

    void setSearchText(const QString& text);
    const std::optional<QUuid>& copiedId() const { return m_copiedId; }
    const std::optional<QUuid>& playingRecordId() const { return m_playingRecordId; }

    // Puts the text on the clipboard and shows the copy marker on the entry for two seconds.
    void copyRecord(const TranscriptionRecord& record);
    // Reads the entry aloud, or stops it when it is the one being read; any other speech stops.
    void togglePlayback(const TranscriptionRecord& record);
    // Asks where to save, then writes every record (whatever the search shows). A failure is shown
    // in the window; the file that was there stays as it was.
    void exportHistory(ExportFormat format);
    QCoro::Task<> writeExport(ExportFormat format, QString path);
    // Raises the confirmation; clearing happens only when the user confirms it.
    void requestClear();

    // The current row widgets, in list order (the first pages of the matching records); for tests.
    QList<HistoryRowView*> rows() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void refresh();
    void rebuildRows();
    HistoryRowView* makeRow(const TranscriptionRecord& record);
    void showMoreRowsNearTheEnd();
    void refreshRowStates();
    void setPlayingRecordId(const std::optional<QUuid>& id);
    void monitorPlayback();
    void showError(const QString& text);

    AppState& m_appState;
    TranscriptionHistoryManager& m_historyManager;
    TextToSpeechService& m_speech;
    FileDialogs::SaveChooser m_chooseSave;
    ClipboardManager m_clipboard;
    QString m_searchText;
    std::optional<QUuid> m_copiedId;
    std::optional<QUuid> m_playingRecordId;
    QTimer m_playbackMonitor;
    QList<QUuid> m_shownIds;
    int m_shownLimit;  // how many of the matching records have rows; grows a page at a time
    bool m_hasMoreRows = false;
    QHash<QUuid, HistoryRowView*> m_rowById;  // rows of the records in the store, shown or not
    QPointer<QMessageBox> m_clearConfirmation;

    QLineEdit* m_search = nullptr;
    QToolButton* m_export = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_asideCopies = nullptr;  // says that damaged copies of the history file are kept
};
