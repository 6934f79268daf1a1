#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

// A widget that takes media files dragged from the file manager. Any drag carrying local files
// lights it up; a drop hands on the files whose extension is supported, in the order dragged, and
// says nothing about the rest.
class MediaDropTarget : public QWidget {
    Q_OBJECT
public:
    explicit MediaDropTarget(QWidget* parent = nullptr);

    bool isTargeted() const { return m_targeted; }

signals:
    // Only with at least one accepted file.
    void filesDropped(const QList<QUrl>& urls);
    void isTargetedChanged(bool targeted);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    bool m_targeted = false;
};
