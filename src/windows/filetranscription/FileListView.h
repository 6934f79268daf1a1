#pragma once

#include "model/TranscriptionFile.h"
#include "windows/filetranscription/MediaDropTarget.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class FileListRow;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The queue of the file-transcription window: a header with Clear All, then one row per queued
// file in queue order, or a note that nothing is queued. It shows what it is given and reports
// every action with the file's id. Rows keep their identity by file id while files change; waiting
// rows show their estimate at `pace`, none without one. Files dropped anywhere on it are handed
// on, as the drop zone it replaces hands them.
class FileListView final : public MediaDropTarget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    void setFiles(const QList<TranscriptionFile>& files, const std::optional<QUuid>& selectedFileId,
                  std::optional<double> pace = std::nullopt);
    QList<FileListRow*> rows() const { return m_rows; }
    // The height that shows the header and every row without scrolling.
    int heightForAllRows() const;

signals:
    void fileSelected(const QUuid& id);
    void removeRequested(const QUuid& id);
    void retryRequested(const QUuid& id);
    void languageChanged(const QUuid& id, TranscriptionLanguage language);
    void clearAllRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileListRow* makeRow(const TranscriptionFile& file, bool selected, std::optional<double> pace);
    void restyle();
    // Scrolls the row that started running into view once it has its place in the list.
    void bringIntoView();

    QHBoxLayout* m_header = nullptr;
    QWidget* m_divider = nullptr;
    QPushButton* m_clearAll = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QList<FileListRow*> m_rows;
    std::optional<QUuid> m_runningFileId;
    QPointer<FileListRow> m_bringIntoView;
};
