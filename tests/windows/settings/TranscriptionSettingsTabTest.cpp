// The transcription tab with the real AppState and settings file, and the real model-download
// actions against a local HTTP server: what each control stores and what the download row shows.
#include "SettingsFixture.h"
#include "model/AppState.h"
#include "model/LLMModelInfo.h"
#include "base/L10n.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "support/LocalHttpServer.h"
#include "windows/settings/TranscriptionSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTextLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QWheelEvent>

#include <memory>

using namespace std::chrono_literals;

// Drives the tab's real controls with clicks, keys and wheel events, then checks AppState, the
// stored settings and the visible widgets. init() builds a chain from the fixture and the local
// server through the state, model store and download handlers to the tab, and cleanup() takes it
// down in reverse. The tab's buttons call the handlers, the handlers change AppState, and the tab
// redraws from it, so many tests write AppState directly to reach a display state without a
// download. Tests that need another model in use call make() again.
class TranscriptionSettingsTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English));
        // Both the default locale and the catalogue are fixed, since the tests compare whole texts
        // such as "Large v3 Turbo (~1.6 GB)", decimal point included.
        L10n::install(QLocale(QLocale::English));
    }

    void init()
    {
        m_home = std::make_unique<SettingsFixture>();
        m_server = std::make_unique<LocalHttpServer>();
        // Set before the state, store and handlers exist, so none of them can pick up another
        // address first. cleanup() removes it again.
        qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(m_server->baseUrl()));
        m_state = std::make_unique<AppState>();
        m_store = std::make_unique<LLMModelManager>(m_home->dataDirectory() + QStringLiteral("/llm-models"));
        m_llama = std::make_unique<LlamaServerManager>();
        // The handlers work on the state, the store and the server manager, so these three must
        // exist before them and outlive them.
        m_handlers = std::make_unique<LLMDownloadHandlers>(*m_state, *m_store, *m_llama);
        // The tests below set the model state themselves, over what the disk showed.
        QTRY_VERIFY(!m_handlers->isLookingAtTheDisk());
        // Names the model this run counts as loaded. It equals the default choice, so a test
        // starts with no restart note.
        make(QStringLiteral("large-v3-turbo"));
    }

    void cleanup()
    {
        // Reverse order of init(): the tab's buttons call into the handlers, and the handlers work
        // on the objects below them.
        m_tab.reset();
        m_handlers.reset();
        m_llama.reset();
        m_store.reset();
        m_state.reset();
        m_server.reset();
        qunsetenv("PARLANSCRIBE_HUB_URL");
        m_home.reset();
    }

    void modelChoiceIsStoredWithARestartNote()
    {
        auto* picker = child<QComboBox>("modelPicker");
        QCOMPARE(picker->currentText(), QStringLiteral("Large v3 Turbo (~1.6 GB)"));
        QVERIFY(!child<QLabel>("modelRestartNote")->isVisible());
        choose(picker, 1);
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("modelName")).toString(), QStringLiteral("tiny"));
        QVERIFY(child<QLabel>("modelRestartNote")->isVisible());
        // Choosing the loaded model again has to hide the note, so it follows the comparison and
        // not the mere fact that something was changed.
        choose(picker, 0);
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("modelName")).toString(), QStringLiteral("large-v3-turbo"));
        QVERIFY(!child<QLabel>("modelRestartNote")->isVisible());
    }

    // The note speaks of a restart only while the choice differs from the model this run loaded.
    void noRestartNoteForTheModelInUse()
    {
        m_state->updateSettings([](UserSettings& s) { s.modelName = QStringLiteral("tiny"); });
        make(QStringLiteral("tiny"));
        QCOMPARE(child<QComboBox>("modelPicker")->currentText(), QStringLiteral("Tiny (~77.7 MB)"));
        QVERIFY(!child<QLabel>("modelRestartNote")->isVisible());
        // Row 0 is the default model, yet here it brings up the note, because the model in use is
        // now "tiny".
        choose(child<QComboBox>("modelPicker"), 0);
        QVERIFY(child<QLabel>("modelRestartNote")->isVisible());
    }

    void vadSliderStepsByTenthsBetweenTheEnds()
    {
        auto* slider = child<QSlider>("vadSlider");
        QCOMPARE(child<QLabel>("vadValue")->text(), QStringLiteral("50%"));
        slider->setFocus();
        // One key press is one tenth: 0.5 becomes 0.6, and the label goes from 50% to 60%.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("vadSensitivity")).toDouble(), 0.6);
        QCOMPARE(child<QLabel>("vadValue")->text(), QStringLiteral("60%"));
        QTest::keyClick(slider, Qt::Key_End);
        // The slider already stands at its end, so this extra step has to be swallowed and leave
        // 1.0. The Home and Left pair checks the same at 0.0.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(m_state->settings().vadSensitivity, 1.0);
        QTest::keyClick(slider, Qt::Key_Home);
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(m_state->settings().vadSensitivity, 0.0);
        QCOMPARE(child<QLabel>("vadValue")->text(), QStringLiteral("0%"));
    }

    // The wheel turned over the slider changes the setting only once the slider has the focus;
    // otherwise the page scrolls past it.
    void wheelChangesOnlyAFocusedControl_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("unfocused: the page scrolls") << false;
        QTest::newRow("focused: the setting changes") << true;
    }

    void wheelChangesOnlyAFocusedControl()
    {
        QFETCH(bool, focused);
        m_tab->resize(540, 320);  // shorter than its sections: the page scrolls
        auto* slider = child<QSlider>("vadSlider");
        auto* page = m_tab->findChild<QScrollArea*>();
        QVERIFY(page);
        page->ensureWidgetVisible(slider);
        QScrollBar* bar = page->verticalScrollBar();
        // The layout settles only after the resize. There must also be room left below, or the
        // unfocused case could not show that the page moved.
        QTRY_VERIFY(bar->maximum() > bar->value());
        const int scrolled = bar->value();
        if (focused) {
            // A widget reports focus only while its window is active, so the window is activated
            // before the slider is given the focus.
            m_tab->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
            slider->setFocus();
            QTRY_VERIFY(slider->hasFocus());
        } else {
            // Another control takes the focus, so the slider surely does not have it.
            child<QComboBox>("languagePicker")->setFocus();
        }

        // One notch down over the slider's middle, delivered to the slider as Qt delivers the wheel.
        const QPointF middle = QRectF(slider->rect()).center();
        // Qt counts the wheel in eighths of a degree, so -120 is 15 degrees, one ordinary notch
        // towards the user.
        QWheelEvent wheel(middle, slider->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Qt offers a wheel event that a widget ignores to its parents in turn. That is how the
        // scroll area gets it when the slider declines.
        QCoreApplication::sendEvent(slider, &wheel);
        if (focused) {
            // Only the direction is checked, as the size of a notch is the slider's own affair.
            // The next check ties the stored value to whatever it came to.
            QTRY_VERIFY(m_state->settings().vadSensitivity < 0.5);
            QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("vadSensitivity")).toDouble(), m_state->settings().vadSensitivity);
            // The slider used up the event, so nothing was left over to scroll the page.
            QCOMPARE(bar->value(), scrolled);
        } else {
            QTRY_VERIFY(bar->value() > scrolled);
            QCOMPARE(m_state->settings().vadSensitivity, 0.5);
            // Either form means unchanged: the field was not written at all, or it was written
            // with its default of 0.5.
            QVERIFY(!m_home->stored(*m_state).contains(QStringLiteral("vadSensitivity"))
                    || m_home->stored(*m_state).value(QStringLiteral("vadSensitivity")).toDouble() == 0.5);
            // Under a focus policy that includes the wheel, the turn itself would have focused the
            // slider and let the next notch change the setting.
            QVERIFY(!slider->hasFocus());
        }
    }

    void languageAndFinalPassAreStored()
    {
        choose(child<QComboBox>("languagePicker"), 3);
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("language")).toString(), QStringLiteral("auto"));
        // A click goes to the widget's centre by default, which in a wide row can miss the box and
        // its label. The point (6, 6) lies near the top left corner, at the box.
        QTest::mouseClick(child<QCheckBox>("finalRetranscription"), Qt::LeftButton, {}, QPoint(6, 6));
        // A missing field reads as true here, so the check passes only if false was really stored.
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("enableFinalRetranscription")).toBool(true), false);
    }

    void translationTargetOutsideTheListSelectsNothing()
    {
        m_state->updateSettings([](UserSettings& s) { s.translationTargetLanguage = QStringLiteral("sv"); });
        auto* picker = child<QComboBox>("translationTargetPicker");
        QCOMPARE(picker->count(), 20);
        // The tab is already open when the setting changes. It has to drop its selection rather
        // than fall back to the first language, which would show a choice the settings do not
        // hold.
        QCOMPARE(picker->currentIndex(), -1);
        picker->setCurrentIndex(9);
        emit picker->activated(9);
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("translationTargetLanguage")).toString(), QStringLiteral("zh-Hans"));
        QCOMPARE(picker->itemText(0), QStringLiteral("English"));
        QCOMPARE(picker->itemText(19), QStringLiteral("Nederlands"));
    }

    void llmModelRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        // The row numbers matter beyond this table: another test picks row 2 and expects the 8B
        // model's id.
        QTest::newRow("0") << 0 << "GPT-oss 120B (62.7 GB)";
        QTest::newRow("1") << 1 << "GPT-oss 20B (11.6 GB)";
        QTest::newRow("2") << 2 << "Qwen 3 8B (5.2 GB)";
        QTest::newRow("3") << 3 << "Qwen 3 4B (2.7 GB)";
    }
    void llmModelRows()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        auto* picker = child<QComboBox>("llmModelPicker");
        QCOMPARE(picker->itemText(row), text);
        QVERIFY(!picker->itemIcon(row).isNull());  // not downloaded: the download mark
    }

    void downloadRowStates_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("page");
        QTest::newRow("downloading") << true << false << "llmCancel";
        // Both flags can be set at once, and then the running download decides which page is
        // shown.
        QTest::newRow("downloading wins") << true << true << "llmCancel";
        QTest::newRow("downloaded") << false << true << "llmDelete";
        QTest::newRow("not downloaded") << false << false << "llmDownload";
    }
    void downloadRowStates()
    {
        QFETCH(bool, downloading);
        QFETCH(bool, downloaded);
        QFETCH(QString, page);
        m_state->setLLMDownloadProgress(0.378);
        m_state->setLLMDownloaded(downloaded);
        m_state->setLLMDownloading(downloading);
        auto* row = child<QStackedWidget>("llmDownloadStatus");
        // The pages all stay in the stack, so the button is searched for under the current one
        // only. A search from the tab would find it on a hidden page too.
        QVERIFY(row->currentWidget()->findChild<QPushButton*>(page));
        QCOMPARE(child<QComboBox>("llmModelPicker")->isEnabled(), !downloading);
        if (downloading) {
            // The percentage is cut and not rounded, so 0.378 shows as 37%. The bar counts in
            // thousandths and stands at 378.
            QCOMPARE(child<QLabel>("llmDownloadPercent")->text(), QStringLiteral("37%"));
            QCOMPARE(child<QProgressBar>("llmDownloadProgress")->value(), 378);
        }
    }

    void unknownModelIdSelectsNothingAndDownloadsNothing()
    {
        m_state->updateSettings([](UserSettings& s) { s.llmModelId = QStringLiteral("no-such-model"); });
        QCOMPARE(child<QComboBox>("llmModelPicker")->currentIndex(), -1);
        QTest::mouseClick(child<QPushButton>("llmDownload"), Qt::LeftButton);
        QVERIFY(!m_state->isLLMDownloading());
        // Asks about the path of the default model, so a silent fall back to it would show up as a
        // request.
        QCOMPARE(m_server->requestCount(chosenPath()), 0);
    }

    void downloadedModelHasNoMarkAndSelectingItShowsItDownloaded()
    {
        // Only the list of ids is written, not the flag for the chosen model. The flag has to
        // follow from the list once row 2 is chosen.
        m_state->setDownloadedLLMModelIds({QStringLiteral("qwen3-8b-q4km")});
        auto* picker = child<QComboBox>("llmModelPicker");
        QVERIFY(picker->itemIcon(2).isNull());
        QVERIFY(!picker->itemIcon(3).isNull());
        choose(picker, 2);
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("llmModelId")).toString(), QStringLiteral("qwen3-8b-q4km"));
        QVERIFY(m_state->isLLMDownloaded());
        QVERIFY(child<QStackedWidget>("llmDownloadStatus")->currentWidget()->findChild<QPushButton*>(QStringLiteral("llmDelete")));
    }

    // Every language of "Translate into" is named in its own script, and the fonts of the set-up
    // have each of its characters: no empty box (glyph 0) in the menu.
    void everyTranslationTargetCanBeRead()
    {
        auto* picker = child<QComboBox>("translationTargetPicker");
        QVERIFY(picker->count() >= 20);
        for (int i = 0; i < picker->count(); ++i) {
            const QString name = picker->itemText(i);
            // Lays the name out in the picker's own font, with the same font fallback Qt uses for
            // drawing. A name may come back as several runs, one for each font used.
            QTextLayout layout(name, picker->font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            qsizetype glyphs = 0;
            for (const QGlyphRun& run : layout.glyphRuns()) {
                for (quint32 glyph : run.glyphIndexes()) QVERIFY2(glyph != 0, qPrintable(name + " in " + run.rawFont().familyName()));
                glyphs += run.glyphIndexes().size();
            }
            // Without this a name that gave no glyphs at all would pass, as the loop above would
            // have nothing to check.
            QVERIFY2(glyphs > 0, qPrintable(name));
        }
    }

    // Delete asks first, naming the model and its size; Cancel (the default) keeps the files.
    void deletingTheLanguageModelAsksFirst()
    {
        // The flag alone brings up the delete button, so no model file has to be put in place.
        m_state->setLLMDownloaded(true);
        QSignalSpy deleted(m_handlers.get(), &LLMDownloadHandlers::deleteFinished);
        // Turns null when the box is destroyed, which is what the end of each round waits for.
        QPointer<QMessageBox> box;
        // Cancel has to come first: the second round needs the delete button still there, and its
        // count of zero proves that the first answer deleted nothing.
        for (const char* answer : {"llmDeleteCancel", "llmDeleteConfirm"}) {
            QTest::mouseClick(child<QPushButton>("llmDelete"), Qt::LeftButton);
            // The search runs again at each poll, so the box may turn up some time after the
            // click.
            QTRY_VERIFY((box = m_tab->findChild<QMessageBox*>(QStringLiteral("llmDeleteConfirmation"))) && box->isVisible());
            QCOMPARE(box->text(), QStringLiteral("Delete the language model Qwen 3 4B?"));
            QVERIFY2(box->informativeText().contains(QStringLiteral("2.7 GB")), qPrintable(box->informativeText()));
            QCOMPARE(box->defaultButton()->objectName(), QStringLiteral("llmDeleteCancel"));
            QCOMPARE(deleted.size(), 0);
            QTest::mouseClick(namedChild<QPushButton>(box.data(), answer), Qt::LeftButton);
            QTRY_VERIFY(!box);
        }
        // The deletion ends later, after the box has closed. The count must come to exactly one
        // for the two rounds together.
        QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), 1, 10000);
    }

    // Real downloads: progress and cancel, then a failure shown in red until the next start.
    void downloadCancelAndFailure()
    {
        LocalHttpServer::Response slow;
        slow.body = std::string(2 * 1024 * 1024, 'x');
        // Spreads the 2 MB body over many short waits, so that progress can be seen and cancelled
        // before the download ends.
        slow.delayPerPiece = 50ms;
        m_server->setResponse(chosenPath(), slow);
        QTest::mouseClick(child<QPushButton>("llmDownload"), Qt::LeftButton);
        // Checked without waiting: the click itself has to raise the flag and lock the picker.
        QVERIFY(m_state->isLLMDownloading());
        QVERIFY(!child<QComboBox>("llmModelPicker")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>("llmDownloadProgress")->value() > 0, 20000);
        QTest::mouseClick(child<QPushButton>("llmCancel"), Qt::LeftButton);
        QVERIFY(child<QComboBox>("llmModelPicker")->isEnabled());
        QVERIFY(child<QStackedWidget>("llmDownloadStatus")->currentWidget()->findChild<QPushButton*>(QStringLiteral("llmDownload")));
        // The controls come free at once, but the transfer behind them may still be winding down.
        // It has to end before the next download starts.
        QTRY_VERIFY_WITH_TIMEOUT(!m_handlers->isDownloading(), 20000);

        LocalHttpServer::Response missing;
        missing.status = 404;
        m_server->setResponse(chosenPath(), missing);
        QTest::mouseClick(child<QPushButton>("llmDownload"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isLLMDownloading(), 20000);
        auto* error = child<QLabel>("llmDownloadError");
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        // This download will fail as well. What counts is that the old message goes at the start
        // and not when the new result comes.
        QTest::mouseClick(child<QPushButton>("llmDownload"), Qt::LeftButton);
        QVERIFY(!error->isVisible());
        // Waits for the last download to end, so cleanup() does not take the handlers and the
        // server away in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isLLMDownloading(), 20000);
    }

private:
    // Replaces the tab with one that treats modelInUse as the loaded model. The actions look up
    // m_handlers when they are called, so the handlers must be in place before a button is
    // clicked.
    void make(const QString& modelInUse)
    {
        m_tab.reset();
        TranscriptionSettingsTab::Actions actions;
        actions.onDownloadLLMModel = [this] { m_handlers->downloadLLMModel(); };
        actions.onCancelLLMDownload = [this] { m_handlers->cancelLLMDownload(); };
        actions.onDeleteLLMModel = [this] { m_handlers->deleteLLMModel(); };
        m_tab = std::make_unique<TranscriptionSettingsTab>(*m_state, std::move(actions), modelInUse);
        m_tab->resize(540, 1200);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }

    // Acts as a user's choice. QComboBox does not emit activated() when the index is set from
    // code, so the signal is sent by hand after the index.
    static void choose(QComboBox* picker, int index)
    {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    // Takes the path from the model's own record, so the server answers where the download asks.
    // The id must be a known one, as the result of find() is used without a check.
    std::string chosenPath() const { return LLMModelInfo::find(QStringLiteral("qwen3-4b-q4km"))->url.path().toStdString(); }

    // Searches the current m_tab at each call. A pointer obtained before another make() belongs to
    // the destroyed tab and must be fetched again.
    template <typename T>
    T* child(const char* name) const
    {
        return namedChild<T>(m_tab.get(), name);
    }

    std::unique_ptr<SettingsFixture> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<LLMModelManager> m_store;
    std::unique_ptr<LlamaServerManager> m_llama;
    std::unique_ptr<LLMDownloadHandlers> m_handlers;
    // Last in the list, so that even without cleanup() the tab would be destroyed before the
    // objects it uses.
    std::unique_ptr<TranscriptionSettingsTab> m_tab;
};

QTEST_MAIN(TranscriptionSettingsTabTest)
#include "TranscriptionSettingsTabTest.moc"
