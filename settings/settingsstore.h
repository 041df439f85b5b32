#pragma once

// The per-machine settings store: one JSON object per file, value name -> string, or -> number
// for a 32-bit integer. An operation opens the store, reads or writes values by name and closes
// it again; every write goes through to the disk at once by replacing the whole file atomically,
// so a crash or a full disk leaves either the old store or the new one, never a torn one.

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
    // The per-machine store, unless the environment names another file.
    static constexpr const char *SystemPath = "/etc/xdg/ORVEN/LanvorW6Utility.json";
    static constexpr const char *PathVariable = "LANVORW6_SETTINGS";
    // Bigger files cannot be a store of a few short values; they count as unreadable content.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // LANVORW6_SETTINGS when set and not empty, else SystemPath.
    static QString defaultPath();

    explicit SettingsStore(const QString &path);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString path() const { return m_path; }

    // Opens the store for reading and writing. Fails (false, nothing raised) when the file is
    // missing, is not a JSON object, or this process may not both read it and replace it.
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

    FileState readFile(QJsonObject &values) const;
    bool saveValues(const QJsonObject &values);
    void writeValue(const QString &name, const QJsonValue &value);
    QString lockPath() const;
    bool keepCorruptFile();
    QString filePath() const;

    QString m_path;
    bool m_open = false;
    bool m_keepCorrupt = false; // the file on disk holds something else: back it up first
    QJsonObject m_values;
    QString m_corruptBackup;
};

} // namespace lanvor
