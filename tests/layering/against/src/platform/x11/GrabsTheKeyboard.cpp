// Within the table: the platform layer is where the X server's headers belong; this one is never named.
#include <X11/Xlib.h>
#include <xcb/xtest.h>
