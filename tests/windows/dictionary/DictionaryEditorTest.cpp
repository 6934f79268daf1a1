// The dictionary editor's operations over a real AppState and settings file in a temporary home:
// adding, editing and removing by id, the import merge, and export to real files, including
// destinations that cannot be written.
#include "base/EnglishMessages.h"
#include "base/L10n.h"
#include "model/AppState.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"
#include "support/SavedSettings.h"
#include "support/TestFiles.h"
#include "windows/dictionary/DictionaryEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroTask>
#include <QTest>

#include <sys/stat.h>

namespace {

// "from>to" pairs, for compact expectations.
QStringList pairs(const DictionaryConfig& dictionary)
{
    // Ids are left out, so tests that care about them compare them separately. An entry with an
    // empty replacement shows as "pars>".
    QStringList out;
    for (const DictionaryEntry& entry : dictionary.replacements) out << entry.from + QLatin1Char('>') + entry.to;
    return out;
}

QByteArray entryJson(const char* id, const char* from, const char* to)
{
    // The texts go in without JSON escaping, so they must not contain quotes or backslashes.
    return QByteArrayLiteral("{\"id\":\"") + id + "\",\"from\":\"" + from + "\",\"to\":\"" + to + "\"}";
}

// In importMerges() kIdA belongs to the entry already in the list, so a file entry with it meets
// an id that is taken. kIdB appears in import files alone.
const char* const kIdA = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const char* const kIdB = "7A1B2C3D-0000-4000-8000-00000000000B";

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no row sees
// what another one stored. Results are often checked twice: editor.dictionary() shows the list in
// memory, stored() what reached the settings file.
class DictionaryEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<AppState> m_appState;

    // The dictionary as the settings file holds it.
    DictionaryConfig stored() const
    {
        // A file that cannot be decoded looks like an empty dictionary here, so comparisons with a
        // filled list fail as they should.
        const auto settings = UserSettings::decode(savedSettingsFile(*m_appState));
        return settings ? settings->settings.dictionary : DictionaryConfig{};
    }

private slots:
    void init()
    {
        // The home has to be in place before the AppState is built; cleanup() takes them down in
        // the opposite order.
        m_home = std::make_unique<TempHome>();
        m_appState = std::make_unique<AppState>();
    }
    void cleanup()
    {
        m_appState.reset();
        m_home.reset();
    }

