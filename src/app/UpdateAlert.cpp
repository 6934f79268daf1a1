/*
 * Turns the result of an update check into a title, a rich text and an error flag, then shows them
 * in a message box. message() builds the wording without touching any window; show() fills a new
 * box or the one still open.
 */
#include "app/UpdateAlert.h"

#include "windows/common/AppIcons.h"
#include "base/L10n.h"

#include <QMessageBox>

UpdateAlert::Message UpdateAlert::message(const UpdateCheckResult& result, const QString& currentVersion)
{
    const QString title = L10n::text("update.title");
    if (!result) return {title, L10n::text(localisationKey(result.error())).toHtmlEscaped(), true};
    if (!result->updateAvailable)
        return {title, L10n::format("update.upToDate", currentVersion.toHtmlEscaped()), false};
    // The two-argument arg() replaces both markers in one go, so a %2F in the encoded link is not
    // taken for the second marker.
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(result->latest.link.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                  L10n::text("update.openReleasePage").toHtmlEscaped());
    return {title, L10n::format("update.available", result->latest.version.toHtmlEscaped(), currentVersion.toHtmlEscaped())
                       + QStringLiteral("<br><br>") + link,
            false};
}

void UpdateAlert::show(const UpdateCheckResult& result, const QString& currentVersion)
{
    const Message text = message(result, currentVersion);
    if (!m_box) {
        m_box = new QMessageBox();
        m_box->setObjectName(QStringLiteral("updateAlert"));
        // Closing deletes the box, which clears the QPointer; the next show() then builds a new
        // one.
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setWindowIcon(AppIcons::icon(QStringLiteral("AppIcon")));
        m_box->setTextFormat(Qt::RichText);
        m_box->setTextInteractionFlags(Qt::TextBrowserInteraction);
        m_box->setStandardButtons(QMessageBox::Ok);
        m_box->setWindowModality(Qt::NonModal);
    }
    m_box->setIcon(text.isError ? QMessageBox::Warning : QMessageBox::Information);
    m_box->setWindowTitle(text.title);
    m_box->setText(text.text);
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
}
