#pragma once

// The per-machine settings store: one JSON object per file, value name -> string, or -> number
// for a 32-bit integer. An operation opens the store, reads or writes values by name and closes
// it again; every write goes through to the disk at once by replacing the whole file atomically,
// so a crash or a full disk leaves either the old store or the new one, never a torn one.

#include "settings/settingslocation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>

namespace lanvor {

// A read of the wrong type, or a read or write the store refused.
class SettingsError : public std::exception
{
public:
    enum class Kind {
        InvalidType, // "Invalid data type for '%s'"
        GetFailed,   // "Failed to get data for '%s'"
        SetFailed,   // "Failed to set data for '%s'"
    };

    SettingsError(Kind kind, const QString &valueName);

    Kind kind() const { return m_kind; }
    QString valueName() const { return m_valueName; }
    QString message() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_valueName;
    QByteArray m_what;
};

class SettingsStore
{
public:
    // The per-machine store; settingslocation.h decides which store a program uses.
    static constexpr const char *SystemPath = "/etc/xdg/ORVEN/LanvorW6Utility.json";
    static constexpr const char *PathVariable = "LANVORW6_SETTINGS";
    // Bigger files cannot be a store of a few short values; they count as unreadable content.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // fallback: a store read under this one, never written (the per-machine values under an
    // operator's own store); its values count where this store has none of that name.
    explicit SettingsStore(const QString &path, const QString &fallback = QString());
    explicit SettingsStore(const SettingsLocation &location)
        : SettingsStore(location.path, location.fallback)
    {}
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString path() const { return m_path; }
    QString fallbackPath() const { return m_fallback; }

    // True when this process could create the store or replace it (its folders included).
    bool isWritable() const;

    // Opens the store. Without create, a store this process may read opens, for reading and
    // writing when it may also replace it, else for reading alone (every write then refused).
    // Fails (false, nothing raised) when the file is missing, unreadable or not a JSON object;
    // with create, also when this process may not replace it.
    // With a fallback that can be read, a store that cannot be opened this way still opens for
    // reading (not with create): it then reads the fallback's values and refuses every write.
    // With create, a missing or unreadable-content store is created empty first, its folders
    // too (0775); content that was not a store is kept beside it as "<name>.corrupt".
    bool open(bool create);
    bool isOpen() const { return m_open; }
    void close();

    // True for a value of that name, whatever its type.
    bool valueExists(const QString &name) const;
    // The text up to its first NUL; a null value (no data) reads as the empty text.
    // Throws InvalidType for any other type, GetFailed when the value or the store is missing.
    QString readString(const QString &name) const;
    // Throws InvalidType unless the value is a number that is a 32-bit integer.
    qint32 readInteger(const QString &name) const;
    // Replace any value of that name and save. Throw SetFailed when the store is not open or the
    // file cannot be replaced; the store then holds what it held before.
    void writeString(const QString &name, const QString &text);
    void writeInteger(const QString &name, qint32 value);

    // Where the last save kept content that was not a store; empty if none was kept.
    QString corruptBackupPath() const { return m_corruptBackup; }

private:
    enum class FileState { Missing, Refused, NotAStore, Loaded };
    enum class OwnAccess { None, ReadOnly, ReadWrite };

    FileState readFile(QJsonObject &values) const;
    static FileState readFileAt(const QString &path, QJsonObject &values);
    OwnAccess openOwn(bool create);
    QJsonValue value(const QString &name) const;
    bool saveValues(const QJsonObject &values);
    void writeValue(const QString &name, const QJsonValue &value);
    QString lockPath() const;
    bool keepCorruptFile();
    QString filePath() const;

    QString m_path;
    QString m_fallback;
    bool m_open = false;
    bool m_writable = false;    // open on this store's own file for writing
    bool m_keepCorrupt = false; // the file on disk holds something else: back it up first
    QJsonObject m_values;
    QJsonObject m_fallbackValues;
    QString m_corruptBackup;
};

} // namespace lanvor
