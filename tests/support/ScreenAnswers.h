#pragma once

#include "app/AppCoordinator.h"
#include "app/FailureNotifier.h"
#include "app/MenuBarExtra.h"
#include "app/MenuBarView.h"
#include "app/UserNotifier.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"

#include <QObject>
#include <QPair>
#include <QStringList>
#include <QUrl>

// What the user is told on screen of the coordinator's failures and refusals, as the application
// tells it: the failure notifier through the user notifier, which, with no notification service
// on the tests' session bus, shows each in the launcher window's place. For tests that link the
// application's library; every reference must outlive it.
struct ScreenAnswers {
    UpdateManager updates{QUrl(), QStringLiteral("1.0")};
    MenuBarView menuView;
    MenuBarExtra extra;
    UserNotifier notifier;
    FailureNotifier failures;
    QList<QPair<QString, QString>> told;  // title, body

    ScreenAnswers(AppState& appState, TranscriptionHistoryManager& history, AppCoordinator& coordinator, TextToSpeechService& speech)
        : menuView(appState, history, updates, coordinator.hotkeyManager(), {}), extra(appState, menuView, false),
          notifier(nullptr, extra), failures(notifier, appState, history, coordinator, speech)
    {
        QObject::connect(&notifier, &UserNotifier::notified,
                         [this](const QString& title, const QString& body) { told.append({title, body}); });
    }
    QStringList bodies() const
    {
        QStringList all;
        for (const auto& [title, body] : told) all << body;
        return all;
    }
};
