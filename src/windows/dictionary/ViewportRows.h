#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>

#include <functional>

class QListWidget;
class QWidget;

// The row widgets of a list widget, made only for the rows in view: a list of tens of thousands
// of entries costs what is on screen. Every item carries the size its row widget asks for, so the
// list scrolls and lays out as if all rows were there; a row that leaves the view loses its
// widget, except the one holding the keyboard focus. Main thread only.
class ViewportRows final : public QObject {
public:
    // `makeRow` makes the widget of a row, or nothing for a row that has gone.
    ViewportRows(QListWidget* list, std::function<QWidget*(int row)> makeRow);

    // Replaces all rows, one per size.
    void reset(const QList<QSize>& sizes);
    // The rows that have a widget now, by row.
    const QHash<int, QWidget*>& attached() const { return m_attached; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachVisible();
    int rowReaching(int y) const;
    void detach(int row, QWidget* widget);

    QListWidget* m_list;
    std::function<QWidget*(int)> m_makeRow;
    QHash<int, QWidget*> m_attached;
};
