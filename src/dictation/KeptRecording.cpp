#include "dictation/KeptRecording.h"

#include "base/AppPaths.h"
#include "base/EnglishMessages.h"
#include "base/RegularFile.h"
#include "base/RegularFileOpen.h"
#include "modelsupport/WAVWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <optional>
#include <span>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStem = QStringLiteral("dictation-(\\d{1,16})-([a-z]{2,3}|auto)");
const QString kName = kStem + QStringLiteral("\\.wav");
const QString kSetAsidePrefix = QStringLiteral("unrecognised-");
constexpr qint64 kHeaderBytes = 44;
// Of the record ids made from kept recordings (version 5, named by the recording).
constexpr QUuid kRecordIdSpace(0xe49d2ed9, 0x1e54, 0x4764, 0x99, 0xad, 0x54, 0x01, 0x5a, 0xd4, 0x62, 0x8e);

const QRegularExpression& namePattern()
{
    static const QRegularExpression pattern(QLatin1Char('^') + kName + QLatin1Char('$'));
    return pattern;
}

// A dictation's recording being written (or left by a crash): the stem's time and language, then
// the id of its text's history record.
const QRegularExpression& recordingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^recording-(\\d{1,16})-([a-z]{2,3}|auto)-([0-9a-f]{32})\\.wav$"));
    return pattern;
}

// What an interrupted AtomicFile write of one of ours leaves: "<name>.tmp-<16 hex digits>", of a
// kept name or a recording name.
const QRegularExpression& temporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:") + kStem
                                            + QStringLiteral("|recording-\\d{1,16}-(?:[a-z]{2,3}|auto)-[0-9a-f]{32})\\.wav\\.tmp-[0-9a-f]{16}$"));
    return pattern;
}

const QRegularExpression& setAsidePattern()
{
    // A set-aside name already taken gives the next one a number ("…-en-2.wav").
    static_assert(KeptRecording::kSetAsideNames <= 999);
    static const QRegularExpression pattern(QLatin1Char('^') + kSetAsidePrefix + kStem
                                            + QStringLiteral("(?:-\\d{1,3})?\\.wav$"));
    return pattern;
}

// The file's status when it is a regular file of this user's, reached without a link.
std::optional<struct stat> ownRegularFile(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    return info;
}

// The time a recording was spoken: its name's, when a recording of ours can have been made then,
// else the file's, else the present. The history's load takes any of them.
QDateTime spokenTime(qint64 nameMs, const struct stat& file)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto sane = [&](const QDateTime& at) {
        return at.isValid() && at >= QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) && at <= now.addDays(1);
    };
    const QDateTime named = QDateTime::fromMSecsSinceEpoch(nameMs, Qt::UTC);
    if (sane(named)) return named;
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(file.st_mtim.tv_sec, Qt::UTC);
    return sane(modified) ? modified : now;
}

std::uint32_t read32(const char* at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
    return v;
}

void put32(char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// How far a header's sizes are trusted: as write() and seal() fill them, or not at all, for a
// recording file a crash may have left with its sizes unfilled and its last sample torn.
enum class Sizes { Filled, AsTheFileHolds };

// The samples of a file in exactly the form WAVWriter gives at our rate; none for anything else.
std::optional<std::vector<float>> decode(const std::string& bytes, Sizes sizes)
{
    if (bytes.size() < std::size_t(kHeaderBytes)) return std::nullopt;
    const std::string expected = WAVWriter::encode({}, KeptRecording::kSampleRate);
    // Everything but the two sizes is the same for every file we write.
    if (bytes.compare(0, 4, expected, 0, 4) != 0 || bytes.compare(8, 32, expected, 8, 32) != 0) return std::nullopt;
    std::size_t dataBytes = bytes.size() - std::size_t(kHeaderBytes);
    if (sizes == Sizes::Filled) {
        const std::uint32_t stated = read32(bytes.data() + 40);
        if (read32(bytes.data() + 4) != 36 + stated || stated != dataBytes || dataBytes % 2 != 0) return std::nullopt;
    }
    std::vector<float> samples(dataBytes / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[kHeaderBytes + 2 * i]);
        const auto high = static_cast<unsigned char>(bytes[kHeaderBytes + 1 + 2 * i]);
        samples[i] = float(std::int16_t(std::uint16_t(low | (high << 8)))) / 32767.0f;
    }
    return samples;
}

