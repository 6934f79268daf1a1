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

QCoro::Task<Result<void, PasteError>> TextInserter::insertText(QString text, std::function<void()> onKeystrokeSent)
{
    using Requests = SelectionRequestWatch::Requests;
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
    const quint64 paste = ++m_pastes;  // an earlier paste still waiting leaves the giving back to this one
    // While an earlier paste's text is still ours on the clipboard, what it held before that goes back.
    if (!m_borrowed) m_borrowed = Borrowed{m_clipboard.snapshot(), std::nullopt};
    else if (!m_clipboard.holdsLastWrite()) m_borrowed->clipboard = m_clipboard.snapshot();
    m_clipboard.writeConcealed(text);
    qCInfo(lcTextInserter).noquote() << "Text written to clipboard:" << Log::redacted(text);

    co_await QCoro::sleepFor(kSettleDelay);
    if (!self) co_return Result<void, PasteError>{};
    co_await waitForModifierRelease();
    if (!self) co_return Result<void, PasteError>{};

    const Result<ClipboardManager::Selection, PasteError> sent = sendPasteKeystroke(text);
    if (!sent) {
        // Leave the text where the user can paste it by hand rather than putting the old
        // contents back over it.
        qCWarning(lcTextInserter) << "Paste keystroke not sent:" << toString(sent.error())
                                  << "- the text stays on the clipboard.";
        if (m_pastes == paste) m_borrowed.reset();
        co_return unexpected(sent.error());
    }
    sending = false;
    ++m_sent;
    emit keystrokeSent();
    if (onKeystrokeSent) onKeystrokeSent();
    if (!self) co_return Result<void, PasteError>{};

    // Giving the previous contents back before the window has fetched the text would paste those
    // instead; on a busy machine it may take seconds to ask, and it may ask more than once.
    ClipboardManager& pasted = *sent == ClipboardManager::Selection::Primary ? m_primary : m_clipboard;
    QElapsedTimer sinceKeystroke;
    sinceKeystroke.start();
    while (true) {
        co_await QCoro::sleepFor(kPollInterval);
        if (!self || m_keptAt != kept) co_return Result<void, PasteError>{};
        // Read before the next paste follows its own window, which it does only after its settle.
        const Requests requests = m_requests->requests();
        const bool asked = requests.forText > 0;
        if (m_pastes != paste) {
            if (asked) co_return Result<void, PasteError>{};
            qCWarning(lcTextInserter) << "The next paste or copy came before the focused window asked for the text.";
            co_return unexpected(PasteError::ReplacedBeforeTaken);
        }
        if (!pasted.holdsLastWrite()) {
            qCInfo(lcTextInserter) << "The selection changed since the paste; previous contents not restored.";
            m_borrowed.reset();
            if (asked) co_return Result<void, PasteError>{};
            co_return unexpected(PasteError::ReplacedBeforeTaken);
        }
        if (asked) {
            // One that keeps asking (polls the clipboard) has long had the text by kTakeTimeout.
            const auto quiet = SelectionRequestWatch::Clock::now() - *requests.last;
            if (sinceKeystroke.elapsed() >= kMinimumHold.count()
                && (quiet >= kQuietAfterRequest || sinceKeystroke.hasExpired(kTakeTimeout.count())))
                break;
        } else if (sinceKeystroke.hasExpired(kTakeTimeout.count())) {
            qCWarning(lcTextInserter) << "The focused window did not ask for the text within" << kTakeTimeout.count()
                                      << "ms; it stays on the clipboard.";
            m_borrowed.reset();
            co_return unexpected(PasteError::NotTaken);
        }
    }
    const Requests requests = m_requests->requests();
    qCInfo(lcTextInserter).nospace() << "The focused window took the text (" << requests.forText << " requests; "
                                     << requests.fromOthers << " by other clients left out).";
    const Borrowed borrowed = *std::exchange(m_borrowed, std::nullopt);
    restore(m_clipboard, borrowed.clipboard, "clipboard");
    if (borrowed.primary) restore(m_primary, *borrowed.primary, "PRIMARY selection");
    co_return Result<void, PasteError>{};
}

Result<ClipboardManager::Selection, PasteError> TextInserter::sendPasteKeystroke(const QString& text)
{
    // Asked just before the keystroke: the user may have moved on during the waits.
    const Result<FocusedWindow, PasteError> target = m_keystroke->focusedWindow();
    if (!target) return unexpected(target.error());
    const QString pasted = separatedFromPrevious(text, target->id);
    // Unless someone else took the clipboard meanwhile: their contents are what gets pasted then.
    if (pasted != text && m_clipboard.holdsLastWrite()) m_clipboard.writeConcealed(pasted);
    const PasteKey key = pasteKeyFor(target->windowClass);
    auto selection = ClipboardManager::Selection::Clipboard;
    if (key == PasteKey::ShiftInsert) {
        if (!m_primary.isAvailable()) return unexpected(PasteError::NoPrimarySelection);
        if (!m_borrowed->primary || !m_primary.holdsLastWrite()) m_borrowed->primary = m_primary.snapshot();
        m_primary.writeConcealed(pasted);
        selection = ClipboardManager::Selection::Primary;
    }
    const QString& className = target->windowClass.className;
    qCInfo(lcTextInserter).noquote() << "Simulating" << toString(key) << "paste into"
                                     << (className.isEmpty() ? QStringLiteral("a window without a class") : className)
                                     << (pasted != text ? "after a blank" : "");
    m_requests->follow(selection, target->application != 0 ? target->application : target->id);
    Result<void, PasteError> sent = m_keystroke->send(key);
    if (!sent) return unexpected(sent.error());
    m_lastPaste = LastPaste{target->id, !pasted.back().isSpace()};
    m_userInput->restart();  // after the keystroke, which the server has taken by now
    return selection;
}

QString TextInserter::separatedFromPrevious(const QString& text, std::uint64_t window)
{
    if (!m_lastPaste || m_lastPaste->window != window || !m_lastPaste->endedInNonBlank) return text;
    if (!text.front().isLetterOrNumber()) return text;
    // The cursor may be anywhere now, after a line break or the user's own words.
    if (m_userInput->userActedSinceRestart()) return text;
    return QLatin1Char(' ') + text;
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
    ++m_pastes;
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
