#include "dictation/TextInserter.h"

#include "dictation/PasteKeyTable.h"
#include "base/Log.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

#include <optional>

Q_LOGGING_CATEGORY(lcTextInserter, "com.parlanscribe.TextInserter")

TextInserter::TextInserter(std::unique_ptr<PasteKeystroke> keystroke, std::unique_ptr<UserInputWatch> userInput,
                           std::unique_ptr<SelectionRequestWatch> requests, QObject* parent)
    : QObject(parent), m_keystroke(std::move(keystroke)), m_userInput(std::move(userInput)),
      m_requests(std::move(requests))
{
}

TextInserter::~TextInserter() = default;

bool TextInserter::Paste::asked() const
{
    return requests ? requests->requests().forText > 0 : taken;
}

QCoro::Task<Result<void, PasteError>> TextInserter::insertText(QString text, std::function<void()> onKeystrokeSent)
{
    if (text.isEmpty()) co_return Result<void, PasteError>{};

    QPointer<TextInserter> self(this);  // checked after every wait: the owner may go away meanwhile
    // One keystroke at a time, in call order: a later paste's write before this one's keystroke
    // would have it paste the later text.
    const quint64 call = m_called++;
    while (m_sent != call) {
        co_await QCoro::sleepFor(kModifierPollInterval);
        if (!self) co_return Result<void, PasteError>{};
    }
    bool sending = true;
    const auto letTheNextSend = qScopeGuard([self, &sending] {
        if (self && sending) ++self->m_sent;
    });
    const quint64 kept = m_keptAt;
    {
        // While the focused application has the previous paste still to take, the clipboard keeps
        // that paste's text: whatever the application fetches, it gets it.
        auto waiting = focusedWindowWithNoPasteToTake(false);
        co_await std::move(waiting);
        // A quit leaves the text on the clipboard (the caller writes it there).
        if (!self || m_keptAt != kept) co_return Result<void, PasteError>{};
    }
    const quint64 copies = m_copies;
    const quint64 paste = ++m_pastes;
    // While an earlier paste's text is still ours on the clipboard, what it held before that goes back.
    if (!m_borrowed) m_borrowed = Borrowed{m_clipboard.snapshot(), std::nullopt};
    else if (!m_clipboard.holdsLastWrite()) m_borrowed->clipboard = m_clipboard.snapshot();
    ++m_unfinished;
    const auto finished = qScopeGuard([self] {
        if (self) --self->m_unfinished;
    });
    m_clipboard.writeConcealed(text);
    qCInfo(lcTextInserter).noquote() << "Text written to clipboard:" << Log::redacted(text);

    co_await QCoro::sleepFor(kSettleDelay);
    if (!self) co_return Result<void, PasteError>{};
    // The focus may have moved to an application with a paste still to take meanwhile.
    auto looking = focusedWindowWithNoPasteToTake(true);
    const Result<FocusedWindow, PasteError> target = co_await std::move(looking);
    if (!self || m_keptAt != kept) co_return Result<void, PasteError>{};
    // Without a window to paste into, that is the answer, whatever the clipboard holds.
    if (target && (m_copies != copies || !m_clipboard.holdsLastWrite())) {
        // Someone else's copy is on the clipboard now: a keystroke would paste that.
        qCWarning(lcTextInserter) << "The clipboard changed before the paste keystroke went; none is sent.";
        m_borrowed.reset();
        co_return unexpected(PasteError::ReplacedBeforeTaken);
    }

    const Result<Sent, PasteError> sent = target ? sendPasteKeystroke(text, *target) : unexpected(target.error());
    if (!sent) {
        // Leave the text where the user can paste it by hand rather than putting the old
        // contents back over it.
        qCWarning(lcTextInserter) << "Paste keystroke not sent:" << logName(sent.error())
                                  << "- the text stays on the clipboard.";
        m_borrowed.reset();
        co_return unexpected(sent.error());
    }
    sending = false;
    ++m_sent;
    emit keystrokeSent();
    if (onKeystrokeSent) onKeystrokeSent();
    if (!self) co_return Result<void, PasteError>{};

    // Giving the previous contents back before the window has fetched the text would paste those
    // instead; on a busy machine it may take seconds to ask, and it may ask more than once. A
    // later paste into another application does not end this wait; one into this application
    // waits for it.
    const std::shared_ptr<Paste> record = sent->paste;
    m_unanswered.push_back(record);
    const auto stopFollowing = qScopeGuard([self, record, kept] {
        record->taken = record->asked();
        // A window that asks after a quit's keeping gets its text, not a refusal: the clipboard
        // has been written since its keystroke.
        if (self && self->m_keptAt != kept) self->m_keptKeystrokes.push_back(std::move(record->requests));
        record->requests.reset();
        if (self) std::erase(self->m_unanswered, record);
    });
    ClipboardManager& pasted = sent->selection == ClipboardManager::Selection::Primary ? m_primary : m_clipboard;
    QElapsedTimer sinceKeystroke;
    sinceKeystroke.start();
    std::optional<Result<void, PasteError>> outcome;
    while (!outcome) {
        co_await QCoro::sleepFor(kPollInterval);
        if (!self || m_keptAt != kept) co_return Result<void, PasteError>{};
        const bool asked = record->asked();
        if (m_copies != copies || !pasted.holdsLastWrite()) {
            qCInfo(lcTextInserter) << "The selection changed since the paste; previous contents not restored.";
            m_borrowed.reset();
            if (!asked) qCWarning(lcTextInserter) << "The clipboard changed before the focused window asked for the text.";
            outcome = asked ? Result<void, PasteError>{} : unexpected(PasteError::ReplacedBeforeTaken);
        } else if (asked) {
            // One that keeps asking (polls the clipboard) has long had the text by kTakeTimeout.
            const auto quiet = SelectionRequestWatch::Clock::now() - *record->requests->requests().last;
            if (sinceKeystroke.elapsed() >= kMinimumHold.count()
                && (quiet >= kQuietAfterRequest || sinceKeystroke.hasExpired(kTakeTimeout.count())))
                outcome = Result<void, PasteError>{};
        } else if (sinceKeystroke.hasExpired(kTakeTimeout.count())) {
            qCWarning(lcTextInserter) << "The focused window did not ask for the text within" << kTakeTimeout.count() << "ms.";
            if (m_pastes == paste) {
                // The text stays on the clipboard for the user to paste by hand.
                m_borrowed.reset();
                outcome = unexpected(PasteError::NotTaken);
            } else {
                outcome = unexpected(PasteError::ReplacedBeforeTaken);  // the next paste's text is there
            }
        }
    }
    if (*outcome) {
        const SelectionRequestWatch::Requests requests = record->requests->requests();
        qCInfo(lcTextInserter).nospace() << "The focused window took the text (" << requests.forText << " requests; "
                                         << requests.fromOthers << " by other clients left out).";
    }
    // The last paste to end gives back what the clipboard held before the first.
    if (m_unfinished == 1 && m_borrowed) {
        const Borrowed borrowed = *std::exchange(m_borrowed, std::nullopt);
        restore(m_clipboard, borrowed.clipboard, "clipboard");
        if (borrowed.primary) restore(m_primary, *borrowed.primary, "PRIMARY selection");
    }
    co_return *outcome;
}

