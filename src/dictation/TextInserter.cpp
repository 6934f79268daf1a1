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
                           QObject* parent)
    : QObject(parent), m_keystroke(std::move(keystroke)), m_userInput(std::move(userInput))
{
}

TextInserter::~TextInserter() = default;

QCoro::Task<Result<void, PasteError>> TextInserter::insertText(QString text)
{
    if (text.isEmpty()) co_return Result<void, PasteError>{};

    QPointer<TextInserter> self(this);  // checked after every wait: the owner may go away meanwhile
    // One paste at a time: a second one would save the first one's text as what to give back.
    while (m_borrowing) {
        co_await QCoro::sleepFor(kModifierPollInterval);
        if (!self) co_return Result<void, PasteError>{};
    }
    m_borrowing = true;
    const auto giveBack = qScopeGuard([self] {
        if (self) self->m_borrowing = false;
    });
    const quint64 kept = m_keptAt;
    const ClipboardSnapshot previous = m_clipboard.snapshot();
    m_clipboard.writeConcealed(text);
    qCInfo(lcTextInserter).noquote() << "Text written to clipboard:" << Log::redacted(text);

    co_await QCoro::sleepFor(kSettleDelay);
    if (!self) co_return Result<void, PasteError>{};
    co_await waitForModifierRelease();
    if (!self) co_return Result<void, PasteError>{};

    std::optional<ClipboardSnapshot> previousPrimary;  // set when PRIMARY is borrowed too
    const Result<void, PasteError> sent = sendPasteKeystroke(text, previousPrimary);
    if (!sent) {
        // Leave the text where the user can paste it by hand rather than putting the old
        // contents back over it.
        qCWarning(lcTextInserter) << "Paste keystroke not sent:" << toString(sent.error())
                                  << "- the text stays on the clipboard.";
        co_return sent;
    }
    // The keystroke went out on this thread: no application can have fetched the text since.
    ClipboardManager& pasted = previousPrimary ? m_primary : m_clipboard;
    const quint64 readsBefore = pasted.readsOfLastWrite();
    emit keystrokeSent();

    // Giving the previous contents back before the target has fetched the text would paste those
    // instead, and on a busy machine the target may take seconds to ask.
    QElapsedTimer waited;
    waited.start();
    do {
        co_await QCoro::sleepFor(kReadPollInterval);
        if (!self || m_keptAt != kept) co_return Result<void, PasteError>{};
    } while (pasted.holdsLastWrite() && pasted.readsOfLastWrite() == readsBefore
             && !waited.hasExpired(kReadTimeout.count()));
    if (pasted.readsOfLastWrite() == readsBefore)
        qCInfo(lcTextInserter) << "The focused window did not fetch the text within" << kReadTimeout.count() << "ms.";

    restore(m_clipboard, previous, "clipboard");
    if (previousPrimary) restore(m_primary, *previousPrimary, "PRIMARY selection");
    co_return Result<void, PasteError>{};
}

Result<void, PasteError> TextInserter::sendPasteKeystroke(const QString& text,
                                                          std::optional<ClipboardSnapshot>& previousPrimary)
{
    // Asked just before the keystroke: the user may have moved on during the waits.
    const Result<FocusedWindow, PasteError> target = m_keystroke->focusedWindow();
    if (!target) return unexpected(target.error());
    const QString pasted = separatedFromPrevious(text, target->id);
    // Unless someone else took the clipboard meanwhile: their contents are what gets pasted then.
    if (pasted != text && m_clipboard.holdsLastWrite()) m_clipboard.writeConcealed(pasted);
    const PasteKey key = pasteKeyFor(target->windowClass);
    if (key == PasteKey::ShiftInsert) {
        if (!m_primary.isAvailable()) return unexpected(PasteError::NoPrimarySelection);
        previousPrimary = m_primary.snapshot();
        m_primary.writeConcealed(pasted);
    }
    const QString& className = target->windowClass.className;
    qCInfo(lcTextInserter).noquote() << "Simulating" << toString(key) << "paste into"
                                     << (className.isEmpty() ? QStringLiteral("a window without a class") : className)
                                     << (pasted != text ? "after a blank" : "");
    Result<void, PasteError> sent = m_keystroke->send(key);
    if (sent) {
        m_lastPaste = LastPaste{target->id, !pasted.back().isSpace()};
        m_userInput->restart();  // after the keystroke, which the server has taken by now
    }
    return sent;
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
    m_clipboard.writeText(text);
    qCInfo(lcTextInserter).noquote() << "Text copied to clipboard (copyOnly mode):" << Log::redacted(text);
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
