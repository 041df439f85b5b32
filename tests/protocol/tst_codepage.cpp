/*
 * Checks the CodePage class from choosing a page to converting text with it. The first tests map
 * locale names to ANSI code pages and check the precedence of LC_ALL, LC_CTYPE and LANG. The
 * others encode and decode sample texts, including characters a page lacks and a double-byte
 * character cut in half. The test of the variables changes the process's environment and has to
 * put it back itself.
 */
#include "protocol/codepage.h"

#include <QTest>

using namespace lanvor;

class TestCodePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ansiCodePageForLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("zh_CN") << "zh_CN.UTF-8"
                               << "CP936";
        // No codeset follows the territory here. The mapping works with and without one, and a
        // ".UTF-8" does not change the ANSI page.
        QTest::newRow("zh_SG") << "zh_SG"
                               << "CP936";
        QTest::newRow("zh_TW") << "zh_TW.UTF-8"
                               << "CP950";
        QTest::newRow("zh_HK") << "zh_HK"
                               << "CP950";
        QTest::newRow("zh_MO") << "zh_MO.UTF-8"
                               << "CP950";
        // A script stands between language and territory, so the territory is not simply what
        // follows the first underscore.
        QTest::newRow("zh_Hant_TW") << "zh_Hant_TW"
                                    << "CP950";
        QTest::newRow("ja") << "ja_JP.UTF-8"
                            << "CP932";
        QTest::newRow("ko") << "ko_KR"
                            << "CP949";
        QTest::newRow("de") << "de_DE.UTF-8"
                            << "CP1252";
        QTest::newRow("pl") << "pl_PL"
                            << "CP1250";
        QTest::newRow("ru") << "ru_RU.UTF-8"
                            << "CP1251";
        // The modifier decides: Serbian in Latin script takes the Central European page, not the
        // Cyrillic one used for Russian above.
        QTest::newRow("sr latin") << "sr_RS@latin"
                                  << "CP1250";
        QTest::newRow("el") << "el_GR"
                            << "CP1253";
        QTest::newRow("tr") << "tr_TR"
                            << "CP1254";
        QTest::newRow("he") << "he_IL"
                            << "CP1255";
        QTest::newRow("ar") << "ar_EG"
                            << "CP1256";
        QTest::newRow("lt") << "lt_LT"
                            << "CP1257";
        QTest::newRow("vi") << "vi_VN"
                            << "CP1258";
        QTest::newRow("th") << "th_TH"
                            << "CP874";
        QTest::newRow("C") << "C"
                           << "CP1252";
        QTest::newRow("POSIX") << "POSIX"
                               << "CP1252";
        // An empty name is treated like C and POSIX and still gives a usable page.
        QTest::newRow("empty") << ""
                               << "CP1252";
    }

    void systemCodePageFollowsTheLocaleVariables_data()
    {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcCtype");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("LC_ALL wins over both") << "zh_TW.UTF-8"
                                               << "ja_JP"
                                               << "ru_RU"
                                               << "CP950";
        // A variable that is set but empty is passed over, so LC_CTYPE decides although LC_ALL
        // exists.
        QTest::newRow("then LC_CTYPE") << ""
                                       << "ja_JP.UTF-8"
                                       << "ru_RU"
                                       << "CP932";
        QTest::newRow("then LANG") << ""
                                   << ""
                                   << "zh_CN.UTF-8"
                                   << "CP936";
    }

    void systemCodePageFollowsTheLocaleVariables()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcCtype);
        QFETCH(QString, lang);
        QFETCH(QString, codePage);
        const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_CTYPE"), qgetenv("LANG")};
        qputenv("LC_ALL", lcAll.toLatin1());
        qputenv("LC_CTYPE", lcCtype.toLatin1());
        qputenv("LANG", lang.toLatin1());
        // The result is kept and the variables are put back before it is compared, because a
        // failing QCOMPARE returns at once and would leave the row's values to the tests that
        // follow.
        const QString found = CodePage::systemAnsiCodePage();
        qputenv("LC_ALL", saved[0]);
        qputenv("LC_CTYPE", saved[1]);
        qputenv("LANG", saved[2]);
        QCOMPARE(found, codePage);
    }

    void ansiCodePageForLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, codePage);
        QCOMPARE(CodePage::ansiCodePageForLocale(locale), codePage);
        // A name from the mapping is of use only if a converter exists for it, so each row's page
        // is opened as well.
        QVERIFY(CodePage(codePage).isValid());
    }

    void encode_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "CP1252"
                               << "Welcome" << QByteArray("Welcome");
        // One byte per character: é is E9 and the euro sign is 80. The space also ends the first
        // hex escape in the literal.
        QTest::newRow("western accents")
            << "CP1252" << QString::fromUtf8("Café €") << QByteArray("Caf\xe9 \x80");
        QTest::newRow("gbk") << "CP936" << QString::fromUtf8("门禁")
                             << QByteArray::fromHex("c3c5bdfb");
        // The second character's trail byte is 54, the ASCII code of "T", so a Big5 byte below 80
        // is not necessarily a letter.
        QTest::newRow("big5") << "CP950" << QString::fromUtf8("門禁")
                              << QByteArray::fromHex("aaf9b854");
        // A character the code page lacks becomes "?"
        QTest::newRow("missing in 1252")
            << "CP1252" << QString::fromUtf8("a门b") << QByteArray("a?b");
        // The surrogate pair gives one "?" and not two, and the letters around it survive.
        QTest::newRow("emoji in gbk") << "CP936" << QString::fromUtf8("x😀y") << QByteArray("x?y");
        // A high surrogate without its partner becomes "?" and must not swallow the "z" after it.
        QTest::newRow("lone surrogate")
            << "CP1252" << QString(QChar(0xD800)) + "z" << QByteArray("?z");
    }

    void encode()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const CodePage cp(codePage);
        QVERIFY(cp.isValid());
        // Compared as spaced hex, so that a failure shows readable bytes instead of broken text.
        QCOMPARE(cp.encode(text).toHex(' '), bytes.toHex(' '));
    }

    void decodeRoundTripsAndReplacesInvalid()
    {
        const CodePage gbk("GBK");
        QCOMPARE(gbk.decode(QByteArray::fromHex("c3c5bdfb")), QString::fromUtf8("门禁"));
        // A lead byte cut off at the end of a field
        QCOMPARE(gbk.decode("A\xc4"), QString("A") + QChar(QChar::ReplacementCharacter));
    }

    void unknownNameIsInvalid()
    {
        QVERIFY(!CodePage("NO-SUCH-CODEPAGE").isValid());
        QVERIFY(!CodePage("").isValid());
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
