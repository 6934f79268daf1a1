#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// Widens `box` so that the window manager's title bar shows its whole title. Qt sizes a message
// box by its texts and leaves a title 50 pixels to spare, less than the title bar's own buttons
// take: a long title over a short text came out cut ("The action co… be completed").
void fitTitle(QMessageBox* box);

// Asks before something goes for good: a window-modal warning titled `title` that asks
// `question`, with `detail` below it, a destructive button reading `confirmText` and Cancel as the
// default. The box and its buttons are named `objectPrefix` + "Confirmation", "Confirm" and
// "Cancel"; it deletes itself when closed.
QMessageBox* openDestructiveConfirmation(QWidget* parent, const QString& objectPrefix, const QString& title, const QString& question,
                                         const QString& detail, const QString& confirmText, std::function<void()> onConfirm);

// The confirmation before the whole history goes ("Clear History"); it names the damaged copies
// of the history file kept aside, which go too, when there are any (`asideCopies`).
QMessageBox* openClearHistoryConfirmation(QWidget* parent, const QString& objectPrefix, bool asideCopies,
                                          std::function<void()> onConfirm);
