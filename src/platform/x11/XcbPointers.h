#pragma once

// Owning pointers for xcb handles and replies. Include from .cpp files only.

#include "base/UniqueCPtr.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using XcbConnectionPtr = UniqueCPtr<xcb_connection_t, xcb_disconnect>;
using XcbKeySymbolsPtr = UniqueCPtr<xcb_key_symbols_t, xcb_key_symbols_free>;

// Replies, errors, events and keycode lists all come from malloc.
template <typename T>
using XcbReplyPtr = UniqueCPtr<T, std::free>;
