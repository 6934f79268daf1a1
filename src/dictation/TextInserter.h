#pragma once

#include "platform/clipboard/ClipboardManager.h"
#include "base/Result.h"
#include "platform/session/PasteError.h"
#include "platform/session/PasteKeystroke.h"
#include "platform/session/SelectionRequestWatch.h"
#include "platform/session/UserInputWatch.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Puts a finished dictation into the application that has the keyboard focus: borrows the
// clipboard (text marked as concealed), sends the paste keystroke that application understands
// (Ctrl+V; in terminals Ctrl+Shift+V, or Shift+Insert with the PRIMARY selection borrowed too),
// then gives each borrowed selection back its previous contents, every format, once the windows
// have taken the texts of all pastes under way, unless someone wrote to it in the meantime. A
// dictation pasted into the window that took the previous one follows it after a blank, as typed
// text would, unless the user has typed or clicked since (a Return, a move of the cursor, text of
// their own). Main thread only; the selections are served from this thread's event loop, which
// the waits leave free.
//
// On X11 the owner hands the text over only when asked, and everyone may ask: a clipboard
// manager or a virtual machine's clipboard sync at each change of owner, the target several
// times per paste (Chromium does). So the previous contents go back only after the focused
// application itself has asked for the text and then stayed quiet for kQuietAfterRequest; a
// window that never asks within kTakeTimeout is told to the caller, and the text stays on the
// clipboard for the user to paste by hand. Requests that carry no time of the keystroke they
// answer cannot be told apart: an application gets the next paste keystroke only once it has
// taken the one before (or that one's kTakeTimeout is over), so all it asks for after a keystroke
// is that keystroke's (SelectionRequestWatch). Pastes into other applications do not wait.
class TextInserter final : public QObject {
    Q_OBJECT
public:
    // Sends the keystroke through `keystroke` (DesktopSession::createPasteKeystroke(), or a test's),
    // learns of the user's input between two pastes from `userInput` and of who fetches the text
    // from `requests`.
    TextInserter(std::unique_ptr<PasteKeystroke> keystroke, std::unique_ptr<UserInputWatch> userInput,
                 std::unique_ptr<SelectionRequestWatch> requests, QObject* parent = nullptr);
    ~TextInserter() override;

    // Pastes text into the focused window. Empty text does nothing and succeeds. When no paste
    // keystroke can be sent, or none would reach a window, or the window does not take the text,
    // the text stays on the clipboard, so the user can paste it by hand, and the reason is
    // returned; a paste whose text someone else's copy or a later paste replaced on the clipboard
    // before its window asked for it is told as replaced. Keystrokes go out one at a time, in the
    // order of the calls. While the focused application has not yet taken the previous paste
    // into it, the keystroke waits (at most until that paste's kTakeTimeout is over); a paste
    // into another application does not, and the last paste to end gives back what the clipboard
    // held before the first. `onKeystrokeSent` runs once the keystroke has gone out.
    QCoro::Task<Result<void, PasteError>> insertText(QString text, std::function<void()> onKeystrokeSent = {});

    // Puts text on the clipboard as plain text and leaves it there: a paste still waiting gives
    // nothing back over it. Empty text does nothing.
    void copyToClipboard(const QString& text);
    // The paste under way, if any, gives nothing back: what is on the selections stays there (the
    // application is quitting, and the text must outlive the paste). Its window still gets its
    // text when it asks later.
    void keepSelections();

