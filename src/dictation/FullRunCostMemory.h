#pragma once

#include <QString>

#include <optional>

class QJsonArray;

// What one full-window recognition (the encoder's whole 30 s context) cost, remembered between
// starts: the first final pass after a model load then has a measure of this model on this
// machine before it has run one. Only a run of the very same kind is a measure: the figure is
// keyed by the model file, the processor, the device and the thread count, and a figure for any
// other key is none. The figures sit in one small JSON file, replaced whole (atomically); a file
// that cannot be read or parsed remembers nothing and is rewritten by the next remember().
//
// Not thread-safe by itself: recall() and remember() read and write the file, so call them off
// the GUI thread, one at a time per file.
class FullRunCostMemory final {
public:
    struct Key {
        QString modelPath;
        qint64 modelSize = 0;
        qint64 modelModifiedMs = 0;  // a model replaced at the same path is another model
        QString processor;           // ProcessorName(): the cores' model and count
        QString device;              // "CPU" or the GPU's description
        int threads = 0;
        bool operator==(const Key&) const = default;
    };

    // Keys of the most recently measured runs that stay; a user switching models keeps each one's.
    static constexpr int kMaxEntries = 8;
    // Far above kMaxEntries entries: a file larger is not ours, and not read.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    // `file`: where the figures are kept; empty keeps none.
    explicit FullRunCostMemory(QString file = {});
    // The application's figures: "recognition-cost.json" in its data folder `folder`.
    static QString fileIn(const QString& folder);

    // Removes the temporaries of a save of the file that a kill cut short before the record of
    // temporaries had them (their making and their entry both wait on a share that stalls).
    // Only while no save of it runs: at the start.
    void removeStaleTemporaries() const;

    // The cost remembered for `key` (milliseconds, positive), if any.
    std::optional<double> recall(const Key& key) const;
    // Keeps `costMs` for `key` in place of its earlier figure, with the latest kMaxEntries others.
    // A failure is logged and leaves the file as it was: the next start only has no measure.
    void remember(const Key& key, double costMs) const;

    // The processor's model name and its count of logical cores, as /proc/cpuinfo gives them.
    static QString processorName();

private:
    // The file's entries; none when it is missing, unreadable or not a record of costs.
    QJsonArray entries() const;

    QString m_file;
};
