#include "app/PanelText.h"
#include "app/PanelTextView.h"
#include "app/PassProgressView.h"
#include "app/TranscriptionView.h"
#include "app/WaveformView.h"
#include "model/AppState.h"
#include "base/L10n.h"
#include "support/TempHome.h"

#include <QLabel>
#include <QPushButton>
#include <QEvent>
#include <QImage>
#include <QTest>

Q_DECLARE_METATYPE(PipelineStatus)
Q_DECLARE_METATYPE(InsertionMode)
Q_DECLARE_METATYPE(TranscriptionView::Controls)

namespace {

struct Fixture {
    TempHome home;
    AppState appState;
    QStringList calls;
    TranscriptionView view{appState,
                           {[this] { calls << QStringLiteral("stop"); }, [this] { calls << QStringLiteral("insert"); },
                            [this] { calls << QStringLiteral("cancel"); }, [this] { calls << QStringLiteral("skip"); }}};

    Fixture() { view.show(); }

    void set(const PipelineStatus& status, InsertionMode mode, const QString& confirmed, const QString& pending)
    {
        appState.updateSettings([mode](UserSettings& s) { s.insertionMode = mode; });
        appState.setConfirmedText(confirmed);
        appState.setPendingText(pending);
        appState.setPipelineStatus(status);
    }

    QPushButton* button(const char* name) { return view.findChild<QPushButton*>(QLatin1String(name)); }
    PassProgressView* bar() { return view.findChild<PassProgressView*>(QStringLiteral("retranscriptionProgress")); }
};

// The bar as painted, on black: each pixel's share of the fill colour, summed over the bar (the
// groove's faint white adds nothing to blue minus red). A fill edge halfway into a column counts
// half of that column.
double paintedFill(QWidget& bar)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    bar.render(&image);
    const QColor fill(0x5b, 0x8c, 0xff);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += double(qBlue(pixel) - qRed(pixel)) / double(fill.blue() - fill.red());
        }
    return sum;
}

