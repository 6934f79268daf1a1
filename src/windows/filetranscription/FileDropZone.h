#pragma once

#include "windows/filetranscription/MediaDropTarget.h"

class QLabel;
class QPushButton;

// What the file-transcription window shows while its queue is empty: a large dashed area that
// takes dropped media files, a button that opens the file panel, and the supported formats.
class FileDropZone final : public MediaDropTarget {
    Q_OBJECT
public:
    explicit FileDropZone(QWidget* parent = nullptr);

signals:
    void selectFilesRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* m_icon = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_formats = nullptr;
    QPushButton* m_select = nullptr;
};
