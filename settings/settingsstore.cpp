#include "settings/settingsstore.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

namespace {

constexpr mode_t StoreFileMode = 0664;
constexpr mode_t StoreFolderMode = 0775;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Access as this process's effective user: what the replace will actually be allowed to do.
bool mayAccess(const QString &path, int mode)
{
    return ::faccessat(AT_FDCWD, nativePath(path).constData(), mode, AT_EACCESS) == 0;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// The rename is only durable once the folder's entry is.
void syncFolder(const QString &folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Creates the missing folders of the path, each 0775 whatever the umask.
bool makeFolders(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false; // something that is not a folder is in the way
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath() || !makeFolders(parent))
        return false;
    const QByteArray path = nativePath(info.absoluteFilePath());
    if (::mkdir(path.constData(), StoreFolderMode) != 0)
        return errno == EEXIST && QFileInfo(folder).isDir();
    ::chmod(path.constData(), StoreFolderMode);
    return true;
}

// An exclusive lock on a file beside the store, held while a save reads and replaces it. Without
// the lock file (a folder that cannot take it) the save goes ahead unlocked.
class StoreLock
{
public:
    explicit StoreLock(const QString &path)
        : m_fd(::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, StoreFileMode))
    {
        if (m_fd < 0)
            return;
        ::fchmod(m_fd, StoreFileMode);
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

private:
    int m_fd;
};

bool isInt32(double number)
{
    return std::isfinite(number) && number == std::trunc(number) &&
           number >= double(std::numeric_limits<qint32>::min()) &&
           number <= double(std::numeric_limits<qint32>::max());
}

} // namespace

SettingsError::SettingsError(Kind kind, const QString &valueName)
    : m_kind(kind)
    , m_valueName(valueName)
{
    m_what = message().toUtf8();
}

QString SettingsError::message() const
{
    switch (m_kind) {
    case Kind::InvalidType:
        return QStringLiteral("Invalid data type for '%1'").arg(m_valueName);
    case Kind::GetFailed:
        return QStringLiteral("Failed to get data for '%1'").arg(m_valueName);
    case Kind::SetFailed:
        return QStringLiteral("Failed to set data for '%1'").arg(m_valueName);
    }
    return QString();
}

SettingsStore::SettingsStore(const QString &path, const QString &fallback)
    : m_path(path)
    , m_fallback(fallback)
{}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePath() const
{
    // A link to the store (an administrator's choice) stays a link: the target is replaced.
    const QFileInfo info(m_path);
    if (info.isSymLink())
        return info.symLinkTarget();
    return info.absoluteFilePath();
}

SettingsStore::FileState SettingsStore::readFile(QJsonObject &values) const
{
    return readFileAt(filePath(), values);
}

SettingsStore::FileState SettingsStore::readFileAt(const QString &path, QJsonObject &values)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileState::Missing;
    if (!info.isFile())
        return FileState::Refused; // a folder, a pipe or a device is never read
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? FileState::Refused : FileState::Missing;
    // Read no more than the file holds, and stop one byte past the limit: a file that grows
    // while it is read is still caught by the size check.
    if (file.size() > MaxFileSize)
        return FileState::NotAStore;
    const QByteArray content = file.read(std::min<qint64>(file.size(), MaxFileSize) + 1);
    if (content.size() > MaxFileSize)
        return FileState::NotAStore;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return FileState::NotAStore;
    values = document.object();
    return FileState::Loaded;
}

bool SettingsStore::open(bool create)
{
    close();
    if (m_path.isEmpty())
        return false;
    QJsonObject lower;
    const bool haveFallback =
        !m_fallback.isEmpty() && readFileAt(m_fallback, lower) == FileState::Loaded;
    const OwnAccess own = openOwn(create);
    if (own != OwnAccess::None) {
        m_fallbackValues = haveFallback ? lower : QJsonObject();
        m_writable = own == OwnAccess::ReadWrite;
        m_open = true;
        return true;
    }
    if (create || !haveFallback)
        return false;
    m_fallbackValues = lower;
    m_open = true;
    return true;
}

