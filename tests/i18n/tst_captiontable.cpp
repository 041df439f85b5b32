/*
 * Checks the caption table against literal expectations: the bytes stored for each caption in
 * English, GB2312 and Big5, and the text those bytes decode to. Qt Test runs each data-driven slot
 * once per row that its companion slot with the suffix _data adds, so a failure names a single
 * caption, index or flag. The last tests cover the lookup around the table: indexes just beyond
 * its edges, and the mapping between language indexes and their flag strings in both directions.
 * No state is shared between the tests.
 */
#include "i18n/captiontable.h"

#include <QTest>

using namespace lanvor;

// The slots stay private so that Qt Test finds them through the meta-object, and a data slot is
// tied to its test by name alone. Renaming one without the other would leave the test without its
// rows.
class TestCaptionTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data()
    {
        // Values are streamed into a row in the order of these columns and must have exactly these
        // types. That is why the enumerators below are cast to int, and why the English text is
        // wrapped in QByteArray: a bare literal would be stored as a QString and not fit its
        // column.
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("gb2312");
        QTest::addColumn<QByteArray>("big5");
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("traditional");

        // QByteArray::fromHex skips the blanks, so the bytes can be grouped and split over lines
        // freely. In GB2312 the first four characters take two bytes each (c3 c5 is the first), 5a
        // 45 50 48 57 36 is plain ASCII, four more characters take two bytes each, and 20 56 31 2e
        // 30 30 is the ASCII version text: 28 bytes for 20 characters.
        QTest::newRow("0 WindowCaption")
            << int(Caption::WindowCaption) << QByteArray("Lanvor for ZEPHW6 Utility V1.00")
            << QByteArray::fromHex("c3 c5 bd fb cf b5 cd b3 5a 45 50 48 57 36 c9 e8 b6 a8 b3 cc ca "
                                   "bd 20 56 31 2e 30 30")
            << QByteArray::fromHex("aa f9 b8 54 a8 74 b2 ce 5a 45 50 48 57 36 b3 5d a9 77 b5 7b a6 "
                                   "a1 20 56 31 2e 30 30")
            << QString::fromUtf8("门禁系统ZEPHW6设定程式 V1.00")
            << QString::fromUtf8("門禁系統ZEPHW6設定程式 V1.00");
        // The Chinese captions carry their shortcut as an ASCII suffix: 28 26 45 29 is "(&E)" in
        // both code pages, after two characters of two bytes each.
        QTest::newRow("1 Exit") << int(Caption::Exit) << QByteArray("&Exit")
                                << QByteArray::fromHex("bd e1 ca f8 28 26 45 29")
                                << QByteArray::fromHex("b5 b2 a7 f4 28 26 45 29")
                                << QString::fromUtf8("结束(&E)") << QString::fromUtf8("結束(&E)");
        QTest::newRow("2 LinkToController")
            << int(Caption::LinkToController) << QByteArray("Link to Controller")
            << QByteArray::fromHex("c1 ac bd d3 d6 c1 bf d8 d6 c6 c6 f7")
            << QByteArray::fromHex("b3 73 b1 b5 a6 dc b1 b1 a8 ee be b9")
            << QString::fromUtf8("连接至控制器") << QString::fromUtf8("連接至控制器");
        // The closing 3a is the ASCII colon of one byte, not a full-width one, in both code pages.
        QTest::newRow("3 RemoteHost")
            << int(Caption::RemoteHost) << QByteArray("Remote Host:")
            << QByteArray::fromHex("c1 ac cf df ce bb d6 b7 3a")
            << QByteArray::fromHex("b3 73 bd 75 a6 ec a7 7d 3a") << QString::fromUtf8("连线位址:")
            << QString::fromUtf8("連線位址:");
        QTest::newRow("4 RemotePort")
            << int(Caption::RemotePort) << QByteArray("Remote Port:")
            << QByteArray::fromHex("cd a8 d1 b6 b8 b7 3a")
            << QByteArray::fromHex("b3 71 b0 54 aa fa 3a") << QString::fromUtf8("通讯阜:")
            << QString::fromUtf8("通訊阜:");
        QTest::newRow("5 ConnectRemote")
            << int(Caption::ConnectRemote) << QByteArray("&Connect Remote")
            << QByteArray::fromHex("cd a8 d1 b6 c1 ac cf df 28 26 43 29")
            << QByteArray::fromHex("b3 71 b0 54 b3 73 bd 75 28 26 43 29")
            << QString::fromUtf8("通讯连线(&C)") << QString::fromUtf8("通訊連線(&C)");
        QTest::newRow("6 ControllerId")
            << int(Caption::ControllerId) << QByteArray("Controller ID:")
            << QByteArray::fromHex("bf d8 d6 c6 c6 f7 49 44 3a")
            << QByteArray::fromHex("b1 b1 a8 ee be b9 49 44 3a") << QString::fromUtf8("控制器ID:")
            << QString::fromUtf8("控制器ID:");
        QTest::newRow("7 ReaderId")
            << int(Caption::ReaderId) << QByteArray("Reader ID:")
            << QByteArray::fromHex("b6 c1 bf a8 bb fa 49 44 3a")
            << QByteArray::fromHex("c5 aa a5 64 be f7 49 44 3a") << QString::fromUtf8("读卡机ID:")
            << QString::fromUtf8("讀卡機ID:");
        // The second byte of a Big5 character may lie in the ASCII range: b5 4c is one character,
        // although 4c alone would be "L". The bytes therefore have to be decoded in pairs, never
        // searched or cut as ASCII.
        QTest::newRow("8 NoTitle")
            << int(Caption::NoTitle) << QByteArray("No Title")
            << QByteArray::fromHex("ce de b1 ea cc e2") << QByteArray::fromHex("b5 4c bc d0 c3 44")
            << QString::fromUtf8("无标题") << QString::fromUtf8("無標題");
        QTest::newRow("9 TextTitle")
            << int(Caption::TextTitle) << QByteArray("Text Title")
            << QByteArray::fromHex("ce c4 d7 d6 b1 ea cc e2")
            << QByteArray::fromHex("a4 e5 a6 72 bc d0 c3 44") << QString::fromUtf8("文字标题")
            << QString::fromUtf8("文字標題");
        QTest::newRow("10 IconTextTitle")
            << int(Caption::IconTextTitle) << QByteArray("Icon&Text Title")
            << QByteArray::fromHex("cd bc ce c4 b1 ea cc e2")
            << QByteArray::fromHex("b9 cf a4 e5 bc d0 c3 44") << QString::fromUtf8("图文标题")
            << QString::fromUtf8("圖文標題");
        QTest::newRow("11 SetIcon")
            << int(Caption::SetIcon) << QByteArray("&Set Icon")
            << QByteArray::fromHex("c9 e8 b6 a8 cd bc ca be 28 26 53 29")
            << QByteArray::fromHex("b3 5d a9 77 b9 cf a5 dc 28 26 53 29")
            << QString::fromUtf8("设定图示(&S)") << QString::fromUtf8("設定圖示(&S)");
        QTest::newRow("12 SetTitle")
            << int(Caption::SetTitle) << QByteArray("Set &Title")
            << QByteArray::fromHex("c9 e8 b6 a8 b1 ea cc e2 28 26 54 29")
            << QByteArray::fromHex("b3 5d a9 77 bc d0 c3 44 28 26 54 29")
            << QString::fromUtf8("设定标题(&T)") << QString::fromUtf8("設定標題(&T)");
        QTest::newRow("13 SetInstall")
            << int(Caption::SetInstall) << QByteArray("Set &Install")
            << QByteArray::fromHex("b0 b2 d7 b0 ce bb d6 c3 28 26 49 29")
            << QByteArray::fromHex("a6 77 b8 cb a6 ec b8 6d 28 26 49 29")
            << QString::fromUtf8("安装位置(&I)") << QString::fromUtf8("安裝位置(&I)");
        QTest::newRow("14 SetMode")
            << int(Caption::SetMode) << QByteArray("Set &Mode")
            << QByteArray::fromHex("c9 e8 b6 a8 c4 a3 ca bd 28 26 4d 29")
            << QByteArray::fromHex("b3 5d a9 77 bc d2 a6 a1 28 26 4d 29")
            << QString::fromUtf8("设定模式(&M)") << QString::fromUtf8("設定模式(&M)");
        QTest::newRow("15 SetMessage")
            << int(Caption::SetMessage) << QByteArray("Set &Message")
            << QByteArray::fromHex("c9 e8 b6 a8 d1 b6 cf a2 28 26 4d 29")
            << QByteArray::fromHex("b3 5d a9 77 b0 54 ae a7 28 26 4d 29")
            << QString::fromUtf8("设定讯息(&M)") << QString::fromUtf8("設定訊息(&M)");
        QTest::newRow("16 ShowMessage")
            << int(Caption::ShowMessage) << QByteArray("&Show Message")
            << QByteArray::fromHex("cf d4 ca be bc f2 d1 b6 28 26 53 29")
            << QByteArray::fromHex("c5 e3 a5 dc c2 b2 b0 54 28 26 53 29")
            << QString::fromUtf8("显示简讯(&S)") << QString::fromUtf8("顯示簡訊(&S)");
        QTest::newRow("17 SetOk") << int(Caption::SetOk) << QByteArray("Set Ok")
                                  << QByteArray::fromHex("c9 e8 b6 a8 cd ea b3 c9")
                                  << QByteArray::fromHex("b3 5d a9 77 a7 b9 a6 a8")
                                  << QString::fromUtf8("设定完成") << QString::fromUtf8("設定完成");
        // The last valid row is 18, so a caption added after it also moves the upper bound tested
        // in outsideTheTable_data.
        QTest::newRow("18 SetError")
            << int(Caption::SetError) << QByteArray("Set Error")
            << QByteArray::fromHex("c9 e8 b6 a8 b4 ed ce f3")
            << QByteArray::fromHex("b3 5d a9 77 bf f9 bb 7e") << QString::fromUtf8("设定错误")
            << QString::fromUtf8("設定錯誤");
    }

    // The stored bytes are exactly the code pages' bytes, and they read back as the characters.
    void rows()
    {
        // QFETCH looks a column up by the variable's name, so these names and types must match the
        // columns declared above.
        QFETCH(int, row);
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, gb2312);
        QFETCH(QByteArray, big5);
        QFETCH(QString, simplified);
        QFETCH(QString, traditional);
        // Bytes and decoded text are compared separately, so a wrong stored byte fails here, while
        // a wrong code page in the decoding fails only in the comparisons of text below.
        QCOMPARE(captionBytes(row, LanguageEnglish).toByteArray(), english);
        QCOMPARE(captionBytes(row, LanguageSimplified).toByteArray(), gb2312);
        QCOMPARE(captionBytes(row, LanguageTraditional).toByteArray(), big5);
        // The English captions are pure ASCII, so reading them as Latin-1 gives the same
        // characters.
        QCOMPARE(caption(row, LanguageEnglish), QString::fromLatin1(english));
        QCOMPARE(caption(row, LanguageSimplified), simplified);
        QCOMPARE(caption(row, LanguageTraditional), traditional);
    }

    // One index at a time is out of range while the other stays at 0, so each bound is tested on
    // its own: 19 is one past the last row, 3 one past the last language.
    void outsideTheTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("language");
        QTest::newRow("row -1") << -1 << 0;
        QTest::newRow("row 19") << 19 << 0;
        QTest::newRow("language -1") << 0 << -1;
        QTest::newRow("language 3") << 0 << 3;
    }

    void outsideTheTable()
    {
        QFETCH(int, row);
        QFETCH(int, language);
        // An index out of range gives an empty result from both functions, not a neighbouring
        // caption or a fallback to English.
        QVERIFY(captionBytes(row, language).isEmpty());
        QVERIFY(caption(row, language).isEmpty());
    }

    void languageIndexForFlag_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("index");

        // What the buttons store
        QTest::newRow("English") << "English" << 0;
        // The expected indexes are plain numbers, not the Language constants, so renumbering the
        // languages shows up here.
        QTest::newRow("ChineseGB") << "ChineseGB" << 1;
        QTest::newRow("ChineseBIG5") << "ChineseBIG5" << 2;
        // Anything else is English: the comparison is exact and case-sensitive
        QTest::newRow("other case") << "chinesegb" << 0;
        QTest::newRow("Big5 spelling") << "ChineseBig5" << 0;
        // The flag is not trimmed before it is compared.
        QTest::newRow("trailing blank") << "ChineseGB " << 0;
        // The whole flag has to match, as this is the beginning of both Chinese flags.
        QTest::newRow("prefix only") << "Chinese" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unknown language") << "French" << 0;
    }

    void languageIndexForFlag()
    {
        QFETCH(QString, flag);
        QFETCH(int, index);
        // The qualification is needed: inside the class the plain name finds this slot, which
        // takes no arguments and hides the function under test.
        QCOMPARE(lanvor::languageIndexForFlag(flag), index);
    }

    void languageButtons()
    {
        // Ordered by language index, as the loop uses the position as the index. A further
        // language needs an entry here too, or the loop would read past the end of the list.
        const QStringList flags{"English", "ChineseGB", "ChineseBIG5"};
        for (int index = 0; index < LanguageCount; ++index) {
            QCOMPARE(LanguageButtons[index].LanguageIndex, index);
            QCOMPARE(languageFlag(index), flags[index]);
            // Round trip: index 2 gives "ChineseBIG5", which must give 2 again.
            QCOMPARE(lanvor::languageIndexForFlag(languageFlag(index)), index);
        }
        // Unlike the captions, a flag for an index outside 0 to 2 falls back to English instead of
        // being empty.
        QCOMPARE(languageFlag(3), QStringLiteral("English"));
        QCOMPARE(languageFlag(-1), QStringLiteral("English"));
    }
};

// A core application is enough, since no widget or window is created. The moc output is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCaptionTable)
#include "tst_captiontable.moc"
