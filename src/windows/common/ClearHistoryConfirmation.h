#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// Asks before the whole history goes: a window-modal warning with a destructive "Clear History"
// and Cancel as the default. The box and its buttons are named `objectPrefix` + "Confirmation",
// "Confirm" and "Cancel"; it deletes itself when closed.
QMessageBox* openClearHistoryConfirmation(QWidget* parent, const QString& objectPrefix, std::function<void()> onConfirm);
