#pragma once

#include "windows/filetranscription/MediaDropTarget.h"

class QLabel;

// The small tile beside the file list: a click asks for more files, a drop adds them.
class AddFilesTile final : public MediaDropTarget {
    Q_OBJECT
public:
    explicit AddFilesTile(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
