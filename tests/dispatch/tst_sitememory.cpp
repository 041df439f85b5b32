// The site's memory on disk: the state and its journal read strictly, folded field by field,
// written whole or not at all, and the lock that keeps runs of a site apart.

#include "dispatch/siterunlock.h"
#include "dispatch/sitestate.h"
#include "platform/durablefile.h"

#include "../common/fulldevice.h"
#include "../common/sitefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lanvor;

namespace {

// Most tests put a state file and its journal into a temporary folder, either as handwritten bytes
// or through recordReaderUpdate and storeReaderState, then load them and compare both the parsed
// readers and the raw bytes. Loading lays the journal's lines over the state in memory, while
// foldStateJournal carries them into the state file and empties the journal. The calls that write
// return an empty text on success and the reason otherwise, so comparing with QString() asserts
// success. The last two tests cover what comes before a run: taking the lock and checking that
// results can be recorded.
const QDateTime Then(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// A state file of the layout the program writes, one reader a line.
QByteArray stateText(const QList<QByteArray> &readers)
{
    // Each entry is a bare "key":{...} fragment without a comma; the join supplies the commas. The
    // line breaks matter, because the fold tests look for a record together with the line ends
    // around it.
    QByteArray text = "{\n\"version\": 1,\n\"readers\": {\n";
    text += readers.join(",\n");
    return text + "\n}\n}\n";
}

// The fixed default time keeps expected values independent of the clock.
SiteFieldState valueOf(const QString &value, const QDateTime &when = Then)
{
    return SiteFieldState{value, false, when};
}

SiteFieldSet only(SiteField field)
{
    // The empty braces start every flag at false, so an update built from this set names one field
    // and leaves the others alone.
    SiteFieldSet fields{};
    fields[int(field)] = true;
    return fields;
}

} // namespace

// The class has no members: each test makes its own folder, so tests can run alone or in any
// order.
class TestSiteMemory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A record that is not what this version writes is refused with its reader and file named,
    // never read as an empty text that the next plan would act on.
    void strictRecords_data()
    {
        // An empty journal means no journal file is written, and JOURNAL in an error stands for
        // the journal's path, known only once the test has its folder.
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QString>("error");

        // A valid record, so that in the journal rows the error can come only from the journal.
        const QByteArray good = R"("h:5001/01/1":{"door":"Hall","fields":{}})";
        QTest::newRow("a number for a text")
            << stateText(
                   {R"("h:5001/01/1":{"door":"Hall","fields":{"title":{"value":5,"when":""}}})"})
            << QByteArray() << "reader 'h:5001/01/1': field 'title': 'value' is not a text";
        // Names inside "fields" are checked strictly. An unknown key beside "fields" in a state
        // record is kept instead, as "note" is in theJournalFoldsFieldByField.
        QTest::newRow("a field this version does not know")
            << stateText({R"("h:5001/01/1":{"door":"Hall","fields":{"colour":{"value":"red"}}})"})
            << QByteArray() << "reader 'h:5001/01/1': unknown field 'colour'";
        QTest::newRow("a time that does not parse")
            << stateText({R"("h:5001/01/2":{"door":"Hall","result":"ok","when":"yesterday"})"})
            << QByteArray() << "reader 'h:5001/01/2': 'when' is not a time: yesterday";
        QTest::newRow("a door that is no text")
            << stateText({R"("h:5001/01/1":{"door":["Hall"]})"}) << QByteArray()
            << "reader 'h:5001/01/1': 'door' is not a text";
        QTest::newRow("unknown that is no flag")
            << stateText({R"("h:5001/01/1":{"fields":{"title":{"unknown":"yes"}}})"})
            << QByteArray()
            << "reader 'h:5001/01/1': field 'title': 'unknown' is not true or false";
        QTest::newRow("fields that are a list")
            << stateText({R"("h:5001/01/1":{"fields":["title"]})"}) << QByteArray()
            << "reader 'h:5001/01/1': 'fields' is not an object";
        // A time alone says nothing about what the reader shows, so "when" without "value" or
        // "unknown" is refused.
        QTest::newRow("a field with neither value nor unknown")
            << stateText({R"("h:5001/01/1":{"fields":{"title":{"when":""}}})"}) << QByteArray()
            << "reader 'h:5001/01/1': field 'title' has neither a value nor 'unknown'";
        // Written on one line without stateText, so the reader's name must appear in the error
        // even when the file lacks the usual one-reader-a-line layout.
        QTest::newRow("a record that is no object, read whole")
            << QByteArray(R"({"version":1,"readers":{"h:5001/01/1":"Hall"}})") << QByteArray()
            << "reader 'h:5001/01/1': not an object";

        // The newline at the end makes this a finished line. Cut short at the end of the file, it
        // could pass for an append under way and be skipped.
        QTest::newRow("journal: a number for a text")
            << stateText({good})
            << QByteArray(R"({"key":"h:5001/01/1","fields":{"message":{"value":7,"when":""}}})"
                          "\n")
            << "JOURNAL:1: reader 'h:5001/01/1': field 'message': 'value' is not a text";
        // The first line is valid, which shows that lines count from 1 and that the error points
        // at the bad one. Unlike a state record, a journal line may not carry a key that is not
        // known.
        QTest::newRow("journal: a key this version does not know, on the second line")
            << stateText({good})
            << QByteArray("{\"key\":\"h:5001/01/1\",\"door\":\"Hall\"}\n"
                          "{\"key\":\"h:5001/01/1\",\"colour\":\"red\"}\n")
            << "JOURNAL:2: reader 'h:5001/01/1': unknown key 'colour'";
        QTest::newRow("journal: no reader")
            << stateText({good}) << QByteArray("{\"door\":\"Hall\"}\n")
            << "JOURNAL:1: no reader's key";
    }

