/*
 * Puts together one settings window per call: the callbacks and tab builders go into
 * `SettingsView::Options`, while the services and a new login-entry writer go to the view itself.
 * The model buttons and the appear hook reach the download handlers through callbacks that outlast
 * this function.
 */
#include "windows/settings/SettingsWindow.h"

#include "platform/autostart/AutostartEntry.h"
#include "summarization/LLMDownloadHandlers.h"
#include "windows/settings/SettingsView.h"

#include <QCoreApplication>
#include <QPointer>

QWidget* createSettingsWindow(const SettingsWindowServices& services)
{
    // The lambdas below copy this guarded pointer. It turns null once the handlers are destroyed,
    // so a late click does nothing instead of calling into a dead object.
    QPointer<LLMDownloadHandlers> downloads(&services.llmDownloads);
    SettingsView::Options options;
    options.llmActions.onDownloadLLMModel = [downloads] {
        if (downloads) downloads->downloadLLMModel();
    };
    options.llmActions.onCancelLLMDownload = [downloads] {
        if (downloads) downloads->cancelLLMDownload();
    };
    options.llmActions.onDeleteLLMModel = [downloads] {
        if (downloads) downloads->deleteLLMModel();
    };
    options.onAppear = [downloads] {
        if (downloads) downloads->refreshLLMStatus();
    };
    options.openWindow = services.openWindow;
    options.dictionaryTab = services.dictionaryTab;
    options.speechTab = services.speechTab;
    // With an empty name the option keeps whatever default `SettingsView::Options` gives it.
    if (!services.modelInUse.isEmpty()) options.modelInUse = services.modelInUse;
    // The login entry starts this very program, wherever it is installed.
    auto autostart = std::make_unique<XdgAutostartEntry>(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"),
                                                         QStringList{QCoreApplication::applicationFilePath()},
                                                         QStringLiteral("parlanscribe"));
    return new SettingsView({services.appState, services.historyManager, services.updateManager, services.hotkeys,
                             std::move(autostart)},
                            std::move(options));
}
