#pragma once

#include "platform/clipboard/ClipboardManager.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// Notes who asks this process for the contents of one of its selections: the application a paste
// keystroke went to, told apart from every other reader (a clipboard manager, a virtual machine's
// or remote desktop's clipboard sync), which fetches the selection too, at each change of owner
// or on a timer. Main thread only; the requests are seen as the event loop hands them to the
// toolkit, which still answers them.
class SelectionRequestWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The requests noted since follow().
    struct Requests {
        int forText = 0;                        // for the text itself, in any of its encodings
        std::optional<Clock::time_point> last;  // the latest of any kind (the list of formats too)
        int fromOthers = 0;                     // by every other client, left out of the above
    };

    SelectionRequestWatch() = default;
    virtual ~SelectionRequestWatch() = default;
    SelectionRequestWatch(const SelectionRequestWatch&) = delete;
    SelectionRequestWatch& operator=(const SelectionRequestWatch&) = delete;

    // From now on notes the requests for `selection` made by the application that owns `window`
    // (the focused window's own top level, PasteKeystroke's FocusedWindow::application), and
    // forgets every earlier one. Called before the keystroke goes out: a request the application
    // made before this call never counts.
    virtual void follow(ClipboardManager::Selection selection, std::uint64_t window) = 0;
    virtual Requests requests() const = 0;
};

// One that never sees a request: where the session cannot tell who asks (Wayland, where no
// synthetic paste is sent either), and for tests.
std::unique_ptr<SelectionRequestWatch> createBlindSelectionRequestWatch();
