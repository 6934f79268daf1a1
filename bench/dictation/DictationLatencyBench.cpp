// Dictation latency through the real coordinator: a generated "base"-shaped model with a scripted
// decoder on real whisper.cpp, the test microphone (PulseAudio pipe source), and the real text
// inserter pasting into a target window in another process on the test X display.
//
// Measures, per configuration (recording length × final re-transcription on/off, and with the
// recording written to its file as it is made or with no such file: its folder blocked by a plain
// file), the median of a few dictations:
//   - from the press that stops a recording to the text landing in the target window, split into
//     the live recognition's tail, the capture shut-down, the final re-transcription, the paste
//     path's fixed waits and the rest;
//   - from the press that starts a recording to the first captured buffer reaching the
//     coordinator;
// and, for comparison, how soon the platform capture alone delivers its first buffer with other
// buffer sizes and rates.
//
// Run it under scripts/test-services:
//   bench-dictation-latency [--runs N] [--long-runs N] [--short S] [--long S] [--probe-runs N]
#include "CaptureStartProbe.h"
#include "LiveMicFeeder.h"
#include "TimedPasteKeystroke.h"

#include "app/AppCoordinator.h"
#include "dictation/HotkeyManager.h"
#include "dictation/KeptRecording.h"
#include "dictation/ModelFileRecord.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/clipboard/ClipboardManager.h"
#include "platform/session/DesktopSession.h"
#include "speech/TextToSpeechService.h"
#include "support/TempHome.h"

#include "TargetWindowProcess.h"
#include "WhisperModelWriter.h"
#include "X11TestMain.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr qint64 kUs = 1000;  // µs per ms

double ms(qint64 us) { return double(us) / double(kUs); }

double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

struct Options {
    int shortRuns = 5;
    int longRuns = 3;
    double shortSeconds = 3.0;
    double longSeconds = 20.0;
    int probeRuns = 5;
};

// The moments one dictation passed through (CLOCK_MONOTONIC µs; 0: not reached).
struct Marks {
    qint64 captureStarted = 0;
    qint64 liveRecognitionEnded = 0;
    qint64 captureStopped = 0;
    qint64 finishStarted = 0;
    qint64 clipboardWritten = 0;
    qint64 finished = 0;
    qint64 panelDismissed = 0;
    bool retranscribed = false;
    std::function<void()> onChange;  // the bench's current wait looks again

    void set(qint64& mark)
    {
        if (mark == 0) mark = monotonicMicroseconds();
        if (onChange) onChange();
    }
};

