/*
 * Exercises SettingsStore on real files: creating, opening, reading and writing a store, setting
 * aside a file that is not one, and refusing what cannot be replaced. A test typically puts bytes
 * on disk, goes through a store, and then reads the file back with the fixture's helpers instead
 * of trusting the store's own view. open(false) must not create anything, while open(true) may
 * make folders and move a bad file aside. The tests share one temporary folder, which cleanup
 * empties after each data row except for the lock file. Errors thrown by reads become ReadOutcome
 * values, so data rows can compare them.
 */
#include "settings/settingsstore.h"

#include "storefixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace lanvor;
using namespace storefixture;

using Kind = SettingsError::Kind;

namespace {

// The fixed seed gives the same bytes on every run. The buffer starts uninitialised and is filled
// in whole 32-bit words, so size must be a multiple of 4: 4096 bytes take 1024 words.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// What a read did: the text or number, or the error's kind and message.
struct ReadOutcome
{
    QString text;
    qint32 number = 0;
    bool failed = false;
    // Means something only when failed is true; a successful read leaves this starting value in
    // place.
    Kind kind = Kind::GetFailed;
    QString message;
};

// Only SettingsError is turned into an outcome. Any other exception passes through and fails the
// test.
ReadOutcome readString(const SettingsStore &store, const QString &name)
{
    ReadOutcome outcome;
    try {
        outcome.text = store.readString(name);
    } catch (const SettingsError &error) {
        outcome.failed = true;
        outcome.kind = error.kind();
        outcome.message = error.message();
    }
    return outcome;
}

// Same scheme as readString. On failure number stays 0, so failed has to be checked before it.
ReadOutcome readInteger(const SettingsStore &store, const QString &name)
{
    ReadOutcome outcome;
    try {
        outcome.number = store.readInteger(name);
    } catch (const SettingsError &error) {
        outcome.failed = true;
        outcome.kind = error.kind();
        outcome.message = error.message();
    }
    return outcome;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.path(); }
    QString storePath() const { return m_dir.filePath(QStringLiteral("LanvorW6Utility.json")); }

private Q_SLOTS:
    // Runs once for the whole class; cleanup repeats the mode change after each test, since some
    // tests close the folder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // An unprivileged user must be able to reach the folder.
        setPermissions(folder(), 0777);
    }

    void cleanup()
    {
        // Every test starts from an empty, writable folder.
        setPermissions(folder(), 0777);
        // folderEntries leaves the lock file out, so that file survives from one test to the next.
        // Hidden entries are included and removed.
        for (const QString &name : folderEntries(folder())) {
            const QString path = m_dir.filePath(name);
            // A folder left at 0555 by a test has to be opened up before its contents can be
            // deleted.
            setPermissions(path, 0777);
            // QFile::remove deletes files, pipes and symbolic links but not folders, so a failure
            // here leads to the recursive removal.
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
    }

    void missingStore()
    {
        // Two folder levels are missing, so the test also covers the one in between.
        const QString path = m_dir.filePath(QStringLiteral("ORVEN/sub/store.json"));
        SettingsStore store(path);
        // Without create a missing store stays missing: nothing appears on disk.
        QVERIFY(!store.open(false));
        QVERIFY(!store.isOpen());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("ORVEN"))));

        // With create, the folders and an empty store appear, whatever the umask.
        const mode_t oldMask = ::umask(077);
        // Under mask 077 a plain create would lose all rights for group and others. The result is
        // stored and checked only after the old mask is back, because a failed QVERIFY returns at
        // once and would leave the mask changed for later tests.
        const bool created = store.open(true);
        ::umask(oldMask);
        QVERIFY(created);
        QVERIFY(store.isOpen());
        QVERIFY(!store.valueExists(QStringLiteral("RemoteHost")));
        QCOMPARE(readObject(path), QJsonObject());
        // 0664 and 0775 can only appear under that mask if the store sets the modes itself.
        QCOMPARE(permissions(path), mode_t(0664));
        QCOMPARE(permissions(m_dir.filePath(QStringLiteral("ORVEN"))), mode_t(0775));
        QCOMPARE(permissions(m_dir.filePath(QStringLiteral("ORVEN/sub"))), mode_t(0775));
        store.close();
        QVERIFY(!store.isOpen());
        // An empty store is a store: it opens without create now.
        QVERIFY(store.open(false));
    }

    void content_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isStore");

        // Stores
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("object with values")
            << QByteArray(R"({"RemoteHost": "10.1.1.1", "IDNo": 5})") << true;
        QTest::newRow("object with other names")
            << QByteArray(R"({"x": [1, {"y": null}]})") << true;
        // The file is 10485760 letters plus 13 bytes of JSON around them. A large store is still a
        // store while it stays within MaxFileSize.
        QTest::newRow("10 MB text value")
            << (QByteArray(R"({"Title": ")") + QByteArray(10 * 1024 * 1024, 'a') + "\"}") << true;

        // Not JSON
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("plain text") << QByteArray("RemoteHost=10.1.1.1\n") << false;
        // What a write cut off half way would leave behind.
        QTest::newRow("torn object") << QByteArray("{\"RemoteHost\": \"10.1.") << false;
        QTest::newRow("NUL bytes") << QByteArray(64, '\0') << false;
        QTest::newRow("binary") << randomBytes(4096, 1) << false;
        QTest::newRow("10 MB binary") << randomBytes(10 * 1024 * 1024, 2) << false;
        // The brackets are never closed, and they nest far deeper than Qt's JSON parser accepts.
        // The open has to fail cleanly instead of exhausting the stack.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << false;
        // Well-formed JSON, so only its size can rule it out: MaxFileSize letters plus 13 bytes
        // around them puts the file 13 bytes over the limit.
        QTest::newRow("too big to be a store")
            << (QByteArray("{\"Title\": \"") + QByteArray(SettingsStore::MaxFileSize, 'a') + "\"}")
            << false;

        // JSON, but not an object
        QTest::newRow("array") << QByteArray("[]") << false;
        // Parts of JSON that stand alone have no names to look values up by, so they are treated
        // like files that are not JSON.
        QTest::newRow("string") << QByteArray(R"("RemoteHost")") << false;
        QTest::newRow("number") << QByteArray("42") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }

    // A file that is not a store is a missing store, and is kept aside when a save replaces it.
    void content()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, isStore);
        QVERIFY(writeFile(storePath(), content));

        SettingsStore store(storePath());
        // An open without create reports a bad file as missing and must neither move nor alter it,
        // which the byte comparison below confirms.
        QCOMPARE(store.open(false), isStore);
        store.close();
        QCOMPARE(readFile(storePath()), content); // looking never changes it

        // Here the bad file is moved aside and an empty store takes its place, so this open
        // succeeds in both kinds of row.
        QVERIFY(store.open(true));
        store.writeString(QStringLiteral("LanguageFlag"), QStringLiteral("ChineseGB"));
        store.close();
        QCOMPARE(readObject(storePath()).value(QStringLiteral("LanguageFlag")).toString(),
                 QStringLiteral("ChineseGB"));
        if (isStore) {
            QCOMPARE(folderEntries(folder()), QStringList{QStringLiteral("LanvorW6Utility.json")});
            // An empty path is how the store says that nothing had to be set aside.
            QVERIFY(store.corruptBackupPath().isEmpty());
        } else {
            QCOMPARE(readObject(storePath()),
                     object(R"({"LanguageFlag": "ChineseGB"})")); // nothing carried over
            // The path stays available after close, so a caller can still report where the old
            // file went.
            QCOMPARE(store.corruptBackupPath(), storePath() + QStringLiteral(".corrupt"));
            QCOMPARE(readFile(store.corruptBackupPath()), content);
            QCOMPARE(folderEntries(folder()),
                     (QStringList{QStringLiteral("LanvorW6Utility.json"),
                                  QStringLiteral("LanvorW6Utility.json.corrupt")}));
        }
    }

    void earlierBackupIsKept()
    {
        // The first backup name is already taken, so the next one has to be numbered, starting at
        // .corrupt.1.
        QVERIFY(writeFile(storePath() + QStringLiteral(".corrupt"), "first"));
        QVERIFY(writeFile(storePath(), "second"));
        SettingsStore store(storePath());
        // The move happens in open itself; no value has to be written first. The last check shows
        // the empty object left in its place.
        QVERIFY(store.open(true));
        QCOMPARE(store.corruptBackupPath(), storePath() + QStringLiteral(".corrupt.1"));
        QCOMPARE(readFile(storePath() + QStringLiteral(".corrupt")), QByteArray("first"));
        QCOMPARE(readFile(storePath() + QStringLiteral(".corrupt.1")), QByteArray("second"));
        QCOMPARE(readObject(storePath()), QJsonObject());
    }

    void corruptStoreWithNoFreeBackupNameIsRefused()
    {
        QVERIFY(writeFile(storePath() + QStringLiteral(".corrupt"), "old"));
        // Together with the plain .corrupt this fills 1000 names, up to .corrupt.999. With no name
        // free, the open must fail instead of overwriting an old backup or dropping the current
        // file.
        for (int n = 1; n < 1000; ++n)
            QVERIFY(writeFile(storePath() + QStringLiteral(".corrupt.%1").arg(n), "old"));
        QVERIFY(writeFile(storePath(), "not a store"));
        SettingsStore store(storePath());
        QVERIFY(!store.open(true));
        QCOMPARE(readFile(storePath()), QByteArray("not a store")); // kept, not overwritten
        QVERIFY(store.corruptBackupPath().isEmpty());
    }

    void twoStoresSavingAtOnceKeepBoth()
    {
        // Each store opens with the same snapshot, then both save different values at the same
        // moment from their own threads; neither may undo the other.
        for (int round = 0; round < 100; ++round) {
            // Each round starts from a fresh file, so values left by the round before cannot stand
            // in for a lost write.
            QVERIFY(writeFile(storePath(), R"({"Title": "start"})"));
            SettingsStore first(storePath());
            SettingsStore second(storePath());
            // Both opens come before either save, so each store's snapshot holds only Title.
            // Writing that snapshot back whole would erase what the other store had saved.
            QVERIFY(first.open(false));
            QVERIFY(second.open(false));
            std::atomic<bool> go = false;
            auto save = [&go, round](SettingsStore *store, const QString &name,
                                     const QString &value) {
                // Both threads spin here until go is set, which brings their first writes as close
                // together as possible.
                while (!go) {
                }
                store->writeString(name, value);
                // Each thread makes two writes, so four can interleave. "Message" gives the second
                // name "MessageNo", and round differs each time, so an old number would show.
                store->writeInteger(name + QStringLiteral("No"), round);
            };
            std::thread a(save, &first, QStringLiteral("Message"), QStringLiteral("from A"));
            std::thread b(save, &second, QStringLiteral("Show"), QStringLiteral("from B"));
            go = true;
            // Both threads are joined before any check, because a failed check returns from the
            // function and destroying a running std::thread ends the process.
            a.join();
            b.join();
            const QJsonObject saved = readObject(storePath());
            QCOMPARE(saved.value("Title").toString(), QStringLiteral("start"));
            // One value from each thread, next to the untouched Title, shows that each write was
            // merged into the file as it stood and not into the old snapshot.
            QCOMPARE(saved.value("Message").toString(), QStringLiteral("from A"));
            QCOMPARE(saved.value("Show").toString(), QStringLiteral("from B"));
            QCOMPARE(saved.value("MessageNo").toInt(), round);
            QCOMPARE(saved.value("ShowNo").toInt(), round);
        }
        // The lock file stays after the saves. Removing it could let two writers lock different
        // files of the same name.
        QVERIFY(QFileInfo::exists(m_dir.filePath(StoreLockFile)));
    }

    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
    }

    // A folder or pipe where the store should be is neither read (a pipe would block) nor replaced.
    void notAFile()
    {
        QFETCH(QString, kind);
        // mkfifo takes a path in the file system's own encoding, not a QString.
        const QByteArray path = QFile::encodeName(storePath());
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(storePath()));
        else
            QCOMPARE(::mkfifo(path.constData(), 0666), 0);
        SettingsStore store(storePath());
        QVERIFY(!store.open(false));
        // With create the entry must not be moved to a .corrupt name either; the single folder
        // entry below shows that it was left in place.
        QVERIFY(!store.open(true));
        QCOMPARE(folderEntries(folder()), QStringList{QStringLiteral("LanvorW6Utility.json")});
    }

    void reads_data()
    {
        // Where a column says that a read fails, the value beside it is only a filler and is not
        // compared.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("stringFails");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integerFails");
        QTest::addColumn<int>("number");

        // Strings
        QTest::newRow("text") << QByteArray(R"("Welcome")") << false << "Welcome" << true << 0;
        QTest::newRow("empty text") << QByteArray(R"("")") << false << "" << true << 0;
        QTest::newRow("digits are text") << QByteArray(R"("5")") << false << "5" << true << 0;
        // The raw string hands the six characters of the escape to the JSON parser, which makes a
        // real NUL of them. Reading stops there, so "Wel" is left.
        QTest::newRow("cut at NUL")
            << QByteArray(R"("Wel\u0000come")") << false << "Wel" << true << 0;
        // The three bytes are the UTF-8 form of one character, so the result must be one QChar
        // long.
        QTest::newRow("chinese") << QByteArray("\"\xe9\x96\x80\"") << false
                                 << QString::fromUtf8("\xe9\x96\x80") << true << 0;
        // A value without data reads as the empty text, but never as a number.
        QTest::newRow("null") << QByteArray("null") << false << "" << true << 0;

        // 32-bit integers
        QTest::newRow("zero") << QByteArray("0") << true << "" << false << 0;
        QTest::newRow("-1") << QByteArray("-1") << true << "" << false << -1;
        QTest::newRow("largest") << QByteArray("2147483647") << true << "" << false << 2147483647;
        // The literal carries LL because 2147483648 does not fit in an int before the minus sign
        // is applied.
        QTest::newRow("smallest") << QByteArray("-2147483648") << true << "" << false
                                  << int(-2147483648LL);
        // The value counts, not the spelling: 1e2 is the whole number 100.
        QTest::newRow("exponent") << QByteArray("1e2") << true << "" << false << 100;

        // Numbers that are no 32-bit integer, and other types
        QTest::newRow("2^31") << QByteArray("2147483648") << true << "" << true << 0;
        // This is 2^32 - 1, whose low 32 bits equal those of -1. It is refused because the number
        // itself is out of range.
        QTest::newRow("unsigned -1") << QByteArray("4294967295") << true << "" << true << 0;
        QTest::newRow("below -2^31") << QByteArray("-2147483649") << true << "" << true << 0;
        // A fraction is refused, not rounded to 1 or 2.
        QTest::newRow("fraction") << QByteArray("1.5") << true << "" << true << 0;
        QTest::newRow("true") << QByteArray("true") << true << "" << true << 0;
        QTest::newRow("array") << QByteArray("[1]") << true << "" << true << 0;
        QTest::newRow("object") << QByteArray(R"({"a": 1})") << true << "" << true << 0;
    }

    // Reads fail on a type mismatch only; the value exists whatever its type.
    void reads()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, stringFails);
        QFETCH(QString, text);
        QFETCH(bool, integerFails);
        QFETCH(int, number);
        // The row's JSON is pasted in unquoted, so it keeps its own type.
        QVERIFY(writeFile(storePath(), "{\"Title\": " + json + "}"));
        SettingsStore store(storePath());
        QVERIFY(store.open(false));
        QVERIFY(store.valueExists(QStringLiteral("Title")));

        const ReadOutcome asString = readString(store, QStringLiteral("Title"));
        QCOMPARE(asString.failed, stringFails);
        if (stringFails) {
            QCOMPARE(asString.kind, Kind::InvalidType);
            QCOMPARE(asString.message, QStringLiteral("Invalid data type for 'Title'"));
        } else {
            QCOMPARE(asString.text, text);
        }
        // The same value is read both ways. Text and null succeed only as a string, whole numbers
        // in range only as an integer, and the other rows fail both times.
        const ReadOutcome asInteger = readInteger(store, QStringLiteral("Title"));
        QCOMPARE(asInteger.failed, integerFails);
        if (integerFails) {
            QCOMPARE(asInteger.kind, Kind::InvalidType);
            QCOMPARE(asInteger.message, QStringLiteral("Invalid data type for 'Title'"));
        } else {
            QCOMPARE(asInteger.number, number);
        }
    }

    void missingValueAndClosedStore()
    {
        QVERIFY(writeFile(storePath(), R"({"Title": "ORVEN"})"));
        SettingsStore store(storePath());
        QVERIFY(store.open(false));
        // Names are exact: another spelling is another value.
        QVERIFY(!store.valueExists(QStringLiteral("title")));
        ReadOutcome outcome = readString(store, QStringLiteral("Install"));
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.message, QStringLiteral("Failed to get data for 'Install'"));
        outcome = readInteger(store, QStringLiteral("IDNo"));
        // The message of a successful read would be empty, so this comparison alone proves that
        // the read failed.
        QCOMPARE(outcome.message, QStringLiteral("Failed to get data for 'IDNo'"));

        store.close();
        // Closing forgets the values: a closed store answers as if each of them were missing.
        QVERIFY(!store.valueExists(QStringLiteral("Title")));
        QCOMPARE(readString(store, QStringLiteral("Title")).message,
                 QStringLiteral("Failed to get data for 'Title'"));
        // Written as try and catch because the kind and the text of what() are checked too. QFAIL
        // is reached only if the write wrongly succeeds.
        try {
            store.writeString(QStringLiteral("Title"), QStringLiteral("x"));
            QFAIL("a closed store took a write");
        } catch (const SettingsError &error) {
            QCOMPARE(error.kind(), Kind::SetFailed);
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Failed to set data for 'Title'"));
        }
        QCOMPARE(readFile(storePath()), QByteArray(R"({"Title": "ORVEN"})"));
    }

    void writes()
    {
        // Other stands for a value these writes do not mention and must come through them
        // untouched. IDNo starts out as text.
        QVERIFY(writeFile(storePath(), R"({"Other": true, "IDNo": "7"})"));
        SettingsStore store(storePath());
        QVERIFY(store.open(true));
        store.writeInteger(QStringLiteral("IDNo"), -1); // replaces a value of another type
        store.writeInteger(QStringLiteral("MDNo"), 2147483647);
        store.writeString(QStringLiteral("Title"), QString::fromUtf8("\xe9\x96\x80 ORVEN"));
        // A null QString is stored as empty text, not as JSON null; the comparison below expects
        // "".
        store.writeString(QStringLiteral("Install"), QString());
        QCOMPARE(store.readInteger(QStringLiteral("IDNo")), -1);
        store.close();

        // Every write is on disk at once, as JSON numbers and strings.
        const QByteArray content = readFile(storePath());
        // Looks at the raw bytes, where a number saved as text would show its quotes. On failure
        // the whole file is printed.
        QVERIFY2(content.contains("\"IDNo\": -1"), content.constData());
        // QJsonObject comparison ignores the order of names, so only the values have to match.
        QCOMPARE(readObject(storePath()),
                 object("{\"Other\": true, \"IDNo\": -1, \"MDNo\": 2147483647,"
                        " \"Title\": \"\xe9\x96\x80 ORVEN\", \"Install\": \"\"}"));
        // The fixture created this file with the umask's modes; replacing it leaves 0664, as for a
        // new store.
        QCOMPARE(permissions(storePath()), mode_t(0664));
        QCOMPARE(folderEntries(folder()), QStringList{QStringLiteral("LanvorW6Utility.json")});

        QVERIFY(store.open(false));
        QCOMPARE(store.readInteger(QStringLiteral("IDNo")), -1);
        QCOMPARE(store.readString(QStringLiteral("Title")),
                 QString::fromUtf8("\xe9\x96\x80 ORVEN"));
    }

    void symbolicLink()
    {
        const QString target = m_dir.filePath(QStringLiteral("real.json"));
        QVERIFY(writeFile(target, "{}"));
        QVERIFY(QFile::link(target, storePath()));
        SettingsStore store(storePath());
        QVERIFY(store.open(false));
        // The store was opened without create and still takes a write, since the file behind the
        // link can be replaced.
        store.writeString(QStringLiteral("Title"), QStringLiteral("T"));
        // Putting a new file in place under the link's own name would turn the link into a plain
        // file and leave real.json unchanged. The write therefore has to go to the target.
        QVERIFY(QFileInfo(storePath()).isSymLink());
        QCOMPARE(readObject(target), object(R"({"Title": "T"})"));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");
        // Says whether an open without create succeeds. An open with create fails in each row.
        QTest::addColumn<bool>("readable");

        QTest::newRow("parent is a file") << "parent file"
                                          << "blocker/store.json" << false;
        QTest::newRow("read-only folder") << "read-only folder"
                                          << "ro/store.json" << true;
        QTest::newRow("read-only file") << "read-only file"
                                        << "store.json" << true;
        QTest::newRow("unreadable file") << "unreadable file"
                                         << "store.json" << false;
        // The test reads this setup name from both ends: its start closes the folder, its end
        // leaves the file out.
        QTest::newRow("missing in read-only folder") << "read-only folder, no file"
                                                     << "ro/store.json" << false;
    }

    // A store this user may not replace never opens for a save, and nothing changes; one it may
    // read still opens to be read, its writes refused.
    void refused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(bool, readable);
        const QString storeFile = m_dir.filePath(path);
        const QByteArray content = R"({"Title": "kept"})";
        if (setup == QLatin1String("parent file")) {
            QVERIFY(writeFile(m_dir.filePath(QStringLiteral("blocker")), "x"));
        } else if (setup.startsWith(QLatin1String("read-only folder"))) {
            QVERIFY(QDir(folder()).mkdir(QStringLiteral("ro")));
            if (!setup.endsWith(QLatin1String("no file")))
                QVERIFY(writeFile(storeFile, content));
            // At 0666 the file would admit the write, so in these rows the refusal comes from the
            // folder alone. Without a file the call has no effect.
            setPermissions(storeFile, 0666);
            // Done last, since a folder at 0555 takes no new entries.
            setPermissions(m_dir.filePath(QStringLiteral("ro")), 0555);
        } else {
            QVERIFY(writeFile(storeFile, content));
            // 0444 allows reading only, and 0222 writing only, so the second file cannot be loaded
            // even though it could be written to.
            setPermissions(storeFile, setup == QLatin1String("read-only file") ? 0444 : 0222);
        }
        const QString storeFolder = QFileInfo(storeFile).absolutePath();
        // Listed before the store is touched. In the "parent is a file" row the folder is not a
        // folder at all, and both lists are empty.
        const QStringList before = folderEntries(storeFolder);
        {
            AsOperator asOperator;
            if (!asOperator.ok())
                QSKIP("running as root without the right to act as another user");
            SettingsStore store(storeFile);
            QVERIFY(!store.isWritable());
            QCOMPARE(store.open(false), readable);
            QCOMPARE(store.isOpen(), readable);
            if (readable) {
                QCOMPARE(store.readString(QStringLiteral("Title")), QStringLiteral("kept"));
                QVERIFY_THROWS_EXCEPTION(SettingsError,
                                         store.writeString(QStringLiteral("Title"), "new"));
                // The refused write must not stay in memory either, or the store would show a
                // value that is not on disk.
                QCOMPARE(store.readString(QStringLiteral("Title")), QStringLiteral("kept"));
            }
            // In the readable rows the store is still open at this point. A refused open for
            // saving also closes it, as the next check shows.
            QVERIFY(!store.open(true));
            QVERIFY(!store.isOpen());
        }
        QCOMPARE(folderEntries(storeFolder), before);
        // Two of the rows have no store file, so there is no content to compare.
        if (QFileInfo(storeFile).isFile()) {
            setPermissions(storeFile, 0644);
            QCOMPARE(readFile(storeFile), content);
        }
    }

    // A write that cannot replace the file leaves the old file whole and the store as it was.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder became read-only") << "read-only";
        QTest::newRow("disk full") << "full";
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(QString, cause);
        const QByteArray content = R"({"Title": "kept", "IDNo": 3})";
        QVERIFY(writeFile(storePath(), content));
        setPermissions(storePath(), 0666);
        SettingsStore store(storePath());
        // 8192 letters cannot fit under the 4096 byte limit used below, so the new file breaks off
        // while it is being written.
        const QString longText(8192, QLatin1Char('x'));
        // Kept outside the try block, because the checks wait until rights, limit and folder mode
        // are back to normal.
        bool failed = false;
        QString message;
        {
            // The switch of user is tried here first, so the test is skipped before any write if
            // it cannot work.
            AsOperator asOperator;
            if (!asOperator.ok())
                QSKIP("running as root without the right to act as another user");
            QVERIFY(store.open(false));
        }
        try {
            if (cause == QLatin1String("read-only")) {
                // The mode is changed before the rights are dropped, since only the owner or root
                // may change it.
                setPermissions(folder(), 0555);
                AsOperator asOperator;
                store.writeString(QStringLiteral("Title"), longText);
            } else {
                // The limit ends with this block. If the write throws, unwinding lifts it before
                // the handler runs, just as it ends the AsOperator above.
                FileSizeLimit limit(4096);
                QVERIFY(limit.ok());
                store.writeString(QStringLiteral("Title"), longText);
            }
        } catch (const SettingsError &error) {
            failed = true;
            message = error.message();
        }
        setPermissions(folder(), 0777);
        QVERIFY(failed);
        QCOMPARE(message, QStringLiteral("Failed to set data for 'Title'"));
        QCOMPARE(readFile(storePath()), content);
        // The partly written temporary file must be gone as well.
        QCOMPARE(folderEntries(folder()), QStringList{QStringLiteral("LanvorW6Utility.json")});
        // Memory and disk agree again: the long text was dropped from the open store too.
        QCOMPARE(store.readString(QStringLiteral("Title")), QStringLiteral("kept"));
        // The store stays usable: a write that fits goes through.
        store.writeInteger(QStringLiteral("IDNo"), 4);
        // The number goes from 3 to 4 without reopening, and the rejected title does not come
        // along with the later write.
        QCOMPARE(readObject(storePath()), object(R"({"Title": "kept", "IDNo": 4})"));
    }
};

// No test here needs a window, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
