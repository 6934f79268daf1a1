#include "platform/clipboard/ClipboardManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

ClipboardManager::ClipboardManager(Selection selection)
    : m_clipboard(QGuiApplication::clipboard()), m_selection(selection)
{
}

bool ClipboardManager::isAvailable() const
{
    return m_selection == Selection::Clipboard || m_clipboard->supportsSelection();
}

namespace {

QClipboard::Mode modeOf(ClipboardManager::Selection selection)
{
    return selection == ClipboardManager::Selection::Primary ? QClipboard::Selection : QClipboard::Clipboard;
}

// Names the toolkit lists beside the owner's real formats: the X selection protocol's own
// targets, which every owner answers itself, and Qt's in-process image type, which stands for
// formats that are saved under their own names anyway. Put back as data they would be served
// as bogus duplicates.
bool isOwnerProtocolFormat(const QString& format)
{
    static const QStringList names = {
        QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INCR"),
        QStringLiteral("application/x-qt-image"),
    };
    return names.contains(format);
}

}  // namespace

ClipboardSnapshot ClipboardManager::snapshot() const
{
    ClipboardSnapshot snapshot;
    const QMimeData* data = m_clipboard->mimeData(modeOf(m_selection));
    if (!data) return snapshot;
    for (const QString& format : data->formats()) {
        if (isOwnerProtocolFormat(format)) continue;
        const QByteArray bytes = data->data(format);
        // A format the owner lists but cannot convert gives nothing; keep what can be put back.
        if (!bytes.isNull()) snapshot.formats.emplace_back(format, bytes);
    }
    return snapshot;
}

void ClipboardManager::writeConcealed(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(kConcealedFormat), QByteArrayLiteral("secret"));
    write(data);
}

void ClipboardManager::writeText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    write(data);
}

void ClipboardManager::restore(const ClipboardSnapshot& snapshot)
{
    if (snapshot.isEmpty()) {
        m_clipboard->clear(modeOf(m_selection));
        m_lastWrite.clear();
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats) data->setData(format, bytes);
    write(data);
}

bool ClipboardManager::holdsLastWrite() const
{
    return !m_lastWrite.isNull() && (m_selection == Selection::Clipboard ? m_clipboard->ownsClipboard() : m_clipboard->ownsSelection()) && m_clipboard->mimeData(modeOf(m_selection)) == m_lastWrite;
}

void ClipboardManager::write(QMimeData* data)
{
    m_clipboard->setMimeData(data, modeOf(m_selection));  // takes ownership
    m_lastWrite = data;
}
