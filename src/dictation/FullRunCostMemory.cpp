/*
 * Keeps measured recognition costs in a JSON file and finds them again by exact key. Nothing is
 * cached: recall() and remember() both go through entries(), which reads and parses the file
 * afresh. remember() puts the new figure first, copies the usable older ones behind it and writes
 * the list out whole, so the order in the file is the order of measuring, latest first. Each entry
 * is checked by itself, so a damaged one does not spoil its neighbours.
 */
#include "dictation/FullRunCostMemory.h"

#include "base/AtomicFile.h"
#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSysInfo>

#include <cmath>
#include <thread>

Q_LOGGING_CATEGORY(lcFullRunCostMemory, "com.parlanscribe.FullRunCostMemory")

namespace {

const QLatin1String kEntries("fullRunCosts");
const QLatin1String kCost("costMs");

QJsonObject toJson(const FullRunCostMemory::Key& key, double costMs)
{
    // The names here must match those keyOf() reads. JSON numbers are doubles, exact for whole
    // numbers up to 2^53, so file sizes and millisecond times within that come back equal to the
    // key's.
    return {{QLatin1String("model"), key.modelPath},
            {QLatin1String("size"), double(key.modelSize)},
            {QLatin1String("modified"), double(key.modelModifiedMs)},
            {QLatin1String("processor"), key.processor},
            {QLatin1String("device"), key.device},
            {QLatin1String("threads"), key.threads},
            {kCost, costMs}};
}

// The entry's key; none when a field is missing or of another type.
std::optional<FullRunCostMemory::Key> keyOf(const QJsonObject& entry)
{
    const QJsonValue model = entry.value(QLatin1String("model"));
    const QJsonValue size = entry.value(QLatin1String("size"));
    const QJsonValue modified = entry.value(QLatin1String("modified"));
    const QJsonValue processor = entry.value(QLatin1String("processor"));
    const QJsonValue device = entry.value(QLatin1String("device"));
    const QJsonValue threads = entry.value(QLatin1String("threads"));
    if (!model.isString() || !size.isDouble() || !modified.isDouble() || !processor.isString() || !device.isString()
        || !threads.isDouble())
        return std::nullopt;
    // toInt() gives 0 for a number that is not whole: a stored thread count of 4.5 is read as 0.
    return FullRunCostMemory::Key{model.toString(),     qint64(size.toDouble()), qint64(modified.toDouble()),
                                  processor.toString(), device.toString(),       threads.toInt()};
}

std::optional<double> costOf(const QJsonObject& entry)
{
    // A missing or non-numeric cost becomes -1 and is refused by the same check as a zero or
    // negative one.
    const double cost = entry.value(kCost).toDouble(-1);
    if (!std::isfinite(cost) || cost <= 0) return std::nullopt;
    return cost;
}

}  // namespace

FullRunCostMemory::FullRunCostMemory(QString file) : m_file(std::move(file)) {}

QJsonArray FullRunCostMemory::entries() const
{
    if (m_file.isEmpty()) return {};
    Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(m_file, kMaxFileBytes, RegularFile::Links::Refuse);
    if (!bytes) {
        // Before the first remember() there is no file, which is no fault and is not logged.
        if (QFileInfo::exists(m_file))
            qCWarning(lcFullRunCostMemory).noquote() << "Unreadable, not used:" << bytes.error().detail;
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) {
        qCWarning(lcFullRunCostMemory).noquote() << "Not a record of costs, not used:" << QFileInfo(m_file).fileName();
        return {};
    }
    return document.object().value(kEntries).toArray();
}

std::optional<double> FullRunCostMemory::recall(const Key& key) const
{
    for (const QJsonValue& value : entries()) {
        const QJsonObject entry = value.toObject();
        // An entry without a usable key gives an empty optional, which equals no key. The first
        // match settles the answer, even when its cost is unusable and the result is none.
        if (keyOf(entry) == key) return costOf(entry);
    }
    return std::nullopt;
}

void FullRunCostMemory::remember(const Key& key, double costMs) const
{
    // NaN passes a `<= 0` test unnoticed, hence the separate check for a finite cost.
    if (m_file.isEmpty() || !std::isfinite(costMs) || costMs <= 0) return;
    QJsonArray kept{toJson(key, costMs)};
    for (const QJsonValue& value : entries()) {
        // The new entry counts too: with kMaxEntries at 8, at most seven earlier ones stay and the
        // oldest fall off the end.
        if (kept.size() >= kMaxEntries) break;
        const QJsonObject entry = value.toObject();
        const std::optional<Key> other = keyOf(entry);
        // Leaves out this key's earlier figure, which the new one replaces, and entries recall()
        // could not use.
        if (other && *other != key && costOf(entry)) kept.append(entry);
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{kEntries, kept}}).toJson(QJsonDocument::Compact);
    const Result<void, std::string> written =
        AtomicFile::write(QFile::encodeName(m_file).toStdString(), bytes.toStdString(), AtomicFile::Access::Private);
    if (!written)
        qCWarning(lcFullRunCostMemory).noquote() << "Not remembered:" << QString::fromStdString(written.error());
}

QString FullRunCostMemory::fileIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("recognition-cost.json"));
}

void FullRunCostMemory::removeStaleTemporaries() const
{
    if (m_file.isEmpty()) return;
    if (const int removed = AtomicFile::removeStaleTemporaries(QFile::encodeName(m_file).toStdString()))
        qCInfo(lcFullRunCostMemory).noquote() << QStringLiteral("Removed %1 unfinished copies of %2").arg(removed).arg(QFileInfo(m_file).fileName());
}

QString FullRunCostMemory::processorName()
{
    QString model;
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A blank line still holds its newline, so an empty one means the end of the file. The
        // loop stops at the first model name found.
        for (QByteArray line = cpuinfo.readLine(); !line.isEmpty() && model.isEmpty(); line = cpuinfo.readLine())
            if (line.startsWith("model name")) model = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    }
    // Without a "model name" line, or without the file, the architecture's name stands in, so the
    // key's processor field is still filled.
    if (model.isEmpty()) model = QSysInfo::currentCpuArchitecture();
    return QStringLiteral("%1 x %2").arg(model).arg(std::thread::hardware_concurrency());
}
