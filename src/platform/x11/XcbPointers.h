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

// The reply of a request that may fail (a window may vanish between two requests); its error
// comes back here, never as an event, and is dropped.
template <typename Reply, typename Cookie>
XcbReplyPtr<Reply> replyOrNull(Reply* (*getReply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                               xcb_connection_t* connection, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    XcbReplyPtr<Reply> reply(getReply(connection, cookie, &error));
    XcbReplyPtr<xcb_generic_error_t> discarded(error);
    return reply;
}
