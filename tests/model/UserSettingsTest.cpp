#include "model/UserSettings.h"
#include "base/Log.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

QJsonObject defaultObject()
{
    return QJsonDocument::fromJson(*UserSettings().encode()).object();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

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
    QByteArray text = compact(defaultObject());
    Q_ASSERT(text.contains(from));
    return text.replace(from, to);
}

QJsonObject replacement(const QString& id)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("from"), QStringLiteral("gpt")}, {QStringLiteral("to"), QStringLiteral("GPT")}};
}

QByteArray withDictionary(const QJsonValue& terms, const QJsonArray& replacements)
{
    return withMember(QStringLiteral("dictionary"),
                      QJsonObject{{QStringLiteral("promptTerms"), terms}, {QStringLiteral("replacements"), replacements}});
}

}  // namespace

class UserSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesFolderButNoFile()
    {
        TempHome home;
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
        QVERIFY(!settings.ttsSpeaker.has_value());
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<std::function<bool(const UserSettings&)>>("check");
        const std::function<bool(const UserSettings&)> any = [](const UserSettings&) { return true; };
        const QString upperId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

        QTest::newRow("defaults") << compact(defaultObject()) << true << any;
        QTest::newRow("language de") << withMember(QStringLiteral("language"), QStringLiteral("de")) << false << any;
        QTest::newRow("language Ru") << withMember(QStringLiteral("language"), QStringLiteral("Ru")) << false << any;
        QTest::newRow("language en")
            << withMember(QStringLiteral("language"), QStringLiteral("en")) << true
            << std::function([](const UserSettings& s) { return s.language == TranscriptionLanguage::English; });
        QTest::newRow("insertionMode autoinsert")
            << withMember(QStringLiteral("insertionMode"), QStringLiteral("autoinsert")) << false << any;
        QTest::newRow("ttsEngine qwen3")
            << withMember(QStringLiteral("ttsEngine"), QStringLiteral("qwen3")) << true
            << std::function([](const UserSettings& s) { return s.ttsEngine == TTSEngineType::Qwen3; });
        QTest::newRow("ttsSpeaker missing")
            << withMember(QStringLiteral("ttsSpeaker"), QJsonValue::Undefined) << true
            << std::function([](const UserSettings& s) { return !s.ttsSpeaker; });
        QTest::newRow("ttsSpeaker null")
            << withMember(QStringLiteral("ttsSpeaker"), QJsonValue::Null) << true
            << std::function([](const UserSettings& s) { return !s.ttsSpeaker; });
        QTest::newRow("ttsSpeaker empty")
            << withMember(QStringLiteral("ttsSpeaker"), QString()) << true
            << std::function([](const UserSettings& s) { return s.ttsSpeaker == QString(); });
        QTest::newRow("ttsSpeaker number") << withMember(QStringLiteral("ttsSpeaker"), 3) << false << any;
        QTest::newRow("extra key") << withMember(QStringLiteral("futureOption"), true) << true << any;
        QTest::newRow("missing onboarding flag")
            << withMember(QStringLiteral("hasCompletedOnboarding"), QJsonValue::Undefined) << false << any;
        QTest::newRow("flag as string") << withMember(QStringLiteral("launchAtLogin"), QStringLiteral("true")) << false << any;
        QTest::newRow("modelName null") << withMember(QStringLiteral("modelName"), QJsonValue::Null) << false << any;
        QTest::newRow("keyCode 49.5") << withText("\"keyCode\":49", "\"keyCode\":49.5") << false << any;
        QTest::newRow("keyCode beyond 64 bits")
            << withText("\"keyCode\":49", "\"keyCode\":9223372036854775808") << false << any;
        QTest::newRow("keyCode 36.0")
            << withText("\"keyCode\":49", "\"keyCode\":36.0") << true
            << std::function([](const UserSettings& s) { return s.hotkey.keyCode == 36; });
        QTest::newRow("hotkey without modifiers")
            << withMember(QStringLiteral("hotkey"), QJsonObject{{QStringLiteral("keyCode"), 49}}) << false << any;
        QTest::newRow("rate as integer 1")
            << withText("\"ttsRate\":0.5", "\"ttsRate\":1") << true
            << std::function([](const UserSettings& s) { return s.ttsRate == 1.0f; });
        QTest::newRow("rate beyond 32 bits") << withText("\"ttsRate\":0.5", "\"ttsRate\":1e39") << false << any;
        QTest::newRow("vad beyond 64 bits") << withText("\"vadSensitivity\":0.5", "\"vadSensitivity\":1e999") << false << any;
        QTest::newRow("upper-case replacement id")
            << withDictionary(QJsonArray{QStringLiteral("Kubernetes")}, {replacement(upperId)}) << true
            << std::function([upperId](const UserSettings& s) {
                   return s.dictionary.replacements.size() == 1 && s.dictionary.replacements[0].id == QUuid(upperId)
                          && s.dictionary.promptTerms == QStringList{QStringLiteral("Kubernetes")};
               });
        QTest::newRow("lower-case replacement id")
            << withDictionary(QJsonArray(), {replacement(upperId.toLower())}) << true << any;
        QTest::newRow("replacement id not a UUID")
            << withDictionary(QJsonArray(), {replacement(QStringLiteral("not-a-uuid"))}) << false << any;
        QTest::newRow("replacement id in braces")
            << withDictionary(QJsonArray(), {replacement(QLatin1Char('{') + upperId + QLatin1Char('}'))}) << false << any;
        QTest::newRow("replacement without to")
            << withDictionary(QJsonArray(), {QJsonObject{{QStringLiteral("id"), upperId}, {QStringLiteral("from"), QStringLiteral("a")}}})
            << false << any;
        QTest::newRow("prompt term not a string") << withDictionary(QJsonArray{1}, {}) << false << any;
        QTest::newRow("top level array") << QByteArray("[]") << false << any;
        QTest::newRow("not JSON") << QByteArray("{\"language\":") << false << any;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        QFETCH(std::function<bool(const UserSettings&)>, check);
        const std::optional<UserSettings> decoded = UserSettings::decode(json);
        QCOMPARE(decoded.has_value(), accepted);
        if (decoded) QVERIFY(check(*decoded));
    }

    void encodingIsCompactWithShortestNumbers()
    {
        UserSettings settings;
        settings.dictionary.replacements.append(DictionaryEntry{QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
                                                                QStringLiteral("a"), QStringLiteral("b")});
        const QByteArray text = *settings.encode();
        QVERIFY(!text.contains('\n') && !text.contains(": "));
        QVERIFY(text.contains("\"ttsTemperature\":0.3"));
        QVERIFY(text.contains("\"ttsTopP\":0.8,") || text.endsWith("\"ttsTopP\":0.8}"));
        QVERIFY(text.contains("\"ttsRepetitionPenalty\":1.1"));
        QVERIFY(!text.contains("0.30000001"));
        QVERIFY(text.contains("\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\""));
        QVERIFY(!text.contains("ttsSpeaker"));
        QCOMPARE(QJsonDocument::fromJson(text).object().size(), 24);
        settings.ttsSpeaker = QString();
        QCOMPARE(QJsonDocument::fromJson(*settings.encode()).object().size(), 25);
    }

    void roundTripKeepsEveryValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::newRow("0.1") << 0.1f;
        QTest::newRow("1.1") << 1.1f;
        QTest::newRow("just above 1") << std::nextafter(1.0f, 2.0f);
        QTest::newRow("largest") << std::numeric_limits<float>::max();
        QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min();
        QTest::newRow("negative") << -2.75e-7f;
    }

    void roundTripKeepsEveryValue()
    {
        QFETCH(float, value);
        TempHome home;
        UserSettings settings;
        settings.ttsRate = value;
        settings.ttsEosLogitBias = -value;
        settings.vadSensitivity = 0.1 + 0.2;
        settings.ttsSpeaker = QStringLiteral("Serena");
        settings.language = TranscriptionLanguage::Auto;
        settings.dictionary.promptTerms = {QStringLiteral("ggml"), QStringLiteral("ggml")};
        settings.dictionary.replacements.append(DictionaryEntry{QUuid::createUuid(), QStringLiteral("x"), QStringLiteral("y")});
        settings.hotkey = HotkeyConfig{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
        QVERIFY(settings.save());
        const UserSettings loaded = UserSettings::load();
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
        QTest::newRow("C locale") << QLocale::c() << QStringLiteral("en");
    }

    void defaultTranslationTargetFollowsLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(UserSettings::defaultTranslationTargetLanguage(locale), expected);
        const QLocale previous;
        QLocale::setDefault(locale);
        QCOMPARE(UserSettings().translationTargetLanguage, expected);
        QLocale::setDefault(previous);
    }

    void unreadableFileIsKeptAsideBeforeTheNextSave()
    {
        TempHome home;
        const QString path = UserSettings::fileURL();
        const QByteArray original = withMember(QStringLiteral("language"), QStringLiteral("de"));
        QVERIFY(TestFiles::write(path, original));

        Log::Capture capture;
        UserSettings settings = UserSettings::load();
        QCOMPARE(settings, UserSettings());
        settings.language = TranscriptionLanguage::English;
        QVERIFY(settings.save());

        const QStringList aside = QDir(home.dataDirectory()).entryList({QStringLiteral("settings.json.invalid-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(TestFiles::read(home.dataDirectory() + QLatin1Char('/') + aside[0]), original);
        QVERIFY(UserSettings::load().language == TranscriptionLanguage::English);
        QVERIFY(capture.contains(aside[0]));
        QVERIFY(!capture.contains(home.path()));  // file names only
    }

    void failedSavesAreLoggedAndWriteNothing()
    {
        TempHome home;
        UserSettings settings;
        QVERIFY(settings.save());
        const QByteArray saved = TestFiles::read(UserSettings::fileURL());
        QVERIFY(!saved.isEmpty());

        Log::Capture capture;
        settings.ttsVolume = std::numeric_limits<float>::infinity();
        QVERIFY(!settings.save());
        QCOMPARE(TestFiles::read(UserSettings::fileURL()), saved);
        QVERIFY(capture.contains(QStringLiteral("com.parlanscribe.UserSettings: Settings not saved")));

        // A folder in the file's place makes the write itself fail.
        QVERIFY(QFile::remove(UserSettings::fileURL()));
        QVERIFY(QDir().mkpath(UserSettings::fileURL()));
        QVERIFY(!UserSettings().save());
        QVERIFY(capture.contains(QStringLiteral("Could not save settings.json")));
        QVERIFY(QFileInfo(UserSettings::fileURL()).isDir());
    }
};

QTEST_GUILESS_MAIN(UserSettingsTest)
#include "UserSettingsTest.moc"
