/*
 * Checks that Utf8CharacterType gives the process a UTF-8 character type while Qt's application
 * object would be made, and that restore() brings the environment back. A data row supplies three
 * variable values; the test sets them, reads the system code page, makes the object, calls
 * setlocale as Qt does, restores and compares. The variables belong to the whole process, so
 * init() saves them and cleanup() puts them back around each row.
 */
#include "platform/utf8locale.h"

#include "protocol/codepage.h"

#include <QTest>

#include <clocale>
#include <cstring>
#include <langinfo.h>

using namespace lanvor;

namespace {

const char *const Variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

bool characterTypeIsUtf8()
{
    // nl_langinfo reads the locale last given to setlocale, not the environment, so a changed
    // variable shows here after the next setlocale call.
    const char *codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// Each variable's value, or null when it is not set.
QList<std::optional<QByteArray>> environment()
{
    QList<std::optional<QByteArray>> values;
    for (const char *name : Variables) {
        values.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                      : std::nullopt);
    }
    return values;
}

// Takes three values in the order of Variables. A null removes the variable, which is not the same
// as setting it to empty.
void setEnvironment(const QList<std::optional<QByteArray>> &values)
{
    for (int i = 0; i < 3; ++i) {
        if (values[i])
            qputenv(Variables[i], *values[i]);
        else
            qunsetenv(Variables[i]);
    }
}

} // namespace

class TestUtf8Locale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_saved = environment(); }
    void cleanup()
    {
        setEnvironment(m_saved);
        // Runs after the variables are back, so that the C library's locale follows the restored
        // ones.
        std::setlocale(LC_ALL, "");
    }

    // While the application object is made, the environment gives a UTF-8 character type;
    // afterwards it is what it was, and so is the wire code page read from it.
    void qtSeesUtf8AndTheEnvironmentStays_data()
    {
        QTest::addColumn<QByteArray>("lcAll"); // "-": not set
        QTest::addColumn<QByteArray>("lcCtype");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("LC_ALL=C, as tests and scripts set it")
            << QByteArray("C") << QByteArray("-") << QByteArray("-") << "CP1252";
        // No code page is expected by name here; the row checks that the value is the same before
        // and after.
        QTest::newRow("nothing set, as cron starts programs")
            << QByteArray("-") << QByteArray("-") << QByteArray("-") << QString();
        QTest::newRow("LC_CTYPE=POSIX")
            << QByteArray("-") << QByteArray("POSIX") << QByteArray("-") << "CP1252";
        QTest::newRow("LANG=C, LC_ALL empty")
            << QByteArray("") << QByteArray("-") << QByteArray("C") << "CP1252";
        // Installed or not, the language stays what the code page is read from.
        QTest::newRow("a Chinese locale in GB18030")
            << QByteArray("-") << QByteArray("-") << QByteArray("zh_CN.GB18030") << "CP936";
        QTest::newRow("Serbian in Latin script")
            << QByteArray("sr_RS@latin") << QByteArray("-") << QByteArray("-") << "CP1250";
        // LC_ALL comes first, so C.UTF-8 decides CP1252 and the BIG5 in LANG is not reached.
        QTest::newRow("already UTF-8")
            << QByteArray("C.UTF-8") << QByteArray("-") << QByteArray("zh_TW.BIG5") << "CP1252";
    }

    void qtSeesUtf8AndTheEnvironmentStays()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcCtype);
        QFETCH(QByteArray, lang);
        QFETCH(QString, codePage);
        QList<std::optional<QByteArray>> given;
        for (const QByteArray &value : {lcAll, lcCtype, lang})
            given.append(value == "-" ? std::nullopt : std::optional(value));
        setEnvironment(given);
        const QString before = CodePage::systemAnsiCodePage();
        if (!codePage.isEmpty())
            QCOMPARE(before, codePage);

        Utf8CharacterType utf8;
        // What Qt does when the application object is made.
        std::setlocale(LC_ALL, "");
        QVERIFY(characterTypeIsUtf8());
        utf8.restore();

        QCOMPARE(environment(), given);
        QCOMPARE(CodePage::systemAnsiCodePage(), before);
        // The locale set above outlives the restored variables, because changing the environment
        // does not undo a setlocale call.
        QVERIFY(characterTypeIsUtf8());
    }

private:
    QList<std::optional<QByteArray>> m_saved;
};

QTEST_GUILESS_MAIN(TestUtf8Locale)
#include "tst_utf8locale.moc"
