#pragma once

#include "platform/clipboard/ClipboardSnapshot.h"

#include <QPointer>
#include <QString>

class QClipboard;
class QMimeData;

// The desktop clipboard (not the primary selection). Main thread only; needs a
// QGuiApplication. On X11 the owner serves its data on request, so what this process writes is
// readable only while its event loop runs.
class ClipboardManager final {
public:
    ClipboardManager();

    // Reads every format the current owner offers.
    ClipboardSnapshot snapshot() const;

    // Writes text marked as concealed ("x-kde-passwordManagerHint" = "secret"), which clipboard
    // managers leave out of their history.
    void writeConcealed(const QString& text);
    // Writes text as plain text only.
    void writeText(const QString& text);
    // Puts a snapshot back; an empty snapshot leaves the clipboard without contents.
    void restore(const ClipboardSnapshot& snapshot);

    // Whether the clipboard still holds what this object wrote last: false once anyone, another
    // application or this one, has written since.
    bool holdsLastWrite() const;

    static constexpr const char* kConcealedFormat = "x-kde-passwordManagerHint";

private:
    void write(QMimeData* data);

    QClipboard* m_clipboard;
    QPointer<QMimeData> m_lastWrite;  // the clipboard deletes it once replaced
};