// Spins the event loop until `done` holds (checked on every mark) or the time is up.
bool waitUntil(Marks& marks, const std::function<bool()>& done, int timeoutMs)
{
    if (done()) return true;
    QEventLoop loop;
    marks.onChange = [&] {
        if (done()) loop.quit();
    };
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    marks.onChange = {};
    return done();
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One dictation's figures, in ms.
struct Dictation {
    double startCall = 0;       // the starting press's own work (the capture starts in it)
    double firstBuffer = 0;     // starting press → first captured buffer at the coordinator
    double total = 0;           // stopping press → text in the target window
    double captureStop = 0;     // stopping press → capture shut down
    double liveTail = 0;        // capture shut down → live recognition ended (in-flight and last chunk)
    double finalPass = 0;       // live recognition ended → finish starts (the re-transcription, when it runs)
    double toClipboard = 0;     // finish starts → text on the clipboard (history, clipboard snapshot)
    double settle = 0;          // clipboard written → first modifier check (the settle delay)
    double modifierWait = 0;    // first modifier check → focused window looked up
    double keystrokeToText = 0; // focused window looked up → text in the target window
    double toIdle = 0;          // stopping press → dictation finished (after the clipboard restore)
    double toDismissed = 0;     // stopping press → the panel is told to hide
    bool retranscribed = false;
};

class Bench {
public:
    explicit Bench(Options options) : m_options(options) {}
    int run();

private:
    bool prepare();
    std::optional<Dictation> dictate(double seconds, bool retranscribe, bool foreignClipboard);
    bool writeRecordingFile(bool written);
    bool takeClipboardElsewhere();
    void printStopTable();
    void printStartTable();
    void printCaptureProbes();
    void printPastePathProbes();

    struct Row {
        QString recording;
        double seconds = 0;
        int runs = 0;
        bool retranscribe = false;
        bool foreignClipboard = false;  // another program holds a large image on the clipboard
        bool recordingFile = true;      // the recording is written to its file as it is made
        std::vector<Dictation> dictations;
    };

    Options m_options;
    TempHome m_home;
    Marks m_marks;  // outlives everything that reports into it
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<TranscriptionHistoryManager> m_history;
    std::unique_ptr<TextToSpeechService> m_speech;
    std::unique_ptr<DesktopSession> m_session = createDesktopSession();
    RecognitionModel m_recognitionModel;
    std::unique_ptr<AppCoordinator> m_coordinator;
    TimedPasteKeystroke* m_keystroke = nullptr;  // owned by the coordinator's text inserter
    std::unique_ptr<TargetWindowProcess> m_target;
    std::unique_ptr<LiveMicFeeder> m_mic;
    QString m_clipboardImage;  // a PNG of about 1 MB
    std::vector<Row> m_rows;
};

bool Bench::prepare()
{
    QDir().mkpath(m_home.dataDirectory());
    WhisperModelSpec spec = WhisperModelSpec::base();
    spec.words = {" the", " quick", " brown", " fox", " jumps"};
    const QString modelPath = QDir(m_home.dataDirectory()).filePath(ModelInfo::defaultModel().filename);
    const qint64 writeBegin = monotonicMicroseconds();
    std::string error;
    if (!writeWhisperModel(modelPath.toStdString(), spec, error)) {
        std::fprintf(stderr, "cannot write the model: %s\n", error.c_str());
        return false;
    }
    std::fprintf(stderr, "wrote a base-shaped scripted model in %.1f s\n", ms(monotonicMicroseconds() - writeBegin) / 1000);
    // It stands in for the published model: it counts as checked.
    ModelFileRecord::remember(modelPath, ModelInfo::defaultModel().expectedSHA256);

    m_appState = std::make_unique<AppState>();
    m_appState->updateSettings([](UserSettings& settings) {
        settings.insertionMode = InsertionMode::AutoInsert;
        settings.language = TranscriptionLanguage::English;
    });
    m_history = std::make_unique<TranscriptionHistoryManager>();
    m_speech = std::make_unique<TextToSpeechService>();
    auto keystroke = std::make_unique<TimedPasteKeystroke>(m_session->createPasteKeystroke());
    m_keystroke = keystroke.get();
    AppCoordinator::Managers managers;
    managers.textInserter = std::make_unique<TextInserter>(
        std::move(keystroke), m_session->createUserInputWatch(combinationOf(m_appState->settings().hotkey)),
        m_session->createSelectionRequestWatch());
    m_coordinator = std::make_unique<AppCoordinator>(*m_appState, *m_history, *m_speech, m_recognitionModel, *m_session,
                                                     std::move(managers));

    AppCoordinator* c = m_coordinator.get();
    QObject::connect(c, &AppCoordinator::captureStarted, c, [this] { m_marks.set(m_marks.captureStarted); });
    QObject::connect(c, &AppCoordinator::liveRecognitionEnded, c, [this] { m_marks.set(m_marks.liveRecognitionEnded); });
    QObject::connect(c, &AppCoordinator::captureStopped, c, [this] { m_marks.set(m_marks.captureStopped); });
    QObject::connect(c, &AppCoordinator::finishStarted, c, [this] { m_marks.set(m_marks.finishStarted); });
    QObject::connect(c, &AppCoordinator::dictationFinished, c, [this] { m_marks.set(m_marks.finished); });
    QObject::connect(c, &AppCoordinator::panelDismissRequested, c, [this] { m_marks.set(m_marks.panelDismissed); });
    QObject::connect(m_appState.get(), &AppState::pipelineStatusChanged, c, [this] {
        if (m_appState->pipelineStatus().kind() == PipelineStatus::Kind::Retranscribing) m_marks.retranscribed = true;
    });
    // The inserter's own write is the first clipboard change after the finish starts.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, c, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && m_marks.finishStarted != 0) m_marks.set(m_marks.clipboardWritten);
    });

    const qint64 loadBegin = monotonicMicroseconds();
    QCoro::waitFor(m_coordinator->loadModel());
    if (!m_appState->isModelLoaded()) {
        std::fprintf(stderr, "the model did not load\n");
        return false;
    }
    std::fprintf(stderr, "loaded it in %.1f s\n", ms(monotonicMicroseconds() - loadBegin) / 1000);

    m_target = std::make_unique<TargetWindowProcess>();
    if (!m_target->start()) {
        std::fprintf(stderr, "the target window did not start or get the focus\n");
        return false;
    }
    // Noise does not compress: about 1 MB of PNG, like a copied screenshot.
    QImage image(600, 500, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random() & 0xffffff);
    m_clipboardImage = m_home.filePath(QStringLiteral("clipboard.png"));
    if (!image.save(m_clipboardImage, "PNG")) {
        std::fprintf(stderr, "cannot write the clipboard image\n");
        return false;
    }
    m_mic = std::make_unique<LiveMicFeeder>();
    if (!m_mic->isOpen()) {
        std::fprintf(stderr, "cannot open the test microphone; run under scripts/test-services\n");
        return false;
    }
    return true;
}

