#pragma once

// Owning pointers for xcb handles and replies. Include from .cpp files only.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

struct XcbConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbConnectionDeleter>;

struct XcbKeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using XcbKeySymbolsPtr = std::unique_ptr<xcb_key_symbols_t, XcbKeySymbolsDeleter>;

// Replies, errors, events and keycode lists all come from malloc.
struct XcbFreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReplyPtr = std::unique_ptr<T, XcbFreeDeleter>;
