/*
 * Checks how the window's settings are loaded from and saved to a JSON store, by running the real
 * load and save functions on files in a temporary folder. In the main test a row's stored bytes
 * are loaded into a WindowSettings, compared, turned into what the controls would show, saved
 * again, and the resulting file is compared as parsed JSON, so key order and spacing do not count.
 * Other tests cover a save cut short, the language flag and the picture options, which have their
 * own load and save. All of them share one temporary folder, whose store folder is emptied before
 * each test row.
 */
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include "storefixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace lanvor;
using namespace storefixture;

// Lets QTest::addColumn and QFETCH carry the struct inside a QVariant. The macro has to stand
// outside any namespace, hence the qualified type name.
Q_DECLARE_METATYPE(lanvor::WindowSettings)

namespace {

// The window's initial content with some fields changed.
WindowSettings initialWith(const std::function<void(WindowSettings &)> &change)
{
    // Starting from a default-constructed struct means an expected row lists only its differences.
    // A row that leaves out remotePort, for example, expects the initial "5001".
    WindowSettings settings;
    change(settings);
    return settings;
}

// What the controls hold after the load and the first caption update: a list shows no selection
// for a position it lacks, the mode list shows ModeIndex, and an unselected controller ID list
// is set to its first position.
WindowSettings shownByWindow(WindowSettings settings)
{
    // A stored 100 lies outside the controller list, comes back negative and becomes 0 below,
    // while 12 passes through unchanged. The reader and the mode have no such fallback, so their
    // -1 reaches the file.
    settings.idNo = listSelection(settings.idNo, ControllerIdCount);
    if (settings.idNo < 0)
        settings.idNo = 0;
    settings.mdNo = listSelection(settings.mdNo, ReaderIdCount);
    // The load puts the stored ModeNo in ModeIndex and leaves modeNo alone, while the save writes
    // modeNo. Without this step a stored mode 2 would not survive load and Exit in the expected
    // files.
    settings.modeNo = listSelection(settings.ModeIndex, ModeCount);
    return settings;
}

// Comparing field by field makes a failure name the field that differs. A failed QCOMPARE marks
// the test as failed and by default returns from this function only, so the calling test carries
// on. A field added to WindowSettings is not compared until it gets a line here.
void compareSettings(const WindowSettings &actual, const WindowSettings &expected)
{
    QCOMPARE(actual.remoteHost, expected.remoteHost);
    QCOMPARE(actual.remotePort, expected.remotePort);
    QCOMPARE(actual.idNo, expected.idNo);
    QCOMPARE(actual.mdNo, expected.mdNo);
    QCOMPARE(actual.modeNo, expected.modeNo);
    QCOMPARE(actual.title, expected.title);
    QCOMPARE(actual.install, expected.install);
    QCOMPARE(actual.message, expected.message);
    QCOMPARE(actual.show, expected.show);
    QCOMPARE(actual.ModeIndex, expected.ModeIndex);
    QCOMPARE(actual.LanguageFlag, expected.LanguageFlag);
    QCOMPARE(actual.LanguageIndex, expected.LanguageIndex);
}

// How the store is set up before the program starts.
enum class Setup {
    // The store folder itself exists even here, because init() creates it; only the file is
    // absent.
    NoFile,
    File,
    ReadOnlyFolder, // the file exists, but this user may not replace it
};

const QString English = QStringLiteral("English");

// What SaveSettings writes for the initial content, as the first start's Exit stores it.
const char *const FirstExit = R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1", "IDNo": 0,
    "MDNo": 1, "ModeNo": 0, "Title": "ORVEN", "Install": "Office", "Message": "Welcome",
    "Show": "Hello"})";

} // namespace