// With `written` false, a plain file stands where the recordings' folder goes: no recording file
// can be made, and nothing is written as the dictation records.
bool Bench::writeRecordingFile(bool written)
{
    const QString folder = KeptRecording::folderIn(m_home.dataDirectory());
    // The last dictation's file goes once its text is on disk, on the writer's own thread.
    for (int i = 0; i < 100 && QFileInfo(folder).isDir() && !QDir(folder).isEmpty(); ++i) spin(20);
    const bool blocked = QFileInfo(folder).isFile();
    if (blocked == !written) return true;
    if (written) return QFile::remove(folder);
    return QDir().rmdir(folder) && QFile(folder).open(QIODevice::WriteOnly);
}

// Another program takes the clipboard: the inserter then reads every format from it before the
// paste, as it would on a desktop where the user copied something.
bool Bench::takeClipboardElsewhere()
{
    // xclip leaves a child serving the selection until someone else takes it.
    const ToolResult taken = runTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                              QStringLiteral("-t"), QStringLiteral("image/png"),
                                                              QStringLiteral("-i"), m_clipboardImage});
    if (taken.exitCode != 0) return false;
    const ToolResult targets = runTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                                QStringLiteral("-t"), QStringLiteral("TARGETS"),
                                                                QStringLiteral("-o")});
    return targets.exitCode == 0 && targets.output.contains("image/png");
}

