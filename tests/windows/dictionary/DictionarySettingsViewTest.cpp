// The dictionary editor view under the test X display, driven by object names: adding with the
// fields, two open editors on one dictionary (the window and the settings tab), a refused blank
// find text, import and export through real files, and lists far longer than the window.
#include "model/AppState.h"
#include "base/L10n.h"
#include "support/TempHome.h"
#include "support/SavedSettings.h"
#include "support/StallingShare.h"
#include "support/TestFiles.h"
#include "support/WidgetLookup.h"
#include "windows/dictionary/DictionarySettingsView.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using WidgetLookup::child;

// QTest runs the slots one by one on a single object, with init() and cleanup() around every test
// function and data row. The tests act through key presses and clicks on widgets found by object
// name, then compare up to three places that must agree: the AppState in memory, the saved
// settings file and the text shown in the view.
class DictionarySettingsViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Declared after m_home, so it is also destroyed before it if cleanup() has not run.
    std::unique_ptr<AppState> m_appState;
    // An empty optional stands for a cancelled panel. The lambdas in makeView() read this member
    // when a button is clicked, so a test can set it after the view exists and change it between
    // clicks.
    std::optional<QString> m_answer;  // what the stand-in file panels answer
    QStringList m_suggested;

    // The widgets named `name` inside the rows of the list `list`, in row order; null for a row
    // out of view, which has no widget.
    template <typename T>
    static QList<T*> inRows(QWidget& view, const char* list, const char* name)
    {
        auto* widget = child<QListWidget>(view, list);
        QList<T*> found;
        // One entry goes in per row, null ones included, so an index in the result is the row
        // number. Callers that dereference first(), last() or at(1) must have that row in view,
        // which is why the long-list tests scroll first.
        for (int row = 0; row < widget->count(); ++row) {
            QWidget* rowWidget = widget->itemWidget(widget->item(row));
            found << (rowWidget ? rowWidget->findChild<T*>(QString::fromLatin1(name)) : nullptr);
        }
        return found;
    }

    // A dictionary file of `count` terms and `count` replacements, numbered from 0.
    QString writeNumberedDictionary(int count, const QString& lastTerm = {})
    {
        // The file is built through DictionaryConfig and its own toJson(), so it has the layout
        // the import reads without a second copy of the format here.
        DictionaryConfig config;
        for (int i = 0; i < count; ++i) {
            config.promptTerms << QStringLiteral("term %1").arg(i);
            config.replacements << DictionaryEntry{QUuid::createUuid(), QStringLiteral("spoken %1").arg(i), QStringLiteral("Written %1").arg(i)};
        }
        // The default argument is a null string, which leaves the last term as numbered: with a
        // count of 2000 it is "term 1999". Passing a text needs a count of at least 1, since
        // last() on an empty list is not allowed.
        if (!lastTerm.isNull()) config.promptTerms.last() = lastTerm;
        const QString path = m_home->filePath(QStringLiteral("numbered.json"));
        return TestFiles::write(path, QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact)) ? path : QString();
    }

    std::unique_ptr<DictionarySettingsView> makeView()
    {
        // The first lambda answers the import panel, the second the export panel. Both call done()
        // before they return, so the answer arrives while the click is still being handled. They
        // capture this, and the view is given the AppState; tests keep the view in a local
        // variable, so it is gone before cleanup() resets the state.
        auto view = std::make_unique<DictionarySettingsView>(
            *m_appState, [this](QWidget*, const QString&, FileDialogs::Answer done) { done(m_answer); },
            [this](QWidget*, const QString& suggested, const QString&, const QString&, FileDialogs::Answer done) {
                m_suggested << suggested;
                done(m_answer);
            });
        // The fixed size limits how many list rows are in view. The bound of 50 row widgets, the
        // missing widget of row 299 and the horizontal scroll range all depend on it.
        view->resize(480, 500);
        // Child widgets report isVisible() only while their window is shown, so the checks on the
        // message label need this.
        view->show();
        return view;
    }

    QByteArray settingsFile() const { return savedSettingsFile(*m_appState); }

