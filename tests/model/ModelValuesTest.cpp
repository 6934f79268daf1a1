/*
 * Pins the small value types of the model: the texts that stand for their cases, the localised
 * text behind each key, and how statuses, errors and onboarding steps compare. rawValues() walks
 * an enumeration through allCases(), toString() and fromString(), and rawValuesAreTheStoredForms()
 * compares the outcome with literal lists. The text checks depend on the language that
 * L10n::install() last set: initTestCase() chooses English, and localeChangesTheTexts() ends on
 * English again.
 */
#include "model/AppError.h"
#include "model/AudioFileFormat.h"
#include "model/InsertionMode.h"
#include "model/OnboardingStep.h"
#include "model/OnboardingStepState.h"
#include "model/PipelineStatus.h"
#include "model/TTSEngineType.h"
#include "model/TranscriptionLanguage.h"
#include "model/TranscriptionSource.h"
#include "base/L10n.h"

#include <QStringList>
#include <QTest>

#include <memory>

namespace {

// Raw values in case order, and the round trip through fromString, for one enumeration.
template <typename E>
QStringList rawValues()
{
    QStringList values;
    for (E value : allCases<E>()) {
        values.append(toString(value));
        // A case that doesn't come back adds an extra entry, so the comparison with the expected
        // list fails and shows the marker right after the value at fault.
        if (fromString<E>(toString(value)) != value) values.append(QStringLiteral("<no round trip>"));
    }
    return values;
}

}  // namespace

class ModelValuesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    // The order of each list counts as well as its texts: a case renamed, added or moved in
    // allCases() fails its row.
    void rawValuesAreTheStoredForms_data()
    {
        QTest::addColumn<QStringList>("actual");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("TranscriptionLanguage") << rawValues<TranscriptionLanguage>()
                                               << QStringList{"ru", "en", "es", "auto"};
        QTest::newRow("InsertionMode") << rawValues<InsertionMode>()
                                       << QStringList{"autoInsert", "insertOnButton", "copyOnly"};
        QTest::newRow("TTSEngineType") << rawValues<TTSEngineType>() << QStringList{"system", "qwen3"};
        QTest::newRow("TranscriptionSource") << rawValues<TranscriptionSource>() << QStringList{"microphone", "file"};
        QTest::newRow("AudioFileFormat")
            << rawValues<AudioFileFormat>()
            << QStringList{"mp3", "wav", "m4a", "flac", "ogg", "mp4", "mov", "mkv", "webm", "ts"};
    }

    void rawValuesAreTheStoredForms()
    {
        QFETCH(QStringList, actual);
        QFETCH(QStringList, expected);
        QCOMPARE(actual, expected);
    }

    void otherTextsFindNothing()
    {
        // Matching is exact and by letter case, with no short forms: "Ru" and "mic" find nothing
        // although "ru" and "microphone" do.
        QVERIFY(!fromString<TranscriptionLanguage>(u"Ru"));
        QVERIFY(!fromString<TranscriptionLanguage>(u"de"));
        QVERIFY(!fromString<InsertionMode>(u"copyonly"));
        QVERIFY(!fromString<TTSEngineType>(u""));
        QVERIFY(!fromString<TranscriptionSource>(u"mic"));
        QVERIFY(!fromString<AudioFileFormat>(u"MP3"));
        QVERIFY(!fromString<AudioFileFormat>(u"aac"));
        QVERIFY(fromString<AudioFileFormat>(u"mp3") == AudioFileFormat::Mp3);
        QCOMPARE(supportedExtensions().size(), 10);
        QCOMPARE(supportedFormatsText(), QStringLiteral("mp3, wav, m4a, flac, ogg, mp4, mov, mkv, webm, ts"));
        // Auto has the raw value "auto" but no recognition code, so a caller must handle the empty
        // result; Spanish gives its raw value.
        QVERIFY(!recognitionCode(TranscriptionLanguage::Auto));
        QCOMPARE(recognitionCode(TranscriptionLanguage::Spanish), QStringLiteral("es"));
    }

    void everyKeyHasAnEnglishText()
    {
        QList<const char*> keys;
        for (auto value : allCases<TranscriptionLanguage>()) keys << nameKey(value);
        for (auto value : allCases<InsertionMode>()) keys << nameKey(value) << descriptionKey(value);
        for (auto value : allCases<TTSEngineType>()) keys << nameKey(value);
        // The loop walks the error kinds by number up to SoundServerUnavailable, so that must stay
        // the last kind; one added after it would go unchecked.
        for (int kind = 0; kind <= int(AppError::Kind::SoundServerUnavailable); ++kind)
            keys << localisationKey(AppError::Kind(kind));
        for (auto status : {PipelineStatus::idle(), PipelineStatus::loading(), PipelineStatus::recording(),
                            PipelineStatus::transcribing(), PipelineStatus::retranscribing(), PipelineStatus::inserting()})
            keys << status.statusKey();
        // 4 languages, 3 insertion modes with 2 keys each, 2 engines and 6 statuses make 18, which
        // leaves 16 error kinds. A new language, mode or engine changes the sum.
        QCOMPARE(keys.size(), 34);
        for (const char* key : keys) {
            const QString text = L10n::text(key);
            // A lookup that gives back the key itself counts as a missing text; the key is also
            // the failure message, to show which one.
            QVERIFY2(!text.isEmpty() && text != QLatin1String(key), key);
        }
        QCOMPARE(displayName(TranscriptionLanguage::Auto), L10n::text("language.auto"));
    }

    void errorDescriptionsPutThePayloadIn()
    {
        QCOMPARE(localisationKey(AppError::Kind::WhisperTranscriptionFailed), "error.transcriptionFailed %@");
        QCOMPARE(localisationKey(AppError::Kind::AudioEngineStartFailed), "error.audioEngineFailed %@");
        QCOMPARE(localisationKey(AppError::Kind::MicrophoneCapturedByOtherApp), "error.microphoneCaptured");
        const QString description = AppError::modelNotFound(QStringLiteral("large-v3-turbo")).errorDescription();
        QVERIFY(description.contains(QStringLiteral("large-v3-turbo")));
        // Neither the key's own form of the placeholder nor Qt's may be left in the finished text.
        QVERIFY(!description.contains(QStringLiteral("%1")) && !description.contains(QStringLiteral("%@")));
        // A payload that looks like a placeholder is put in as it is.
        QVERIFY(AppError::modelCorrupted(QStringLiteral("%1 %2")).errorDescription().contains(QStringLiteral("%1 %2")));
        QCOMPARE(PipelineStatus::error(AppError(AppError::Kind::PastePermissionDenied)).statusText(),
                 L10n::text("error.pasteFailed"));
    }

    void localeChangesTheTexts()
    {
        // All three languages are installed before the one check, so English is back in place even
        // when the check fails.
        L10n::install(QLocale(QLocale::Russian));
        const QString russian = PipelineStatus::recording().statusText();
        L10n::install(QLocale(QLocale::Spanish));
        const QString spanish = PipelineStatus::recording().statusText();
        L10n::install(QLocale(QLocale::English));
        const QString english = PipelineStatus::recording().statusText();
        QVERIFY(russian != english && spanish != english && russian != spanish);
    }

    void statusEquality()
    {
        const auto notFound = [](const char* name) {
            return PipelineStatus::error(AppError::modelNotFound(QString::fromLatin1(name)));
        };
        QVERIFY(notFound("a") == notFound("a"));
        QVERIFY(notFound("a") != notFound("b"));
        // Same payload, other kind: both must match for two errors to be equal.
        QVERIFY(notFound("a") != PipelineStatus::error(AppError::modelCorrupted(QStringLiteral("a"))));
        // An error with an empty payload is still an error and not the idle status.
        QVERIFY(PipelineStatus::idle() != notFound(""));
        QVERIFY(PipelineStatus() == PipelineStatus::idle());
        // Kinds without payload ignore any text handed in.
        QVERIFY(AppError(AppError::Kind::ModelNotLoaded, QStringLiteral("x")) == AppError(AppError::Kind::ModelNotLoaded));
    }

    void activeStatuses()
    {
        // Active covers recording and both kinds of transcribing; loading and inserting, though
        // work is going on, don't count.
        QVERIFY(PipelineStatus::recording().isActive());
        QVERIFY(PipelineStatus::transcribing().isActive());
        QVERIFY(PipelineStatus::retranscribing().isActive());
        QVERIFY(!PipelineStatus::idle().isActive());
        QVERIFY(!PipelineStatus::loading().isActive());
        QVERIFY(!PipelineStatus::inserting().isActive());
        QVERIFY(!PipelineStatus::error(AppError(AppError::Kind::WhisperAborted)).isActive());
    }

    void onboardingSteps()
    {
        QVERIFY(onboardingStepFromRawValue(3) == OnboardingStep::DownloadModel);
        // Raw values run from 0 to 5, so 6 is the first one past the end.
        QVERIFY(!onboardingStepFromRawValue(6));
        QVERIFY(!onboardingStepFromRawValue(-1));
        QVERIFY(nextStep(OnboardingStep::TestTranscription) == OnboardingStep::Complete);
        QVERIFY(!nextStep(OnboardingStep::Complete));
        QCOMPARE(allCases<OnboardingStep>().size(), 6);
        // A step's place in allCases() is also its raw value: place 3 is DownloadModel.
        for (int i = 0; i < 6; ++i) QCOMPARE(int(allCases<OnboardingStep>()[i]), i);

        QVERIFY(OnboardingStepState::failed(QStringLiteral("x")) == OnboardingStepState::failed(QStringLiteral("x")));
        QVERIFY(OnboardingStepState::failed(QStringLiteral("x")) != OnboardingStepState::failed(QStringLiteral("y")));
        // A failure without a message still differs from idle.
        QVERIFY(OnboardingStepState::failed(QString()) != OnboardingStepState::idle());
        QVERIFY(OnboardingStepState() == OnboardingStepState::idle());
    }
};

QTEST_GUILESS_MAIN(ModelValuesTest)
#include "ModelValuesTest.moc"