std::optional<Dictation> Bench::dictate(double seconds, bool retranscribe, bool foreignClipboard)
{
    m_appState->updateSettings([&](UserSettings& settings) { settings.enableFinalRetranscription = retranscribe; });
    if (foreignClipboard && !takeClipboardElsewhere()) {
        std::fprintf(stderr, "xclip did not take the clipboard\n");
        return std::nullopt;
    }
    m_marks = Marks{};
    m_keystroke->clear();

    m_mic->drain();  // a live microphone has nothing stored when the recording starts
    const qint64 press1 = monotonicMicroseconds();
    m_coordinator->handleHotkey();
    const qint64 started = monotonicMicroseconds();
    if (m_appState->pipelineStatus().kind() != PipelineStatus::Kind::Recording) {
        std::fprintf(stderr, "the recording did not start\n");
        return std::nullopt;
    }
    if (!waitUntil(m_marks, [&] { return m_marks.captureStarted != 0; }, 5000)) {
        std::fprintf(stderr, "no audio reached the coordinator\n");
        return std::nullopt;
    }

    // The stopping press, from an idle event loop as the hotkey's would come.
    qint64 press2 = 0;
    {
        QEventLoop loop;
        const qint64 due = press1 + qint64(seconds * 1e6);
        QTimer::singleShot(int(std::max<qint64>(0, due - monotonicMicroseconds()) / kUs), Qt::PreciseTimer, &loop, [&] {
            press2 = monotonicMicroseconds();
            m_coordinator->handleHotkey();
            loop.quit();
        });
        loop.exec();
    }
    if (!waitUntil(m_marks, [&] { return m_marks.finished != 0; }, 180000)) {
        std::fprintf(stderr, "the dictation did not finish\n");
        return std::nullopt;
    }
    const std::optional<QString> landed = m_target->waitFor(QStringLiteral("TEXT "), 5000);
    if (!landed) {
        std::fprintf(stderr, "no text reached the target window\n");
        return std::nullopt;
    }
    const qint64 textTime = landed->section(QLatin1Char(' '), 0, 0).toLongLong();
    const QString text = m_appState->confirmedText();
    if (text.isEmpty() || !m_target->text().endsWith(text)) {
        std::fprintf(stderr, "the target window shows something other than the dictated text\n");
        return std::nullopt;
    }
    if (m_keystroke->modifierChecks().empty() || m_keystroke->focusQueries().size() != 1
        || m_keystroke->sends().size() != 1 || m_marks.clipboardWritten == 0) {
        std::fprintf(stderr, "the paste path was not seen whole\n");
        return std::nullopt;
    }
    const qint64 firstCheck = m_keystroke->modifierChecks().front().begin;
    // The keystroke's path starts with finding the window it goes to.
    const qint64 sent = m_keystroke->focusQueries().front().begin;

    Dictation d;
    d.startCall = ms(started - press1);
    d.firstBuffer = ms(m_marks.captureStarted - press1);
    d.total = ms(textTime - press2);
    d.captureStop = ms(m_marks.captureStopped - press2);
    d.liveTail = ms(m_marks.liveRecognitionEnded - m_marks.captureStopped);
    d.finalPass = ms(m_marks.finishStarted - m_marks.liveRecognitionEnded);
    d.toClipboard = ms(m_marks.clipboardWritten - m_marks.finishStarted);
    d.settle = ms(firstCheck - m_marks.clipboardWritten);
    d.modifierWait = ms(sent - firstCheck);
    d.keystrokeToText = ms(textTime - sent);
    d.toIdle = ms(m_marks.finished - press2);
    d.toDismissed = ms(m_marks.panelDismissed - press2);
    d.retranscribed = m_marks.retranscribed;
    return d;
}

int Bench::run()
{
    if (!prepare()) return 1;

    std::fprintf(stderr, "warming up…\n");
    if (!dictate(m_options.shortSeconds, false, false)) return 1;
    spin(300);

    const QString shortName = QStringLiteral("%1 s").arg(m_options.shortSeconds);
    const QString longName = QStringLiteral("%1 s").arg(m_options.longSeconds);
    const double shortSeconds = m_options.shortSeconds, longSeconds = m_options.longSeconds;
    const int shortRuns = m_options.shortRuns, longRuns = m_options.longRuns;
    m_rows = {
        {shortName, shortSeconds, shortRuns, false, false, true, {}}, {shortName, shortSeconds, shortRuns, false, false, false, {}},
        {shortName, shortSeconds, shortRuns, true, false, true, {}},  {shortName, shortSeconds, shortRuns, true, false, false, {}},
        {longName, longSeconds, longRuns, false, false, true, {}},    {longName, longSeconds, longRuns, false, false, false, {}},
        {longName, longSeconds, longRuns, true, false, true, {}},     {shortName, shortSeconds, shortRuns, false, true, true, {}},
    };
    for (Row& row : m_rows) {
        if (!writeRecordingFile(row.recordingFile)) {
            std::fprintf(stderr, "cannot %s the recordings' folder\n", row.recordingFile ? "free" : "block");
            return 1;
        }
        for (int i = 0; i < row.runs; ++i) {
            std::fprintf(stderr, "%s, final pass %s%s%s: run %d of %d\n", qPrintable(row.recording),
                         row.retranscribe ? "on" : "off", row.foreignClipboard ? ", image on the clipboard" : "",
                         row.recordingFile ? "" : ", no recording file", i + 1, row.runs);
            const std::optional<Dictation> d = dictate(row.seconds, row.retranscribe, row.foreignClipboard);
            if (!d) return 1;
            std::fprintf(stderr,
                         "  first buffer %.1f | total %.1f: live tail %.1f, capture stop %.1f, final %.1f, fin->clip %.1f, "
                         "settle %.1f, mod.check %.1f, key->text %.1f\n",
                         d->firstBuffer, d->total, d->liveTail, d->captureStop, d->finalPass, d->toClipboard, d->settle,
                         d->modifierWait, d->keystrokeToText);
            row.dictations.push_back(*d);
            spin(300);
        }
    }

    printStopTable();
    printStartTable();
    printCaptureProbes();
    printPastePathProbes();
    return 0;
}

