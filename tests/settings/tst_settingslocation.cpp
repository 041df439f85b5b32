/*
 * Checks which path and fallback locateSettings picks, and what a SettingsStore opened on that
 * result can read and write. The tests work on a small etc and home tree in a temporary folder,
 * and init and cleanup rebuild it around each data row so that no row sees another's files or
 * modes. Where permissions matter, a test narrows them first and then holds an AsOperator while
 * the code under test runs. Environment variables are changed through ScopedVariable, which puts
 * them back even when a failed check leaves the test early.
 */
#include "settings/settingslocation.h"
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include "storefixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;
using namespace storefixture;

namespace {

// Sets an environment variable for one scope, restoring what was there.
class ScopedVariable
{
public:
    // The old value, and whether there was one, are read in the initialiser list, before the body
    // changes anything. With set false the variable is removed and value is ignored.
    ScopedVariable(const char *name, const QByteArray &value, bool set = true)
        : m_name(name)
        , m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        // qgetenv returns an empty array both for a missing variable and for one set to nothing,
        // so the flag decides between writing back and removing.
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the old value a second time, perhaps over a later change.
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

class TestSettingsLocation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString machineFolder() const { return path(QStringLiteral("etc/ORVEN")); }
    QString machineStore() const
    {
        return machineFolder() + QStringLiteral("/LanvorW6Utility.json");
    }
    QString configHome() const { return path(QStringLiteral("home/.config")); }
    // Built without operatorStorePath, so a mistake there cannot slip into the expected value.
    QString operatorStore() const
    {
        return configHome() + QStringLiteral("/ORVEN/LanvorW6Utility.json");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // An unprivileged user must be able to reach every folder of the fixture.
        setPermissions(m_dir.path(), 0777);
        QVERIFY(QDir().mkpath(machineFolder()));
        QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
        // mkpath is subject to the umask, so the modes are set outright afterwards.
        for (const char *folder : {"etc", "etc/ORVEN", "home"})
            setPermissions(path(QLatin1String(folder)), 0777);
    }

    void cleanup()
    {
        // Tests leave some of these at 0755. Parents come before children; where home/.config was
        // never made the call fails and is ignored.
        for (const char *folder : {"etc", "etc/ORVEN", "home", "home/.config"})
            setPermissions(path(QLatin1String(folder)), 0777);
        QDir(path(QStringLiteral("etc"))).removeRecursively();
        QDir(path(QStringLiteral("home"))).removeRecursively();
    }

    // A store named by the option or the environment is used as it stands, writable or not.
    void chosenStoreWins_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("option over variable")
            << "/srv/a.json" << QByteArray("/srv/b.json") << "/srv/a.json";
        QTest::newRow("variable") << QString() << QByteArray("/srv/b.json") << "/srv/b.json";
        // /proc/version is a file, so nothing can be created below it, even by root. The path must
        // still come back unchanged and without a fallback.
        QTest::newRow("read-only place")
            << "/proc/version/store.json" << QByteArray() << "/proc/version/store.json";
    }