// Renames without ever replacing what has the new name (errno EEXIST then).
bool renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename (NFS, many FUSE shares): a link refuses an existing name too.
    if (::link(source.constData(), target.constData()) != 0) return false;
    if (::unlink(source.constData()) == 0) return true;
    const int error = errno;
    ::unlink(target.constData());
    errno = error;
    return false;
}

// Removes the set-aside files of `folder` beyond KeptRecording::kMaxSetAside, oldest first by the
// time they were spoken as spokenTime trusts it (a name's time can be a wrong clock's); never
// `kept`, the one just set aside.
void rotateSetAside(const QDir& folder, const QString& kept)
{
    std::vector<std::pair<QDateTime, QString>> others;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = setAsidePattern().match(name);
        if (!match.hasMatch() || name == kept) continue;
        const QString path = folder.filePath(name);
        if (const std::optional<struct stat> file = ownRegularFile(path))
            others.emplace_back(spokenTime(match.captured(1).toLongLong(), *file), path);
    }
    std::sort(others.begin(), others.end());
    for (std::size_t i = 0; i + std::size_t(KeptRecording::kMaxSetAside) <= others.size(); ++i)
        ::unlink(QFile::encodeName(others[i].second).constData());
}

// The folder when it is a folder of this user's, reached without a link.
bool folderIsOurs(const QString& folder)
{
    return AppPaths::isOwnFolder(folder, RegularFile::Links::Refuse);
}

// Folders made beside the folder of kept recordings when that one was not ours:
// "kept-dictations-<6 letters or digits>".
const QRegularExpression& besidePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^kept-dictations-[A-Za-z0-9]{6}$"));
    return pattern;
}

// Why a folder in the place of ours is not ours, for the log.
QString whyNotOurs(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return QString::fromStdString(englishErrorText(errno));
    if (S_ISLNK(info.st_mode)) return QStringLiteral("a link stands in its place");
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("something else than a folder stands in its place");
    return QStringLiteral("it is another user's");
}

// Every folder of ours that kept recordings may be in, the usual one first.
QStringList keptFolders(const QString& dataFolder)
{
    QStringList folders{KeptRecording::folderIn(dataFolder)};
    for (const QString& name : QDir(dataFolder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (besidePattern().match(name).hasMatch() && folderIsOurs(QDir(dataFolder).filePath(name))) folders << QDir(dataFolder).filePath(name);
    return folders;
}

}  // namespace

QString KeptRecording::folderIn(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("kept-dictations"));
}

QString KeptRecording::fileName(const QDateTime& spokenAt, const std::optional<QString>& language)
{
    return QStringLiteral("dictation-%1-%2.wav").arg(spokenAt.toMSecsSinceEpoch()).arg(language.value_or(QStringLiteral("auto")));
}

QString KeptRecording::recordingFileName(const QDateTime& spokenAt, const std::optional<QString>& language, const QUuid& recordId)
{
    return QStringLiteral("recording-%1-%2-%3.wav")
        .arg(spokenAt.toMSecsSinceEpoch())
        .arg(language.value_or(QStringLiteral("auto")), QString::fromLatin1(recordId.toRfc4122().toHex()));
}

