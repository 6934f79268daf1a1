#pragma once

#include "model/TranscriptionFile.h"

#include <QWidget>

#include <optional>

class ElidedLabel;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// One queued media file in the file list: status icon, name, duration and status text, and the
// controls its state allows (language, estimate, progress, open result, retry, remove). It keeps
// a copy of the file and changes nothing; every action is a signal. A running file offers no
// control at all. A waiting file shows its estimate at `pace` (seconds of processing per second
// of sound), and none before a pace has been measured. Main thread only.
class FileListRow final : public QWidget {
    Q_OBJECT
public:
    explicit FileListRow(const TranscriptionFile& file, bool isSelected, std::optional<double> pace = std::nullopt,
                         QWidget* parent = nullptr);

    // Shows the file's current state.
    void setFile(const TranscriptionFile& file, bool isSelected, std::optional<double> pace = std::nullopt);
    const TranscriptionFile& file() const { return m_file; }
    bool isSelected() const { return m_selected; }

signals:
    // Open this file's result: only a completed file asks for it.
    void selectRequested();
    void removeRequested();
    void retryRequested();
    void languageChosen(TranscriptionLanguage language);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    TranscriptionFile m_file;
    bool m_selected = false;
    std::optional<double> m_pace;
    QLabel* m_icon = nullptr;
    ElidedLabel* m_name = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_statusIcon = nullptr;
    ElidedLabel* m_statusText = nullptr;
    QComboBox* m_language = nullptr;
    QLabel* m_estimate = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_view = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_remove = nullptr;
};
