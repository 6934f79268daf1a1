/*
 * Checks one entry of the file transcription list: its state when new, how it is compared, its
 * length and estimate as clock texts, and the text and language it shows. An entry is built from
 * an address and a length in seconds, and the rest is set through its public fields.
 * displayText_data() changes one entry step by step, and resultWith() supplies the results for it
 * and for effectiveLanguage().
 */
#include "model/ClockText.h"
#include "model/TranscriptionFile.h"
#include "base/L10n.h"

#include <QTest>

#include <limits>

namespace {

// Takes the segments before the language, the reverse of their order in FileTranscriptionResult,
// so a caller that needs only a language passes {} for the segments. The three numbers after the
// text are filler that no check here compares.
FileTranscriptionResult resultWith(const QString& text, std::optional<QList<TranscriptionSegment>> segments = {},
                                   std::optional<QString> language = {})
{
    return FileTranscriptionResult{text, 1, text.size(), 0.5, std::move(language), std::move(segments)};
}

}  // namespace

class TranscriptionFileTest : public QObject {
    Q_OBJECT
private slots:
    void newEntry()
    {
        const TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/tmp/talks/Interview.M4A")), 125.4);
        QCOMPARE(file.filename(), QStringLiteral("Interview.M4A"));
        QVERIFY(file.status == TranscriptionFileStatus::Pending);
        QCOMPARE(file.progress, 0.0);
        QVERIFY(file.language == TranscriptionLanguage::Auto);
        QVERIFY(!file.result && !file.error && !file.translatedText && !file.translationLanguage
                && !file.translatedSegments && !file.summary && !file.processingStartTime);
        QVERIFY(!file.isTranslating && !file.showTranslation && !file.showTimestamps && !file.isSummarizing
                && !file.isServerStarting && !file.showSummary);
        // The clock drops fractions: 125.4 s is 2:05. The estimate is a twentieth of the length,
        // 6.27 s, shown as 0:06.
        QCOMPARE(file.formattedDuration(), QStringLiteral("2:05"));
        QCOMPARE(file.estimatedProcessingTime(), QStringLiteral("0:06"));
        QVERIFY(!file.displayText());
        QVERIFY(!file.effectiveLanguage());
    }

    void entriesCompareById()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a.wav"));
        TranscriptionFile first(url, 1.0);
        const TranscriptionFile second(url, 1.0);
        QVERIFY(!(first == second));
        // A copy keeps the id, so it stays equal to its source after status and progress change,
        // while two entries for the same address and length differ.
        const TranscriptionFile before = first;
        first.status = TranscriptionFileStatus::Completed;
        first.progress = 1.0;
        QVERIFY(first == before);
    }

    void clockTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("estimate");  // of a file this long
        QTest::newRow("65.9") << 65.9 << "1:05" << "0:03";
        QTest::newRow("3599.99") << 3599.99 << "59:59" << "2:59";
        QTest::newRow("3600") << 3600.0 << "1:00:00" << "3:00";
        QTest::newRow("3725") << 3725.0 << "1:02:05" << "3:06";
        QTest::newRow("two hours") << 7200.0 << "2:00:00" << "6:00";
        // The estimate has no hours: 86400 / 20 = 4320 s is 72:00, while the clock reads 24:00:00.
        QTest::newRow("a day") << 86400.0 << "24:00:00" << "72:00";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0:00" << "0:00";
        QTest::newRow("negative") << -5.0 << "0:00" << "0:00";
        // A stream that doesn't say its length.
        const QString unknown = L10n::text(QT_TRID_NOOP("fileTranscription.duration.unknown"));
        // Both sides read the text through the same lookup, so the row holds in whatever language
        // is in force.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << unknown << unknown;
        // Past the range of a signed 64-bit integer the texts are those of its largest value,
        // 9223372036854775807 s: 2562047788015215 h 30 min 7 s on the clock and 153722867280912930
        // min 7 s in the estimate, as 1e300 / 20 is past the range too.
        QTest::newRow("1e300") << 1e300 << "2562047788015215:30:07" << "153722867280912930:07";
    }

    void clockTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, clock);
        QFETCH(QString, estimate);
        const TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp3")), seconds);
        QCOMPARE(file.formattedDuration(), clock);
        QCOMPARE(file.estimatedProcessingTime(), estimate);
    }

    void displayText_data()
    {
        QTest::addColumn<TranscriptionFile>("file");
        QTest::addColumn<std::optional<QString>>("expected");
        const TranscriptionFile blank(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp3")), 10.0);
        const QList<TranscriptionSegment> segments{{QStringLiteral("Hello."), 59.5, 3601.2},
                                                   {QStringLiteral("Bye."), 3601.2, 3602.0}};
        const QList<TranscriptionSegment> translated{{QStringLiteral("Hola."), 0.0, 1.9}};

        // Each row stores a copy of the entry as it stands, and the changes add up from row to
        // row, so moving a row or an assignment changes the rows after it.
        TranscriptionFile file = blank;
        QTest::newRow("nothing") << file << std::optional<QString>();
        file.showSummary = file.showTranslation = file.showTimestamps = true;
        QTest::newRow("flags without texts") << file << std::optional<QString>();
        file.result = resultWith(QStringLiteral("Hello. Bye."));
        QTest::newRow("timestamps without segments") << file << std::optional(QStringLiteral("Hello. Bye."));
        file.result = resultWith(QStringLiteral("Hello. Bye."), segments);
        // The summary and translation flags are still on here, but with no such texts the
        // original's lines are shown.
        QTest::newRow("timed lines")
            << file << std::optional(QStringLiteral("[0:59 - 1:00:01] Hello.\n[1:00:01 - 1:00:02] Bye."));
        file.showTimestamps = false;
        file.translatedText = QStringLiteral("Hola. Adiós.");
        QTest::newRow("translation") << file << std::optional(QStringLiteral("Hola. Adiós."));
        file.showTimestamps = true;
        file.translatedSegments = QList<TranscriptionSegment>();
        // An empty list of segments falls back to the translated text, and not to the timed lines
        // of the original, which the result still holds.
        QTest::newRow("translation with empty segments") << file << std::optional(QStringLiteral("Hola. Adiós."));
        file.translatedSegments = translated;
        file.result = resultWith(QStringLiteral("Hello. Bye."));
        QTest::newRow("translated timed lines without result segments")
            << file << std::optional(QStringLiteral("[0:00 - 0:01] Hola."));
        file.summary = QStringLiteral("A greeting.");
        QTest::newRow("summary wins") << file << std::optional(QStringLiteral("A greeting."));
        file.showSummary = false;
        file.showTranslation = false;
        file.showTimestamps = false;
        QTest::newRow("plain result") << file << std::optional(QStringLiteral("Hello. Bye."));
    }

    void displayText()
    {
        QFETCH(TranscriptionFile, file);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(file.displayText(), expected);
    }

    void effectiveLanguage()
    {
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp3")), 1.0);
        QVERIFY(!file.effectiveLanguage());
        file.language = TranscriptionLanguage::Russian;
        QCOMPARE(file.effectiveLanguage(), QStringLiteral("ru"));
        // A result without a language leaves the chosen one in force; one that names a language
        // overrides it, here "en" over "ru".
        file.result = resultWith(QStringLiteral("x"));
        QCOMPARE(file.effectiveLanguage(), QStringLiteral("ru"));
        file.result = resultWith(QStringLiteral("x"), {}, QStringLiteral("en"));
        QCOMPARE(file.effectiveLanguage(), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(TranscriptionFileTest)
#include "TranscriptionFileTest.moc"
