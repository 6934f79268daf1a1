/*
 * Builds a dictionary editor without a parent, so it is top-level, and returns it titled, sized
 * and not yet shown.
 */
#include "windows/dictionary/DictionaryWindow.h"

#include "base/L10n.h"
#include "windows/dictionary/DictionarySettingsView.h"

QWidget* createDictionaryWindow(AppState& appState)
{
    auto* view = new DictionarySettingsView(appState);
    view->setWindowTitle(L10n::text(QT_TRID_NOOP("window.dictionary.title")));
    view->resize(480, 500);
    return view;
}