    void addTermTrimsBlanksOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("blanksAround") << "  photon  " << QStringList{"photon"};
        QTest::newRow("tabsAround") << "\tphoton\t" << QStringList{"photon"};
        QTest::newRow("onlyBlanks") << " \t  " << QStringList{};
        QTest::newRow("lineBreakKept") << "two\nlines " << QStringList{"two\nlines"};
    }
    void addTermTrimsBlanksOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, terms);
        DictionaryEditor editor(*m_appState);
        // addTerm() reports whether anything was left to add: " \t  " trims to nothing, so the
        // expected list is empty and the expected result false. In "two\nlines " just the blank at
        // the end goes.
        QCOMPARE(editor.addTerm(typed), !terms.isEmpty());
        QCOMPARE(editor.dictionary().promptTerms, terms);
        if (!terms.isEmpty()) QCOMPARE(stored().promptTerms, terms);
    }

    // Typing a term twice keeps both copies, unlike an import, which takes each term once.
    // removeTerm() needs the index and the text to agree: index 1 holds "photon", so (1, "quark")
    // is refused, while (2, "quark") matches and removes.
    void equalTermsRepeatAndStaleRowsRemoveNothing()
    {
        DictionaryEditor editor(*m_appState);
        QVERIFY(editor.addTerm(QStringLiteral("photon")));
        QVERIFY(editor.addTerm(QStringLiteral("photon")));
        QVERIFY(editor.addTerm(QStringLiteral("quark")));
        QCOMPARE(editor.dictionary().promptTerms.size(), 3);
        // A row drawn before the list changed under it does not remove another term.
        QVERIFY(!editor.removeTerm(1, QStringLiteral("quark")));
        // Index 7 lies past the three terms and has to be refused even though the text is in the
        // list.
        QVERIFY(!editor.removeTerm(7, QStringLiteral("photon")));
        QVERIFY(editor.removeTerm(2, QStringLiteral("quark")));
        QCOMPARE(stored().promptTerms, (QStringList{"photon", "photon"}));
    }

    void replacementsAreAddressedById()
    {
        DictionaryEditor editor(*m_appState);
        // A find text of nothing but blanks gives no id and adds no entry, while the empty
        // replacement further down is accepted.
        QVERIFY(!editor.addReplacement(QStringLiteral(" \t"), QStringLiteral("x")));
        // Both texts are trimmed when an entry is added, so this becomes claw>Claude. Later edits
        // through setFrom() and setTo() keep their blanks, as the last check shows.
        const auto first = editor.addReplacement(QStringLiteral("  claw "), QStringLiteral(" Claude  "));
        const auto second = editor.addReplacement(QStringLiteral("pars"), QString());
        // The ids are dereferenced below; QVERIFY leaves the test here if either is missing.
        QVERIFY(first && second);
        QCOMPARE(pairs(editor.dictionary()), (QStringList{"claw>Claude", "pars>"}));

        QVERIFY(editor.removeReplacement(*first));
        // The second entry is now first in the list; it is still found by its id.
        QCOMPARE(editor.setTo(*second, QStringLiteral("parse ")), DictionaryEditor::Edit::Stored);
        QCOMPARE(editor.setFrom(*second, QStringLiteral(" parz")), DictionaryEditor::Edit::Stored);
        // The removed entry's row changes nothing.
        QCOMPARE(editor.setTo(*first, QStringLiteral("gone")), DictionaryEditor::Edit::Gone);
        QCOMPARE(editor.setFrom(*first, QStringLiteral("gone")), DictionaryEditor::Edit::Gone);
        QVERIFY(!editor.removeReplacement(*first));
        // Typed blanks stay in the stored text.
        QCOMPARE(pairs(stored()), (QStringList{" parz>parse "}));
    }

    void blankFindTextIsRefused()
    {
        DictionaryEditor editor(*m_appState);
        const auto id = editor.addReplacement(QStringLiteral("claw"), QStringLiteral("Claude"));
        // Taken after the entry was added, so the comparison of bytes below shows that the refused
        // edits left the file alone.
        const QByteArray before = savedSettingsFile(*m_appState);
        for (const QString& blank : {QString(), QStringLiteral("  "), QStringLiteral("\t")})
            QCOMPARE(editor.setFrom(*id, blank), DictionaryEditor::Edit::Refused);
        QCOMPARE(pairs(editor.dictionary()), QStringList{"claw>Claude"});
        QCOMPARE(savedSettingsFile(*m_appState), before);
        // An empty replace-with text is allowed.
        QCOMPARE(editor.setTo(*id, QString()), DictionaryEditor::Edit::Stored);
        QCOMPARE(pairs(stored()), QStringList{"claw>"});
    }

    void importMerges_data()
    {
        QTest::addColumn<QStringList>("termsBefore");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("termsAfter");
        QTest::addColumn<QStringList>("pairsAfter");
        // Counts entries dropped for a blank find text and no others: existingFindTextWins drops
        // two duplicates and still expects 0.
        QTest::addColumn<int>("skipped");
        QTest::addColumn<bool>("accepted");

        // The list holds the term "b" and the entry claw>Claude (id A) before each import.
        QTest::newRow("termOnceAgainstGrowingList")
            << QStringList{"b"} << QByteArray("{\"promptTerms\":[\"a\",\"a\",\"b\"],\"replacements\":[]}")
            << QStringList{"b", "a"} << QStringList{"claw>Claude"} << 0 << true;
        // "B" differs from "b" by case and " b" by its blank, so both are added. An import does
        // not trim terms as addTerm() does.
        QTest::newRow("termsCompareExactly")
            << QStringList{"b"} << QByteArray("{\"promptTerms\":[\"B\",\" b\"],\"replacements\":[]}")
            << QStringList{"b", "B", " b"} << QStringList{"claw>Claude"} << 0 << true;
        // Find texts decide, not ids. "claw" is in the list, so "other" is dropped; the first
        // "lama" is added; the second then meets the one just added and is dropped too, although
        // its id is different.
        QTest::newRow("existingFindTextWins")
            << QStringList{"b"}
            << QByteArray("{\"promptTerms\":[],\"replacements\":[") + entryJson(kIdB, "claw", "other") + ","
                   + entryJson(kIdB, "lama", "llama") + "," + entryJson(kIdA, "lama", "second") + "]}"
            << QStringList{"b"} << QStringList{"claw>Claude", "lama>llama"} << 0 << true;
        // The find text is new, so the entry goes in although its id is taken. It needs another id
        // then, which the check for distinct ids in importMerges() covers.
        QTest::newRow("sameIdOtherFindTextAppended")
            << QStringList{"b"}
            << QByteArray("{\"promptTerms\":[],\"replacements\":[") + entryJson(kIdA, "pars", "parse") + "]}"
            << QStringList{"b"} << QStringList{"claw>Claude", "pars>parse"} << 0 << true;
        // Entries with "" and " \t" are counted as skipped, which makes 2, and do not spoil the
        // rest of the file: the term "c" and the entry after them still arrive.
        QTest::newRow("blankFindTextSkipped")
            << QStringList{"b"}
            << QByteArray("{\"promptTerms\":[\"c\"],\"replacements\":[") + entryJson(kIdB, "", "x") + ","
                   + entryJson(kIdB, " \t", "y") + "," + entryJson(kIdB, "ok", "fine") + "]}"
            << QStringList{"b", "c"} << QStringList{"claw>Claude", "ok>fine"} << 2 << true;
        // A file is taken whole or not at all: the term "new" is readable here, but without the
        // replacements key it must not be added.
        QTest::newRow("missingReplacementsKey")
            << QStringList{"b"} << QByteArray("{\"promptTerms\":[\"new\"]}") << QStringList{"b"}
            << QStringList{"claw>Claude"} << 0 << false;
        // One incomplete entry refuses the whole file, including the valid term that stands before
        // it.
        QTest::newRow("entryWithoutTo")
            << QStringList{"b"}
            << QByteArray("{\"promptTerms\":[\"new\"],\"replacements\":[{\"id\":\"") + kIdB + "\",\"from\":\"x\"}]}"
            << QStringList{"b"} << QStringList{"claw>Claude"} << 0 << false;
        QTest::newRow("termOfWrongType")
            << QStringList{"b"} << QByteArray("{\"promptTerms\":[1],\"replacements\":[]}") << QStringList{"b"}
            << QStringList{"claw>Claude"} << 0 << false;
        QTest::newRow("notJson") << QStringList{"b"} << QByteArray("promptTerms = a") << QStringList{"b"}
                                 << QStringList{"claw>Claude"} << 0 << false;
        // Valid JSON is not enough; the top level has to be an object.
        QTest::newRow("topLevelArray") << QStringList{"b"} << QByteArray("[]") << QStringList{"b"}
                                       << QStringList{"claw>Claude"} << 0 << false;
    }
    void importMerges()
    {
        QFETCH(QStringList, termsBefore);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, termsAfter);
        QFETCH(QStringList, pairsAfter);
        QFETCH(int, skipped);
        QFETCH(bool, accepted);

        // Sets the starting list directly instead of through an editor, because the existing entry
        // needs the fixed id kIdA.
        m_appState->updateSettings([&](UserSettings& settings) {
            settings.dictionary.promptTerms = termsBefore;
            settings.dictionary.replacements = {DictionaryEntry{QUuid(QString::fromLatin1(kIdA)), "claw", "Claude"}};
        });
        // Written out now, so that settingsBefore already holds the starting list when the refused
        // rows compare the file with it.
        QVERIFY(m_appState->settings().save());
        const QByteArray settingsBefore = savedSettingsFile(*m_appState);
        const QString path = m_home->filePath(QStringLiteral("dictionary.json"));
        QVERIFY(TestFiles::write(path, file));

        DictionaryEditor editor(*m_appState);
        // importFile() is a coroutine; waitFor() runs the event loop until it has finished and
        // hands back its result.
        const auto imported = QCoro::waitFor(editor.importFile(path));
        QCOMPARE(bool(imported), accepted);
        QCOMPARE(editor.dictionary().promptTerms, termsAfter);
        QCOMPARE(pairs(editor.dictionary()), pairsAfter);
        if (!accepted) {
            QCOMPARE(imported.error().kind, DictionaryError::Kind::NotADictionary);
            QCOMPARE(savedSettingsFile(*m_appState), settingsBefore);
            // A refused import carries an error and no value, so the checks on *imported below
            // must not be reached.
            return;
        }
        QCOMPARE(imported->skippedWithoutFrom, skipped);
        QCOMPARE(stored(), editor.dictionary());
        // Every row keeps an id of its own; the existing entry keeps its id.
        QSet<QUuid> ids;
        for (const DictionaryEntry& entry : editor.dictionary().replacements) ids.insert(entry.id);
        // The set drops repeated ids, so the sizes agree only if all ids differ. In
        // sameIdOtherFindTextAppended two entries must give two ids.
        QCOMPARE(ids.size(), editor.dictionary().replacements.size());
        QCOMPARE(editor.dictionary().replacements.first().id, QUuid(QString::fromLatin1(kIdA)));
    }

    // The counterpart of sameIdOtherFindTextAppended: the list is empty, so the file's id is free
    // and has to be kept.
    void importKeepsTheFileIds()
    {
        const QString path = m_home->filePath(QStringLiteral("dictionary.json"));
        QVERIFY(TestFiles::write(path, QByteArray("{\"promptTerms\":[],\"replacements\":[") + entryJson(kIdB, "x", "y") + "]}"));
        DictionaryEditor editor(*m_appState);
        QVERIFY(QCoro::waitFor(editor.importFile(path)));
        QCOMPARE(editor.dictionary().replacements.first().id, QUuid(QString::fromLatin1(kIdB)));
    }

    void unreadableImportsChangeNothing_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missingFile") << "absent.json";
        QTest::newRow("folder") << "folder";
    }
    void unreadableImportsChangeNothing()
    {
        QFETCH(QString, relative);
        QDir(m_home->path()).mkdir(QStringLiteral("folder"));
        DictionaryEditor editor(*m_appState);
        // With a term in the list, an import that cleared it before failing would be noticed.
        editor.addTerm(QStringLiteral("kept"));
        const auto imported = QCoro::waitFor(editor.importFile(m_home->filePath(relative)));
        QVERIFY(!imported);
        QCOMPARE(imported.error().kind, DictionaryError::Kind::Unreadable);
        QVERIFY(!imported.error().errorDescription().isEmpty());
        QCOMPARE(editor.dictionary().promptTerms, QStringList{"kept"});
    }

    // Only a regular file of a sane size is read: a FIFO would hold the window until some writer
    // came, a device like /dev/zero never ends. Each is refused at once, by name.
    void refusedImportsChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("fifo") << "fifo" << int(DictionaryError::Kind::NotAFile);
        QTest::newRow("device") << "device" << int(DictionaryError::Kind::NotAFile);
        QTest::newRow("too large") << "large" << int(DictionaryError::Kind::TooLarge);
    }
    void refusedImportsChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, expected);
        // The path for the "device" row; the other two kinds replace it below.
        QString path = QStringLiteral("/dev/zero");
        if (kind == QLatin1String("fifo")) {
            path = m_home->filePath(QStringLiteral("pipe.json"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("large")) {
            // Sparse: a valid start, then nothing but zero bytes up to one byte past the limit.
            path = m_home->filePath(QStringLiteral("huge.json"));
            QVERIFY(TestFiles::write(path, "{\"promptTerms\":[\"x\"],\"replacements\":[]}"));
            QVERIFY(QFile::resize(path, DictionaryEditor::kMaxImportBytes + 1));
        }
        DictionaryEditor editor(*m_appState);
        editor.addTerm(QStringLiteral("kept"));
        // Read after the term was added, so the bytes compared at the end already include it and
        // any later write would show.
        const QByteArray before = savedSettingsFile(*m_appState);
        const auto imported = QCoro::waitFor(editor.importFile(path));
        QVERIFY(!imported);
        QCOMPARE(int(imported.error().kind), expected);
        QVERIFY2(imported.error().errorDescription().contains(QFileInfo(path).fileName()), qPrintable(imported.error().errorDescription()));
        QCOMPARE(editor.dictionary().promptTerms, QStringList{"kept"});
        QCOMPARE(savedSettingsFile(*m_appState), before);
    }

    // Tens of thousands of entries, with repeats inside the file, entries already present and ids
    // already taken: every rule of the merge holds at this size too.
    void largeImportMergesEveryEntryOnce()
    {
        DictionaryConfig existing;
        for (int i = 0; i < 1000; ++i) {
            existing.promptTerms << QStringLiteral("term %1").arg(i);
            existing.replacements << DictionaryEntry{QUuid::createUuid(), QStringLiteral("from %1").arg(i), QStringLiteral("old")};
        }
        m_appState->updateSettings([&](UserSettings& settings) { settings.dictionary = existing; });

        DictionaryConfig file;
        for (int i = 0; i < 50000; ++i) {
            // i % 40000 gives 40000 different terms and 10000 repeats. "term 0" to "term 999" are
            // already in the list, so 39000 are added and the list ends at 40000.
            file.promptTerms << QStringLiteral("term %1").arg(i % 40000);
            // Entries 1000 to 1009 carry the ids of existing entries 0 to 9 under new find texts.
            const QUuid id = i >= 1000 && i < 1010 ? existing.replacements.at(i - 1000).id : QUuid::createUuid();
            // i % 45000 gives 45000 find texts, the last 5000 entries repeating the first ones.
            // With 1000 already present 44000 are added, making 45000. The replacement carries i
            // itself, so the checks can tell which of two entries with the same find text was
            // taken.
            file.replacements << DictionaryEntry{id, QStringLiteral("from %1").arg(i % 45000), QStringLiteral("new %1").arg(i)};
        }
        const QString path = m_home->filePath(QStringLiteral("large.json"));
        QVERIFY(TestFiles::write(path, QJsonDocument(file.toJson()).toJson(QJsonDocument::Compact)));

        DictionaryEditor editor(*m_appState);
        const auto imported = QCoro::waitFor(editor.importFile(path));
        QVERIFY(imported);
        QCOMPARE(imported->termsAdded, 39000);
        QCOMPARE(imported->replacementsAdded, 44000);
        const DictionaryConfig& merged = editor.dictionary();
        QCOMPARE(merged.promptTerms.size(), 40000);
        // New terms follow the 1000 existing ones in the file's order, so the first one added
        // stands at index 1000.
        QCOMPARE(merged.promptTerms.at(1000), QStringLiteral("term 1000"));
        QCOMPARE(merged.promptTerms.last(), QStringLiteral("term 39999"));
        QCOMPARE(merged.replacements.size(), 45000);
        QCOMPARE(merged.replacements.at(999).to, QStringLiteral("old"));  // present entries are never changed
        QCOMPARE(merged.replacements.at(1000).from, QStringLiteral("from 1000"));
        QCOMPARE(merged.replacements.at(1000).to, QStringLiteral("new 1000"));
        // Entries 45000 to 49999 repeat "from 0" to "from 4999" and add nothing, which leaves
        // entry 44999 as the last one taken.
        QCOMPARE(merged.replacements.last().to, QStringLiteral("new 44999"));
        QSet<QUuid> ids;
        for (const DictionaryEntry& entry : merged.replacements) ids.insert(entry.id);
        // Fails if entries 1000 to 1009 kept the ids they share with existing entries 0 to 9.
        QCOMPARE(ids.size(), merged.replacements.size());
        QCOMPARE(stored(), merged);
    }

    void exportRoundTrips()
    {
        DictionaryEditor editor(*m_appState);
        const QString empty = m_home->filePath(QStringLiteral("empty.json"));
        QVERIFY(QCoro::waitFor(editor.exportFile(empty)));
        // Both keys are written even when their lists are empty. The import refuses a file without
        // "replacements", so leaving one out would make an empty export unusable.
        QCOMPARE(TestFiles::read(empty), QByteArray("{\"promptTerms\":[],\"replacements\":[]}"));

        editor.addTerm(QStringLiteral("Kubernetes"));
        editor.addTerm(QStringLiteral("path/with/slashes"));
        const auto id = editor.addReplacement(QStringLiteral("parla scribe"), QStringLiteral("Parlanscribe"));
        const QString path = m_home->filePath(QStringLiteral("dictionary.json"));
        QVERIFY(QCoro::waitFor(editor.exportFile(path)));
        const QByteArray bytes = TestFiles::read(path);
        QVERIFY(!bytes.contains('\n'));
        // Ids are written in upper case and without braces, whereas QUuid's own text is in lower
        // case.
        QVERIFY(bytes.contains(id->toString(QUuid::WithoutBraces).toUpper().toUtf8()));

        // Into another user's empty dictionary: everything arrives, ids included.
        const DictionaryConfig exported = editor.dictionary();
        // Cleared through the AppState while the editor stays in use; the import that follows has
        // to merge into the emptied list and not into one the editor remembers.
        m_appState->updateSettings([](UserSettings& settings) { settings.dictionary = {}; });
        QVERIFY(QCoro::waitFor(editor.importFile(path)));
        QCOMPARE(editor.dictionary(), exported);
        // And once more into itself: nothing new.
        const auto again = QCoro::waitFor(editor.importFile(path));
        // Neither count can be negative, so a sum of 0 means that both are 0.
        QCOMPARE(again->termsAdded + again->replacementsAdded, 0);
    }

    void failedExportKeepsTheFileThere_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<int>("reason");  // the errno the system gives
        QTest::newRow("missingFolder") << "absent/dictionary.json" << false << ENOENT;
        // existing.json is a regular file, so using it as a folder in the path gives ENOTDIR and
        // not ENOENT.
        QTest::newRow("parentIsAFile") << "existing.json/dictionary.json" << false << ENOTDIR;
        QTest::newRow("destinationIsAFolder") << "folder" << false << EISDIR;
        // The full disk is imitated by a limit on file size, so the reason is EFBIG, not the
        // ENOSPC of a disk that is really full. The destination is the existing file itself, the
        // case where a write in place would destroy it.
        QTest::newRow("fullDisk") << "existing.json" << true << EFBIG;
    }
    void failedExportKeepsTheFileThere()
    {
        QFETCH(QString, relative);
        QFETCH(bool, fullDisk);
        QFETCH(int, reason);
        const QString existing = m_home->filePath(QStringLiteral("existing.json"));
        QVERIFY(TestFiles::write(existing, "the user's earlier export"));
        // The folder is given something inside, so the end of the test can tell that the export
        // did not replace it.
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("folder/inside")));
        DictionaryEditor editor(*m_appState);
        // Fifty terms make more than 800 bytes of JSON, well past the limit of 64 set below, so
        // the write cannot fit.
        for (int i = 0; i < 50; ++i) editor.addTerm(QStringLiteral("term number %1").arg(i));

        Result<void, DictionaryError> exported;
        {
            // Built for the fullDisk row alone, and gone with this block, before the checks read
            // files and report results. The result is declared outside so that it outlives the
            // limit.
            std::optional<FileSizeLimit> limit;
            if (fullDisk) limit.emplace(64);
            exported = QCoro::waitFor(editor.exportFile(m_home->filePath(relative)));
        }
        QVERIFY(!exported);
        QCOMPARE(exported.error().kind, DictionaryError::Kind::WriteFailed);
        // The log's detail names the system's reason in English; the screen's text, in the
        // desktop's language, whatever that is.
        const QString detail = exported.error().detail;
        QVERIFY2(detail.endsWith(QStringLiteral(": ") + QString::fromStdString(englishErrorText(reason))), qPrintable(detail));
        QVERIFY2(exported.error().errorDescription().contains(L10n::systemErrorText(reason)), qPrintable(exported.error().errorDescription()));
        // Holds for all rows, and matters most for fullDisk, where this file was the destination.
        QCOMPARE(TestFiles::read(existing), QByteArray("the user's earlier export"));
        QVERIFY(QDir(m_home->filePath(QStringLiteral("folder"))).exists(QStringLiteral("inside")));
        // No temporary file is left beside the destination.
        const QStringList left = QDir(m_home->path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

// Creates a QCoreApplication without a GUI: the test needs no display, yet has the event loop that
// QCoro::waitFor() runs.
QTEST_GUILESS_MAIN(DictionaryEditorTest)
#include "DictionaryEditorTest.moc"
