/*
 * Turns a file drag into the targeted state and a filesDropped signal. Entering sets the state,
 * leaving or dropping clears it, and a change repaints the widget.
 */
#include "windows/filetranscription/MediaDropTarget.h"

#include "windows/filetranscription/FilePanels.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

MediaDropTarget::MediaDropTarget(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void MediaDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here, Qt sends this widget no drop for the drag.
    if (!carriesFiles(event->mimeData())) return;
    event->acceptProposedAction();
    setTargeted(true);
}

void MediaDropTarget::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setTargeted(false);
}

void MediaDropTarget::dropEvent(QDropEvent* event)
{
    // Accepted whatever it holds: unsupported files are skipped without a message.
    event->acceptProposedAction();
    // A drop comes instead of a leave event, so the highlight is cleared here too.
    setTargeted(false);
    const QList<QUrl> urls = droppedMediaUrls(event->mimeData());
    if (!urls.isEmpty()) emit filesDropped(urls);
}

void MediaDropTarget::setTargeted(bool targeted)
{
    if (m_targeted == targeted) return;
    m_targeted = targeted;
    emit isTargetedChanged(targeted);
    update();
}