void Bench::printStopTable()
{
    const double waits = double(TextInserter::kSettleDelay.count());
    std::printf("\nStopping press -> text in the target window (median ms of the runs; each column its own median)\n");
    std::printf("fixed waits of the paste path: settle %lld ms before the keystroke; modifier release: a check every %lld ms, "
                "up to %lld ms, only while a modifier is held (none is here: 0 ms); restore once the focused application has fetched the text "
                "and asked nothing more for %lld ms (a check every %lld ms; it delays the return to idle, not the text)\n",
                (long long)TextInserter::kSettleDelay.count(), (long long)TextInserter::kModifierPollInterval.count(),
                (long long)TextInserter::kModifierReleaseTimeout.count(), (long long)TextInserter::kQuietAfterRequest.count(),
                (long long)TextInserter::kPollInterval.count());
    std::printf("file: the recording written to its file as it was made (no: its folder blocked, nothing written); "
                "recognition = live tail (chunk in flight + last chunk) + final pass; rest = total - capture stop - "
                "recognition - fixed waits (goal <= 150 ms); clipboard: what it held before the paste (empty, or a PNG "
                "served by another program)\n\n");
    std::printf("%-9s %-5s %-9s %-4s %4s | %8s | %9s %9s %9s %9s %6s %7s %8s | %9s %8s %9s %9s | %8s %8s %5s\n", "recording",
                "final", "clipboard", "file", "runs", "total", "capt.stop", "live tail", "final", "recogn.", "waits", "rest",
                "rest max", "fin->clip", "settle+-", "mod.check", "key->text", "to hidden", "to idle", "retr.");
    for (const Row& row : m_rows) {
        auto values = [&](auto field) {
            std::vector<double> values;
            for (const Dictation& d : row.dictations) values.push_back(field(d));
            return values;
        };
        auto col = [&](auto field) { return median(values(field)); };
        auto rest = [&](const Dictation& d) { return d.total - d.captureStop - d.liveTail - d.finalPass - waits; };
        const std::vector<double> rests = values(rest);
        int retranscribed = 0;
        for (const Dictation& d : row.dictations) retranscribed += d.retranscribed ? 1 : 0;
        std::printf("%-9s %-5s %-9s %-4s %4zu | %8.1f | %9.1f %9.1f %9.1f %9.1f %6.0f %7.1f %8.1f | %9.1f %8.1f %9.1f %9.1f | %8.1f %8.1f "
                    "%3d/%zu\n",
                    qPrintable(row.recording), row.retranscribe ? "on" : "off", row.foreignClipboard ? "1 MB PNG" : "empty",
                    row.recordingFile ? "yes" : "no", row.dictations.size(), col([](const Dictation& d) { return d.total; }),
                    col([](const Dictation& d) { return d.captureStop; }), col([](const Dictation& d) { return d.liveTail; }),
                    col([](const Dictation& d) { return d.finalPass; }),
                    col([](const Dictation& d) { return d.liveTail + d.finalPass; }), waits, median(rests),
                    *std::max_element(rests.begin(), rests.end()), col([](const Dictation& d) { return d.toClipboard; }),
                    col([&](const Dictation& d) { return d.settle - waits; }),
                    col([](const Dictation& d) { return d.modifierWait; }),
                    col([](const Dictation& d) { return d.keystrokeToText; }),
                    col([](const Dictation& d) { return d.toDismissed; }), col([](const Dictation& d) { return d.toIdle; }),
                    retranscribed, row.dictations.size());
    }
    std::printf("rest = fin->clip (history entry, clipboard snapshot and write) + settle+- (timer deviation from the "
                "settle delay) + mod.check (one modifier check) + key->text (focused window look-up, keystroke, clipboard "
                "transfer, insertion); to hidden: stopping press -> the floating panel is told to hide\n");
}

