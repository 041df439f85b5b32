// The bash completion of lanvorw6ctl, run in bash as the shell runs it: COMP_WORDS and
// COMP_CWORD set, the function called, COMPREPLY read back.

#include "manualtext.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The path hangs on LANVORW6_SOURCE, so the test reads the script from the source tree and not an
// installed copy.
QString completionScript()
{
    return QDir(qEnvironmentVariable("LANVORW6_SOURCE"))
        .filePath("packaging/lanvorw6ctl.bash-completion");
}

// The candidates bash would offer for the last word, sorted; the words follow "lanvorw6ctl".
QStringList candidates(const QStringList &words, const QString &folder = QDir::tempPath())
{
    // The first argument after the -c text becomes $0, here the completion script, and the words
    // become $1 onwards. With lanvorw6ctl as element 0 of COMP_WORDS, $# is the index of the last
    // word: for --mode, = and - the array has four elements and COMP_CWORD is 3.
    QProcess bash;
    // File completion looks up relative names, so the working directory decides which files can be
    // offered.
    bash.setWorkingDirectory(folder);
    bash.start("bash", QStringList{"--norc", "--noprofile", "-c",
                                   R"(source "$0" || exit 3
                                      COMP_WORDS=(lanvorw6ctl "$@")
                                      COMP_CWORD=$#
                                      _lanvorw6ctl
                                      printf '%s\n' "${COMPREPLY[@]}")",
                                   completionScript()} +
                           words);
    // A bash that doesn't start, hangs for ten seconds or can't source the script (exit 3) gives a
    // list of one message, so the caller's comparison fails and shows the reason.
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return {QStringLiteral("(bash failed: %1)").arg(QString::fromUtf8(bash.readAll()))};
    // With an empty COMPREPLY, printf still prints one blank line; skipping empty parts turns that
    // into an empty list.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// Works on its own copy. Help and manual list their entries in an order of their own, while
// candidates() returns them sorted.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder; // logo.png, logo.svg, notes.txt and the folder sub

private Q_SLOTS:
    // A skip or a failure in here keeps QTest from running the test functions that follow.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("bash").isEmpty())
            QSKIP("bash is not installed");
        QVERIFY(m_folder.isValid());
        // The files stay empty, as only their names matter to the completion.
        for (const char *name : {"logo.png", "logo.svg", "notes.txt"}) {
            QFile file(m_folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(m_folder.path()).mkdir("sub"));
    }

    // What the completion knows, held against what the sender and its man page say.
    void offersEveryOptionOfTheHelp()
    {
        const ProgramRun help = runProgram("lanvorw6ctl", {"--help"});
        QCOMPARE(help.exitCode, 0);
        // Equality of the whole lists catches a missing option as well as one the help doesn't
        // have.
        QCOMPARE(candidates({"-"}), sorted(optionNames(helpOptions(help.out))));
    }

    void offersEveryCommandOfTheManual()
    {
        const QStringList tags = manualTags(manualSource("lanvorw6ctl"), "COMMANDS");
        // Without this check, a page whose section yielded no tags would match a completion that
        // offers nothing.
        QVERIFY(!tags.isEmpty());
        QCOMPARE(candidates({""}), sorted(optionNames(tags)));
    }

    // The last of the words is the one being completed. The expected lists are compared as
    // written, so a new row must give them in sorted order, such as -1 before 0.
    void completesWords_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("expected");

        // Options and their values
        QTest::newRow("option") << QStringList{"--mo"} << QStringList{"--mode"};
        QTest::newRow("option after the command")
            << QStringList{"message", "--dr"} << QStringList{"--dry-run"};
        QTest::newRow("reader") << QStringList{"--reader", ""}
                                << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8"};
        QTest::newRow("controller, two digits")
            << QStringList{"--controller", "0"}
            << QStringList{"00", "01", "02", "03", "04", "05", "06", "07", "08", "09"};
        QTest::newRow("mode") << QStringList{"--mode", ""} << QStringList{"-1", "0", "1", "2"};
        // Bash breaks words at =, so --mode=- reaches the function as three words with = on its
        // own.
        QTest::newRow("mode after =") << QStringList{"--mode", "=", "-"} << QStringList{"-1"};
        QTest::newRow("host: nothing to offer") << QStringList{"--host", ""} << QStringList{};

        // Files
        QTest::newRow("log file") << QStringList{"--log", "s"} << QStringList{"sub"};
        QTest::newRow("log file after =")
            << QStringList{"--log", "=", "n"} << QStringList{"notes.txt"};
        QTest::newRow("icon file")
            << QStringList{"--dither", "icon", "lo"} << QStringList{"logo.png", "logo.svg"};
        QTest::newRow("replay file")
            << QStringList{"--dry-run", "replay", "n"} << QStringList{"notes.txt"};
        QTest::newRow("site file")
            << QStringList{"--all", "apply", "n"} << QStringList{"notes.txt"};
        QTest::newRow("--only") << QStringList{"--only", "f"} << QStringList{"failed"};
        QTest::newRow("--lang") << QStringList{"--lang", "zh"} << QStringList{"zh_CN", "zh_TW"};
        QTest::newRow("--csv file")
            << QStringList{"state", "--csv", "n"} << QStringList{"notes.txt"};
        QTest::newRow("template file")
            << QStringList{"--lang", "en", "site-template", "n"} << QStringList{"notes.txt"};
        QTest::newRow("make-icon's second file")
            << QStringList{"make-icon", "logo.svg", "logo.p"} << QStringList{"logo.png"};

        // Commands, found past options and their values
        QTest::newRow("command after valued options")
            << QStringList{"--host", "10.0.0.5", "--port", "5002", "clear-"}
            << QStringList{"clear-install", "clear-message", "clear-title"};
        // If icon were taken for the command, mes would be completed as a file name and nothing
        // would match.
        QTest::newRow("an option's value is not the command")
            << QStringList{"--settings", "icon", "mes"} << QStringList{"message"};
        QTest::newRow("value after =, then the command")
            << QStringList{"--log", "=", "replay", "mes"} << QStringList{"message"};

        // Nothing where a text goes or the arguments are complete
        QTest::newRow("message text") << QStringList{"message", ""} << QStringList{};
        // The folder does hold files, so an empty list shows that file completion has stopped, not
        // that it found no match.
        QTest::newRow("after icon's file") << QStringList{"icon", "logo.png", ""} << QStringList{};
        QTest::newRow("after make-icon's files")
            << QStringList{"make-icon", "logo.png", "out.ico", ""} << QStringList{};
    }

    void completesWords()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        // Running in m_folder makes the file rows depend on the entries made in initTestCase()
        // alone.
        QCOMPARE(candidates(words, m_folder.path()), expected);
    }
};

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
