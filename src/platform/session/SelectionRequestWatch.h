#pragma once

#include "platform/clipboard/ClipboardManager.h"
#include "platform/session/PasteKeystroke.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Follows the requests for a selection that answer a paste keystroke: those of the application
// the keystroke went to, told apart from every other reader (a clipboard manager, a virtual
// machine's or remote desktop's clipboard sync), which fetches the selection too, at each change
// of owner or on a timer. A request for the text that answers a keystroke gets that keystroke's
// own text, even where its previous contents have gone back since. Main thread only; the requests
// are seen as the event loop hands them to the toolkit, which answers every other one.
//
// An owner cannot tell which of two keystrokes into one application a request answers where the
// request carries no time (Chromium) or one of its own (Firefox asks with the time it asks): the
// caller sends a keystroke into an application only once it has answered the one before
// (Keystroke::sharesFetcherWith), so each request of that application is the latest keystroke's.
class SelectionRequestWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The requests credited to one keystroke.
    struct Requests {
        int forText = 0;                        // for the text itself, in any of its encodings
        std::optional<Clock::time_point> last;  // the latest of any kind (the list of formats too)
        int fromOthers = 0;                     // by every other client since, left out
    };

    // One keystroke followed: its requests are credited to it and its text served while this lives.
    class Keystroke {
    public:
        Keystroke() = default;
        virtual ~Keystroke() = default;
        Keystroke(const Keystroke&) = delete;
        Keystroke& operator=(const Keystroke&) = delete;

        // Once the keystroke has gone out: when the server stamped its key events.
        virtual void sent(KeystrokeTime time) = 0;
        virtual Requests requests() const = 0;
        // Whether a paste into target would be fetched by a client that fetches this keystroke's:
        // their requests could not be told apart.
        virtual bool sharesFetcherWith(const FocusedWindow& target) const = 0;
    };

    SelectionRequestWatch() = default;
    virtual ~SelectionRequestWatch() = default;
    SelectionRequestWatch(const SelectionRequestWatch&) = delete;
    SelectionRequestWatch& operator=(const SelectionRequestWatch&) = delete;

    // Called before a keystroke that pastes `selection` goes to `target`. From then on each request
    // for it by a client that fetches target's pastes (FocusedWindow::application and ::focused)
    // is credited to the latest keystroke followed and still alive that the request does not
    // predate: one stamped with a time before a keystroke's key events answers an earlier paste
    // (or the user's own), and one the application made before this call never counts. A request
    // for the list of formats alone counts as a request, not as taking the text. `text` is asked
    // for once, at the first request for the text credited to this keystroke, and that text
    // answers every such request.
    virtual std::unique_ptr<Keystroke> follow(ClipboardManager::Selection selection, const FocusedWindow& target,
                                              std::function<QString()> text) = 0;
};

// One that never sees a request: where the session cannot tell who asks (Wayland, where no
// synthetic paste is sent either), and for tests.
std::unique_ptr<SelectionRequestWatch> createBlindSelectionRequestWatch();