void Bench::printStartTable()
{
    std::vector<double> firstBuffer, startCall, wait;
    for (const Row& row : m_rows)
        for (const Dictation& d : row.dictations) {
            firstBuffer.push_back(d.firstBuffer);
            startCall.push_back(d.startCall);
            wait.push_back(d.firstBuffer - d.startCall);
        }
    const std::optional<AudioCapture::InputDevice> input = QCoro::waitFor(AudioCapture::findInput({}));
    const int rate = input ? input->format.sampleRate : 0;
    std::printf("\nStarting press -> first captured buffer at the coordinator (goal <= 100 ms), all %zu dictations\n",
                firstBuffer.size());
    std::printf("default input \"%s\" at %d Hz: one buffer of %d frames holds %.1f ms\n\n", qPrintable(input ? input->description : QStringLiteral("(none)")),
                rate, AudioEngine::kFramesPerBuffer, rate > 0 ? 1000.0 * AudioEngine::kFramesPerBuffer / rate : 0.0);
    std::printf("%-34s %8s %8s %8s\n", "", "median", "min", "max");
    for (const auto& [name, values] : {std::pair{"press -> first buffer", &firstBuffer},
                                       std::pair{"  press handling (capture start)", &startCall},
                                       std::pair{"  then wait for the first buffer", &wait}})
        std::printf("%-34s %8.1f %8.1f %8.1f\n", name, median(*values), *std::min_element(values->begin(), values->end()),
                    *std::max_element(values->begin(), values->end()));
}

void Bench::printCaptureProbes()
{
    std::printf("\nPlatform capture alone: start() -> first buffer (median ms of %d starts)\n\n", m_options.probeRuns);
    std::printf("%-22s %8s %10s %12s %12s\n", "format", "frames", "buffer ms", "start call", "first buffer");
    const std::optional<AudioCapture::InputDevice> input = QCoro::waitFor(AudioCapture::findInput({}));
    const int deviceRate = input ? input->format.sampleRate : 0;
    const AudioCapture::Format rate48k{48000, 1, AudioConverter::SampleFormat::Float};
    struct Probe {
        const char* name;
        std::optional<AudioCapture::Format> format;
        int rate;
        int frames;
    };
    const Probe probes[] = {
        // 16 frames: when the first data of any size come out of the audio system.
        {"device's own", std::nullopt, deviceRate, 4096},     {"device's own", std::nullopt, deviceRate, 1600},
        {"device's own", std::nullopt, deviceRate, deviceRate / 50}, {"device's own", std::nullopt, deviceRate, 16},
        {"48 kHz mono float", rate48k, 48000, 4096},          {"48 kHz mono float", rate48k, 48000, 960},
    };
    for (const Probe& probe : probes) {
        std::vector<double> calls, firsts;
        for (int i = 0; i < m_options.probeRuns; ++i) {
            const std::optional<CaptureStart> start = probeCaptureStart(*m_mic, probe.format, probe.frames);
            if (!start) continue;
            calls.push_back(ms(start->startCall));
            firsts.push_back(ms(start->firstBuffer));
            spin(100);
        }
        if (firsts.empty()) {
            std::printf("%-22s %8d %10.1f %12s %12s\n", probe.name, probe.frames, 1000.0 * probe.frames / probe.rate, "n/a", "n/a");
            continue;
        }
        std::printf("%-22s %8d %10.1f %12.1f %12.1f\n", probe.name, probe.frames, 1000.0 * probe.frames / probe.rate,
                    median(calls), median(firsts));
    }
}

