#pragma once

#include "dictation/UpdateManager.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

// Shows the outcome of a user-initiated update check: a newer version with a link to its release
// page, "up to date", or why the check failed. Nothing is downloaded; the user follows the link.
class UpdateAlert final {
public:
    struct Message {
        QString title;
        QString text;  // rich text; values from the feed are escaped
        bool isError = false;
    };

    static Message message(const UpdateCheckResult& result, const QString& currentVersion);

    // Opens a non-modal message box (reusing the previous one while it is still open).
    void show(const UpdateCheckResult& result, const QString& currentVersion);

    QMessageBox* box() const { return m_box; }

private:
    QPointer<QMessageBox> m_box;
};
