#include "dictation/TextInserter.h"

#include "platform/log/Log.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTextInserter, "com.parlanscribe.TextInserter")

namespace {
QCoro::Task<void> sleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
}  // namespace

TextInserter::TextInserter(QObject* parent)
    : TextInserter(createPasteKeystroke(), parent)
{
}

TextInserter::TextInserter(std::unique_ptr<PasteKeystroke> keystroke, QObject* parent)
    : QObject(parent), m_keystroke(std::move(keystroke))
{
}

TextInserter::~TextInserter() = default;

QCoro::Task<Result<void, PasteError>> TextInserter::insertText(QString text)
{
    if (text.isEmpty()) co_return Result<void, PasteError>{};

    QPointer<TextInserter> self(this);  // checked after every wait: the owner may go away meanwhile
    const ClipboardSnapshot previous = m_clipboard.snapshot();
    m_clipboard.writeConcealed(text);
    qCInfo(lcTextInserter).noquote() << "Text written to clipboard:" << Log::redacted(text);

    co_await sleep(kSettleDelay);
    if (!self) co_return Result<void, PasteError>{};
    co_await waitForModifierRelease();
    if (!self) co_return Result<void, PasteError>{};

    qCInfo(lcTextInserter) << "Simulating Ctrl+V paste";
    const Result<void, PasteError> sent = m_keystroke->send();
    if (!sent) {
        // Leave the text where the user can paste it by hand rather than putting the old
        // contents back over it.
        qCWarning(lcTextInserter) << "Paste keystroke not sent:" << toString(sent.error())
                                  << "- the text stays on the clipboard.";
        co_return sent;
    }
    emit keystrokeSent();

    co_await sleep(kRestoreDelay);
    if (!self) co_return Result<void, PasteError>{};

    if (!m_clipboard.holdsLastWrite()) {
        qCInfo(lcTextInserter) << "Clipboard changed since the paste; previous contents not restored.";
        co_return Result<void, PasteError>{};
    }
    m_clipboard.restore(previous);
    qCInfo(lcTextInserter) << "Previous clipboard contents restored," << previous.formats.size() << "formats.";
    co_return Result<void, PasteError>{};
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
        co_await sleep(kModifierPollInterval);
        if (!self) co_return;
    }
}