    void chosenStoreWins()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, variable);
        QFETCH(QString, expected);
        // An empty cell removes the variable, so a value from the surrounding environment cannot
        // decide the row.
        const ScopedVariable chosen(SettingsStore::PathVariable, variable, !variable.isEmpty());
        const SettingsLocation location = locateSettings(option);
        QCOMPARE(location.path, expected);
        QCOMPARE(location.fallback, QString());
    }

    void operatorConfigHome_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/cfg") << QByteArray("/h") << "/cfg";
        // "cfg" does not start with a slash, so the answer is built from HOME instead: "/h" plus
        // "/.config".
        QTest::newRow("relative XDG ignored")
            << QByteArray("cfg") << QByteArray("/h") << "/h/.config";
        QTest::newRow("HOME") << QByteArray() << QByteArray("/h") << "/h/.config";
        // With neither variable there is no base folder, and the answer is an empty string.
        QTest::newRow("neither") << QByteArray() << QByteArray() << QString();
    }

    void operatorConfigHome()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        const ScopedVariable xdgVariable("XDG_CONFIG_HOME", xdg, !xdg.isEmpty());
        const ScopedVariable homeVariable("HOME", home, !home.isEmpty());
        // The namespace is needed: unqualified, the name would find this test slot, which hides
        // the function.
        QCOMPARE(lanvor::operatorConfigHome(), expected);
        QCOMPARE(operatorStorePath(QStringLiteral("/cfg")),
                 QStringLiteral("/cfg/ORVEN/LanvorW6Utility.json"));
    }

    // The per-machine store while this process can write it, else the operator's own over it.
    void machineOrOperatorStore_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("machine");
        QTest::newRow("writable folder, no store yet") << "writable" << true;
        QTest::newRow("writable store") << "store" << true;
        QTest::newRow("store in a read-only folder") << "read-only folder" << false;
        QTest::newRow("read-only store file") << "read-only file" << false;
        QTest::newRow("folder missing under a read-only one") << "missing folder" << false;
    }

    void machineOrOperatorStore()
    {
        QFETCH(QString, setup);
        QFETCH(bool, machine);
        if (setup != QLatin1String("writable"))
            QVERIFY(writeFile(machineStore(), R"({"IDNo": 3})"));
        // In the "writable" row there is no file and the call has no effect. Elsewhere 0666 admits
        // the unprivileged user's writes, while 0644 keeps them to the owner.
        setPermissions(machineStore(), setup == QLatin1String("read-only file") ? 0644 : 0666);
        // The file itself stays at 0666 here, so the row shows that a writable file is not enough
        // when its folder takes no new entries.
        if (setup == QLatin1String("read-only folder"))
            setPermissions(machineFolder(), 0755);
        QString machinePath = machineStore();
        if (setup == QLatin1String("missing folder")) {
            // etc/other does not exist, and with etc at 0755 the unprivileged user cannot make it.
            // The store written above plays no part in this row.
            setPermissions(path(QStringLiteral("etc")), 0755);
            machinePath = path(QStringLiteral("etc/other/LanvorW6Utility.json"));
        }
        // Declared outside the block so that the result outlives AsOperator and is compared with
        // the process's own rights back.
        SettingsLocation location;
        {
            AsOperator asOperator;
            if (!asOperator.ok())
                QSKIP("running as root without the right to act as another user");
            location = locateSettings(QString(), machinePath, configHome());
        }
        QCOMPARE(location.path, machine ? machinePath : operatorStore());
        // The two results go together: the machine store stands alone, while the operator's store
        // names the machine store as its fallback.
        QCOMPARE(location.fallback, machine ? QString() : machinePath);
    }

    // An operator who cannot write the per-machine store keeps their own settings, reads the
    // administrator's where they set nothing, and leaves the per-machine store untouched.
    void operatorStoreReadsOverTheMachineStore()
    {
        const QByteArray machineContent =
            R"({"RemoteHost": "10.0.0.5", "IDNo": 7, "Title": "Gate", "LanguageFlag": "GB"})";
        QVERIFY(writeFile(machineStore(), machineContent));
        setPermissions(machineStore(), 0644);
        setPermissions(machineFolder(), 0755);
        {
            AsOperator asOperator;
            if (!asOperator.ok())
                QSKIP("running as root without the right to act as another user");
            const SettingsLocation location =
                locateSettings(QString(), machineStore(), configHome());
            QCOMPARE(location.path, operatorStore());

            // Before the first save, the per-machine values are what the window starts with.
            WindowSettings first;
            // Reading, saving and reading again each use a new SettingsStore, so the last one has
            // to find the saved values on disk and not in an object's memory.
            SettingsStore reading(location);
            loadSettings(reading, first);
            QCOMPARE(first.remoteHost, QStringLiteral("10.0.0.5"));
            QCOMPARE(first.idNo, 7);
            QCOMPARE(first.title, QStringLiteral("Gate"));
            // Loading alone must leave no operator store behind.
            QVERIFY(!QFileInfo::exists(operatorStore()));

            WindowSettings changed = first;
            changed.title = QStringLiteral("Lobby");
            changed.idNo = 12;
            SettingsStore saving(location);
            QVERIFY(saving.isWritable());
            SaveSettings(saving, changed);
            QVERIFY(QFileInfo::exists(operatorStore()));

            WindowSettings second;
            SettingsStore again(location);
            loadSettings(again, second);
            QCOMPARE(second.title, QStringLiteral("Lobby"));
            QCOMPARE(second.idNo, 12);
            // Never saved by the operator: still the administrator's.
            QCOMPARE(second.LanguageFlag, QStringLiteral("GB"));
        }
        // Comparing bytes, not parsed values, also catches a rewrite that only changes the layout.
        QCOMPARE(readFile(machineStore()), machineContent);
        QCOMPARE(readObject(operatorStore()).value(QStringLiteral("Title")).toString(),
                 QStringLiteral("Lobby"));
        // With the key absent here, the "GB" read above can only have come through the fallback.
        // It was not copied into the operator's file by the save.
        QVERIFY(!readObject(operatorStore()).contains(QStringLiteral("LanguageFlag")));
    }

    // Where neither store can be written the values still read, and no write pretends to work.
    void nothingWritableStillReads()
    {
        QVERIFY(writeFile(machineStore(), R"({"Title": "Gate"})"));
        setPermissions(machineStore(), 0644);
        setPermissions(machineFolder(), 0755);
        setPermissions(path(QStringLiteral("home")), 0755); // no .config can be made
        AsOperator asOperator;
        if (!asOperator.ok())
            QSKIP("running as root without the right to act as another user");
        SettingsStore store(locateSettings(QString(), machineStore(), configHome()));
        // The operator's path is chosen even though it cannot be created; isWritable is what tells
        // the caller so.
        QCOMPARE(store.path(), operatorStore());
        QVERIFY(!store.isWritable());
        // The refused open comes first, so the next line also shows that a failed open does not
        // stop a later one for reading.
        QVERIFY(!store.open(true));
        // No operator file exists at this point. The open succeeds through the fallback, which
        // also supplies "Gate" below.
        QVERIFY(store.open(false));
        QCOMPARE(store.readString(QStringLiteral("Title")), QStringLiteral("Gate"));
        QVERIFY_THROWS_EXCEPTION(SettingsError, store.writeString(QStringLiteral("Title"), "x"));
    }

    // A store named for the run (LANVORW6_SETTINGS or --settings) that this user may read but
    // not write is still what the run uses: the remembered controller, not the defaults.
    void aChosenStoreThatCannotBeWrittenIsRead_data()
    {
        // The modes travel as int and are cast back to mode_t in the test.
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::newRow("read-only file") << 0444 << 0777;
        QTest::newRow("another's file, 0644") << 0644 << 0777;
        // The file would admit the write; the folder does not.
        QTest::newRow("unwritable folder") << 0666 << 0755;
    }

    void aChosenStoreThatCannotBeWrittenIsRead()
    {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        const QString chosen = machineStore();
        const QByteArray content = R"({"IDNo": 42, "MDNo": 6, "Title": "Gate"})";
        QVERIFY(writeFile(chosen, content));
        setPermissions(chosen, mode_t(fileMode));
        setPermissions(machineFolder(), mode_t(folderMode));
        {
            AsOperator asOperator;
            if (!asOperator.ok())
                QSKIP("running as root without the right to act as another user");
            // locateSettings is called without arguments below, so the chosen path has to come
            // from this variable.
            const ScopedVariable variable(SettingsStore::PathVariable, QFile::encodeName(chosen));
            SettingsStore store(locateSettings());
            QCOMPARE(store.path(), chosen);
            QVERIFY(!store.isWritable());
            WindowSettings settings;
            loadSettings(store, settings);
            QCOMPARE(settings.idNo, 42);
            QCOMPARE(settings.mdNo, 6);
            QCOMPARE(settings.title, QStringLiteral("Gate"));
            SaveSettings(store, settings); // goes nowhere, and says nothing
        }
        setPermissions(machineFolder(), 0777);
        // The same bytes and no extra entry in the folder show that the save left neither a
        // change, a temporary file nor a backup.
        QCOMPARE(readFile(chosen), content);
        QCOMPARE(folderEntries(machineFolder()),
                 QStringList{QStringLiteral("LanvorW6Utility.json")});
    }

    // Whether a store could be made or replaced, for what root cannot do either.
    void isWritable_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("writable");
        // Neither etc/a nor etc/a/b exists. Folders that could still be made count as writable,
        // and asking must not need them.
        QTest::newRow("missing folders") << "etc/a/b/store.json" << true;
        // The test writes etc/file as a regular file, and no folder can be made below one.
        QTest::newRow("under a file") << "etc/file/store.json" << false;
        // init has already made etc/ORVEN as a folder, which a store file cannot replace.
        QTest::newRow("a folder in its place") << "etc/ORVEN" << false;
    }

    void isWritable()
    {
        QFETCH(QString, relative);
        QFETCH(bool, writable);
        QVERIFY(writeFile(path(QStringLiteral("etc/file")), "x"));
        // No AsOperator is needed, since the answers in these rows do not hang on permissions.
        QCOMPARE(SettingsStore(path(relative)).isWritable(), writable);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file included next must follow the
// class, because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