Result<KeptRecording::Folder, QString> KeptRecording::prepareFolder(const QString& dataFolder)
{
    const QString folder = folderIn(dataFolder);
    if (!AppPaths::makePrivateFolder(folder)) return unexpected(QStringLiteral("kept-dictations: ") + QString::fromStdString(englishErrorText(errno)));
    if (folderIsOurs(folder)) return Folder{folder, {}};
    // Whoever it is could read or replace what went there: a fresh folder of our own beside it,
    // readable by the user alone, which the next start looks in too.
    const QString why = whyNotOurs(folder);
    QByteArray pattern = QFile::encodeName(QDir(dataFolder).filePath(QStringLiteral("kept-dictations-XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return unexpected(QStringLiteral("kept-dictations: %1; no folder of our own could be made beside it: %2")
                              .arg(why, QString::fromStdString(englishErrorText(errno))));
    return Folder{QFile::decodeName(pattern), QStringLiteral("kept-dictations: %1").arg(why)};
}

Result<QString, QString> KeptRecording::write(const QString& dataFolder, const std::vector<float>& samples,
                                              const QDateTime& spokenAt, const std::optional<QString>& language,
                                              const QUuid& recordId, QString* path)
{
    const QString name = recordId.isNull() ? fileName(spokenAt, language) : recordingFileName(spokenAt, language, recordId);
    if (!(recordId.isNull() ? namePattern() : recordingPattern()).match(name).hasMatch())
        return unexpected(name + QStringLiteral(": not a name of ours"));
    const Result<Folder, QString> folder = prepareFolder(dataFolder);
    if (!folder) return unexpected(folder.error());
    const std::span<const float> first(samples.data(), std::min(samples.size(), std::size_t(kMaxSamples)));
    const QString target = QDir(folder->path).filePath(name);
    if (auto written = WAVWriter::write(first, kSampleRate, QFile::encodeName(target).toStdString()); !written)
        return unexpected(QString::fromStdString(written.error().description));
    if (path) *path = target;
    if (folder->note.isEmpty()) return name;
    return QDir(folder->path).dirName() + QLatin1Char('/') + name + QStringLiteral(" (%1)").arg(folder->note);
}

std::string KeptRecording::unfinishedHeader()
{
    std::string header = WAVWriter::encode({}, kSampleRate);
    put32(header.data() + 4, 0xFFFFFFFF);
    put32(header.data() + 40, 0xFFFFFFFF);
    return header;
}

bool KeptRecording::seal(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    qint64 dataBytes = qint64(info.st_size) - kHeaderBytes;
    if (dataBytes < 0 || dataBytes > 2 * kMaxSamples + 1) {
        errno = EINVAL;
        return false;
    }
    if (dataBytes % 2 != 0 && ::ftruncate(fd, info.st_size - 1) != 0) return false;
    dataBytes -= dataBytes % 2;
    char size[4];
    for (const auto& [offset, value] : {std::pair<off_t, qint64>{4, 36 + dataBytes}, std::pair<off_t, qint64>{40, dataBytes}}) {
        put32(size, std::uint32_t(value));
        const ssize_t written = ::pwrite(fd, size, sizeof size, offset);
        if (written < 0) return false;
        if (written != sizeof size) {
            errno = EIO;
            return false;
        }
    }
    return true;
}

Result<QString, QString> KeptRecording::nameAsKept(const QString& recordingPath)
{
    const QFileInfo file(recordingPath);
    const QRegularExpressionMatch match = recordingPattern().match(file.fileName());
    if (!match.hasMatch()) return unexpected(file.fileName() + QStringLiteral(": not a recording name"));
    const QString kept = file.dir().filePath(QStringLiteral("dictation-%1-%2.wav").arg(match.captured(1), match.captured(2)));
    if (renameWithoutReplacing(recordingPath, kept)) return kept;
    if (errno == EEXIST) return recordingPath;
    return unexpected(file.fileName() + QStringLiteral(": ") + QString::fromStdString(englishErrorText(errno)));
}

std::vector<KeptRecording> KeptRecording::readAll(const QString& dataFolder, int* skipped, int* swept, int* recording)
{
    int left = 0;
    int removed = 0;
    int running = 0;
    std::vector<KeptRecording> kept;
    for (const QString& folder : keptFolders(dataFolder)) {
        if (!folderIsOurs(folder)) {
            if (QFileInfo(folder).isSymLink() || QFileInfo::exists(folder)) ++left;  // something else in its place
            continue;
        }
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name);
            if (setAsidePattern().match(name).hasMatch()) continue;  // the user's to listen to
            if (temporaryPattern().match(name).hasMatch()) {
                if (ownRegularFile(path) && ::unlink(QFile::encodeName(path).constData()) == 0) ++removed;
                else ++left;
                continue;
            }
            const QRegularExpressionMatch inProgress = recordingPattern().match(name);
            const QRegularExpressionMatch match = inProgress.hasMatch() ? inProgress : namePattern().match(name);
            const std::optional<struct stat> file = ownRegularFile(path);
            if (!match.hasMatch() || !file) {
                ++left;
                continue;
            }
            Result<FileDescriptor, RegularFile::OpenError> opened =
                RegularFile::open(QFile::encodeName(path).toStdString(), O_RDONLY, RegularFile::Links::Refuse);
            if (!opened) {
                ++left;
                continue;
            }
            // A recording file whose dictation still runs (in another copy of the program, or in
            // this one, just started) is that dictation's. Held until it is read, or removed.
            if (inProgress.hasMatch() && ::flock(opened->get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK) ++running;
                else ++left;  // no lock on this file system: whether one runs cannot be told
                continue;
            }
            const Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(*opened, name, kMaxFileBytes);
            if (!bytes) {
                ++left;
                continue;
            }
            const std::string content = bytes->toStdString();
            std::optional<std::vector<float>> samples = decode(content, inProgress.hasMatch() ? Sizes::AsTheFileHolds : Sizes::Filled);
            const bool empty = samples ? samples->empty() : unfinishedHeader().starts_with(content);
            if (inProgress.hasMatch() && empty) {
                // Killed before its first sample (or its header) was written: nothing was said there.
                if (::unlink(QFile::encodeName(path).constData()) == 0) ++removed;
                else ++left;
                continue;
            }
            if (!samples) {
                ++left;
                continue;
            }
            const QString code = match.captured(2);
            const QUuid id = inProgress.hasMatch()
                ? QUuid::fromRfc4122(QByteArray::fromHex(inProgress.captured(3).toLatin1()))
                : QUuid::createUuidV5(kRecordIdSpace, name.toUtf8() + QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256));
            kept.push_back(KeptRecording{path, spokenTime(match.captured(1).toLongLong(), *file),
                                         code == QLatin1String("auto") ? std::nullopt : std::optional(code), std::move(*samples), id});
        }
    }
    std::sort(kept.begin(), kept.end(), [](const KeptRecording& a, const KeptRecording& b) { return a.spokenAt < b.spokenAt; });
    if (skipped) *skipped = left;
    if (swept) *swept = removed;
    if (recording) *recording = running;
    return kept;
}

