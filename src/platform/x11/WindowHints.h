#pragma once

class QWindow;

// Window-manager hints that Qt's window flags cannot express.
namespace WindowHints {

// A floating panel: no taskbar or pager entry, and shown on every workspace. Call before each
// show (a window manager drops the state of a window it unmaps); does nothing off X11.
void keepOffTaskbarOnAllWorkspaces(QWindow* window);

}  // namespace WindowHints