// Counts the paints a widget gets: what reaches the screen, not what a render would draw.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class TranscriptionViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void showsTheControlThatFitsAndFiresItsCallback_data()
    {
        QTest::addColumn<PipelineStatus>("status");
        QTest::addColumn<InsertionMode>("mode");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<TranscriptionView::Controls>("controls");
        QTest::addColumn<QString>("button");  // clicked; empty when there is none
        QTest::addColumn<QString>("call");

        using C = TranscriptionView::Controls;
        const QString text = QStringLiteral("Some words");
        QTest::newRow("recording, nothing yet") << PipelineStatus::recording() << InsertionMode::AutoInsert << QString() << C::Stop << QStringLiteral("stopButton") << QStringLiteral("stop");
        QTest::newRow("transcribing") << PipelineStatus::transcribing() << InsertionMode::CopyOnly << text << C::Stop << QStringLiteral("stopButton") << QStringLiteral("stop");
        // The recording is over: no "Listening…" over the final pass, whatever its text.
        QTest::newRow("retranscribing, no words") << PipelineStatus::retranscribing() << InsertionMode::CopyOnly << QString() << C::Retranscription << QStringLiteral("skipButton") << QStringLiteral("skip");
        QTest::newRow("retranscribing wins over active") << PipelineStatus::retranscribing() << InsertionMode::InsertOnButton << text << C::Retranscription << QStringLiteral("skipButton") << QStringLiteral("skip");
        QTest::newRow("insert on button: insert") << PipelineStatus::idle() << InsertionMode::InsertOnButton << text << C::InsertOrCancel << QStringLiteral("insertButton") << QStringLiteral("insert");
        QTest::newRow("insert on button: cancel, no text") << PipelineStatus::idle() << InsertionMode::InsertOnButton << QString() << C::InsertOrCancel << QStringLiteral("cancelButton") << QStringLiteral("cancel");
        QTest::newRow("insert on button, error status") << PipelineStatus::error(AppError(AppError::Kind::PastePermissionDenied)) << InsertionMode::InsertOnButton << text << C::InsertOrCancel << QStringLiteral("cancelButton") << QStringLiteral("cancel");
        QTest::newRow("auto insert, idle") << PipelineStatus::idle() << InsertionMode::AutoInsert << text << C::None << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("copy only, idle") << PipelineStatus::idle() << InsertionMode::CopyOnly << text << C::None << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("loading") << PipelineStatus::loading() << InsertionMode::CopyOnly << QString() << C::None << QStringLiteral("") << QStringLiteral("");
    }

    void showsTheControlThatFitsAndFiresItsCallback()
    {
        QFETCH(PipelineStatus, status);
        QFETCH(InsertionMode, mode);
        QFETCH(QString, confirmed);
        QFETCH(TranscriptionView::Controls, controls);
        QFETCH(QString, button);
        QFETCH(QString, call);

        Fixture f;
        f.set(status, mode, confirmed, QString());
        QCOMPARE(f.view.controls(), controls);
        const QStringList all{QStringLiteral("stopButton"), QStringLiteral("skipButton"), QStringLiteral("insertButton"),
                              QStringLiteral("cancelButton")};
        for (const QString& name : all) {
            const bool expected = name == button || (controls == TranscriptionView::Controls::InsertOrCancel
                                                     && (name == QLatin1String("insertButton") || name == QLatin1String("cancelButton")));
            QCOMPARE(f.button(qPrintable(name))->isVisible(), expected);
        }
        // The spinner row stands in for the text until the first words arrive, while they may.
        QCOMPARE(f.view.findChild<QWidget*>(QStringLiteral("placeholder"))->isVisible(),
                 confirmed.isEmpty() && controls != TranscriptionView::Controls::Retranscription);
        QCOMPARE(f.view.findChild<PanelTextView*>()->isVisible(), !confirmed.isEmpty());
        if (button.isEmpty()) return;
        QTest::mouseClick(f.button(qPrintable(button)), Qt::LeftButton);
        QCOMPARE(f.calls, QStringList{call});
    }

    // The final pass says what it does, and its bar follows the progress within it.
    void finalPassSaysWhatItDoesAndItsProgress()
    {
        Fixture f;
        f.set(PipelineStatus::retranscribing(), InsertionMode::CopyOnly, QString(), QString());
        PassProgressView* bar = f.bar();
        QVERIFY(bar && bar->isVisible());
        f.appState.setRetranscriptionProgress(0.37);
        QCOMPARE(bar->fraction(), 0.37);
        QStringList shown;
        for (const QLabel* label : f.view.findChildren<QLabel*>())
            if (label->isVisible()) shown << label->text();
        QVERIFY2(shown.contains(QStringLiteral("Recognising the whole recording…")), qPrintable(shown.join(u'|')));
        QVERIFY2(!shown.contains(QStringLiteral("Listening…")), qPrintable(shown.join(u'|')));
    }

    // A pass reports a few times a second, each time a little further: every report moves the
    // painted fill by its own share of the bar, however small (a crawl past the expected cost
    // moves by hundredths of a pixel), and the bar is full only at 1, which the text brings.
    void eachReportChangesThePaintedFill_data()
    {
        QTest::addColumn<QList<double>>("reports");
        QTest::newRow("from the stop, a tick's worth at a time") << QList<double>{0.004, 0.008, 0.012, 0.016, 0.02};
        QTest::newRow("midway") << QList<double>{0.41, 0.4142, 0.4183, 0.4225};
        QTest::newRow("crawling past the expected cost") << QList<double>{0.97, 0.9702, 0.9704, 0.9705};
        QTest::newRow("the last report before the text, then the text") << QList<double>{0.98, 0.999, 1.0};
    }
    void eachReportChangesThePaintedFill()
    {
        QFETCH(QList<double>, reports);
        Fixture f;
        f.set(PipelineStatus::retranscribing(), InsertionMode::CopyOnly, QString(), QString());
        PassProgressView* bar = f.bar();
        f.appState.setRetranscriptionProgress(1.0);
        const double full = paintedFill(*bar);
        QVERIFY(full > bar->width() * 4);
        f.appState.setRetranscriptionProgress(AppState::kProgressUnknown);
        PaintCounter counter;
        bar->installEventFilter(&counter);
        double previous = 0;
        for (double report : reports) {
            const int paints = counter.paints;
            f.appState.setRetranscriptionProgress(report);
            QTRY_VERIFY(counter.paints > paints);
            const double painted = paintedFill(*bar);
            const QString where = QStringLiteral("report %1: %2 of %3").arg(report).arg(painted).arg(full);
            QVERIFY2(painted > previous, qPrintable(where));
            // As wide as the report says, to within the rounded ends' corners.
            const double wide = PassProgressView::fillWidth(report, bar->width());
            QVERIFY2(std::abs(painted / full * bar->width() - wide) < 1, qPrintable(where));
            // Short of the end, visibly: at least a pixel's worth stays empty.
            QVERIFY2((painted <= full - 1) == (report < 1), qPrintable(where));
            previous = painted;
        }
    }

    // Where the end of a dictation has no measure of how far it is (the stop before the pass has
    // begun; the live text's completion after a pass without text, or a skipped one), the bar
    // shows work going on: a segment that moves, never a full or a frozen bar. The pass's first
    // report takes over.
    void unknownProgressShowsWorkGoing_data()
    {
        QTest::addColumn<double>("before");
        QTest::newRow("at the stop") << 0.0;
        QTest::newRow("after a pass without text") << 1.0;
        QTest::newRow("after a skipped pass") << 0.43;
    }
    void unknownProgressShowsWorkGoing()
    {
        QFETCH(double, before);
        Fixture f;
        f.set(PipelineStatus::retranscribing(), InsertionMode::CopyOnly, QString(), QString());
        PassProgressView* bar = f.bar();
        f.appState.setRetranscriptionProgress(1.0);
        const double full = paintedFill(*bar);
        f.appState.setRetranscriptionProgress(before);
        f.appState.setRetranscriptionProgress(AppState::kProgressUnknown);
        QVERIFY(bar->isIndeterminate());
        const QImage first = bar->grab().toImage();
        QVERIFY(paintedFill(*bar) < full * 0.5);
        QTRY_VERIFY(bar->grab().toImage() != first);
        QVERIFY(paintedFill(*bar) < full * 0.5);

        f.appState.setRetranscriptionProgress(0.05);
        QVERIFY(!bar->isIndeterminate());
        QVERIFY(std::abs(paintedFill(*bar) / full * bar->width() - PassProgressView::fillWidth(0.05, bar->width())) < 1);
    }

    void insertNeedsTextAndItsKeysFollowTheButtons()
    {
        Fixture f;
        f.set(PipelineStatus::idle(), InsertionMode::InsertOnButton, QString(), QString());
        f.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        QVERIFY(!f.button("insertButton")->isEnabled());
        QVERIFY(f.button("cancelButton")->isEnabled());
        QTest::keyClick(&f.view, Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(f.calls.isEmpty());

        f.appState.setPendingText(QStringLiteral("still pending"));  // pending text alone is enough
        QVERIFY(f.button("insertButton")->isEnabled());
        QTest::keyClick(&f.view, Qt::Key_Return);
        QTRY_COMPARE(f.calls, QStringList{QStringLiteral("insert")});
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QTRY_COMPARE(f.calls, (QStringList{QStringLiteral("insert"), QStringLiteral("cancel")}));
    }

    void textFollowsTheStateMasked()
    {
        Fixture f;
        f.set(PipelineStatus::transcribing(), InsertionMode::CopyOnly, QStringLiteral("Hello"), QStringLiteral("wor ld"));
        auto* text = f.view.findChild<PanelTextView*>();
        QCOMPARE(text->text().plainText(), QStringLiteral("Hello \u2588\u2588\u2588 \u2588\u2588"));
        f.appState.setPendingText(QString());
        QCOMPARE(text->text().plainText(), QStringLiteral("Hello"));
    }

    void panelSizeStaysWithinItsBounds_data()
    {
        QTest::addColumn<int>("words");
        QTest::newRow("one word") << 1;
        QTest::newRow("a long dictation") << 400;
    }

    void panelSizeStaysWithinItsBounds()
    {
        QFETCH(int, words);
        Fixture f;
        f.set(PipelineStatus::recording(), InsertionMode::CopyOnly, QStringLiteral("word ").repeated(words).trimmed(), QString());
        const QSize size = f.view.sizeHint();
        QVERIFY(size.width() >= TranscriptionView::kMinimumWidth && size.width() <= TranscriptionView::kMaximumWidth);
        QVERIFY(size.height() > 40 && size.height() <= TranscriptionView::kMaximumHeight);
        if (words > 1) {
            // Too long to fit: the text is clipped, and the Stop button keeps its room.
            f.view.resize(size);
            QTRY_VERIFY(f.view.findChild<PanelTextView*>()->isClipped());
            const QPushButton* stop = f.button("stopButton");
            QVERIFY(stop->mapTo(&f.view, QPoint(0, stop->height())).y() <= size.height());
        }
    }

    // However long the dictation, the panel lays out only the newest text it can show, stays
    // within its bounds and fades the cut-off top.
    void hugeTextShowsItsNewestWords_data()
    {
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("pending");
        const QString words = QStringLiteral("lorem ipsum ").repeated(87382);
        QTest::newRow("8 MB word") << QString(8 << 20, u'w') << QString();
        QTest::newRow("1 MB of words") << words + QStringLiteral("end.") << QString();
        QTest::newRow("1 MB of pending words") << QStringLiteral("Start.") << words;
    }
    void hugeTextShowsItsNewestWords()
    {
        QFETCH(QString, confirmed);
        QFETCH(QString, pending);
        Fixture f;
        f.set(PipelineStatus::transcribing(), InsertionMode::CopyOnly, confirmed, pending);
        const auto* text = f.view.findChild<PanelTextView*>();
        QVERIFY(text->text().plainText().size() <= PanelText::kShownCharacters);
        QVERIFY(text->text().cutBefore);
        if (pending.isEmpty()) QVERIFY(confirmed.endsWith(text->text().confirmed));
        const QSize size = f.view.sizeHint();
        QVERIFY(size.width() <= TranscriptionView::kMaximumWidth && size.height() <= TranscriptionView::kMaximumHeight);
        f.view.resize(size);
        QTRY_VERIFY(text->isClipped());
        QVERIFY(!f.view.grab().isNull());
    }

    void meterIsAShiftRegisterOfLevelChanges()
    {
        WaveformView meter(5, 3);
        for (float level : {0.5f, 0.5f, 0.5f}) meter.setLevel(level);  // a steady level moves nothing
        QCOMPARE(meter.animatedLevels(), (QList<qreal>{0, 0, 0, 0, 0.5}));
        for (float level : {0.1f, 0.2f, 0.3f, 0.4f, 0.6f}) meter.setLevel(level);
        QCOMPARE(meter.animatedLevels().first(), qreal(0.1f));  // the oldest dropped out on the left
        QCOMPARE(meter.animatedLevels().last(), qreal(0.6f));
        meter.setLevel(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(meter.animatedLevels().last(), 0.0);
        QCOMPARE(WaveformView::barHeight(0.5), 10.0);
        QCOMPARE(WaveformView::barHeight(0.1), 4.0);
        QCOMPARE(WaveformView::barHeight(1.0), 20.0);
    }

    void eachRecordingStartsTheMeterFromSilence()
    {
        Fixture f;
        f.set(PipelineStatus::recording(), InsertionMode::CopyOnly, QString(), QString());
        auto* meter = f.view.findChild<WaveformView*>();
        f.appState.setAudioLevel(0.8f);
        QCOMPARE(meter->animatedLevels().last(), qreal(0.8f));
        f.appState.setAudioLevel(0.0f);
        f.appState.setPipelineStatus(PipelineStatus::idle());
        f.appState.setAudioLevel(0.3f);
        f.appState.setPipelineStatus(PipelineStatus::recording());
        QCOMPARE(meter->animatedLevels(), (QList<qreal>{0, 0, 0, 0, 0}));
    }
};

QTEST_MAIN(TranscriptionViewTest)
#include "TranscriptionViewTest.moc"
