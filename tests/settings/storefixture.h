#pragma once

// Helpers for tests that work on store files in a temporary folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace storefixture {

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

inline QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline mode_t permissions(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

inline void setPermissions(const QString &path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Names in the folder other than the expected ones: left-over temporary files, backups.
// Saves take their turn through this file beside the store; it stays there.
inline const QString StoreLockFile = QStringLiteral(".LanvorW6Utility.json.lock");

// What is in the store's folder besides its lock file.
inline QStringList folderEntries(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(StoreLockFile);
    return entries;
}

// File permissions do not bind root, and the tests run as root in CI. While an AsOperator
// lives, a root process acts as an unprivileged user (no groups) so that they bind again;
// for anyone else it changes nothing.
class AsOperator
{
public:
    static constexpr uid_t OperatorId = 65534;

    AsOperator()
    {
        if (::geteuid() != 0)
            return;
        const int count = ::getgroups(0, nullptr);
        m_groups.resize(count > 0 ? count : 0);
        if (count > 0)
            ::getgroups(count, m_groups.data());
        m_switched = ::setgroups(0, nullptr) == 0 && ::setegid(OperatorId) == 0 &&
                     ::seteuid(OperatorId) == 0;
        m_failed = !m_switched;
        if (m_failed)
            restore();
    }
    ~AsOperator()
    {
        if (m_switched)
            restore();
    }
    AsOperator(const AsOperator &) = delete;
    AsOperator &operator=(const AsOperator &) = delete;

    // False when a root process could not give up its rights (no CAP_SETUID).
    bool ok() const { return !m_failed; }

private:
    void restore()
    {
        ::seteuid(0);
        ::setegid(0);
        ::setgroups(m_groups.size(), m_groups.data());
    }

    std::vector<gid_t> m_groups;
    bool m_switched = false;
    bool m_failed = false;
};

// While it lives, no file this process writes may grow beyond limit bytes: a full disk that
// binds root too. The writes fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limited = m_old;
        limited.rlim_cur = limit;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool ok() const { return m_ok; }

private:
    struct rlimit m_old;
    sighandler_t m_oldHandler;
    bool m_ok = false;
};

} // namespace storefixture
