/*
 * Creates the view without a parent, which makes it a top-level window in Qt and leaves its
 * deletion to the caller.
 */
#include "windows/history/HistoryWindow.h"

#include "base/L10n.h"
#include "windows/history/HistoryView.h"

QWidget* createHistoryWindow(AppState& appState, TranscriptionHistoryManager& historyManager, TextToSpeechService& speech)
{
    auto* view = new HistoryView(appState, historyManager, speech);
    view->setWindowTitle(L10n::text(QT_TRID_NOOP("window.history.title")));
    view->resize(500, 500);
    return view;
}
