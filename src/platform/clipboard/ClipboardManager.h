#pragma once

#include "platform/clipboard/ClipboardSnapshot.h"

#include <QPointer>
#include <QString>

class QClipboard;
class QMimeData;

// One of the desktop's selections: the clipboard (Ctrl+C, Ctrl+V), or the PRIMARY selection
// that X11 applications set by selecting text and paste by middle click (xterm also on
// Shift+Insert). Main thread only; needs a QGuiApplication. On X11 the owner serves its data on
// request, so what this process writes is readable only while its event loop runs.
class ClipboardManager final {
public:
    enum class Selection { Clipboard, Primary };

    explicit ClipboardManager(Selection selection = Selection::Clipboard);

    // False where the platform has no such selection (PRIMARY outside X11).
    bool isAvailable() const;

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
    Selection m_selection;
    QPointer<QMimeData> m_lastWrite;  // the clipboard deletes it once replaced
};