// The two steps of the paste path that talk to the outside before the keystroke, alone: the
// history entry written to disk (an atomic replace with fsync) and the clipboard snapshot.
void Bench::printPastePathProbes()
{
    const int runs = std::max(5, m_options.probeRuns * 2);
    std::vector<double> saves, emptySnapshots, imageSnapshots;
    for (int i = 0; i < runs; ++i) {
        const qint64 begin = monotonicMicroseconds();
        m_history->addRecord(QStringLiteral("probe %1").arg(i), QStringLiteral("en"), TranscriptionSource::Microphone);
        saves.push_back(ms(monotonicMicroseconds() - begin));
    }
    ClipboardManager clipboard;
    for (int i = 0; i < runs; ++i) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        spin(50);
        qint64 begin = monotonicMicroseconds();
        (void)clipboard.snapshot();
        emptySnapshots.push_back(ms(monotonicMicroseconds() - begin));
        if (!takeClipboardElsewhere()) continue;
        begin = monotonicMicroseconds();
        const ClipboardSnapshot taken = clipboard.snapshot();
        if (!taken.isEmpty()) imageSnapshots.push_back(ms(monotonicMicroseconds() - begin));
    }
    std::printf("\nPaste path steps alone (ms, %d each)\n\n", runs);
    std::printf("%-44s %8s %8s %8s\n", "", "median", "min", "max");
    for (const auto& [name, values] : {std::pair{"history entry saved (%1 records)", &saves},
                                       std::pair{"clipboard snapshot, empty clipboard", &emptySnapshots},
                                       std::pair{"clipboard snapshot, 1 MB PNG from xclip", &imageSnapshots}}) {
        QString label = QString::fromLatin1(name);
        if (label.contains(QLatin1String("%1"))) label = label.arg(m_history->records().size());
        if (values->empty()) {
            std::printf("%-44s %8s\n", qPrintable(label), "n/a");
            continue;
        }
        std::printf("%-44s %8.1f %8.1f %8.1f\n", qPrintable(label), median(*values),
                    *std::min_element(values->begin(), values->end()), *std::max_element(values->begin(), values->end()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    waitForX11Display();
    QApplication app(argc, argv);
    // Warnings still show; the per-step info lines would drown the table.
    // The rows without a recording file say, at each dictation, that none could be made.
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*.info=false\ncom.parlanscribe.*.debug=false\n"
                                                    "com.parlanscribe.RecordingWriter.warning=false"));

    Options options;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--runs") && hasValue) options.shortRuns = std::max(1, arguments[++i].toInt());
        else if (argument == QLatin1String("--long-runs") && hasValue) options.longRuns = std::max(1, arguments[++i].toInt());
        else if (argument == QLatin1String("--short") && hasValue) options.shortSeconds = std::max(0.5, arguments[++i].toDouble());
        else if (argument == QLatin1String("--long") && hasValue) options.longSeconds = std::max(0.5, arguments[++i].toDouble());
        else if (argument == QLatin1String("--probe-runs") && hasValue) options.probeRuns = std::max(1, arguments[++i].toInt());
        else {
            std::fprintf(stderr, "usage: bench-dictation-latency [--runs N] [--long-runs N] [--short S] [--long S] "
                                 "[--probe-runs N]\n");
            return 2;
        }
    }
    if (!qEnvironmentVariableIsSet("PARLANSCRIBE_TEST_MIC_FIFO")) {
        std::fprintf(stderr, "run under scripts/test-services: it provides the display and the test microphone\n");
        return 2;
    }
    Bench bench(options);
    return bench.run();
}
