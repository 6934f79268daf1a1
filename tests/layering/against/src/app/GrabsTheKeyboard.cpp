// Against the table: the application talking to the X server itself, not through platform/.
// Both headers must be named.
#include <X11/Xlib.h>
#include <xcb/xtest.h>
#include <vector>
