#include "windows/common/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr char kGuardedPage[] = "wheelGuardedPage";

bool isValueControl(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget)) return false;  // scroll bars are for the wheel
    return qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QComboBox*>(widget);
}

// The guarded page that holds `widget` inside its own window (a combo box's popup list is outside).
QAbstractScrollArea* guardedPage(const QWidget* widget)
{
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->property(kGuardedPage).toBool()) return qobject_cast<QAbstractScrollArea*>(const_cast<QWidget*>(parent));
        if (parent->isWindow()) return nullptr;
    }
    return nullptr;
}

// One filter for the whole application: it sees controls when they are first shown (polished),
// so those added to a page later are guarded as well, and every wheel event before the control.
class Filter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish) return false;
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control || !isValueControl(control)) return false;
        QAbstractScrollArea* page = guardedPage(control);
        if (!page) return false;
        if (type == QEvent::Polish) {
            guard(control);
            return false;
        }
        if (control->hasFocus()) return false;
        // Handed to the page as if the wheel had been turned over it.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = page->viewport();
        const QPointF position = control->mapTo(viewport, wheel->position().toPoint());
        QWheelEvent scroll(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &scroll);
        event->accept();
        return true;
    }

    static void guard(QWidget* control)
    {
        // Without the wheel bit: Qt would otherwise give the focus to the control under the wheel.
        if (control->focusPolicy() & Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    }
};

}  // namespace

namespace WheelGuard {

void protect(QAbstractScrollArea* page)
{
    static Filter* filter = [] {
        auto* created = new Filter(qApp);
        qApp->installEventFilter(created);
        return created;
    }();
    (void)filter;
    page->setProperty(kGuardedPage, true);
    for (QWidget* widget : page->findChildren<QWidget*>())
        if (isValueControl(widget) && guardedPage(widget) == page) Filter::guard(widget);
}

}  // namespace WheelGuard
