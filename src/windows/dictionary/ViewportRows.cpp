/*
 * Keeps an item for every row but a widget just for the rows near the viewport. Scrolling, a
 * viewport resize and a reset all lead to attachVisible, which finds the visible range by binary
 * search, drops widgets outside it and asks the callback for the missing ones. The map from row to
 * widget is the shared record of what is attached.
 */
#include "windows/dictionary/ViewportRows.h"

#include <QEvent>
#include <QListWidget>
#include <QScrollBar>

#include <algorithm>

ViewportRows::ViewportRows(QListWidget* list, std::function<QWidget*(int row)> makeRow)
    : QObject(list), m_list(list), m_makeRow(std::move(makeRow))
{
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ViewportRows::attachVisible);
    list->viewport()->installEventFilter(this);
}

void ViewportRows::reset(const QList<QSize>& sizes)
{
    // Widgets go before the items, because detach looks up each item by its row.
    for (auto [row, widget] : m_attached.asKeyValueRange()) detach(row, widget);
    m_attached.clear();
    m_list->clear();
    // Equal rows let the list lay out without asking every item for its size.
    m_list->setUniformItemSizes(std::all_of(sizes.cbegin(), sizes.cend(), [&](const QSize& size) { return size == sizes.first(); }));
    for (const QSize& size : sizes) {
        auto* item = new QListWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        item->setSizeHint(size);
        m_list->addItem(item);
    }
    attachVisible();
}

bool ViewportRows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) attachVisible();
    return QObject::eventFilter(watched, event);
}

// The first row whose bottom edge is at or below `y` in the viewport, or the last row.
int ViewportRows::rowReaching(int y) const
{
    // The search relies on rows lying top to bottom. With ten rows 20 pixels high and y = 45, the
    // bottoms are 19, 39, 59 and so on, and the search narrows to row 2.
    int low = 0;
    int high = m_list->count() - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_list->visualItemRect(m_list->item(middle)).bottom() < y) low = middle + 1;
        else high = middle;
    }
    return low;
}

void ViewportRows::attachVisible()
{
    const int first = m_list->count() > 0 ? rowReaching(0) : 0;
    // For an empty list the range is 0 to -1, so the attaching loop below does not run.
    const int last = m_list->count() > 0 ? rowReaching(m_list->viewport()->height() - 1) : -1;
    QWidget* focus = m_list->window()->focusWidget();
    for (auto it = m_attached.begin(); it != m_attached.end();) {
        const bool inView = it.key() >= first && it.key() <= last;
        if (inView || (focus && it.value()->isAncestorOf(focus))) {
            ++it;
            continue;
        }
        detach(it.key(), it.value());
        it = m_attached.erase(it);
    }
    for (int row = first; row <= last; ++row) {
        if (m_attached.contains(row)) continue;
        QWidget* widget = m_makeRow(row);
        // A row without a widget is not recorded, so the next pass asks for it again.
        if (!widget) continue;
        m_list->setItemWidget(m_list->item(row), widget);
        m_attached.insert(row, widget);
    }
}

// At once rather than later as the list would: rows come and go while scrolling.
void ViewportRows::detach(int row, QWidget* widget)
{
    m_list->removeItemWidget(m_list->item(row));
    delete widget;
}