    void strictRecords()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, journal);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.csv.state.json");
        putFile(path, state);
        if (!journal.isEmpty())
            putFile(stateJournalPath(path), journal);
        QString why;
        QVERIFY(!loadSiteState(path, &why));
        // Only the journal rows contain JOURNAL; for the others the replacement changes nothing.
        QCOMPARE(why, error.replace("JOURNAL", stateJournalPath(path)));
        // Nothing was folded over the bad record.
        QCOMPARE(fileBytes(path), state);
    }

    // Each event names only the fields it changes: two writers' facts about one reader both stay,
    // and keys of a record this version does not know survive the fold.
    void theJournalFoldsFieldByField()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.csv.state.json");
        putFile(path,
                stateText({R"("h:5001/01/1":{"door":"Hall","fields":{"title":{"value":"A","when":)"
                           R"("2026-12-16T10:00:00.000Z"}},"note":{"by":"installer"}})"}));
        // This update names only the message, so title "A" from the state file must not be cleared
        // by the empty title in this record.
        SiteReaderState first;
        first.door = QStringLiteral("Hall");
        first.field(SiteField::Message) = valueOf(QStringLiteral("Card please"));
        QCOMPARE(recordReaderUpdate(
                     path, readerUpdate("h:5001/01/1", first, only(SiteField::Message), false)),
                 QString());
        SiteReaderState second;
        second.door = QStringLiteral("Hall");
        // An unknown title has no value, yet it must replace the known "A": after a failure the
        // old text can no longer be relied on.
        second.field(SiteField::Title) = SiteFieldState{QString(), true, Then};
        second.result = QStringLiteral("failed");
        second.error = QStringLiteral("reset");
        second.when = Then;
        // The flag is true here, where the outcome of a run belongs to the update; the result
        // "failed" is checked after loading. The message is not named, so the first writer's text
        // has to survive.
        QCOMPARE(recordReaderUpdate(
                     path, readerUpdate("h:5001/01/1", second, only(SiteField::Title), true)),
                 QString());

        QString why;
        const auto state = loadSiteState(path, &why);
        QVERIFY2(state, qPrintable(why));
        const SiteReaderState *hall = state->reader("h:5001/01/1");
        QVERIFY(hall);
        QCOMPARE(hall->field(SiteField::Title)->unknown, true);
        QCOMPARE(hall->field(SiteField::Message)->value, QStringLiteral("Card please"));
        QCOMPARE(hall->result, QStringLiteral("failed"));
        QCOMPARE(hall->extra.value("note").toObject().value("by").toString(), "installer");

        // A small journal is read beside the state, not folded into it, until asked.
        QVERIFY(QFileInfo(stateJournalPath(path)).size() > 0);
        // Two short lines are too little for this call to fold, so it succeeds and leaves the
        // journal in place.
        QCOMPARE(foldLargeStateJournal(path), QString());
        QVERIFY(QFileInfo(stateJournalPath(path)).size() > 0);
        QCOMPARE(foldStateJournal(path), QString());
        QCOMPARE(QFileInfo(stateJournalPath(path)).size(), 0);
        // Parses the state file alone, without the journal. Equality with the earlier view shows
        // that folding on disk gives the same readers as overlaying in memory.
        const auto folded = stateFromJson(fileBytes(path), &why);
        QVERIFY2(folded, qPrintable(why));
        QCOMPARE(folded->readers, state->readers);
        QVERIFY(fileBytes(path).contains(R"("note":{"by":"installer"})"));
    }

    // A fold reads only the records its journal changes: the others go back byte for byte,
    // in whatever layout they came and whatever this version makes of them.
    void aFoldKeepsTheRecordsItDoesNotChange_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<QString>("wholeError");

        // The space inside the braces, the key order, the escaped quotes and the extra "by" would
        // not all survive parsing and writing out again, so a rewrite shows up in the byte
        // comparison.
        QTest::newRow("another layout")
            << QByteArray("\"h:5001/01/2\":{\"when\":\"\",\"fields\":{ },"
                          "\"door\":\"Gate \\\"2\\\"\",\"by\":[1]}")
            << QString();
        // The same fault makes a full load fail in strictRecords; a fold that touches another
        // reader must still succeed and carry it along.
        QTest::newRow("a record this version refuses")
            << QByteArray(R"("h:5001/01/2":{"door":"Gate","fields":{"title":{"value":5}}})")
            << "reader 'h:5001/01/2': field 'title': 'value' is not a text";
    }

    void aFoldKeepsTheRecordsItDoesNotChange()
    {
        QFETCH(QByteArray, other);
        QFETCH(QString, wholeError);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.csv.state.json");
        const QByteArray hall =
            R"("h:5001/01/1":{"door":"Hall","fields":{"title":{"value":"A","when":""}}})";
        putFile(path, stateText({hall, other}));
        SiteReaderState message;
        message.door = QStringLiteral("Hall");
        message.field(SiteField::Message) = valueOf(QStringLiteral("Hi"));
        QCOMPARE(recordReaderUpdate(
                     path, readerUpdate("h:5001/01/1", message, only(SiteField::Message), false)),
                 QString());
        QCOMPARE(foldStateJournal(path), QString());

        const QByteArray folded = fileBytes(path);
        // The search includes the comma before the record and the closing braces after it, so it
        // also proves that the record kept its place as the last one.
        QVERIFY2(folded.contains(",\n" + other + "\n}\n}\n"), folded.constData());
        // The changed record now holds a message too, so its old bytes must be gone.
        QVERIFY2(!folded.contains(hall), folded.constData());
        QString why;
        // With OnLookup a record is checked when it is asked for. Otherwise the refused record
        // would make this call fail before the first reader could be examined.
        auto state = stateFromJson(folded, &why, StateRecords::OnLookup);
        QVERIFY2(state, qPrintable(why));
        QCOMPARE(state->read("h:5001/01/1"), QString());
        QCOMPARE(state->reader("h:5001/01/1")->field(SiteField::Title)->value, "A");
        QCOMPARE(state->reader("h:5001/01/1")->field(SiteField::Message)->value, "Hi");
        // Read whole, as a plan reads it, the record is what it always was.
        QCOMPARE(state->read("h:5001/01/2"), wholeError);
        // Without OnLookup all records are checked at once, so a single refused one fails the
        // whole state, with the same error that read() gave.
        QCOMPARE(bool(stateFromJson(folded, &why)), wholeError.isEmpty());
        QCOMPARE(why, wholeError);
    }

    // A line cut short at the end is an append under way, not yet a fact; a line cut short
    // before others is damage.
    void aTornLastLineIsNotYetAFact()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("state.json");
        const QByteArray whole =
            R"({"key":"h:5001/01/1","door":"Hall","fields":{"title":{"value":"A","when":""}}})";
        // The first 20 bytes are {"key":"h:5001/01/1" with no closing brace and no newline. There
        // is no state file here, so the title comes from the journal's complete line alone.
        putFile(stateJournalPath(path), whole + "\n" + whole.left(20));
        QString why;
        auto state = loadSiteState(path, &why);
        QVERIFY2(state, qPrintable(why));
        QCOMPARE(state->reader("h:5001/01/1")->field(SiteField::Title)->value, "A");

        // The same 20 bytes now end in a newline and have a line after them, so they cannot be an
        // append under way. Only the path and line number are compared, not the parser's wording.
        putFile(stateJournalPath(path), whole.left(20) + "\n" + whole + "\n");
        QVERIFY(!loadSiteState(path, &why));
        QVERIFY2(why.startsWith(stateJournalPath(path) + ":1: "), qPrintable(why));
    }

    // A write that fails (the disk is full, a file size limit) leaves the old state whole and
    // the journal as it was, with nothing half-written beside them.
    void aFailedWriteLeavesEverythingWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("state.json");
        SiteReaderState hall;
        hall.door = QStringLiteral("Hall");
        // The long title makes the state file large enough to serve as a meaningful size limit
        // below.
        hall.field(SiteField::Title) = valueOf(QString(300, QLatin1Char('t')));
        QCOMPARE(storeReaderState(path, "h:5001/01/1", hall), QString());
        QCOMPARE(foldStateJournal(path), QString());
        const QByteArray before = fileBytes(path);
        QVERIFY(before.size() > 300);

        // A second reader with a longer record waits in the journal, so the next fold has to write
        // a state larger than the present one.
        hall.field(SiteField::Message) = valueOf(QString(100, QLatin1Char('m')));
        QCOMPARE(storeReaderState(path, "h:5001/01/2", hall), QString());
        const QByteArray journal = fileBytes(stateJournalPath(path));
        {
            // The limit equals the present state's size: the old file fits, but a state with both
            // readers does not, nor does the journal with another long record. It applies to the
            // whole process, hence the narrow scope.
            FileSizeLimit limit(rlim_t(before.size()));
            QVERIFY(limit.isSet());
            const QString folded = foldStateJournal(path);
            QVERIFY2(folded.contains("File too large"), qPrintable(folded));
            const QString appended = storeReaderState(path, "h:5001/01/3", hall);
            QVERIFY2(appended.contains("File too large"), qPrintable(appended));
        }
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(fileBytes(stateJournalPath(path)), journal);
        // Just the state and the journal may remain. Hidden files are listed too, so that a
        // leftover temporary file with a leading dot would be counted.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // Room again: the journal's fact reaches the state.
        QString why;
        const auto state = loadSiteState(path, &why);
        QVERIFY2(state, qPrintable(why));
        // One reader comes from the state and one from the journal; the third, whose append
        // failed, must not appear.
        QCOMPARE(state->readers.size(), 2);
    }

    // A state written when a reader's address was spelt "127.1" is the same reader's record.
    void spellingsOfOneReaderMerge()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("state.json");
        putFile(path, stateText({R"("127.0.0.1:5001/01/1":{"door":"Hall","fields":{"title":)"
                                 R"({"value":"Old","when":"2026-12-16T09:00:00.000Z"},"message":)"
                                 R"({"value":"Hi","when":"2026-12-16T09:00:00.000Z"}}})",
                                 R"("127.1:5001/01/1":{"door":"Hall","fields":{"title":)"
                                 R"({"value":"New","when":"2026-12-16T10:00:00.000Z"}}})"}));
        QString why;
        const auto state = loadSiteState(path, &why);
        QVERIFY2(state, qPrintable(why));
        QCOMPARE(state->readers.size(), 1);
        const SiteReaderState *hall = state->reader("127.0.0.1:5001/01/1");
        QVERIFY(hall);
        QCOMPARE(hall->field(SiteField::Title)->value, "New");
        QCOMPARE(hall->field(SiteField::Message)->value, "Hi");
    }

    void theRunLockNamesItsHolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.csv.state.json");
        // Two lock objects in one process must exclude each other just as two runs would, which is
        // why the pid in the message is the test's own.
        SiteRunLock first(path), second(path);
        QCOMPARE(first.acquire("apply", "site.csv", false), QString());
        const QString held = second.acquire("apply", "site.csv", false);
        QCOMPARE(held, QStringLiteral("an apply of site.csv runs since %1, pid %2")
                           .arg(QTime::currentTime().toString("HH:mm"))
                           .arg(::getpid()));
        // A refused acquire leaves the object unheld, and the same object can try again once the
        // holder releases.
        QVERIFY(!second.isHeld());
        first.release();
        QCOMPARE(second.acquire("apply", "site.csv", false), QString());
        QVERIFY(second.isHeld());
    }

    // A run that could not record what it sends does not start.
    void checkCanRecord_data()
    {
        // setUp is matched by its text in checkCanRecord, so a row whose word has no branch there
        // would run as if all were writable.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("error");
        QTest::newRow("all writable") << ""
                                      << "";
        QTest::newRow("a folder for the state") << "state folder"
                                                << "state file 'STATE' is a folder";
        QTest::newRow("a read-only state") << "state read-only"
                                           << "cannot write 'STATE': it is read-only";
        // STATE.journal works because the journal's path is the state's path with ".journal"
        // added.
        QTest::newRow("a read-only journal") << "journal read-only"
                                             << "cannot write 'STATE.journal': it is read-only";
        QTest::newRow("a read-only folder")
            << "folder read-only"
            << "cannot write in the state's folder 'DIR': it is read-only";
        QTest::newRow("a file size limit")
            << "limit"
            << "files larger than 4096 bytes may not be written here (ulimit -f)";
    }

    void checkCanRecord()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString folder = dir.filePath("site");
        // A folder inside the temporary one, so its write permission can be taken away without
        // touching the outer folder.
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/site.csv.state.json";
        putFile(path, stateText({R"("h:5001/01/1":{"door":"Hall"})"}));
        // The journal has to exist, though empty, for the read-only row to have a file whose
        // permissions it can change.
        putFile(stateJournalPath(path), "");
        if (setUp == QLatin1String("state folder")) {
            // The file must go first, as a folder cannot be made under a name already taken.
            QFile::remove(path);
            QVERIFY(QDir().mkdir(path));
        } else if (setUp == QLatin1String("state read-only")) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        } else if (setUp == QLatin1String("journal read-only")) {
            QFile::setPermissions(stateJournalPath(path), QFileDevice::ReadOwner);
        } else if (setUp == QLatin1String("folder read-only")) {
            // The execute permission stays so that files inside can still be reached; what is lost
            // is creating or renaming entries in the folder.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // Set only after the files are prepared, so the limit bears on the check and not on the
        // setup.
        std::optional<FileSizeLimit> limit;
        if (setUp == QLatin1String("limit"))
            limit.emplace(4096);
        // The qualifier is needed: inside the class the plain name finds this test slot, which
        // hides the function under test.
        const QString why = lanvor::checkCanRecord(path, 10);
        limit.reset();
        // Write permission returns before the comparison, because a failing QCOMPARE leaves the
        // function at once and the temporary folder could then not be emptied.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QCOMPARE(why, error.replace("STATE", path).replace("DIR", folder));
    }
};

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSiteMemory)
#include "tst_sitememory.moc"
