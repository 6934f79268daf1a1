/*
 * Builds the warning box, connects its destructive button to the callback and opens it without
 * blocking, so the caller has the box back before the user answers.
 */
#include "windows/common/ClearHistoryConfirmation.h"

#include "base/L10n.h"

#include <QMessageBox>
#include <QPushButton>

QMessageBox* openClearHistoryConfirmation(QWidget* parent, const QString& objectPrefix, std::function<void()> onConfirm)
{
    const QString question = L10n::text(QT_TRID_NOOP("settings.history.clearConfirmTitle"));
    auto* box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    box->setObjectName(objectPrefix + QStringLiteral("Confirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(L10n::text(QT_TRID_NOOP("settings.history.clearConfirm")), QMessageBox::DestructiveRole);
    confirm->setObjectName(objectPrefix + QStringLiteral("Confirm"));
    QPushButton* cancel = box->addButton(L10n::text(QT_TRID_NOOP("common.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(objectPrefix + QStringLiteral("Cancel"));
    // Pressing Enter straight away therefore cancels and keeps the history.
    box->setDefaultButton(cancel);
    // Only a click on this button runs the callback; cancelling or closing the box runs nothing.
    // The box is the context, so the connection ends with it.
    QObject::connect(confirm, &QPushButton::clicked, box, std::move(onConfirm));
    box->open();
    return box;
}
