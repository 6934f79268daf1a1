// Renders the dictionary and history windows in each state, light and dark, to PNG files for
// review:
//   parlanscribe-window-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder; the system voice is a recording synthesiser, so the
// read-aloud state can be shown without sound.
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/TextToSpeechService.h"
#include "support/Screenshots.h"
#include "windows/dictionary/DictionaryEditor.h"
#include "windows/dictionary/DictionarySettingsView.h"
#include "windows/history/HistoryRowView.h"
#include "windows/history/HistoryView.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>
#include <functional>


namespace {

using Screenshots::save;

// The window with its popup drawn over it where the popup stands on the screen.
void saveWithPopup(QWidget& window, QWidget& popup, const QString& name)
{
    // The wait runs the event loop, so the popup has been placed and painted before its position
    // is read and both are grabbed.
    QTest::qWait(150);
    QPixmap canvas = window.grab();
    QPainter painter(&canvas);
    // Grabbing the window leaves out a popup that is a window of its own, so it is painted in
    // separately. Its top left corner goes through screen coordinates into the window's, and
    // whatever hangs over the window's edge is cut off, as the canvas has the window's size.
    painter.drawPixmap(window.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab());
    // Painting must be finished before the pixmap is handed on to be written.
    painter.end();
    save(canvas, name);
}

// Asks the default locale at each call, so the language has to be set before the render functions
// choose their sample texts.
bool russian()
{
    return QLocale().language() == QLocale::Russian;
}

// One view goes through all the states, so the order counts: the empty picture comes before any
// entry is added, and each later state builds on the one before.
void renderDictionary(AppState& appState)
{
    appState.updateSettings([](UserSettings& s) { s.dictionary = {}; });
    // The panel functions hold references to openAnswer and answer. Setting either one later
    // changes what the next panel returns, and both must outlive the view.
    std::optional<QString> openAnswer;
    // Stands in for the real open panel: it answers at once, within the call, so no dialog blocks
    // the run.
    const auto openPanel = [&openAnswer](QWidget*, const QString&, FileDialogs::Answer done) { done(openAnswer); };
    QString answer;
    DictionarySettingsView view(appState, openPanel,
                                [&answer](QWidget*, const QString&, const QString&, const QString&, FileDialogs::Answer done) {
                                    done(answer);
                                });
    view.resize(480, 500);
    view.show();
    save(view, QStringLiteral("dictionary-empty"));

    // The entries go in through a second editor on the same AppState, and the view has to pick
    // them up from there before the next picture.
    DictionaryEditor editor(appState);
    for (const char* term : {"Parlanscribe", "Kubernetes", "PostgreSQL", "whisper.cpp", "Anna Karenina"}) editor.addTerm(QString::fromUtf8(term));
    if (russian()) {
        editor.addReplacement(QStringLiteral("парла скрайб"), QStringLiteral("Parlanscribe"));
        editor.addReplacement(QStringLiteral("кубер"), QStringLiteral("Kubernetes"));
    } else {
        editor.addReplacement(QStringLiteral("parla scribe"), QStringLiteral("Parlanscribe"));
        editor.addReplacement(QStringLiteral("cooper netties"), QStringLiteral("Kubernetes"));
    }
    editor.addReplacement(QStringLiteral("post gress"), QStringLiteral("PostgreSQL"));
    // Only fills the field and presses no Return, so the picture shows a term still being typed.
    view.findChild<QLineEdit*>(QStringLiteral("dictionaryNewTerm"))->setText(QStringLiteral("ggml"));
    save(view, QStringLiteral("dictionary-filled"));

    // A find field emptied in a row, and a failed export.
    auto* list = view.findChild<QListWidget*>(QStringLiteral("dictionaryReplacements"));
    auto* from = list->itemWidget(list->item(0))->findChild<QLineEdit*>(QStringLiteral("dictionaryFrom"));
    // A field gets the keyboard focus only in an active window. The result of the wait is dropped,
    // so the run goes on even if activation never comes.
    view.activateWindow();
    (void)QTest::qWaitForWindowActive(&view);
    from->setFocus();
    // With everything selected, one Backspace empties the field. A real key press also sends the
    // edit signal that setText would not.
    from->selectAll();
    QTest::keyClick(from, Qt::Key_Backspace);
    save(view, QStringLiteral("dictionary-find-required"));
    // Taking the focus away ends the edit in the emptied field before the export begins.
    view.findChild<QLineEdit*>(QStringLiteral("dictionaryNewTerm"))->setFocus();
    // The folder does not exist, so the write fails. The path must be set before exportDictionary,
    // which asks the panel for it.
    answer = QStringLiteral("/nonexistent-folder/dictionary.json");
    view.exportDictionary();
    // The export ends on a thread of its own.
    (void)QTest::qWaitFor([&view] { return view.findChild<QLabel*>(QStringLiteral("dictionaryMessage"))->isVisible(); }, 10000);
    save(view, QStringLiteral("dictionary-export-error"));
    // A device chosen for import: refused by name.
    openAnswer = QStringLiteral("/dev/zero");
    // The export's message is still showing. Left visible, it would satisfy the next wait at once,
    // and the picture would show the old error.
    view.findChild<QLabel*>(QStringLiteral("dictionaryMessage"))->hide();
    view.importDictionary();
    // Read on a thread of its own too.
    (void)QTest::qWaitFor([&view] { return view.findChild<QLabel*>(QStringLiteral("dictionaryMessage"))->isVisible(); }, 10000);
    save(view, QStringLiteral("dictionary-import-refused"));
}

// The file panel `open` shows under `window`, with its title bar where a window manager draws one.
void saveFramedPanel(QWidget& window, const std::function<void()>& open, const QString& name)
{
    window.show();
    open();
    QFileDialog* dialog = nullptr;
    // The panel may appear some time after open() returns, so this looks for it up to 100 times,
    // 50 ms apart, about five seconds in all, and stops at the first find.
    for (int i = 0; i < 100 && !(dialog = window.findChild<QFileDialog*>()); ++i) QTest::qWait(50);
    // Without a panel this picture is left out and the run carries on.
    if (!dialog) return;
    QTest::qWait(500);
    const QRect frame = dialog->frameGeometry();
    // Grabbing the widget would give its contents without the title bar, so the frame's rectangle
    // is taken from the screen itself, along with anything lying over it.
    save(dialog->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), name);
    // Rejecting counts as cancelling, so no file is written or read.
    dialog->reject();
    QTest::qWait(100);
}

