/*
 * Checks how user settings are turned into JSON and back, how they are saved and loaded, and what
 * becomes of a settings file that can't be read in full. The helpers at the top start from the
 * encoded defaults and change one part, so that a decoding row can damage one field and leave its
 * neighbours good. Tests that work on disk create a TempHome first, then go through load(), save()
 * and fileURL(), and look at the LoadReport, the folder and the captured log. The C locale,
 * LOCPATH, Qt's default locale and the L10n language belong to the whole process, so a test that
 * changes one puts it back for the next.
 */
#include "model/UserSettings.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "support/CompiledLocale.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// The base for the changed inputs below. encode() gives an optional, read here without a check:
// this relies on default settings being encodable, which they would not be with an infinite number
// among them.
QJsonObject defaultObject()
{
    return QJsonDocument::fromJson(*UserSettings().encode()).object();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An Undefined value takes the key out, while Null leaves the key there with a JSON null. The
// decoder treats the two differently for some fields, so rows must pick the one they mean.
QByteArray withMember(const QString& key, const QJsonValue& value)
{
    QJsonObject object = defaultObject();
    if (value.isUndefined()) object.remove(key);
    else object.insert(key, value);
    return compact(object);
}

// Numbers whose exact spelling matters (49.5, 1) are patched into the text itself.
QByteArray withText(const QByteArray& from, const QByteArray& to)
{
    // The pattern must match the compact spelling of the default exactly, for example "keyCode":49
    // without a space.
    QByteArray text = compact(defaultObject());
    // If a default changes, the pattern is no longer found and replace() would do nothing: the row
    // would then decode plain defaults instead of its damaged number.
    Q_ASSERT(text.contains(from));
    return text.replace(from, to);
}

// The id is taken as plain text, not as a QUuid, so that rows can pass malformed ids and choose
// upper or lower case.
QJsonObject replacement(const QString& id)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("from"), QStringLiteral("gpt")}, {QStringLiteral("to"), QStringLiteral("GPT")}};
}

// Replaces the whole dictionary member. The terms are a QJsonValue rather than an array, which
// leaves room for a value of another kind.
QByteArray withDictionary(const QJsonValue& terms, const QJsonArray& replacements)
{
    return withMember(QStringLiteral("dictionary"),
                      QJsonObject{{QStringLiteral("promptTerms"), terms}, {QStringLiteral("replacements"), replacements}});
}