QCoro::Task<Result<FocusedWindow, PasteError>> TextInserter::focusedWindowWithNoPasteToTake(bool releaseModifiers)
{
    QPointer<TextInserter> self(this);
    const quint64 kept = m_keptAt;
    std::shared_ptr<const Paste> announced;
    while (true) {
        if (releaseModifiers) {
            co_await waitForModifierRelease();
            if (!self) co_return unexpected(PasteError::NoFocusedWindow);
        }
        Result<FocusedWindow, PasteError> target = m_keystroke->focusedWindow();
        if (!target) co_return target;
        const auto earlier = std::ranges::find_if(m_unanswered, [&target](const std::shared_ptr<Paste>& paste) {
            return paste->requests && paste->requests->sharesFetcherWith(*target);
        });
        if (earlier == m_unanswered.end()) co_return target;
        // Its requests and those for this paste could not be told apart.
        const std::shared_ptr<const Paste> held = *earlier;
        if (held != announced)
            qCInfo(lcTextInserter) << "The focused application has not taken the previous paste yet; this one waits for it.";
        announced = held;
        QElapsedTimer waited;
        waited.start();
        while (held->requests && !waited.hasExpired(kFocusLookInterval.count())) {
            co_await QCoro::sleepFor(kPollInterval);
            if (!self || m_keptAt != kept) co_return unexpected(PasteError::NoFocusedWindow);
        }
    }
}

