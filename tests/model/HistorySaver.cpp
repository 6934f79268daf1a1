// A process of ours that saves the history through the real store, for tests that must kill it
// mid-save or run it under a file size limit. The data folder follows XDG_DATA_HOME.
//   parlanscribe-history-saver loop N     adds records of N characters until killed, printing
//                                         "saved" after each save
//   parlanscribe-history-saver once N     adds one record of N characters; exit 0 when saved,
//                                         3 when the save failed
//   parlanscribe-history-saver start      only starts the store; prints how many records it holds
#include "base/ProcessSignals.h"
#include "model/TranscriptionHistoryManager.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A change returns before its save is written: waits for the writer, then for what it tells.
void awaitSave(TranscriptionHistoryManager& history)
{
    auto saving = history.waitForSaves(std::chrono::minutes(1));
    QCoro::waitFor(std::move(saving));
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    // As main() of the application does, before anything else.
    ProcessSignals::failWritesPastFileSizeLimit();
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const char* mode = argv[1];
    const int size = argc > 2 ? std::atoi(argv[2]) : 0;

    TranscriptionHistoryManager history;
    bool failed = false;
    QObject::connect(&history, &TranscriptionHistoryManager::saveFailed, [&] { failed = true; });
    if (std::strcmp(mode, "start") == 0) {
        std::printf("%lld\n", static_cast<long long>(history.records().size()));
        return 0;
    }
    if (std::strcmp(mode, "once") == 0) {
        history.addRecord(QString(size, QLatin1Char('o')), std::nullopt, TranscriptionSource::Microphone);
        awaitSave(history);
        return failed ? 3 : 0;
    }
    if (std::strcmp(mode, "loop") != 0) return 2;
    for (int n = 0;; ++n) {
        history.addRecord(QStringLiteral("dictated %1 ").arg(n) + QString(size, QLatin1Char('l')), std::nullopt,
                          TranscriptionSource::Microphone);
        awaitSave(history);
        std::puts("saved");
        std::fflush(stdout);
    }
}
