#include "platform/clipboard/ClipboardManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardManager::ClipboardManager()
    : m_clipboard(QGuiApplication::clipboard())
{
}

ClipboardSnapshot ClipboardManager::snapshot() const
{
    ClipboardSnapshot snapshot;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data) return snapshot;
    for (const QString& format : data->formats()) {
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
        m_clipboard->clear(QClipboard::Clipboard);
        m_lastWrite.clear();
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats) data->setData(format, bytes);
    write(data);
}

bool ClipboardManager::holdsLastWrite() const
{
    return !m_lastWrite.isNull() && m_clipboard->ownsClipboard() && m_clipboard->mimeData(QClipboard::Clipboard) == m_lastWrite;
}

void ClipboardManager::write(QMimeData* data)
{
    m_clipboard->setMimeData(data, QClipboard::Clipboard);  // takes ownership
    m_lastWrite = data;
}
