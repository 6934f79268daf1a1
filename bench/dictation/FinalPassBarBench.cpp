// The final pass's bar as the panel paints it, for the first passes of a few starts: the fill of
// the 120 px bar (PassProgressView, rendered and cropped) halfway through each pass and at the
// moment its text arrives, beside the pass's wall and CPU time and the count of its words. Each
// start loads the model anew, runs a few live chunks (fitted contexts, the language detected)
// and then the passes, one after the other, through FinalRetranscriber, as a dictation's end
// does. Starts share one cost memory (as the application's data folder keeps it), which the
// first start finds empty.
//
// Models have a real shape with a random encoder and a scripted decoder (bench/ScriptedSpeech.h).
//   bench-final-pass-bar [--dir DIR] [--shape base|large-v3-turbo] [--threads N] [--seconds S]
//                        [--starts N] [--passes N]
#include "ScriptedSpeech.h"

#include "app/PassProgressView.h"
#include "dictation/FinalRetranscriber.h"
#include "dictation/ProgressEstimate.h"
#include "dictation/WhisperEngine.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kBarWidth = 120;  // the panel's

struct Report {
    double ms;
    double fraction;
};

// The pixels of the bar's middle row painted in the fill's colour (the antialiased edge by its
// share), or -1 for the sliding segment of work with no measure.
double fillPixels(double fraction)
{
    PassProgressView view;
    view.resize(kBarWidth, PassProgressView::kHeight);
    view.setFraction(fraction);
    if (view.isIndeterminate()) return -1;
    const QImage crop = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor fill(0x5b, 0x8c, 0xff);
    double pixels = 0;
    for (int x = 0; x < crop.width(); ++x) {
        const QColor c = QColor::fromRgba(crop.pixel(x, crop.height() / 2));
        // The groove is faint white; the fill's share of a pixel shows in its blue over red.
        const double share = std::clamp(double(c.blue() - c.red()) / (fill.blue() - fill.red()), 0.0, 1.0);
        pixels += share * c.alphaF();
    }
    return pixels;
}

// What the bar showed `ms` into the pass: the last report by then (none yet: the sliding segment
// the panel shows from the stop).
double shownAt(const QList<Report>& reports, double ms)
{
    double shown = -1;
    for (const Report& r : reports)
        if (r.ms <= ms && r.fraction < 1) shown = r.fraction;
    return shown;
}

QString pixelsText(double pixels)
{
    return pixels < 0 ? QStringLiteral("slide") : QString::number(pixels, 'f', 1);
}

QCoro::Task<int> bench(QString directory, QString shape, int threads, double seconds, int starts, int passes)
{
    const QString model = scriptedBenchModel(directory, shape);
    if (model.isEmpty()) co_return 1;
    const QString memory = QDir(directory).filePath(QStringLiteral("bench-recognition-cost.json"));
    QFile::remove(memory);
    const std::vector<float> audio = benchAudio(seconds);
    const std::vector<float> chunk = benchAudio(4.0);
    std::printf("shape %s, %d threads, %.0f s passes; bar %d px\n", qPrintable(shape), threads, seconds, kBarWidth);
    std::printf("%5s %4s | %8s %8s | %7s %7s | %5s\n", "start", "pass", "wall ms", "cpu ms", "mid px", "text px", "words");
    for (int start = 1; start <= starts; ++start) {
        auto loaded = WhisperEngine::load(model, threads, WhisperEngine::Device::Cpu, memory);
        if (!loaded) co_return 1;
        const std::shared_ptr<WhisperEngine> engine = *loaded;
        for (int i = 0; i < 3; ++i) {
            auto live = engine->transcribe(chunk, std::nullopt, std::nullopt, WhisperEngine::AudioContext::Fitted);
            if (!co_await std::move(live)) co_return 1;
        }
        for (int pass = 1; pass <= passes; ++pass) {
            QList<Report> reports;
            QElapsedTimer clock;
            FinalRetranscriber::ProgressHandler onProgress = [&](double fraction) {
                reports.append({double(clock.nsecsElapsed()) / 1e6, fraction});
            };
            FinalRetranscriber retranscriber;
            const double cpuStart = ProgressEstimate::now(ProgressEstimate::Measure::ProcessCpuTime);
            clock.start();
            auto run = retranscriber.retranscribe(audio, std::nullopt, DictionaryConfig{}, engine, std::move(onProgress),
                                                  QStringLiteral("en"));
            const auto text = co_await std::move(run);
            const double wallMs = double(clock.nsecsElapsed()) / 1e6;
            const double cpuMs = ProgressEstimate::now(ProgressEstimate::Measure::ProcessCpuTime) - cpuStart;
            if (!text) co_return 1;
            std::printf("%5d %4d | %8.0f %8.0f | %7s %7s | %5lld\n", start, pass, wallMs, cpuMs,
                        qPrintable(pixelsText(fillPixels(shownAt(reports, wallMs / 2)))),
                        qPrintable(pixelsText(fillPixels(shownAt(reports, wallMs)))),
                        static_cast<long long>(text->split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
            std::fflush(stdout);
        }
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*=false\ncom.parlanscribe.*.warning=true"));
    QString directory = QDir::temp().filePath(QStringLiteral("parlanscribe-bench"));
    QString shape = QStringLiteral("base");
    int threads = 6;
    double seconds = 20;
    int starts = 2;
    int passes = 2;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--dir") && hasValue) directory = arguments[++i];
        else if (argument == QLatin1String("--shape") && hasValue) shape = arguments[++i];
        else if (argument == QLatin1String("--threads") && hasValue) threads = arguments[++i].toInt();
        else if (argument == QLatin1String("--seconds") && hasValue) seconds = arguments[++i].toDouble();
        else if (argument == QLatin1String("--starts") && hasValue) starts = arguments[++i].toInt();
        else if (argument == QLatin1String("--passes") && hasValue) passes = arguments[++i].toInt();
        else {
            std::fprintf(stderr, "usage: bench-final-pass-bar [--dir DIR] [--shape base|large-v3-turbo] [--threads N] "
                                 "[--seconds S] [--starts N] [--passes N]\n");
            return 2;
        }
    }
    return QCoro::waitFor(bench(directory, shape, threads, seconds, starts, passes));
}