Result<QString, QString> KeptRecording::setAside(const QString& path)
{
    const QFileInfo file(path);
    const QDir folder = file.dir();
    QString stem = file.completeBaseName();
    if (const QRegularExpressionMatch recording = recordingPattern().match(file.fileName()); recording.hasMatch()) {
        // Whole, for any player, under the name a kept one would have.
        const Result<FileDescriptor, RegularFile::OpenError> opened =
            RegularFile::open(QFile::encodeName(path).toStdString(), O_WRONLY, RegularFile::Links::Refuse);
        if (!opened) return unexpected(file.fileName() + QStringLiteral(": ") + QString::fromStdString(opened.error().reason()));
        if (!seal(opened->get())) return unexpected(file.fileName() + QStringLiteral(": ") + QString::fromStdString(englishErrorText(errno)));
        stem = QStringLiteral("dictation-%1-%2").arg(recording.captured(1), recording.captured(2));
    }
    int error = EEXIST;
    for (int n = 1; n <= kSetAsideNames; ++n) {
        const QString name = kSetAsidePrefix + (n == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n)) + QStringLiteral(".wav");
        const QString target = folder.filePath(name);
        if (renameWithoutReplacing(path, target)) {
            rotateSetAside(folder, name);
            return target;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    return unexpected(file.fileName() + QStringLiteral(": ") + QString::fromStdString(englishErrorText(error)));
}

bool KeptRecording::remove(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) return false;
    // A folder made beside ours goes once it holds nothing more.
    const QString folder = QFileInfo(path).absolutePath();
    if (besidePattern().match(QFileInfo(folder).fileName()).hasMatch()) ::rmdir(QFile::encodeName(folder).constData());
    return true;
}