// The history's and the dictionary's own file panels, titled with what they are for.
void renderPanelTitles(AppState& appState, TranscriptionHistoryManager& history, TextToSpeechService& speech)
{
    // No panel function is passed here, unlike in renderHistory, so the view opens its real file
    // dialog.
    HistoryView historyView(appState, history, speech);
    historyView.resize(500, 500);
    saveFramedPanel(historyView, [&] { historyView.exportHistory(HistoryView::ExportFormat::Json); },
                    QStringLiteral("history-export-panel"));
    historyView.hide();
    DictionarySettingsView dictionary(appState);
    dictionary.resize(480, 500);
    saveFramedPanel(dictionary, [&] { dictionary.importDictionary(); }, QStringLiteral("dictionary-import-panel"));
}

// synth is a reference to the pointer because the engine's factory fills it in, perhaps not before
// playback first needs a synthesiser.
void renderHistory(AppState& appState, TranscriptionHistoryManager& history, TextToSpeechService& speech,
                   RecordingSpeechSynthesizer*& synth)
{
    history.clearAll();
    QString answer;
    HistoryView view(appState, history, speech,
                     [&answer](QWidget*, const QString&, const QString&, const QString&, FileDialogs::Answer done) { done(answer); });
    view.resize(500, 500);
    view.show();
    save(view, QStringLiteral("history-empty"));

    // The three records differ on purpose: one short, one of several lines from a file, and one
    // without a language.
    if (russian()) {
        history.addRecord(QStringLiteral("Встреча переносится на пятницу, в десять утра. Пожалуйста, подготовьте черновик отчёта и список вопросов."),
                          QStringLiteral("ru"), TranscriptionSource::Microphone);
        history.addRecord(QStringLiteral("Интервью с автором, часть первая.\nВопрос о детстве.\nОтвет о школе.\nВопрос о первой книге.\nОтвет о редакторе, который поверил в рукопись."),
                          QStringLiteral("ru"), TranscriptionSource::File);
        history.addRecord(QStringLiteral("Купить молоко и хлеб"), std::nullopt, TranscriptionSource::Microphone);
    } else {
        history.addRecord(QStringLiteral("The meeting moves to Friday at ten. Please prepare the draft report and a list of open questions."),
                          QStringLiteral("en"), TranscriptionSource::Microphone);
        history.addRecord(QStringLiteral("Interview with the author, part one.\nA question about childhood.\nAn answer about school.\nA question about the first book.\nAn answer about the editor who believed in the manuscript."),
                          QStringLiteral("en"), TranscriptionSource::File);
        history.addRecord(QStringLiteral("Buy milk and bread"), std::nullopt, TranscriptionSource::Microphone);
    }
    save(view, QStringLiteral("history-filled"));

    // Copied, and being read aloud with the word being heard shaded.
    QList<HistoryRowView*> rows = view.rows();
    view.copyRecord(rows[0]->record());
    // Playback must start first, since the queue read below holds an utterance only after that.
    view.togglePlayback(rows[1]->record());
    const QString spoken = rows[1]->record().text;
    // Picks the second word. In "Interview with the author" the first space is at 9, so the word
    // starts at 10; the next space is at 14, which gives a length of 4. The text needs at least
    // two spaces.
    const int word = static_cast<int>(spoken.indexOf(QLatin1Char(' ')) + 1);
    synth->willSpeak(synth->queued[0].id, word, static_cast<int>(spoken.indexOf(QLatin1Char(' '), word) - word));
    save(view, QStringLiteral("history-playing"));
    rows[1]->setFullTextShown(true);
    saveWithPopup(view, *rows[1]->fullTextPopup(), QStringLiteral("history-full-text"));
    rows[1]->setFullTextShown(false);
    // The second toggle of the same record ends the reading, so the later pictures show no
    // playback.
    view.togglePlayback(rows[1]->record());

    // No sample text in either language contains this word.
    view.setSearchText(QStringLiteral("zebra"));
    save(view, QStringLiteral("history-no-match"));
    view.setSearchText(QString());

    answer = QStringLiteral("/nonexistent-folder/transcription-history.json");
    view.exportHistory(HistoryView::ExportFormat::Json);
    (void)QTest::qWaitFor([&view] { return view.findChild<QLabel*>(QStringLiteral("historyMessage"))->isVisible(); }, 10000);
    save(view, QStringLiteral("history-export-error"));

    view.requestClear();
    QTest::qWait(200);
    if (auto* box = view.findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"))) {
        save(*box, QStringLiteral("history-clear-confirmation"));
        // Rejecting keeps the records, which the next manager is filled from.
        box->reject();
    }
    // A start that found damaged copies of the history file kept aside: Clear names them.
    TranscriptionHistoryManager withCopies(TranscriptionHistoryManager::Loaded{history.records(), false, true});
    HistoryView copiesView(appState, withCopies, speech);
    copiesView.resize(500, 500);
    copiesView.show();
    save(copiesView, QStringLiteral("history-filled-with-copies"));
    copiesView.requestClear();
    QTest::qWait(200);
    if (auto* box = copiesView.findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"))) {
        save(*box, QStringLiteral("history-clear-confirmation-with-copies"));
        box->reject();
    }
    // No record left, the copies still there: Clear is offered for them.
    TranscriptionHistoryManager onlyCopies(TranscriptionHistoryManager::Loaded{{}, false, true});
    HistoryView onlyCopiesView(appState, onlyCopies, speech);
    onlyCopiesView.resize(500, 500);
    onlyCopiesView.show();
    save(onlyCopiesView, QStringLiteral("history-empty-with-copies"));
}

// The panels come last and use the history as renderHistory left it, with its records still there.
void renderAll(AppState& appState, TranscriptionHistoryManager& history)
{
    RecordingSpeechSynthesizer* synth = nullptr;
    auto system = std::make_unique<SystemTTSEngine>([&synth](SpeechSynthesizer::Callbacks callbacks) {
        auto recording = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
        // One voice for each language the sample records are marked with.
        recording->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"}, SpeechVoice{"zle/ru", "Russian", "ru"}};
        // A borrowed pointer, taken before ownership passes to the engine; it is good only while
        // the speech service lives.
        synth = recording.get();
        return recording;
    });
    TextToSpeechService speech(std::move(system), std::make_unique<Qwen3TTSEngine>(), std::make_unique<PulseAudioOutput>());
    renderDictionary(appState);
    renderHistory(appState, history, speech, synth);
    renderPanelTitles(appState, history, speech);
}

}  // namespace

int main(int argc, char** argv)
{
    // The state and history are made inside the function, so nothing opens them before run() calls
    // it, and each call starts with new objects.
    return Screenshots::run(argc, argv, [] {
        AppState appState;
        TranscriptionHistoryManager history;
        renderAll(appState, history);
    });
}
