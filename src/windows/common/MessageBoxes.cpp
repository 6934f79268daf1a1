#include "windows/common/MessageBoxes.h"

#include "base/L10n.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// What a title bar holds beside its text: the window's icon, three buttons and the margins.
constexpr int kTitleBarAllowance = 160;

}  // namespace

void fitTitle(QMessageBox* box)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) return;
    // Title bars commonly set their text in a bold face of the desktop's font.
    QFont font = QApplication::font();
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + kTitleBarAllowance;
    // The message box takes its width from its layout's minimum, so a spacer row of that width holds it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox* openDestructiveConfirmation(QWidget* parent, const QString& objectPrefix, const QString& title, const QString& question,
                                         const QString& detail, const QString& confirmText, std::function<void()> onConfirm)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, question, QMessageBox::NoButton, parent);
    box->setObjectName(objectPrefix + QStringLiteral("Confirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!detail.isEmpty()) box->setInformativeText(detail);
    QPushButton* confirm = box->addButton(confirmText, QMessageBox::DestructiveRole);
    confirm->setObjectName(objectPrefix + QStringLiteral("Confirm"));
    QPushButton* cancel = box->addButton(L10n::text(QT_TRID_NOOP("common.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(objectPrefix + QStringLiteral("Cancel"));
    box->setDefaultButton(cancel);
    QObject::connect(confirm, &QPushButton::clicked, box, std::move(onConfirm));
    fitTitle(box);
    box->open();
    return box;
}

QMessageBox* openClearHistoryConfirmation(QWidget* parent, const QString& objectPrefix, bool asideCopies,
                                          std::function<void()> onConfirm)
{
    // A short name for the title bar, which cuts a long one; the question is the text.
    const QString question = asideCopies ? L10n::text(QT_TRID_NOOP("settings.history.clearConfirmQuestion.withCopies"))
                                         : L10n::text(QT_TRID_NOOP("settings.history.clearConfirmQuestion"));
    return openDestructiveConfirmation(parent, objectPrefix, L10n::text(QT_TRID_NOOP("settings.history.clearConfirmTitle")), question, {},
                                       L10n::text(QT_TRID_NOOP("settings.history.clearConfirm")), std::move(onConfirm));
}