private slots:
    // Several tests compare the statistics label with literal English text, so the language must
    // not depend on the machine.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }
    void init()
    {
        // The home comes first and the state second; cleanup() takes them down in reverse, so the
        // state does not exist without its home.
        m_home = std::make_unique<TempHome>();
        m_appState = std::make_unique<AppState>();
        // The same test object serves all the tests, so an answer left from the previous one would
        // otherwise be given to the next panel.
        m_answer.reset();
        m_suggested.clear();
    }
    void cleanup()
    {
        m_appState.reset();
        m_home.reset();
    }

    void addFieldsTrimAndClear()
    {
        auto view = makeView();
        auto* term = child<QLineEdit>(*view, "dictionaryNewTerm");
        auto* addTerm = child<QPushButton>(*view, "dictionaryAddTerm");
        QVERIFY(!addTerm->isEnabled());
        // Blank text must be refused on both paths: the button stays disabled, and Return in the
        // field, which does not go through the button, adds nothing either.
        QTest::keyClicks(term, QStringLiteral("   "));
        QVERIFY(!addTerm->isEnabled());
        QTest::keyClick(term, Qt::Key_Return);
        QCOMPARE(m_appState->settings().dictionary.promptTerms.size(), 0);
        // The three blanks are still in the field after the refused Return; clearing them keeps
        // the next input to exactly "  photon  ".
        term->clear();
        QTest::keyClicks(term, QStringLiteral("  photon  "));
        QVERIFY(addTerm->isEnabled());
        QTest::keyClick(term, Qt::Key_Return);
        QCOMPARE(m_appState->settings().dictionary.promptTerms, QStringList{"photon"});
        QVERIFY(term->text().isEmpty());
        QCOMPARE(inRows<QLabel>(*view, "dictionaryTerms", "dictionaryTerm").first()->text(), QStringLiteral("photon"));

        auto* from = child<QLineEdit>(*view, "dictionaryNewFrom");
        auto* to = child<QLineEdit>(*view, "dictionaryNewTo");
        auto* addReplacement = child<QPushButton>(*view, "dictionaryAddReplacement");
        // With only the replacement text filled in, neither the button nor Return may add an
        // entry, because the find text is the required half.
        QTest::keyClicks(to, QStringLiteral("Parlanscribe"));
        QVERIFY(!addReplacement->isEnabled());
        QTest::keyClick(to, Qt::Key_Return);
        QVERIFY(m_appState->settings().dictionary.replacements.isEmpty());
        QTest::keyClicks(from, QStringLiteral(" parla scribe "));
        QTest::keyClick(from, Qt::Key_Return);  // Return in the find field adds nothing
        QVERIFY(m_appState->settings().dictionary.replacements.isEmpty());
        // Only the outer blanks go: " parla scribe " is stored as "parla scribe", with the inner
        // one kept.
        QTest::mouseClick(addReplacement, Qt::LeftButton);
        QCOMPARE(m_appState->settings().dictionary.replacements.size(), 1);
        QCOMPARE(m_appState->settings().dictionary.replacements.first().from, QStringLiteral("parla scribe"));
        QVERIFY(from->text().isEmpty() && to->text().isEmpty());
        // Read without waiting, so the change must already be in the file when the click returns.
        QVERIFY(settingsFile().contains("parla scribe"));
        QCOMPARE(child<QLabel>(*view, "dictionaryStats")->text(), QStringLiteral("Terms: 1 · Replacements: 1"));
    }

    void twoOpenEditorsShareTheRowsById()
    {
        auto window = makeView();
        auto tab = makeView();
        // A third party to the same state: changes made through this editor, outside both views,
        // must show up as rows in each of them.
        DictionaryEditor editor(*m_appState);
        editor.addTerm(QStringLiteral("photon"));
        editor.addReplacement(QStringLiteral("one"), QStringLiteral("1"));
        editor.addReplacement(QStringLiteral("two"), QStringLiteral("2"));
        QCOMPARE(inRows<QLineEdit>(*tab, "dictionaryReplacements", "dictionaryTo").size(), 2);

        // Typing in the window's second row changes the second entry, and the tab shows it.
        QLineEdit* secondTo = inRows<QLineEdit>(*window, "dictionaryReplacements", "dictionaryTo").at(1);
        // The blank typed after "2" has to survive as "2 ". Unlike the add fields, a row stores
        // the text as typed; trimming on each key press would make it impossible to type a second
        // word.
        secondTo->setFocus();
        QTest::keyClicks(secondTo, QStringLiteral(" "));
        QCOMPARE(m_appState->settings().dictionary.replacements.at(1).to, QStringLiteral("2 "));
        QCOMPARE(inRows<QLineEdit>(*tab, "dictionaryReplacements", "dictionaryTo").at(1)->text(), QStringLiteral("2 "));
        // The search text has no blank after the colon, so it matches only settings saved as
        // compact JSON.
        QVERIFY(settingsFile().contains("\"to\":\"2 \""));

        // The tab removes the first entry: the window's remaining row is the second entry.
        QTest::mouseClick(inRows<QToolButton>(*tab, "dictionaryReplacements", "dictionaryRemoveReplacement").first(), Qt::LeftButton);
        // Removal is waited for instead of being expected when the click returns.
        QTRY_COMPARE(m_appState->settings().dictionary.replacements.size(), 1);
        // The rows are looked up again, since a pointer taken before the removal, such as
        // secondTo, may refer to a deleted widget.
        const QList<QLineEdit*> left = inRows<QLineEdit>(*window, "dictionaryReplacements", "dictionaryFrom");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first()->text(), QStringLiteral("two"));
        // What was row 1 is now row 0. Typing "!" must turn the stored "2 " into "2 !", which
        // shows that the row still edits its own entry and not whatever once stood at its
        // position.
        QTest::keyClicks(inRows<QLineEdit>(*window, "dictionaryReplacements", "dictionaryTo").first(), QStringLiteral("!"));
        QCOMPARE(m_appState->settings().dictionary.replacements.first().to, QStringLiteral("2 !"));
        // The same check in the other direction: the window removes and the tab's label follows.
        QTest::mouseClick(inRows<QToolButton>(*window, "dictionaryTerms", "dictionaryRemoveTerm").first(), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(*tab, "dictionaryStats")->text(), QStringLiteral("Terms: 0 · Replacements: 1"));
    }

    void blankFindTextInARowIsRefusedAndRestored()
    {
        auto view = makeView();
        DictionaryEditor(*m_appState).addReplacement(QStringLiteral("claw"), QStringLiteral("Claude"));
        // Kept to show that a refused edit leaves the saved file byte for byte as it was.
        const QByteArray before = settingsFile();
        QLineEdit* from = inRows<QLineEdit>(*view, "dictionaryReplacements", "dictionaryFrom").first();
        // A widget has focus only in an active window, and the restore at the end of this test is
        // triggered by focus leaving the field.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());
        // Selecting first makes the deletion one change, from "claw" straight to empty. Deleting
        // letter by letter would store "cla", "cl" and "c" on the way, as each is a valid find
        // text.
        from->selectAll();
        QTest::keyClick(from, Qt::Key_Backspace);
        auto* message = child<QLabel>(*view, "dictionaryMessage");
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), L10n::text("dictionary.replacements.fromRequired"));
        QCOMPARE(m_appState->settings().dictionary.replacements.first().from, QStringLiteral("claw"));
        QCOMPARE(settingsFile(), before);
        QVERIFY(from->text().isEmpty());  // what the user typed stays while they edit

        // One valid character is enough to hide the message and store the text at once.
        QTest::keyClicks(from, QStringLiteral("x"));
        QVERIFY(!message->isVisible());
        QCOMPARE(m_appState->settings().dictionary.replacements.first().from, QStringLiteral("x"));
        // Blanking the field again checks what is restored: the last accepted text, "x", and not
        // the "claw" the row started with.
        from->selectAll();
        QTest::keyClick(from, Qt::Key_Backspace);
        child<QLineEdit>(*view, "dictionaryNewTerm")->setFocus();  // leaving the field
        QTRY_COMPARE(from->text(), QStringLiteral("x"));
        QVERIFY(!message->isVisible());
    }

    void importAndExportShowWhatHappened()
    {
        auto view = makeView();
        DictionaryEditor(*m_appState).addTerm(QStringLiteral("photon"));
        auto* message = child<QLabel>(*view, "dictionaryMessage");

        // A cancelled panel does nothing.
        QTest::mouseClick(child(*view, "dictionaryExport"), Qt::LeftButton);
        // The suggested name is recorded even though the panel is cancelled, since the lambda
        // notes it before answering.
        QCOMPARE(m_suggested, QStringList{"dictionary.json"});
        QVERIFY(!message->isVisible());

        const QString exported = m_home->filePath(QStringLiteral("out.json"));
        m_answer = exported;
        QTest::mouseClick(child(*view, "dictionaryExport"), Qt::LeftButton);
        // The file is polled for because the export may finish after the click returns. A
        // successful export shows no message.
        QTRY_VERIFY(TestFiles::read(exported).contains("photon"));
        QVERIFY(!message->isVisible());

        // An export into a folder that does not exist says so; the earlier file is untouched.
        m_answer = m_home->filePath(QStringLiteral("absent/out.json"));
        QTest::mouseClick(child(*view, "dictionaryExport"), Qt::LeftButton);
        QTRY_VERIFY(message->isVisible());
        QVERIFY(message->text().contains(QStringLiteral("out.json")));
        // The isError property tells a failure from a plain notice in the same label.
        QVERIFY(message->property("isError").toBool());

        // An import that is not a dictionary changes nothing and says so.
        const QString broken = m_home->filePath(QStringLiteral("broken.json"));
        // Valid JSON, but without a "replacements" key. It must be refused as a whole, so "new"
        // may not slip into the terms.
        QVERIFY(TestFiles::write(broken, "{\"promptTerms\":[\"new\"]}"));
        m_answer = broken;
        QTest::mouseClick(child(*view, "dictionaryImport"), Qt::LeftButton);
        // The wait is on the text, because the label is still visible from the failed export and
        // visibility would prove nothing.
        QTRY_COMPARE(message->text(), L10n::text("dictionary.error.notADictionary"));
        QCOMPARE(m_appState->settings().dictionary.promptTerms, QStringList{"photon"});

        // An import that skips entries without a find text tells how many.
        const QString partial = m_home->filePath(QStringLiteral("partial.json"));
        QVERIFY(TestFiles::write(partial, "{\"promptTerms\":[\"quark\"],\"replacements\":["
                                          "{\"id\":\"7A1B2C3D-0000-4000-8000-00000000000B\",\"from\":\" \",\"to\":\"x\"},"
                                          "{\"id\":\"7A1B2C3D-0000-4000-8000-00000000000C\",\"from\":\"ok\",\"to\":\"fine\"}]}"));
        m_answer = partial;
        QTest::mouseClick(child(*view, "dictionaryImport"), Qt::LeftButton);
        // The property is still true from the refused import, so its turning false marks the
        // arrival of the new result.
        QTRY_VERIFY(!message->property("isError").toBool());
        // The entry whose find text is a single blank is the one skipped, hence the 1.
        QVERIFY(message->text().contains(QLatin1Char('1')));
        QCOMPARE(inRows<QLineEdit>(*view, "dictionaryReplacements", "dictionaryFrom").first()->text(), QStringLiteral("ok"));
        // An import adds to what is there: "photon" and the imported "quark" make 2 terms, and of
        // the two replacements only "ok" remains.
        QCOMPARE(child<QLabel>(*view, "dictionaryStats")->text(), QStringLiteral("Terms: 2 · Replacements: 1"));
    }

    // A FIFO chosen in the panel is refused at once, and the window says which file and why.
    void refusedImportSaysWhatWasRefused()
    {
        auto view = makeView();
        auto* message = child<QLabel>(*view, "dictionaryMessage");
        const QString pipe = m_home->filePath(QStringLiteral("pipe.json"));
        // A plain open of a FIFO for reading blocks until a writer appears, and this one gets
        // none, so an import that simply opened the file would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        m_answer = pipe;
        QTest::mouseClick(child(*view, "dictionaryImport"), Qt::LeftButton);
        QTRY_VERIFY(message->isVisible());
        QVERIFY(message->property("isError").toBool());
        // The placeholder is part of the lookup key, and it is filled with the file name alone,
        // not the whole path.
        QCOMPARE(message->text(), L10n::text("dictionary.error.notAFile %1").arg(QStringLiteral("pipe.json")));
        QVERIFY(m_appState->settings().dictionary.promptTerms.isEmpty());
    }

    // An import from a share that answers slowly, or not at all until later, leaves the window
    // answering: the click does not wait for the file, a term typed meanwhile is added, and the
    // import arrives once its file has been read.
    void importFromAStallingShareLeavesTheWindowAnswering_data()
    {
        QTest::addColumn<bool>("dead");  // until told to answer; else each call takes a second
        QTest::newRow("slow share") << false;
        QTest::newRow("dead share, answering later") << true;
    }
    void importFromAStallingShareLeavesTheWindowAnswering()
    {
        QFETCH(bool, dead);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        const QString backing = m_home->filePath(QStringLiteral("backing"));
        const QString mountPoint = m_home->filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(backing) && QDir().mkpath(mountPoint));
        // Written to the backing folder directly, before the share is mounted, so preparing the
        // file is not subject to the delay.
        QVERIFY(TestFiles::write(backing + QStringLiteral("/dictionary.json"),
                                 "{\"promptTerms\":[\"quark\",\"gluon\"],\"replacements\":["
                                 "{\"id\":\"7A1B2C3D-0000-4000-8000-00000000000D\",\"from\":\"ok\",\"to\":\"fine\"}]}"));
        // Declared before the view, so the view is destroyed first and the share is still there
        // while it goes.
        StallingShare share(mountPoint, backing);
        QVERIFY(share.mounted());
        auto view = makeView();
        auto* stats = child<QLabel>(*view, "dictionaryStats");
        // The delay starts only now, once the mount is checked and the view is built, so that it
        // affects the import and not the preparation.
        QVERIFY(dead ? share.stall(StallingShare::Calls::All) : share.slow(std::chrono::milliseconds(1000), StallingShare::Calls::All));

        m_answer = mountPoint + QStringLiteral("/dictionary.json");
        QTest::mouseClick(child(*view, "dictionaryImport"), Qt::LeftButton);
        QCOMPARE(stats->text(), QStringLiteral("Terms: 0 · Replacements: 0"));  // the click did not wait for the file
        auto* term = child<QLineEdit>(*view, "dictionaryNewTerm");
        QTest::keyClicks(term, QStringLiteral("photon"));
        QTest::keyClick(term, Qt::Key_Return);
        // Only the typed term is there, so the import has not landed yet and the window handled
        // keys in the meantime.
        QCOMPARE(m_appState->settings().dictionary.promptTerms, QStringList{"photon"});

        // In the dead row no call is answered before this point, so the import cannot have
        // finished earlier.
        if (dead) QVERIFY(share.answer());
        // In the slow row every call costs a second and reading one file takes several, which
        // could outlast the default wait of five seconds. The total is the typed term plus two
        // imported ones.
        QTRY_COMPARE_WITH_TIMEOUT(stats->text(), QStringLiteral("Terms: 3 · Replacements: 1"), 60000);
        // "photon" comes first although it was typed after the click: the import is merged into
        // the dictionary as it stands on arrival, not as it was when the import began. The extra
        // parentheses keep the commas from splitting the macro's arguments.
        QCOMPARE(m_appState->settings().dictionary.promptTerms, (QStringList{"photon", "quark", "gluon"}));
        QVERIFY(!child<QLabel>(*view, "dictionaryMessage")->isVisible());
    }

    // An imported dictionary of thousands of entries gets row widgets only for the rows in view, and
    // every entry stays reachable: scrolled to, the last rows show their entries and edit them.
    void longListsMakeRowsOnlyForWhatIsInView()
    {
        constexpr int kCount = 2000;
        auto view = makeView();
        m_answer = writeNumberedDictionary(kCount);
        QTest::mouseClick(child(*view, "dictionaryImport"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(*view, "dictionaryStats")->text(), QStringLiteral("Terms: 2000 · Replacements: 2000"));
        auto* terms = child<QListWidget>(*view, "dictionaryTerms");
        auto* replacements = child<QListWidget>(*view, "dictionaryReplacements");
        // Every entry has a list item; only the row widgets are limited.
        QCOMPARE(terms->count(), kCount);
        QCOMPARE(replacements->count(), kCount);
        // Counts the row widgets that exist, shown or not. 50 is a loose limit, above what fits in
        // the window and far below 2000, so it does not depend on the exact row height.
        const auto fewRows = [&view] {
            return view->findChildren<QWidget*>(QStringLiteral("dictionaryTermRow")).size() < 50
                   && view->findChildren<QWidget*>(QStringLiteral("dictionaryReplacementRow")).size() < 50;
        };
        QVERIFY(fewRows());
        QCOMPARE(inRows<QLabel>(*view, "dictionaryTerms", "dictionaryTerm").first()->text(), QStringLiteral("term 0"));

        terms->scrollToBottom();
        replacements->scrollToBottom();
        QVERIFY(fewRows());
        // Row 0 had a widget before scrolling, so this shows that rows leaving the view give
        // theirs up.
        QVERIFY(!terms->itemWidget(terms->item(0)));
        QCOMPARE(inRows<QLabel>(*view, "dictionaryTerms", "dictionaryTerm").last()->text(), QStringLiteral("term 1999"));
        QLineEdit* lastFrom = inRows<QLineEdit>(*view, "dictionaryReplacements", "dictionaryFrom").last();
        QCOMPARE(lastFrom->text(), QStringLiteral("spoken 1999"));
        QLineEdit* lastTo = inRows<QLineEdit>(*view, "dictionaryReplacements", "dictionaryTo").last();
        QTest::keyClicks(lastTo, QStringLiteral("!"));
        QCOMPARE(m_appState->settings().dictionary.replacements.last().to, QStringLiteral("Written 1999!"));
        // The row being edited keeps its widget when scrolled out of view.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        lastTo->setFocus();
        QTRY_VERIFY(lastTo->hasFocus());
        // A QPointer becomes null when its widget is deleted, so a lost row fails the check below
        // instead of leaving a dangling pointer.
        const QPointer<QLineEdit> editing(lastTo);
        replacements->scrollToTop();
        // Proves that the list really moved, so the edited row is out of view when the next key is
        // typed.
        QVERIFY(replacements->itemWidget(replacements->item(0)));
        QVERIFY(editing && editing->hasFocus());
        // The key goes to the row out of view and must still reach entry 1999: "Written 1999!"
        // becomes "Written 1999!?".
        QTest::keyClicks(editing, QStringLiteral("?"));
        QCOMPARE(m_appState->settings().dictionary.replacements.last().to, QStringLiteral("Written 1999!?"));
        replacements->scrollToBottom();
        // The term list has stayed at the bottom since the first scroll, so its last row has a
        // widget to click. Removing "term 1999" leaves "term 1998" as the last.
        QTest::mouseClick(inRows<QToolButton>(*view, "dictionaryTerms", "dictionaryRemoveTerm").last(), Qt::LeftButton);
        QTRY_COMPARE(m_appState->settings().dictionary.promptTerms.size(), kCount - 1);
        QCOMPARE(m_appState->settings().dictionary.promptTerms.last(), QStringLiteral("term 1998"));
        QCOMPARE(terms->count(), kCount - 1);
        QVERIFY(fewRows());
    }

    // Rows keep the size their widgets ask for, also a term row out of view whose text is not one
    // short line of the list's font.
    void termRowsKeepTheirOwnSize_data()
    {
        QTest::addColumn<QString>("term");
        // Tells whether the term should give the list a horizontal scroll range.
        QTest::addColumn<bool>("widerThanTheList");
        QTest::newRow("one line") << QStringLiteral("photon") << false;
        QTest::newRow("line break") << QStringLiteral("first line\nsecond line\nthird line") << false;
        QTest::newRow("long") << QString(150, QLatin1Char('W')) << true;
        QTest::newRow("another script") << QStringLiteral("東京 Ωmega \U0001F680") << false;
    }
    void termRowsKeepTheirOwnSize()
    {
        QFETCH(QString, term);
        QFETCH(bool, widerThanTheList);
        auto view = makeView();
        // The term under test replaces the last of 300, so it starts at row 299, far below the
        // view.
        m_answer = writeNumberedDictionary(300, term);
        QTest::mouseClick(child(*view, "dictionaryImport"), Qt::LeftButton);
        auto* terms = child<QListWidget>(*view, "dictionaryTerms");
        QTRY_COMPARE(terms->count(), 300);
        // Without a widget for the row, the scroll range checked next has to come from a size
        // worked out in advance.
        QVERIFY(!terms->itemWidget(terms->item(299)));
        QTRY_COMPARE(terms->horizontalScrollBar()->maximum() > 0, widerThanTheList);

        terms->scrollToBottom();
        // Row 0 holds the ordinary "term 0" and row 299 the term under test, so an unusual row
        // must not change the height of a plain one.
        for (int row : {0, 299}) {
            terms->scrollToItem(terms->item(row));
            QWidget* rowWidget = terms->itemWidget(terms->item(row));
            QVERIFY(rowWidget);
            const QRect rect = terms->visualItemRect(terms->item(row));
            QCOMPARE(rect.height(), rowWidget->sizeHint().height());
            // Height must match exactly, but a row may be wider than its widget asks for, as short
            // terms are in a wide list.
            QVERIFY(rect.width() >= rowWidget->sizeHint().width());
            // The widget may be placed only after the scroll has been processed, so its geometry
            // is waited for.
            QTRY_COMPARE(rowWidget->geometry(), rect);
        }
        QCOMPARE(inRows<QLabel>(*view, "dictionaryTerms", "dictionaryTerm").last()->text(), term);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(DictionarySettingsViewTest)
#include "DictionarySettingsViewTest.moc"
