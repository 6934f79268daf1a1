#pragma once

#include "platform/clipboard/ClipboardManager.h"
#include "base/Result.h"
#include "platform/session/PasteError.h"
#include "platform/session/PasteKeystroke.h"
#include "platform/session/UserInputWatch.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// Puts a finished dictation into the application that has the keyboard focus: borrows the
// clipboard (text marked as concealed), sends the paste keystroke that application understands
// (Ctrl+V; in terminals Ctrl+Shift+V, or Shift+Insert with the PRIMARY selection borrowed too),
// then gives each borrowed selection back its previous contents, every format, unless someone
// wrote to it in the meantime. A dictation pasted into the window that took the previous one
// follows it after a blank, as typed text would, unless the user has typed or clicked since
// (a Return, a move of the cursor, text of their own). Main thread only; the selections are
// served from this thread's event loop, which the waits leave free.
class TextInserter final : public QObject {
    Q_OBJECT
public:
    // Sends the keystroke through `keystroke` (DesktopSession::createPasteKeystroke(), or a test's)
    // and learns of the user's input between two pastes from `userInput`.
    TextInserter(std::unique_ptr<PasteKeystroke> keystroke, std::unique_ptr<UserInputWatch> userInput,
                 QObject* parent = nullptr);
    ~TextInserter() override;

    // Pastes text into the focused window. Empty text does nothing and succeeds. When no paste
    // keystroke can be sent, or none would reach a window, the text stays on the clipboard, so
    // the user can paste it by hand, and the reason is returned.
    QCoro::Task<Result<void, PasteError>> insertText(QString text);

    // Puts text on the clipboard as plain text and leaves it there. Empty text does nothing.
    void copyToClipboard(const QString& text);
    // The paste under way, if any, gives nothing back: what is on the selections stays there (the
    // application is quitting, and the text must outlive the paste).
    void keepSelections() { ++m_keptAt; }

    // Between writing the clipboard and the keystroke.
    static constexpr std::chrono::milliseconds kSettleDelay{100};
    // How long to wait for the user to let go of modifier keys (the hotkey's Ctrl+Shift, say)
    // before sending the paste keystroke anyway, and how often to look.
    static constexpr std::chrono::milliseconds kModifierReleaseTimeout{1000};
    static constexpr std::chrono::milliseconds kModifierPollInterval{20};
    // X11 hands clipboard data over only when the target asks for it, after it has handled the
    // keystroke: the previous contents go back once it has asked, or after kReadTimeout when it
    // never does (a window that takes no paste). Idle, a Qt line edit in another process asked
    // within 40 ms; beside 24 busy processes, one took more than 500 ms.
    static constexpr std::chrono::milliseconds kReadTimeout{5000};
    static constexpr std::chrono::milliseconds kReadPollInterval{10};

signals:
    // The paste keystroke has gone to the focused window; what remains is the clipboard restore.
    void keystrokeSent();

private:
    QCoro::Task<void> waitForModifierRelease();
    // Picks the keystroke for the focused window, puts the blank before text that the previous
    // paste calls for, borrows PRIMARY when that keystroke pastes it (its previous contents go to
    // previousPrimary), and sends it.
    Result<void, PasteError> sendPasteKeystroke(const QString& text, std::optional<ClipboardSnapshot>& previousPrimary);
    // text as pasted into window: after a blank when the previous paste went to that window and
    // ended in a non-blank, the user has neither typed nor clicked since, and text starts with a
    // letter or digit.
    QString separatedFromPrevious(const QString& text, std::uint64_t window);
    // Puts previous back unless someone wrote to the selection since this object did.
    static void restore(ClipboardManager& selection, const ClipboardSnapshot& previous, const char* name);

    ClipboardManager m_clipboard;
    ClipboardManager m_primary{ClipboardManager::Selection::Primary};
    std::unique_ptr<PasteKeystroke> m_keystroke;
    std::unique_ptr<UserInputWatch> m_userInput;

    struct LastPaste {
        std::uint64_t window = 0;
        bool endedInNonBlank = false;
    };
    std::optional<LastPaste> m_lastPaste;  // none before the first paste
    bool m_borrowing = false;  // a paste holds the selections until it gives them back
    quint64 m_keptAt = 0;      // bumped by keepSelections()
};