// The folder outlives the single test functions, so a test may not rely on anything an earlier one
// left in it: init() wipes the store folder between them.
class TestWindowSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString storePath() const
    {
        // Each store in this class is opened on this path, and the checks read the same path back,
        // so the tests stay inside the temporary folder.
        return m_dir.filePath(QStringLiteral("ORVEN/LanvorW6Utility.json"));
    }
    QString storeFolder() const { return m_dir.filePath(QStringLiteral("ORVEN")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QTemporaryDir creates its folder for the owner alone. Without the wider mode, a test
        // that runs as another user could not get to the store below it.
        setPermissions(m_dir.path(), 0777); // reachable by an unprivileged user
    }

    void init()
    {
        // A read-only row leaves the folder at 0555, in which an ordinary user cannot delete
        // entries, so write permission must come back before the removal. On the first call there
        // is no folder yet, and the results of these two calls are not checked.
        setPermissions(storeFolder(), 0777);
        QDir(storeFolder()).removeRecursively();
        // QDir::mkdir fails if the folder is still there, so this check also proves that the
        // removal above worked.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("ORVEN")));
        // The mode mkdir gives depends on the umask; setting it explicitly lets another user
        // create the store file here.
        setPermissions(storeFolder(), 0777);
    }

    void loadAndExit_data()
    {
        // "loaded" is the struct straight after the load, before shownByWindow adjusts it, and
        // "afterExit" is the file's content after the save. An out-of-range position therefore
        // appears raw in the first and corrected in the second.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<WindowSettings>("loaded");
        QTest::addColumn<QByteArray>("afterExit");

        const WindowSettings initial;
        // Holds a value for each key the load reads, LanguageFlag included, so no default can hide
        // a value that was not read.
        const QByteArray all = R"({"RemoteHost": "10.0.0.7", "RemotePort": "6001", "IDNo": 12,
            "MDNo": 4, "ModeNo": 2, "Title": "Lobby", "Install": "Gate 3", "Message": "Hi",
            "Show": "Open", "LanguageFlag": "ChineseBIG5"})";
        const WindowSettings allLoaded = initialWith([](WindowSettings &s) {
            s.remoteHost = "10.0.0.7";
            s.remotePort = "6001";
            s.idNo = 12;
            s.mdNo = 4;
            // The stored ModeNo is expected here and not in modeNo, which keeps its initial value
            // until shownByWindow derives it.
            s.ModeIndex = 2;
            s.title = "Lobby";
            s.install = "Gate 3";
            s.message = "Hi";
            s.show = "Open";
            s.LanguageFlag = "ChineseBIG5";
            // Not stored but derived from the flag: ChineseBIG5 gives 2, ChineseGB gives 1, and
            // English or an unknown flag gives 0.
            s.LanguageIndex = 2;
        });

        // No store: nothing is loaded, LanguageFlag stays empty, Exit creates the store.
        QTest::newRow("no key") << Setup::NoFile << QByteArray() << initial
                                << QByteArray(FirstExit);
        // Text cut off in the middle of a string does not parse, so the load acts as if there were
        // no store: the reader keeps its initial 1 and LanguageFlag stays empty.
        QTest::newRow("corrupt file") << Setup::File << QByteArray("{\"RemoteHost\": \"10.")
                                      << initial << QByteArray(FirstExit);
        // Valid JSON, but an array has no named values, so it is treated like the cut-off text and
        // not like the empty object below.
        QTest::newRow("not an object")
            << Setup::File << QByteArray("[]") << initial << QByteArray(FirstExit);

        // A store with values missing: each missing value takes the load's default.
        QTest::newRow("empty key")
            << Setup::File << QByteArray("{}") << initialWith([](WindowSettings &s) {
                   s.idNo = 0;
                   s.mdNo = 0; // reader "0", not the initial "1"
                   // The load supplies English for a missing flag, but the expected file has no
                   // LanguageFlag, since Exit does not write one.
                   s.LanguageFlag = "English";
               })
            << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                          "IDNo": 0, "MDNo": 0, "ModeNo": 0, "Title": "ORVEN",
                                          "Install": "Office", "Message": "Welcome", "Show": "Hello"})");
        QTest::newRow("only LanguageFlag")
            << Setup::File << QByteArray(R"({"LanguageFlag": "ChineseGB"})")
            << initialWith([](WindowSettings &s) {
                   s.idNo = 0;
                   s.mdNo = 0;
                   s.LanguageFlag = "ChineseGB";
                   // Follows from the ChineseGB flag. The flag also appears in the expected file,
                   // because the save keeps keys it does not write.
                   s.LanguageIndex = 1;
               })
            << QByteArray(R"({"LanguageFlag": "ChineseGB", "RemotePort": "5001",
                   "RemoteHost": "127.0.0.1", "IDNo": 0, "MDNo": 0, "ModeNo": 0, "Title": "ORVEN",
                   "Install": "Office", "Message": "Welcome", "Show": "Hello"})");

        // Everything stored comes back, and Exit stores it unchanged.
        QTest::newRow("all values") << Setup::File << all << allLoaded << all;

        // Texts are taken as stored: empty, longer than the edits allow, a null value.
        QTest::newRow("empty RemoteHost")
            << Setup::File << QByteArray(R"({"RemoteHost": "", "Title": ""})")
            << initialWith([](WindowSettings &s) {
                   s.remoteHost = "";
                   s.title = "";
                   s.idNo = 0;
                   s.mdNo = 0;
                   s.LanguageFlag = "English";
               })
            << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "", "IDNo": 0, "MDNo": 0,
                   "ModeNo": 0, "Title": "", "Install": "Office", "Message": "Welcome",
                   "Show": "Hello"})");
        QTest::newRow("texts longer than the edits")
            << Setup::File
            << QByteArray(R"({"RemoteHost": "controller.example.org", "RemotePort": "5001234",
                   "Title": "Twenty-four characters!!", "Show": "A message that is long"})")
            << initialWith([](WindowSettings &s) {
                   s.remoteHost = "controller.example.org";
                   // Seven digits stay whole through load and save; neither the load nor
                   // shownByWindow cuts a text to the length its edit would accept.
                   s.remotePort = "5001234";
                   s.title = "Twenty-four characters!!";
                   s.show = "A message that is long";
                   s.idNo = 0;
                   s.mdNo = 0;
                   s.LanguageFlag = "English";
               })
            << QByteArray(R"({"RemotePort": "5001234", "RemoteHost": "controller.example.org",
                   "IDNo": 0, "MDNo": 0, "ModeNo": 0, "Title": "Twenty-four characters!!",
                   "Install": "Office", "Message": "Welcome", "Show": "A message that is long"})");
        QTest::newRow("null text")
            << Setup::File << QByteArray(R"({"Message": null})")
            << initialWith([](WindowSettings &s) {
                   // A null is neither a missing value, which would give "Welcome", nor a wrong
                   // type, which would end the load. It reads as an empty text, and Exit then
                   // stores "" in place of the null.
                   s.message = "";
                   s.idNo = 0;
                   s.mdNo = 0;
                   s.LanguageFlag = "English";
               })
            << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                          "IDNo": 0, "MDNo": 0, "ModeNo": 0, "Title": "ORVEN",
                                          "Install": "Office", "Message": "", "Show": "Hello"})");

        // Positions outside their lists: loaded as stored, then shown as no selection (cmbID falls
        // back to "00"), so Exit stores -1 for the reader and the mode.
        QTest::newRow("MDNo 9") << Setup::File << QByteArray(R"({"IDNo": 3, "MDNo": 9})")
                                << initialWith([](WindowSettings &s) {
                                       s.idNo = 3;
                                       // The load does no range check, so 9 arrives as it is;
                                       // shownByWindow turns it into -1, which is what the
                                       // expected file holds. IDNo 3 is in range and passes
                                       // through both steps.
                                       s.mdNo = 9;
                                       s.LanguageFlag = "English";
                                   })
                                << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                       "IDNo": 3, "MDNo": -1, "ModeNo": 0, "Title": "ORVEN",
                                       "Install": "Office", "Message": "Welcome", "Show": "Hello"})");
        QTest::newRow("ModeNo 3") << Setup::File << QByteArray(R"({"ModeNo": 3})")
                                  << initialWith([](WindowSettings &s) {
                                         s.idNo = 0;
                                         s.mdNo = 0;
                                         // Modes 0 to 2 are in the list, so 3 is the first
                                         // position past its end and becomes -1 on Exit.
                                         s.ModeIndex = 3;
                                         s.LanguageFlag = "English";
                                     })
                                  << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                         "IDNo": 0, "MDNo": 0, "ModeNo": -1, "Title": "ORVEN",
                                         "Install": "Office", "Message": "Welcome", "Show": "Hello"})");
        QTest::newRow("IDNo 100") << Setup::File << QByteArray(R"({"IDNo": 100, "MDNo": -1})")
                                  << initialWith([](WindowSettings &s) {
                                         s.idNo = 100;
                                         // A stored -1 is a value and not a gap: it stays -1
                                         // instead of taking the load's default 0, and Exit writes
                                         // it back.
                                         s.mdNo = -1;
                                         s.LanguageFlag = "English";
                                     })
                                  << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                         "IDNo": 0, "MDNo": -1, "ModeNo": 0, "Title": "ORVEN",
                                         "Install": "Office", "Message": "Welcome", "Show": "Hello"})");
        QTest::newRow("IDNo -1") << Setup::File << QByteArray(R"({"IDNo": -1, "ModeNo": -1})")
                                 << initialWith([](WindowSettings &s) {
                                        // Both positions are loaded as -1, but only the controller
                                        // ID falls back to 0, so the expected file has IDNo 0
                                        // beside ModeNo -1.
                                        s.idNo = -1;
                                        s.mdNo = 0;
                                        s.ModeIndex = -1;
                                        s.LanguageFlag = "English";
                                    })
                                 << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                        "IDNo": 0, "MDNo": 0, "ModeNo": -1, "Title": "ORVEN",
                                        "Install": "Office", "Message": "Welcome", "Show": "Hello"})");

        // LanguageFlag is compared exactly; an unknown one is kept as read, and Exit never
        // rewrites it.
        QTest::newRow("LanguageFlag in other case")
            << Setup::File << QByteArray(R"({"LanguageFlag": "chinesegb"})")
            << initialWith([](WindowSettings &s) {
                   s.idNo = 0;
                   s.mdNo = 0;
                   // The text matches no known flag, so it is kept while LanguageIndex stays 0,
                   // the same index English has.
                   s.LanguageFlag = "chinesegb";
               })
            << QByteArray(R"({"LanguageFlag": "chinesegb", "RemotePort": "5001",
                   "RemoteHost": "127.0.0.1", "IDNo": 0, "MDNo": 0, "ModeNo": 0, "Title": "ORVEN",
                   "Install": "Office", "Message": "Welcome", "Show": "Hello"})");

        // A value of the wrong type ends the load: what came before stays, the rest keeps the
        // initial content, and ModeIndex, LanguageFlag and LanguageIndex are reset.
        QTest::newRow("IDNo as a string")
            << Setup::File
            << QByteArray(R"({"RemoteHost": "10.0.0.7", "RemotePort": "6001", "IDNo": "12",
                   "MDNo": 4, "ModeNo": 2, "Title": "Lobby", "LanguageFlag": "ChineseGB"})")
            << initialWith([](WindowSettings &s) {
                   // Host and port are read before IDNo and so survive. MDNo, ModeNo and Title
                   // come after it and are never reached, which is why Exit stores reader 1 and
                   // title "ORVEN" over the 4 and "Lobby" in the file.
                   s.remoteHost = "10.0.0.7";
                   s.remotePort = "6001";
                   // The reset touches only the struct; the file keeps its ChineseGB, as the
                   // expected content shows.
                   s.LanguageFlag = "English";
               })
            << QByteArray(R"({"RemoteHost": "10.0.0.7", "RemotePort": "6001", "IDNo": 0,
                   "MDNo": 1, "ModeNo": 0, "Title": "ORVEN", "Install": "Office",
                   "Message": "Welcome", "Show": "Hello", "LanguageFlag": "ChineseGB"})");
        // The load stops before reader and mode, so the reader keeps its initial 1 and the stored
        // mode 2 is not taken. That makes the result of Exit the same as on a first start.
        QTest::newRow("RemoteHost as a number")
            << Setup::File << QByteArray(R"({"RemoteHost": 127, "ModeNo": 2})")
            << initialWith([](WindowSettings &s) { s.LanguageFlag = "English"; })
            << QByteArray(FirstExit);
        QTest::newRow("Title as a number")
            << Setup::File << QByteArray(R"({"ModeNo": 2, "Title": 5, "Install": "Gate"})")
            << initialWith([](WindowSettings &s) {
                   // IDNo and MDNo are read before Title, so their missing values have already
                   // taken the load's default 0 when the load ends. Install comes after Title, so
                   // "Gate" is not read and "Office" is stored over it.
                   s.idNo = 0;
                   s.mdNo = 0;
                   s.LanguageFlag = "English"; // ModeIndex 2 was loaded, then reset
               })
            << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1", "IDNo": 0,
                   "MDNo": 0, "ModeNo": 0, "Title": "ORVEN", "Install": "Office",
                   "Message": "Welcome", "Show": "Hello"})");
        QTest::newRow("LanguageFlag as an integer")
            << Setup::File
            << QByteArray(R"({"RemoteHost": "10.0.0.7", "RemotePort": "6001", "IDNo": 12,
                   "MDNo": 4, "ModeNo": 2, "Title": "Lobby", "Install": "Gate 3", "Message": "Hi",
                   "Show": "Open", "LanguageFlag": 1})")
            << initialWith([&](WindowSettings &s) {
                   // The flag is read last, so the other values are already in place when its type
                   // ends the load. Only the three reset fields differ from a full load, and the
                   // reset mode makes Exit store ModeNo 0 over the 2.
                   s = allLoaded;
                   s.ModeIndex = 0;
                   s.LanguageFlag = "English";
                   s.LanguageIndex = 0;
               })
            << QByteArray(R"({"RemoteHost": "10.0.0.7", "RemotePort": "6001", "IDNo": 12,
                   "MDNo": 4, "ModeNo": 0, "Title": "Lobby", "Install": "Gate 3", "Message": "Hi",
                   "Show": "Open", "LanguageFlag": 1})");

        // A store this user may read but not replace is read whole; Exit writes nothing.
        QTest::newRow("read-only folder") << Setup::ReadOnlyFolder << all << allLoaded << all;
    }

    // Stored file -> what the load gives the window -> what Exit stores from what it shows.
    void loadAndExit()
    {
        QFETCH(Setup, setup);
        QFETCH(QByteArray, stored);
        QFETCH(WindowSettings, loaded);
        QFETCH(QByteArray, afterExit);
        if (setup != Setup::NoFile) {
            QVERIFY(writeFile(storePath(), stored));
            // The file stays writable in each setup. What the 0555 below denies is creating or
            // renaming entries in the folder, which replacing the file needs.
            setPermissions(storePath(), 0666);
        }
        if (setup == Setup::ReadOnlyFolder)
            setPermissions(storeFolder(), 0555);

        // This comes after the file and the permissions are set up, since the operator may lack
        // the rights to do that. It is needed because root is not held back by permission bits, so
        // as root the read-only row would prove nothing.
        AsOperator asOperator;
        if (!asOperator.ok())
            QSKIP("running as root without the right to act as another user");
        SettingsStore store(storePath());
        WindowSettings settings;
        loadSettings(store, settings);
        // The load has to close the store itself, also in the rows where a wrong type ends it
        // early.
        QVERIFY(!store.isOpen());
        compareSettings(settings, loaded);

        // The save gets what the controls would show and not the loaded struct, because that is
        // where out-of-range positions become -1 or 0.
        SaveSettings(store, shownByWindow(settings));
        QVERIFY(!store.isOpen());
        QCOMPARE(readObject(storePath()), QJsonDocument::fromJson(afterExit).object());
        // What was not a store is kept beside the new one.
        QStringList entries{QStringLiteral("LanvorW6Utility.json")};
        // Whether a .corrupt copy is expected is worked out from the stored bytes, so a new row
        // needs no column for it. Both the cut-off text and "[]" qualify; an object with wrong
        // value types does not.
        if (setup == Setup::File && !QJsonDocument::fromJson(stored).isObject()) {
            entries << QStringLiteral("LanvorW6Utility.json.corrupt");
            QCOMPARE(readFile(storePath() + QStringLiteral(".corrupt")), stored);
        }
        // Comparing the whole listing also catches a leftover temporary file, including in the
        // read-only row.
        QCOMPARE(folderEntries(storeFolder()), entries);
    }

    // A write refused part-way (here by a full disk) ends the save: what was written before it
    // stays, the rest keeps what was stored. Where it stops shows the order of the writes.
    void exitStopsAtRefusedWrite_data()
    {
        // "tooLong" names the one value that will not fit, and "afterExit" mixes new values
        // written before it with old ones from there on.
        QTest::addColumn<QString>("tooLong");
        QTest::addColumn<QByteArray>("afterExit");
        // RemotePort is the only value written before RemoteHost, so it alone is new and the
        // stored Title, Message and Show remain. That it is in the file at all shows that writes
        // before the refusal reach the disk.
        QTest::newRow("RemoteHost")
            << "RemoteHost" << QByteArray(R"({"RemotePort": "5001", "Title": "Lobby",
                                           "Message": "Hi", "Show": "Open"})");
        // Everything ahead of Message is new, such as Title "ORVEN" over "Lobby". Message keeps
        // "Hi", and Show keeps "Open" because the save never gets to it.
        QTest::newRow("Message") << "Message"
                                 << QByteArray(R"({"RemotePort": "5001", "RemoteHost": "127.0.0.1",
                                        "IDNo": 5, "MDNo": 1, "ModeNo": 0, "Title": "ORVEN",
                                        "Install": "Office", "Message": "Hi", "Show": "Open"})");
    }

    void exitStopsAtRefusedWrite()
    {
        QFETCH(QString, tooLong);
        QFETCH(QByteArray, afterExit);
        QVERIFY(writeFile(storePath(), R"({"Title": "Lobby", "Message": "Hi", "Show": "Open"})"));
        SettingsStore store(storePath());
        WindowSettings shown;
        shown.idNo = 5;
        // Differs from the stored "Open" so that a save that went on after the refused write would
        // show up in the file.
        shown.show = QStringLiteral("Closed");
        // Too long for what the disk has left.
        const QString longText(400, QLatin1Char('M'));
        // A text of 400 characters cannot fit under the limit of 300 whatever else the store
        // holds. The ordinary values must stay below that limit, or the save would stop earlier
        // than the row expects.
        if (tooLong == QLatin1String("RemoteHost"))
            shown.remoteHost = longText;
        else
            shown.message = longText;
        {
            // The enclosing block ends the limit right after the save, so the checks that follow
            // run without it.
            FileSizeLimit limit(300);
            QVERIFY(limit.ok());
            SaveSettings(store, shown);
        }
        QVERIFY(!store.isOpen());
        QCOMPARE(readObject(storePath()), QJsonDocument::fromJson(afterExit).object());
        // A refused write must leave neither a partial file nor a .corrupt copy beside the store.
        QCOMPARE(folderEntries(storeFolder()), QStringList{QStringLiteral("LanvorW6Utility.json")});
    }

    // Only the language buttons write LanguageFlag, and they write nothing else.
    void saveLanguageFlag_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("afterwards");

        // The button can be the first thing to create the store, which then holds the flag alone.
        QTest::newRow("no key") << Setup::NoFile << QByteArray()
                                << QByteArray(R"({"LanguageFlag": "ChineseBIG5"})");
        QTest::newRow("replaces the flag, keeps the rest")
            << Setup::File << QByteArray(R"({"LanguageFlag": "ChineseGB", "IDNo": 7})")
            << QByteArray(R"({"LanguageFlag": "ChineseBIG5", "IDNo": 7})");
        // The load stops at a flag of the wrong type, but the save does not look at the old type
        // and simply replaces it.
        QTest::newRow("flag of another type") << Setup::File << QByteArray(R"({"LanguageFlag": 2})")
                                              << QByteArray(R"({"LanguageFlag": "ChineseBIG5"})");
        // The length is given because the first byte is zero: without it QByteArray would take the
        // literal as empty. Two escaped bytes, a space and seven letters make 10.
        QTest::newRow("corrupt file") << Setup::File << QByteArray("\x00\xff garbage", 10)
                                      << QByteArray(R"({"LanguageFlag": "ChineseBIG5"})");
        // The new flag cannot be stored, so the old one must still be there and readable
        // afterwards.
        QTest::newRow("read-only folder")
            << Setup::ReadOnlyFolder << QByteArray(R"({"LanguageFlag": "English"})")
            << QByteArray(R"({"LanguageFlag": "English"})");
    }

    void saveLanguageFlag()
    {
        QFETCH(Setup, setup);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, afterwards);
        if (setup != Setup::NoFile) {
            QVERIFY(writeFile(storePath(), stored));
            setPermissions(storePath(), 0666);
        }
        if (setup == Setup::ReadOnlyFolder)
            setPermissions(storeFolder(), 0555);

        AsOperator asOperator;
        if (!asOperator.ok())
            QSKIP("running as root without the right to act as another user");
        SettingsStore store(storePath());
        // No load comes first: the save has to open, change and close the store by itself.
        SaveLanguageFlag(store, QStringLiteral("ChineseBIG5"));
        QVERIFY(!store.isOpen());
        QCOMPARE(readObject(storePath()), QJsonDocument::fromJson(afterwards).object());
    }

    // The first start on a new machine, a language button, then the next start.
    void languageButtonOnNewMachineThenRestart()
    {
        SettingsStore store(storePath());
        WindowSettings first;
        loadSettings(store, first);
        // Empty, and not English, because there is no store yet; the English default needs a store
        // that lacks the flag.
        QCOMPARE(first.LanguageFlag, QString());
        SaveLanguageFlag(store, QStringLiteral("ChineseGB"));

        WindowSettings next;
        loadSettings(store, next);
        // The button has created a store with only the flag in it, so this load finds missing
        // values where the first found no store. The reader therefore becomes the load's default 0
        // instead of keeping the initial 1.
        compareSettings(next, initialWith([](WindowSettings &s) {
                            s.idNo = 0;
                            s.mdNo = 0;
                            s.LanguageFlag = "ChineseGB";
                            s.LanguageIndex = 1;
                        }));
    }

    void pictureOptionsLoad_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<bool>("invert");
        // Empty bytes stand for no file at all, and the expected 128, false and false are the
        // defaults the other rows fall back to.
        QTest::newRow("no store") << QByteArray() << 128 << false << false;
        QTest::newRow("none stored")
            << QByteArray(R"({"Title": "Lobby"})") << 128 << false << false;
        QTest::newRow("all three")
            << QByteArray(R"({"IconThreshold": 90, "IconDither": 1, "IconInvert": 1})") << 90
            << true << true;
        // Zero is a valid threshold and must not be taken for a missing one; the other end, 255,
        // is accepted in the "dither 2" row.
        QTest::newRow("extremes") << QByteArray(R"({"IconThreshold": 0, "IconDither": 0})") << 0
                                  << false << false;
        // A bad value keeps its default and stops nothing else
        QTest::newRow("threshold 256")
            << QByteArray(R"({"IconThreshold": 256, "IconDither": 1})") << 128 << true << false;
        // The text "90" is not converted to a number, yet IconInvert is still read. This differs
        // from loadSettings, where a wrong type ends the load.
        QTest::newRow("threshold as text")
            << QByteArray(R"({"IconThreshold": "90", "IconInvert": 1})") << 128 << false << true;
        // Only 0 and 1 count as a switch, so 2 leaves the default false instead of meaning true.
        QTest::newRow("dither 2") << QByteArray(R"({"IconThreshold": 255, "IconDither": 2})") << 255
                                  << false << false;
        QTest::newRow("not a store") << QByteArray("garbage") << 128 << false << false;
    }

    void pictureOptionsLoad()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, threshold);
        QFETCH(bool, dither);
        QFETCH(bool, invert);
        if (!stored.isEmpty())
            QVERIFY(writeFile(storePath(), stored));
        SettingsStore store(storePath());
        PictureOptions options;
        loadPictureOptions(store, options);
        // The extra parentheses keep the commas inside the braces from being taken as macro
        // argument separators.
        QCOMPARE(options, (PictureOptions{threshold, dither, invert}));
        QVERIFY(!store.isOpen());
    }

    void pictureOptionsSaveBesideTheRest()
    {
        QVERIFY(writeFile(storePath(), R"({"Title": "Lobby", "IconThreshold": 12})"));
        SettingsStore store(storePath());
        SavePictureOptions(store, PictureOptions{200, true, false});
        QVERIFY(!store.isOpen());
        // The switches are stored as the numbers 1 and 0, the form the load expects, and Title
        // stays because this save writes only its own three keys.
        QCOMPARE(readObject(storePath()),
                 QJsonDocument::fromJson(R"({"Title": "Lobby", "IconThreshold": 200,
                     "IconDither": 1, "IconInvert": 0})")
                     .object());
        PictureOptions options;
        loadPictureOptions(store, options);
        QCOMPARE(options, (PictureOptions{200, true, false}));
        // The window's own save leaves them be.
        SaveSettings(store, WindowSettings{});
        // Only the threshold is checked here, since the window's save has just written its own
        // keys, Title among them.
        QCOMPARE(readObject(storePath()).value("IconThreshold").toInt(), 200);
    }
};

// The tests need no window, so this main creates a QCoreApplication and runs without a display.
// The .moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
