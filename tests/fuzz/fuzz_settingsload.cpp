// Any file as the settings store. The window's load and the store's reads must agree with what
// the file holds as read here without the store, must leave the file as it was, and what the
// load gave must come back the same from a store that the save wrote.

#include "i18n/captiontable.h"
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const QStringList ValueNames = {
    QStringLiteral("RemoteHost"),   QStringLiteral("RemotePort"), QStringLiteral("IDNo"),
    QStringLiteral("MDNo"),         QStringLiteral("ModeNo"),     QStringLiteral("Title"),
    QStringLiteral("Install"),      QStringLiteral("Message"),    QStringLiteral("Show"),
    QStringLiteral("LanguageFlag"),
};

// A folder per process, in memory where the system has a memory file system: every save syncs.
const QTemporaryDir &scratchFolder()
{
    static const QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                          ? QStringLiteral("/dev/shm/fuzz_settingsload-XXXXXX")
                                          : QDir::tempPath() +
                                                QStringLiteral("/fuzz_settingsload-XXXXXX"));
    check(folder.isValid());
    return folder;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// What the folder holds besides the lock files the store keeps beside each file (".NAME.lock"),
// which stay once made.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.removeIf([](const QString &name) {
        return name == u".input.json.lock" || name == u".saved.json.lock";
    });
    names.sort();
    return names;
}

// What a value reads as, worked out from the JSON value alone.
struct Expected
{
    std::optional<QString> text;   // nullopt: the string read fails with InvalidType
    std::optional<qint32> integer; // nullopt: the integer read fails with InvalidType
};

Expected expectedRead(const QJsonValue &value)
{
    Expected expected;
    if (value.isNull()) {
        expected.text = QString();
    } else if (value.isString()) {
        const QString text = value.toString();
        expected.text = text.first(text.contains(QChar(0)) ? text.indexOf(QChar(0)) : text.size());
    }
    if (value.isDouble()) {
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        if (whole >= std::numeric_limits<qint32>::min() &&
            whole <= std::numeric_limits<qint32>::max())
            expected.integer = qint32(whole);
    }
    return expected;
}

// The load as the window documents it: defaults for missing position and address values, titles
// kept when missing, and the first value of the wrong type ends it with the language reset.
WindowSettings expectedLoad(const QJsonObject &values)
{
    WindowSettings settings;
    auto text = [&](const char *name, const QString &fallback) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        return values.contains(key) ? expectedRead(values.value(key)).text : fallback;
    };
    auto integer = [&](const char *name) -> std::optional<qint32> {
        const QString key = QString::fromLatin1(name);
        return values.contains(key) ? expectedRead(values.value(key)).integer : 0;
    };
    auto stop = [&] {
        settings.ModeIndex = 0;
        settings.LanguageFlag = QStringLiteral("English");
        settings.LanguageIndex = 0;
        return settings;
    };

    const std::optional<QString> host = text("RemoteHost", QStringLiteral("127.0.0.1"));
    if (!host)
        return stop();
    settings.remoteHost = *host;
    const std::optional<QString> port = text("RemotePort", QStringLiteral("5001"));
    if (!port)
        return stop();
    settings.remotePort = *port;
    for (auto [name, target] :
         {std::pair{"IDNo", &settings.idNo}, std::pair{"MDNo", &settings.mdNo},
          std::pair{"ModeNo", &settings.ModeIndex}}) {
        const std::optional<qint32> value = integer(name);
        if (!value)
            return stop();
        *target = *value;
    }
    for (auto [name, target] :
         {std::pair{"Title", &settings.title}, std::pair{"Install", &settings.install},
          std::pair{"Message", &settings.message}, std::pair{"Show", &settings.show}}) {
        const std::optional<QString> value = text(name, *target);
        if (!value)
            return stop();
        *target = *value;
    }
    const std::optional<QString> flag = text("LanguageFlag", QStringLiteral("English"));
    if (!flag)
        return stop();
    settings.LanguageFlag = *flag;
    settings.LanguageIndex = *flag == u"ChineseGB" ? 1 : *flag == u"ChineseBIG5" ? 2 : 0;
    return settings;
}

void checkReads(const QString &path, const std::optional<QJsonObject> &values)
{
    SettingsStore store(path);
    check(store.open(false) == values.has_value());
    for (const QString &name : ValueNames) {
        const bool exists = values && values->contains(name);
        check(store.valueExists(name) == exists);
        const Expected expected = exists ? expectedRead(values->value(name)) : Expected();
        const auto failure =
            !exists ? SettingsError::Kind::GetFailed : SettingsError::Kind::InvalidType;
        try {
            const QString text = store.readString(name);
            check(expected.text.has_value() && text == *expected.text);
        } catch (const SettingsError &error) {
            check(!expected.text.has_value() && error.kind() == failure &&
                  error.valueName() == name);
        }
        try {
            const qint32 integer = store.readInteger(name);
            check(expected.integer.has_value() && integer == *expected.integer);
        } catch (const SettingsError &error) {
            check(!expected.integer.has_value() && error.kind() == failure &&
                  error.valueName() == name);
        }
    }
    store.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QTemporaryDir &folder = scratchFolder();
    const QString input = folder.filePath(QStringLiteral("input.json"));
    const QString saved = folder.filePath(QStringLiteral("saved.json"));
    QFile::remove(saved);

    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(input);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(content) == content.size());
    }
    const QStringList inputOnly = {QStringLiteral("input.json")};
    check(entries(folder.path()) == inputOnly);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    std::optional<QJsonObject> values;
    if (error.error == QJsonParseError::NoError && document.isObject())
        values = document.object();

    WindowSettings loaded;
    {
        SettingsStore store(input);
        loadSettings(store, loaded);
    }
    check(loaded.LanguageIndex >= 0 && loaded.LanguageIndex < LanguageCount);
    check(loaded == (values ? expectedLoad(*values) : WindowSettings()));
    check(contentOf(input) == content);
    check(entries(folder.path()) == inputOnly);

    checkReads(input, values);
    check(contentOf(input) == content);
    check(entries(folder.path()) == inputOnly);

    // The window saves the mode list's position, which the load gave as ModeIndex.
    WindowSettings toSave = loaded;
    toSave.modeNo = loaded.ModeIndex;
    {
        SettingsStore store(saved);
        SaveSettings(store, toSave);
    }
    WindowSettings reloaded;
    {
        SettingsStore store(saved);
        loadSettings(store, reloaded);
    }
    WindowSettings expected = toSave;
    expected.ModeIndex = toSave.modeNo;
    expected.modeNo = WindowSettings().modeNo;             // saved only, never loaded
    expected.LanguageFlag = languageFlag(LanguageEnglish); // not saved
    expected.LanguageIndex = LanguageEnglish;
    check(reloaded == expected);
    check(contentOf(input) == content);
    check(entries(folder.path()) ==
          (QStringList{QStringLiteral("input.json"), QStringLiteral("saved.json")}));
    return 0;
}