// The C library's numbers as on a desktop with a decimal comma (Qt sets the C locale from the
// desktop's): a Russian locale compiled into a folder of the test's, whatever the machine has set
// up, and taken back at the end.
class DecimalCommaNumbers final {
public:
    // setlocale() with a null name only asks for the current locale. The answer is copied into a
    // std::string because a later setlocale() call may overwrite the C library's buffer. Both old
    // values are taken before the body changes anything.
    DecimalCommaNumbers() : m_previous(std::setlocale(LC_NUMERIC, nullptr)), m_previousPath(qgetenv("LOCPATH"))
    {
        // LOCPATH has to be set before the setlocale() call below, which looks for the compiled
        // locale in that folder.
        qputenv("LOCPATH", QFile::encodeName(compiledLocaleFolder(QStringLiteral("ru_RU.UTF-8"))));
        // setlocale() gives null and leaves the locale as it was when it can't load the name. The
        // decimal point is looked at as well, so that active() is true only when numbers really
        // use a comma.
        m_active = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && *std::localeconv()->decimal_point == ',';
    }
    ~DecimalCommaNumbers()
    {
        // qgetenv() gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. The isNull() test below keeps these apart, so an unset LOCPATH
        // is removed again rather than left empty.
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        // A desktop's own locale folder (LOCPATH) stays the one later tests see.
        if (m_previousPath.isNull()) qunsetenv("LOCPATH");
        else qputenv("LOCPATH", m_previousPath);
    }
    // Must be asked before relying on the comma: construction doesn't fail when the locale can't
    // be loaded, it only leaves this false.
    bool active() const { return m_active; }

private:
    std::string m_previous;
    QByteArray m_previousPath;
    bool m_active = false;
};

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row and reads its columns with QFETCH by name
// and type.
class UserSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesFolderButNoFile()
    {
        TempHome home;
        // The folder must be missing here, or the check after load() would not show that load()
        // made it.
        QVERIFY(!QFileInfo::exists(home.dataDirectory()));
        const UserSettings settings = UserSettings::load();
        QVERIFY(QFileInfo(home.dataDirectory()).isDir());
        QVERIFY(!QFileInfo::exists(home.dataDirectory() + QStringLiteral("/settings.json")));
        QCOMPARE(settings, UserSettings());
        QCOMPARE(settings.hotkey.keyCode, 49);
        QCOMPARE(settings.hotkey.modifiers, 768);
        QVERIFY(settings.language == TranscriptionLanguage::Russian);
        QVERIFY(settings.insertionMode == InsertionMode::CopyOnly);
        QCOMPARE(settings.llmModelId, QStringLiteral("qwen3-4b-q4km"));
        QCOMPARE(settings.ttsTemperature, 0.3f);
        // No speaker is a state of its own, different from an empty name; the encoding and
        // equality tests below rely on that.
        QVERIFY(!settings.ttsSpeaker.has_value());
    }

    // Field by field: what reads is kept, a missing key takes its default quietly, a value that
    // can't be used takes its default and is named. Only a text that is no JSON object gives none.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("unreadable");
        // The rows must stream exactly this type. Wrapping a lambda in std::function deduces its
        // signature, so the lambda has to take const UserSettings& and return bool; a bare lambda
        // or another return type would not match the column.
        QTest::addColumn<std::function<bool(const UserSettings&)>>("check");
        // For rows where decode() gives nothing, so the check isn't reached, and for the
        // lower-case id, where the point is only that no field is named as unreadable.
        const std::function<bool(const UserSettings&)> any = [](const UserSettings&) { return true; };
        // Compares the whole object, so a row using it also shows that the damaged field left its
        // neighbours alone.
        const std::function<bool(const UserSettings&)> defaults = [](const UserSettings& s) { return s == UserSettings(); };
        const QString upperId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
        const auto field = [](const char* name) { return QStringList{QString::fromLatin1(name)}; };

        QTest::newRow("defaults") << compact(defaultObject()) << true << QStringList() << defaults;
        QTest::newRow("language de") << withMember(QStringLiteral("language"), QStringLiteral("de")) << true
                                     << field("language") << defaults;
        // Codes are matched with their case: "Ru" is not taken for "ru". The default language is
        // Russian anyway, so only the named field shows that the value was refused.
        QTest::newRow("language Ru") << withMember(QStringLiteral("language"), QStringLiteral("Ru")) << true
                                     << field("language") << defaults;
        QTest::newRow("language en")
            << withMember(QStringLiteral("language"), QStringLiteral("en")) << true << QStringList()
            << std::function([](const UserSettings& s) { return s.language == TranscriptionLanguage::English; });
        QTest::newRow("insertionMode autoinsert")
            << withMember(QStringLiteral("insertionMode"), QStringLiteral("autoinsert")) << true << field("insertionMode")
            << defaults;
        QTest::newRow("ttsEngine qwen3")
            << withMember(QStringLiteral("ttsEngine"), QStringLiteral("qwen3")) << true << QStringList()
            << std::function([](const UserSettings& s) { return s.ttsEngine == TTSEngineType::Qwen3; });
        // A missing speaker and a null one both mean no speaker, and neither is reported. A null
        // modelName further down is reported, because that field has no such empty state.
        QTest::newRow("ttsSpeaker missing")
            << withMember(QStringLiteral("ttsSpeaker"), QJsonValue::Undefined) << true << QStringList()
            << std::function([](const UserSettings& s) { return !s.ttsSpeaker; });
        QTest::newRow("ttsSpeaker null")
            << withMember(QStringLiteral("ttsSpeaker"), QJsonValue::Null) << true << QStringList()
            << std::function([](const UserSettings& s) { return !s.ttsSpeaker; });
        // An optional without a value is not equal to QString(), so this passes only if the empty
        // name was kept as a value.
        QTest::newRow("ttsSpeaker empty")
            << withMember(QStringLiteral("ttsSpeaker"), QString()) << true << QStringList()
            << std::function([](const UserSettings& s) { return s.ttsSpeaker == QString(); });
        QTest::newRow("ttsSpeaker number") << withMember(QStringLiteral("ttsSpeaker"), 3) << true << field("ttsSpeaker")
                                           << defaults;
        // An unknown key is neither an error nor reported; decoding skips it.
        QTest::newRow("extra key") << withMember(QStringLiteral("futureOption"), true) << true << QStringList() << defaults;
        QTest::newRow("missing onboarding flag")
            << withMember(QStringLiteral("hasCompletedOnboarding"), QJsonValue::Undefined) << true << QStringList()
            << defaults;
        // Kinds are not converted: the text "true" is no flag, just as the text "0.5" further down
        // is no number.
        QTest::newRow("flag as string") << withMember(QStringLiteral("launchAtLogin"), QStringLiteral("true")) << true
                                        << field("launchAtLogin") << defaults;
        QTest::newRow("modelName null") << withMember(QStringLiteral("modelName"), QJsonValue::Null) << true
                                        << field("modelName") << defaults;
        // A fraction is refused, not cut off. Cutting 49.5 would give 49, which is also the
        // default, so the list of unreadable fields is what tells the two apart.
        QTest::newRow("keyCode 49.5") << withText("\"keyCode\":49", "\"keyCode\":49.5") << true << field("hotkey") << defaults;
        // This is 2^63, one more than the largest qint64, 9223372036854775807. The text is still
        // valid JSON, so only the hotkey is lost.
        QTest::newRow("keyCode beyond 64 bits")
            << withText("\"keyCode\":49", "\"keyCode\":9223372036854775808") << true << field("hotkey") << defaults;
        // What counts is the value, not the spelling: 36.0 is a whole number and is accepted.
        QTest::newRow("keyCode 36.0")
            << withText("\"keyCode\":49", "\"keyCode\":36.0") << true << QStringList()
            << std::function([](const UserSettings& s) { return s.hotkey.keyCode == 36; });
        // The hotkey is taken whole or not at all. The good keyCode 36 is dropped with the missing
        // modifiers, since half of it joined to a default would be a combination nobody chose.
        QTest::newRow("hotkey without modifiers")
            << withMember(QStringLiteral("hotkey"), QJsonObject{{QStringLiteral("keyCode"), 36}}) << true << field("hotkey")
            << defaults;
        QTest::newRow("rate as integer 1")
            << withText("\"ttsRate\":0.5", "\"ttsRate\":1") << true << QStringList()
            << std::function([](const UserSettings& s) { return s.ttsRate == 1.0f; });
        // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The JSON is
        // therefore readable and only this field is reset, unlike 1e999 in the next row.
        QTest::newRow("rate beyond 32 bits") << withText("\"ttsRate\":0.5", "\"ttsRate\":1e39") << true << field("ttsRate")
                                             << defaults;
        // Qt's JSON reader refuses the whole text for a number beyond 64 bits.
        QTest::newRow("vad beyond 64 bits") << withText("\"vadSensitivity\":0.5", "\"vadSensitivity\":1e999") << false
                                            << QStringList() << any;
        QTest::newRow("vad a string") << withMember(QStringLiteral("vadSensitivity"), QStringLiteral("0.5")) << true
                                      << field("vadSensitivity") << defaults;
        QTest::newRow("upper-case replacement id")
            << withDictionary(QJsonArray{QStringLiteral("Kubernetes")}, {replacement(upperId)}) << true << QStringList()
            << std::function([upperId](const UserSettings& s) {
                   return s.dictionary.replacements.size() == 1 && s.dictionary.replacements[0].id == QUuid(upperId)
                          && s.dictionary.promptTerms == QStringList{QStringLiteral("Kubernetes")};
               });
        QTest::newRow("lower-case replacement id")
            << withDictionary(QJsonArray(), {replacement(upperId.toLower())}) << true << QStringList() << any;
        // One damaged entry costs that entry alone, never the terms or the other entries.
        QTest::newRow("replacement id not a UUID")
            << withDictionary(QJsonArray{QStringLiteral("ggml")}, {replacement(QStringLiteral("not-a-uuid")), replacement(upperId)})
            << true << field("dictionary.replacements")
            << std::function([upperId](const UserSettings& s) {
                   return s.dictionary.promptTerms == QStringList{QStringLiteral("ggml")} && s.dictionary.replacements.size() == 1
                          && s.dictionary.replacements[0].id == QUuid(upperId);
               });
        // QUuid itself would parse an id in braces, so the decoder has to be stricter than that
        // parser.
        QTest::newRow("replacement id in braces")
            << withDictionary(QJsonArray(), {replacement(QLatin1Char('{') + upperId + QLatin1Char('}'))}) << true
            << field("dictionary.replacements") << defaults;
        QTest::newRow("replacement without to")
            << withDictionary(QJsonArray(), {QJsonObject{{QStringLiteral("id"), upperId}, {QStringLiteral("from"), QStringLiteral("a")}}})
            << true << field("dictionary.replacements") << defaults;
        // The number in the middle is dropped, and the terms around it keep their order: a, 1, b
        // becomes a, b.
        QTest::newRow("prompt term not a string")
            << withDictionary(QJsonArray{QStringLiteral("a"), 1, QStringLiteral("b")}, {}) << true
            << field("dictionary.promptTerms")
            << std::function([](const UserSettings& s) { return s.dictionary.promptTerms == QStringList{"a", "b"}; });
        // When the dictionary is no object at all it is named as a whole. The dotted names of its
        // parts appear only when the object is there and a part is bad.
        QTest::newRow("dictionary a string") << withMember(QStringLiteral("dictionary"), QStringLiteral("x")) << true
                                             << field("dictionary") << defaults;
        // The user's words and the finished guide survive a damaged neighbour.
        QJsonObject damaged = defaultObject();
        damaged.insert(QStringLiteral("vadSensitivity"), QStringLiteral("high"));
        damaged.insert(QStringLiteral("hasCompletedOnboarding"), true);
        damaged.insert(QStringLiteral("dictionary"),
                       QJsonObject{{QStringLiteral("promptTerms"), QJsonArray{"ggml", "Qwen", "whisper"}},
                                   {QStringLiteral("replacements"), QJsonArray()}});
        QTest::newRow("bad vadSensitivity beside terms")
            << compact(damaged) << true << field("vadSensitivity")
            << std::function([](const UserSettings& s) {
                   return s.dictionary.promptTerms == QStringList{"ggml", "Qwen", "whisper"} && s.hasCompletedOnboarding
                          && s.vadSensitivity == 0.5;
               });
        // An older or hand-written file with one key: the rest are defaults, and nothing is lost.
        QTest::newRow("only modelName")
            << QByteArray(R"({"modelName":"tiny"})") << true << QStringList()
            << std::function([](const UserSettings& s) {
                   UserSettings expected;
                   expected.modelName = QStringLiteral("tiny");
                   return s == expected;
               });
        // Valid JSON, yet not an object, so there are no fields to keep and decode() gives
        // nothing.
        QTest::newRow("top level array") << QByteArray("[]") << false << QStringList() << any;
        QTest::newRow("not JSON") << QByteArray("{\"language\":") << false << QStringList() << any;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QStringList, unreadable);
        QFETCH(std::function<bool(const UserSettings&)>, check);
        const std::optional<UserSettings::Decoded> decoded = UserSettings::decode(json);
        QCOMPARE(decoded.has_value(), readable);
        // The comparison above has already ended the test if the outcome was not the expected one.
        // Rows that expect no result stop here, and their last two columns are not looked at.
        if (!decoded) return;
        QCOMPARE(decoded->unreadableFields, unreadable);
        QVERIFY(check(decoded->settings));
    }

    // The user is told which settings were reset by the names the settings window shows, in the
    // interface language: every field the decoder can name has one, none is a JSON key.
    void unreadableFieldsAreNamedAsTheWindowShowsThem_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("sensitivity");
        QTest::newRow("English") << QLocale(QLocale::English) << QStringLiteral("Sensitivity");
        QTest::newRow("Russian") << QLocale(QLocale::Russian) << QStringLiteral("Чувствительность");
    }
    void unreadableFieldsAreNamedAsTheWindowShowsThem()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, sensitivity);
        // Every field holds a value of the wrong kind.
        QJsonObject broken = QJsonDocument::fromJson(*UserSettings().encode()).object();
        // keys() returns a list of its own, so the object can be changed during the loop. An array
        // fits none of the top-level fields; those of the dictionary sit one level deeper.
        for (const QString& key : broken.keys()) broken.insert(key, QJsonArray{QJsonArray()});
        // The loop doesn't reach the speaker, because an unset one is left out of the encoded
        // defaults.
        broken.insert(QStringLiteral("ttsSpeaker"), 5);
        const std::optional<UserSettings::Decoded> whole = UserSettings::decode(compact(broken));
        broken.insert(QStringLiteral("dictionary"), QJsonObject{{"promptTerms", 5}, {"replacements", 5}});
        // A second pass is needed because the dictionary is named either whole or by its parts.
        // With 25 keys, the first pass names 25 fields and the second 24 plus 2 parts; without the
        // duplicates that makes 27, which is 25 + 2.
        const std::optional<UserSettings::Decoded> parts = UserSettings::decode(compact(broken));
        QVERIFY(whole && parts);
        QStringList fields = whole->unreadableFields + parts->unreadableFields;
        fields.removeDuplicates();
        QCOMPARE(fields.size(), broken.size() + 2);  // the dictionary whole and its two parts

        L10n::install(locale);
        // A failed check returns from the slot at once, so the language is restored by a guard and
        // not by a last line.
        const auto restore = qScopeGuard([] { L10n::install(QLocale(QLocale::English)); });
        // Splitting works only while no name holds a comma and a space. Since a repeated name is
        // given once, equal counts also show that no two fields share a name.
        const QStringList names = UserSettings::displayNames(fields).split(QStringLiteral(", "));
        QCOMPARE(names.size(), fields.size());
        for (const QString& name : names) {
            QVERIFY2(!fields.contains(name) && !name.contains(QLatin1Char('.')), qPrintable(name));
        }
        QCOMPARE(UserSettings::displayNames({QStringLiteral("vadSensitivity")}), sensitivity);
        // One name once, however many of its parts were lost.
        QCOMPARE(UserSettings::displayNames({QStringLiteral("ttsPitch"), QStringLiteral("ttsPitch")}).count(QLatin1Char(',')), 0);
    }

    void encodingIsCompactWithShortestNumbers()
    {
        UserSettings settings;
        // The id is given in lower case here and expected in upper case, without braces, in the
        // text.
        settings.dictionary.replacements.append(DictionaryEntry{QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
                                                                QStringLiteral("a"), QStringLiteral("b")});
        const QByteArray text = *settings.encode();
        QVERIFY(!text.contains('\n') && !text.contains(": "));
        QVERIFY(text.contains("\"ttsTemperature\":0.3"));
        // The character after the number is part of the check, since "0.8" alone would also match
        // 0.800000012. A comma or the closing brace is accepted, so the key may stand last.
        QVERIFY(text.contains("\"ttsTopP\":0.8,") || text.endsWith("\"ttsTopP\":0.8}"));
        QVERIFY(text.contains("\"ttsRepetitionPenalty\":1.1"));
        // The check for 0.3 above would also pass on the float's longer spelling, 0.300000012, so
        // that one is ruled out here.
        QVERIFY(!text.contains("0.30000001"));
        QVERIFY(text.contains("\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\""));
        QVERIFY(!text.contains("ttsSpeaker"));
        QCOMPARE(QJsonDocument::fromJson(text).object().size(), 24);
        // An empty speaker is written where an unset one is not, which adds the 25th key.
        settings.ttsSpeaker = QString();
        QCOMPARE(QJsonDocument::fromJson(*settings.encode()).object().size(), 25);
    }

    void roundTripKeepsEveryValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("decimalComma");  // the C library's numbers as on a Russian desktop
        // Chosen to lose something if too few digits are written or the exponent is mishandled:
        // the float just above 1 differs from it by about 0.00000012, and the smallest subnormal
        // is about 1.4e-45.
        const std::pair<const char*, float> values[] = {{"0.1", 0.1f},
                                                        {"1.1", 1.1f},
                                                        {"just above 1", std::nextafter(1.0f, 2.0f)},
                                                        {"largest", std::numeric_limits<float>::max()},
                                                        {"smallest subnormal", std::numeric_limits<float>::denorm_min()},
                                                        {"negative", -2.75e-7f}};
        // Each value makes two rows, one with the numbers of the current locale and one with a
        // decimal comma. A comma written into the JSON, or expected when reading it, would break
        // the second.
        for (const auto& [name, value] : values) {
            QTest::newRow(name) << value << false;
            QTest::addRow("%s, decimal comma", name) << value << true;
        }
    }

    void roundTripKeepsEveryValue()
    {
        QFETCH(float, value);
        QFETCH(bool, decimalComma);
        // Held in an optional so that the locale changes only in the comma rows, and is put back
        // on each way out, a skip or a failed check included.
        std::optional<DecimalCommaNumbers> comma;
        if (decimalComma && !comma.emplace().active()) QSKIP("no locale with a decimal comma could be made (localedef, package locales)");
        TempHome home;
        UserSettings settings;
        settings.ttsRate = value;
        settings.ttsEosLogitBias = -value;
        // As a double this is 0.30000000000000004. It comes back equal only if it is written with
        // all 17 digits and doesn't pass through a float.
        settings.vadSensitivity = 0.1 + 0.2;
        settings.ttsSpeaker = QStringLiteral("Serena");
        settings.language = TranscriptionLanguage::Auto;
        // The repeated term is deliberate: the list must come back with both entries, in order.
        settings.dictionary.promptTerms = {QStringLiteral("ggml"), QStringLiteral("ggml")};
        settings.dictionary.replacements.append(DictionaryEntry{QUuid::createUuid(), QStringLiteral("x"), QStringLiteral("y")});
        // The largest qint64 can't be held by a double, which would round 9223372036854775807 up
        // to 9223372036854775808. Both ends must therefore travel as integers.
        settings.hotkey = HotkeyConfig{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
        // No load() comes first, and a new TempHome has no data folder yet, so save() has to
        // manage without one.
        QVERIFY(settings.save());
        const UserSettings loaded = UserSettings::load();
        // Compared by itself first because a failure here prints the two numbers. QCOMPARE
        // compares floats approximately, so the whole-object comparison below is still needed.
        QCOMPARE(loaded.ttsRate, value);
        QCOMPARE(loaded, settings);
    }

    void equalityIsFieldByField()
    {
        UserSettings none, empty;
        empty.ttsSpeaker = QString();
        QVERIFY(none != empty);
        UserSettings notANumber;
        notANumber.ttsPitch = std::numeric_limits<float>::quiet_NaN();
        // NaN is not equal to itself, so neither are settings that hold one. A shortcut that
        // treats an object as equal to itself by address would fail here.
        QVERIFY(!(notANumber == notANumber));
        UserSettings otherTerms;
        otherTerms.dictionary.promptTerms = {QStringLiteral("a")};
        QVERIFY(otherTerms != UserSettings());
    }

    void defaultTranslationTargetFollowsLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("de");
        QTest::newRow("Russian") << QLocale(QLocale::Russian) << QStringLiteral("ru");
        // The C locale names no language of its own, so the target falls back to English.
        QTest::newRow("C locale") << QLocale::c() << QStringLiteral("en");
    }

    void defaultTranslationTargetFollowsLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(UserSettings::defaultTranslationTargetLanguage(locale), expected);
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before setDefault() below.
        const QLocale previous;
        QLocale::setDefault(locale);
        // The constructor picks the target from Qt's default locale at that moment, so this object
        // has to be created after setDefault().
        QCOMPARE(UserSettings().translationTargetLanguage, expected);
        QLocale::setDefault(previous);
    }

    void unreadableFileIsKeptAsideBeforeTheNextSave()
    {
        TempHome home;
        const QString path = UserSettings::fileURL();
        const QByteArray original = compact(defaultObject()).chopped(3);  // cut short: no JSON
        QVERIFY(TestFiles::write(path, original));

        Log::Capture capture;
        UserSettings::LoadReport report;
        UserSettings settings = UserSettings::load(&report);
        QCOMPARE(settings, UserSettings());
        // No field could be told apart in the broken text, so the loss shows only in keptAsideAs.
        // Code that reports resets must look at both members.
        QVERIFY(report.unreadableFields.isEmpty());
        // The file is moved here, not copied: nothing is left at the path, so the save below can't
        // overwrite the user's text.
        QVERIFY(!QFile::exists(path));
        settings.language = TranscriptionLanguage::English;
        QVERIFY(settings.save());

        const QStringList aside = QDir(home.dataDirectory()).entryList({QStringLiteral("settings.json.invalid-*")});
        QCOMPARE(aside.size(), 1);
        // The report holds the bare file name, without its folder.
        QCOMPARE(report.keptAsideAs, std::optional<QString>(aside[0]));
        QCOMPARE(TestFiles::read(home.dataDirectory() + QLatin1Char('/') + aside[0]), original);
        QVERIFY(UserSettings::load().language == TranscriptionLanguage::English);
        QVERIFY(capture.contains(aside[0]));
        QVERIFY(!capture.contains(home.path()));  // file names only
    }

    // A file that lost fields keeps the rest; the original is copied aside and the file rewritten
    // with what was read, so the user is told once and the next start reads it whole.
    void fileThatLostFieldsKeepsTheRest()
    {
        TempHome home;
        const QString path = UserSettings::fileURL();
        QJsonObject stored = defaultObject();
        stored.insert(QStringLiteral("hasCompletedOnboarding"), true);
        stored.insert(QStringLiteral("language"), QStringLiteral("en"));
        stored.insert(QStringLiteral("ttsPitch"), QStringLiteral("loud"));
        const QByteArray original = compact(stored);
        QVERIFY(TestFiles::write(path, original));

        Log::Capture capture;
        UserSettings::LoadReport report;
        const UserSettings settings = UserSettings::load(&report);
        QVERIFY(settings.hasCompletedOnboarding);
        QVERIFY(settings.language == TranscriptionLanguage::English);
        // The refused text "loud" gives the default pitch, while the flag and the language beside
        // it keep their stored values.
        QCOMPARE(settings.ttsPitch, 1.0f);
        QCOMPARE(report.unreadableFields, QStringList{QStringLiteral("ttsPitch")});
        const QStringList aside = QDir(home.dataDirectory()).entryList({QStringLiteral("settings.json.invalid-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(report.keptAsideAs, std::optional<QString>(aside[0]));
        QCOMPARE(TestFiles::read(home.dataDirectory() + QLatin1Char('/') + aside[0]), original);
        QVERIFY(capture.contains(QStringLiteral("ttsPitch")));

        UserSettings::LoadReport again;
        // The first load() rewrote the file with the default pitch in place of "loud", so this one
        // finds nothing to report and makes no second copy. Unlike on a first start, load() writes
        // here.
        QCOMPARE(UserSettings::load(&again), settings);
        QVERIFY(again.unreadableFields.isEmpty() && !again.keptAsideAs);
        QCOMPARE(QDir(home.dataDirectory()).entryList({QStringLiteral("settings.json.invalid-*")}).size(), 1);
    }

    // A settings file that is a link to the user's own file: kept aside and replaced, the link
    // goes, and the file it pointed to keeps its content and its permissions.
    void linkedFileIsNeverChangedThroughTheLink_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // The two rows take the two ways through load(): text that is no JSON is moved aside,
        // while a file that lost a field is copied aside and rewritten. Each could reach the
        // target through the link in its own way.
        QTest::newRow("not JSON") << compact(defaultObject()).chopped(3);
        QTest::newRow("lost a field") << withMember(QStringLiteral("ttsPitch"), QStringLiteral("loud"));
    }
    void linkedFileIsNeverChangedThroughTheLink()
    {
        QFETCH(QByteArray, stored);
        TempHome home;
        const QString target = home.filePath(QStringLiteral("dotfiles/settings.json"));
        // Neither the link nor the file it points to can be created in a folder that isn't there.
        QVERIFY(QDir().mkpath(QFileInfo(target).path()) && QDir().mkpath(home.dataDirectory()));
        QVERIFY(TestFiles::write(target, stored));
        // Set explicitly, so that the mode compared at the end doesn't depend on the umask the
        // test runs under.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        // The first argument is the existing file and the second the name of the link, so the
        // settings path becomes the link.
        QVERIFY(QFile::link(target, UserSettings::fileURL()));

        UserSettings::LoadReport report;
        UserSettings::load(&report);
        QVERIFY(report.keptAsideAs);
        QCOMPARE(TestFiles::read(target), stored);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
        QCOMPARE(info.st_mode & 07777, mode_t(0644));
    }

    // A file that lost fields and cannot be rewritten (here a full disk stops the save) is read
    // again at every start: copied aside and reported once per content, not every time.
    void unrewritableFileIsReportedOncePerContent()
    {
        TempHome home;
        const QString path = UserSettings::fileURL();
        // Shorter than what a save writes in its place, so that the limit below stops only the save.
        const QByteArray first = withMember(QStringLiteral("llmModelId"), 1);
        const QByteArray second = withMember(QStringLiteral("llmModelId"), 2);
        const auto asideCopies = [&] { return QDir(home.dataDirectory()).entryList({QStringLiteral("settings.json.invalid-*")}).size(); };
        QVERIFY(TestFiles::write(path, first));
        const FileSizeLimit full(first.size());

        // The first start copies the file aside and names the field. The second and third meet the
        // same bytes, so their reports stay empty and the number of copies stays at one, although
        // the field is still unreadable.
        for (int start = 1; start <= 3; ++start) {
            UserSettings::LoadReport report;
            UserSettings::load(&report);
            QCOMPARE(TestFiles::read(path), first);  // the save failed
            QCOMPARE(report.unreadableFields, start == 1 ? QStringList{QStringLiteral("llmModelId")} : QStringList());
            QCOMPARE(bool(report.keptAsideAs), start == 1);
            QCOMPARE(asideCopies(), 1);
        }
        // Other content is news again.
        QVERIFY(TestFiles::write(path, second));
        UserSettings::LoadReport report;
        UserSettings::load(&report);
        QCOMPARE(report.unreadableFields, QStringList{QStringLiteral("llmModelId")});
        QVERIFY(report.keptAsideAs);
        QCOMPARE(asideCopies(), 2);
    }

    void failedSavesAreLoggedAndWriteNothing()
    {
        TempHome home;
        UserSettings settings;
        QVERIFY(settings.save());
        const QByteArray saved = TestFiles::read(UserSettings::fileURL());
        QVERIFY(!saved.isEmpty());

        Log::Capture capture;
        // JSON has no way to write infinity, so the save fails before the file is touched and the
        // earlier content stays as it was.
        settings.ttsVolume = std::numeric_limits<float>::infinity();
        QVERIFY(!settings.save());
        QCOMPARE(TestFiles::read(UserSettings::fileURL()), saved);
        QVERIFY(capture.contains(QStringLiteral("com.parlanscribe.UserSettings: Settings not saved")));

        // A folder in the file's place makes the write itself fail.
        QVERIFY(QFile::remove(UserSettings::fileURL()));
        QVERIFY(QDir().mkpath(UserSettings::fileURL()));
        // Fresh defaults can be encoded, so this failure comes from writing. The log line differs
        // from the one for settings that could not be encoded, which tells the two cases apart.
        QVERIFY(!UserSettings().save());
        QVERIFY(capture.contains(QStringLiteral("Could not save settings.json")));
        QVERIFY(QFileInfo(UserSettings::fileURL()).isDir());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(UserSettingsTest)
#include "UserSettingsTest.moc"