Result<TextInserter::Sent, PasteError> TextInserter::sendPasteKeystroke(const QString& text, const FocusedWindow& target)
{
    const PasteKey key = pasteKeyFor(target.windowClass);
    auto selection = ClipboardManager::Selection::Clipboard;
    if (key == PasteKey::ShiftInsert) {
        if (!m_primary.isAvailable()) return unexpected(PasteError::NoPrimarySelection);
        // Nothing is borrowed where an earlier paste found a selection changed: nothing goes back.
        if (m_borrowed && (!m_borrowed->primary || !m_primary.holdsLastWrite())) m_borrowed->primary = m_primary.snapshot();
        m_primary.writeConcealed(text);
        selection = ClipboardManager::Selection::Primary;
    }
    // The previous paste into this window has ended by now (one keystroke per application at a
    // time): whether the window took it is known. What stays on the clipboard for others has no blank.
    const bool afterBlank = mayFollowPrevious(text, target.id) && m_lastPaste->asked();
    auto paste = std::make_shared<Paste>();
    paste->window = target.id;
    paste->endedInNonBlank = !text.back().isSpace();
    paste->requests = m_requests->follow(selection, target, [pasted = afterBlank ? QLatin1Char(' ') + text : text] { return pasted; });
    const QString& className = target.windowClass.className;
    qCInfo(lcTextInserter).noquote() << "Simulating" << logName(key) << "paste into"
                                     << (className.isEmpty() ? QStringLiteral("a window without a class") : className)
                                     << (afterBlank ? "- after a blank" : "");
    const Result<KeystrokeTime, PasteError> sent = m_keystroke->send(key);
    if (!sent) return unexpected(sent.error());
    paste->requests->sent(*sent);
    m_lastPaste = paste;
    m_userInput->restart();  // after the keystroke, which the server has taken by now
    return Sent{selection, paste};
}

bool TextInserter::mayFollowPrevious(const QString& text, std::uint64_t window) const
{
    if (!m_lastPaste || m_lastPaste->window != window || !m_lastPaste->endedInNonBlank) return false;
    if (!text.front().isLetterOrNumber()) return false;
    // The cursor may be anywhere now, after a line break or the user's own words.
    return !m_userInput->userActedSinceRestart();
}

void TextInserter::restore(ClipboardManager& selection, const ClipboardSnapshot& previous, const char* name)
{
    if (!selection.holdsLastWrite()) {
        qCInfo(lcTextInserter) << "The" << name << "changed since the paste; previous contents not restored.";
        return;
    }
    selection.restore(previous);
    qCInfo(lcTextInserter) << "Previous" << name << "contents restored," << previous.formats.size() << "formats.";
}

void TextInserter::copyToClipboard(const QString& text)
{
    if (text.isEmpty()) return;
    ++m_copies;
    m_borrowed.reset();
    m_clipboard.writeText(text);
    qCInfo(lcTextInserter).noquote() << "Text copied to clipboard (copyOnly mode):" << Log::redacted(text);
}

void TextInserter::keepSelections()
{
    ++m_keptAt;
    m_borrowed.reset();
}

QCoro::Task<void> TextInserter::waitForModifierRelease()
{
    QPointer<TextInserter> self(this);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const Result<bool, PasteError> held = m_keystroke->modifiersHeld();
        if (!held || !*held) co_return;  // a failure shows up again, and is reported, at send()
        if (waited.elapsed() >= kModifierReleaseTimeout.count()) {
            qCInfo(lcTextInserter) << "Modifier keys still held; pasting anyway.";
            co_return;
        }
        co_await QCoro::sleepFor(kModifierPollInterval);
        if (!self) co_return;
    }
}