    // Between writing the clipboard and the keystroke.
    static constexpr std::chrono::milliseconds kSettleDelay{100};
    // How long to wait for the user to let go of modifier keys (the hotkey's Ctrl+Shift, say)
    // before sending the paste keystroke anyway, and how often to look.
    static constexpr std::chrono::milliseconds kModifierReleaseTimeout{1000};
    static constexpr std::chrono::milliseconds kModifierPollInterval{20};
    // The previous contents go back no sooner than this after the keystroke, and only once the
    // focused application has asked for nothing for kQuietAfterRequest after its first request
    // for the text. Chromium makes 17 requests per paste, two of them for the text: within 20 ms
    // when idle, and at most 200 ms from the first to the last beside 50 busy processes.
    static constexpr std::chrono::milliseconds kMinimumHold{150};
    static constexpr std::chrono::milliseconds kQuietAfterRequest{1000};
    // A window that has not asked for the text by then does not take pastes (or is hung): the
    // caller is told. One that has asked gets the previous contents back by then even if it goes
    // on asking. Idle, Chromium, Firefox and GTK asked within 20 ms, and beside 50 busy
    // processes Chromium within 60 ms; a Qt line edit beside 24 took more than 500 ms.
    static constexpr std::chrono::milliseconds kTakeTimeout{15000};
    static constexpr std::chrono::milliseconds kPollInterval{10};
    // How often a paste waiting for the focused application looks whether the user has moved the
    // focus to another one.
    static constexpr std::chrono::milliseconds kFocusLookInterval{250};

signals:
    // The paste keystroke has gone to the focused window; what remains is the clipboard restore.
    void keystrokeSent();

private:
    QCoro::Task<void> waitForModifierRelease();
    // A paste whose keystroke has gone out.
    struct Paste {
        std::uint64_t window = 0;  // FocusedWindow::id
        bool endedInNonBlank = false;
        std::unique_ptr<SelectionRequestWatch::Keystroke> requests;  // until its wait ends
        bool taken = false;                                           // once its wait has ended
        // Whether its window has asked for the text.
        bool asked() const;
    };
    struct Sent {
        ClipboardManager::Selection selection;
        std::shared_ptr<Paste> paste;
    };
    // The window a keystroke sent now would reach, once its application has no paste left to take
    // (the user may move the focus meanwhile); with releaseModifiers, once the user has let go
    // of the modifier keys too. Ends early, with no window, at a quit's keeping.
    QCoro::Task<Result<FocusedWindow, PasteError>> focusedWindowWithNoPasteToTake(bool releaseModifiers);
    // Picks the keystroke for target, borrows PRIMARY when that keystroke pastes it, follows the
    // requests for the selection pasted and sends the keystroke.
    Result<Sent, PasteError> sendPasteKeystroke(const QString& text, const FocusedWindow& target);
    // Whether text pasted into window follows the previous paste after a blank should that window
    // have taken it: the previous paste went to that window and ended in a non-blank, the user
    // has neither typed nor clicked since, and text starts with a letter or digit.
    bool mayFollowPrevious(const QString& text, std::uint64_t window) const;
    // Puts previous back unless someone wrote to the selection since this object did.
    static void restore(ClipboardManager& selection, const ClipboardSnapshot& previous, const char* name);

    ClipboardManager m_clipboard;
    ClipboardManager m_primary{ClipboardManager::Selection::Primary};
    std::unique_ptr<PasteKeystroke> m_keystroke;
    std::unique_ptr<UserInputWatch> m_userInput;
    std::unique_ptr<SelectionRequestWatch> m_requests;

    std::shared_ptr<Paste> m_lastPaste;  // none before the first paste
    std::vector<std::shared_ptr<Paste>> m_unanswered;  // keystroke sent, wait not ended
    // What the selections held before the pastes that borrowed them, until it goes back.
    struct Borrowed {
        ClipboardSnapshot clipboard;
        std::optional<ClipboardSnapshot> primary;  // when a paste borrowed PRIMARY too
    };
    std::optional<Borrowed> m_borrowed;
    quint64 m_pastes = 0;     // bumped by each paste: the latest one's text is on the clipboard
    quint64 m_copies = 0;     // bumped by each copy: the waits of the pastes under way end
    int m_unfinished = 0;     // pastes that have written the clipboard and not yet ended
    quint64 m_called = 0;     // insertText calls so far
    quint64 m_sent = 0;       // calls that have sent their keystroke (or failed to): the next may send
    quint64 m_keptAt = 0;     // bumped by keepSelections()
    // The keystrokes of the pastes keepSelections() ended, still answered while this object lives.
    std::vector<std::unique_ptr<SelectionRequestWatch::Keystroke>> m_keptKeystrokes;
};
