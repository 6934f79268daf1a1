#pragma once

class QAbstractScrollArea;

// A page that scrolls holds sliders, spin boxes and combo boxes that the mouse wheel would change
// while the user only means to scroll past them. Inside a guarded page such a control takes the
// keyboard focus only by a click or Tab, never by the wheel, and the wheel changes it only while it
// has the focus; turned over an unfocused one, the wheel scrolls the page. Controls added to the
// page later are guarded too. Main thread only.
namespace WheelGuard {

void protect(QAbstractScrollArea* page);

}  // namespace WheelGuard