SettingsStore::OwnAccess SettingsStore::openOwn(bool create)
{
    QJsonObject values;
    const FileState state = readFile(values);
    if (state == FileState::Refused)
        return OwnAccess::None;
    if (state == FileState::Loaded) {
        const QString path = filePath();
        if (mayAccess(path, R_OK | W_OK) &&
            mayAccess(QFileInfo(path).absolutePath(), W_OK | X_OK)) {
            m_values = values;
            return OwnAccess::ReadWrite;
        }
        // A store that this user may read but not replace still holds the values to use: a
        // sender run by anyone, or a window whose saves go nowhere, must not fall back to
        // defaults that would address another controller. Only a save needs the write.
        if (create)
            return OwnAccess::None;
        m_values = values;
        return OwnAccess::ReadOnly;
    }
    if (!create)
        return OwnAccess::None;
    if (!makeFolders(QFileInfo(filePath()).absolutePath()))
        return OwnAccess::None;
    const StoreLock lock(lockPath());
    // Another program may have made the store meanwhile: use it rather than replace it.
    if (readFile(values) == FileState::Loaded && mayAccess(filePath(), R_OK | W_OK)) {
        m_values = values;
        return OwnAccess::ReadWrite;
    }
    m_keepCorrupt = state == FileState::NotAStore;
    const bool saved = saveValues(QJsonObject());
    m_keepCorrupt = false;
    return saved ? OwnAccess::ReadWrite : OwnAccess::None;
}

bool SettingsStore::isWritable() const
{
    if (m_path.isEmpty())
        return false;
    const QFileInfo info(filePath());
    if (info.exists())
        return info.isFile() && mayAccess(info.absoluteFilePath(), R_OK | W_OK) &&
               mayAccess(info.absolutePath(), W_OK | X_OK);
    // A missing store is made with its folders: the nearest folder there is must take them.
    QFileInfo folder(info.absolutePath());
    while (!folder.exists() && !folder.isSymLink() && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    return folder.isDir() && mayAccess(folder.absoluteFilePath(), W_OK | X_OK);
}

void SettingsStore::close()
{
    m_open = false;
    m_writable = false;
    m_values = QJsonObject();
    m_fallbackValues = QJsonObject();
}

bool SettingsStore::keepCorruptFile()
{
    const QString path = filePath();
    const QByteArray source = nativePath(path);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString backup = path + QStringLiteral(".corrupt");
        if (attempt > 0)
            backup += QLatin1Char('.') + QString::number(attempt);
        // A hard link keeps the old content under the new name without a moment of absence.
        if (::link(source.constData(), nativePath(backup).constData()) == 0) {
            m_corruptBackup = backup;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT && !QFileInfo::exists(path))
            return true; // gone meanwhile: nothing left to keep
        if (QFileInfo::exists(backup))
            continue;
        if (QFile::copy(path, backup)) {
            m_corruptBackup = backup;
            return true;
        }
        return false;
    }
    return false;
}

bool SettingsStore::saveValues(const QJsonObject &values)
{
    const QString path = filePath();
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray content = QJsonDocument(values).toJson(QJsonDocument::Indented);

    // The new content goes to a temporary file beside the store and replaces it in one rename.
    QByteArray temporary =
        nativePath(folder + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, StoreFileMode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && m_keepCorrupt)
        ok = keepCorruptFile();
    if (ok)
        ok = ::rename(temporary.constData(), nativePath(path).constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(folder);
    return true;
}

bool SettingsStore::valueExists(const QString &name) const
{
    return m_open && (m_values.contains(name) || m_fallbackValues.contains(name));
}

QJsonValue SettingsStore::value(const QString &name) const
{
    return m_values.contains(name) ? m_values.value(name) : m_fallbackValues.value(name);
}

QString SettingsStore::readString(const QString &name) const
{
    if (!valueExists(name))
        throw SettingsError(SettingsError::Kind::GetFailed, name);
    const QJsonValue value = this->value(name);
    if (value.isNull())
        return QString();
    if (!value.isString())
        throw SettingsError(SettingsError::Kind::InvalidType, name);
    QString text = value.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

qint32 SettingsStore::readInteger(const QString &name) const
{
    if (!valueExists(name))
        throw SettingsError(SettingsError::Kind::GetFailed, name);
    const QJsonValue value = this->value(name);
    if (!value.isDouble() || !isInt32(value.toDouble()))
        throw SettingsError(SettingsError::Kind::InvalidType, name);
    return static_cast<qint32>(value.toDouble());
}

void SettingsStore::writeString(const QString &name, const QString &text)
{
    writeValue(name, text);
}

void SettingsStore::writeInteger(const QString &name, qint32 value)
{
    writeValue(name, qint64(value));
}

void SettingsStore::writeValue(const QString &name, const QJsonValue &value)
{
    if (!m_writable)
        throw SettingsError(SettingsError::Kind::SetFailed, name);
    // Like a registry, the store merges per value: what another program saved since this one
    // opened the store is kept, and only this value is replaced.
    const StoreLock lock(lockPath());
    QJsonObject next;
    if (readFile(next) != FileState::Loaded)
        next = m_values;
    next.insert(name, value);
    if (!saveValues(next))
        throw SettingsError(SettingsError::Kind::SetFailed, name);
    m_values = next;
}

QString SettingsStore::lockPath() const
{
    const QFileInfo info(filePath());
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".lock");
}

} // namespace lanvor
