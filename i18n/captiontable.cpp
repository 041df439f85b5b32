#include "i18n/captiontable.h"

#include "protocol/codepage.h"

#include <array>
#include <mutex>

namespace lanvor {

// Columns: English (ASCII), Simplified Chinese (GB2312 bytes), Traditional Chinese (BIG5 bytes).
// The Chinese columns are written byte by byte; each row's comment shows their characters.
const char *const CaptionTable[CaptionRowCount][LanguageCount] = {
    // 门禁系统ZEPHW6设定程式 V1.00 / 門禁系統ZEPHW6設定程式 V1.00
    {"Lanvor for ZEPHW6 Utility V1.00",
     "\xc3\xc5\xbd\xfb\xcf\xb5\xcd\xb3\x5a\x45\x50\x48\x57\x36\xc9\xe8\xb6\xa8\xb3\xcc\xca\xbd\x20"
     "\x56\x31\x2e\x30\x30",
     "\xaa\xf9\xb8\x54\xa8\x74\xb2\xce\x5a\x45\x50\x48\x57\x36\xb3\x5d\xa9\x77\xb5\x7b\xa6\xa1\x20"
     "\x56\x31\x2e\x30\x30"},
    // 结束(&E) / 結束(&E)
    {"&Exit", "\xbd\xe1\xca\xf8\x28\x26\x45\x29", "\xb5\xb2\xa7\xf4\x28\x26\x45\x29"},
    // 连接至控制器 / 連接至控制器
    {"Link to Controller", "\xc1\xac\xbd\xd3\xd6\xc1\xbf\xd8\xd6\xc6\xc6\xf7",
     "\xb3\x73\xb1\xb5\xa6\xdc\xb1\xb1\xa8\xee\xbe\xb9"},
    // 连线位址: / 連線位址:
    {"Remote Host:", "\xc1\xac\xcf\xdf\xce\xbb\xd6\xb7\x3a",
     "\xb3\x73\xbd\x75\xa6\xec\xa7\x7d\x3a"},
    // 通讯阜: / 通訊阜:
    {"Remote Port:", "\xcd\xa8\xd1\xb6\xb8\xb7\x3a", "\xb3\x71\xb0\x54\xaa\xfa\x3a"},
    // 通讯连线(&C) / 通訊連線(&C)
    {"&Connect Remote", "\xcd\xa8\xd1\xb6\xc1\xac\xcf\xdf\x28\x26\x43\x29",
     "\xb3\x71\xb0\x54\xb3\x73\xbd\x75\x28\x26\x43\x29"},
    // 控制器ID: / 控制器ID:
    {"Controller ID:", "\xbf\xd8\xd6\xc6\xc6\xf7\x49\x44\x3a",
     "\xb1\xb1\xa8\xee\xbe\xb9\x49\x44\x3a"},
    // 读卡机ID: / 讀卡機ID:
    {"Reader ID:", "\xb6\xc1\xbf\xa8\xbb\xfa\x49\x44\x3a", "\xc5\xaa\xa5\x64\xbe\xf7\x49\x44\x3a"},
    // 无标题 / 無標題
    {"No Title", "\xce\xde\xb1\xea\xcc\xe2", "\xb5\x4c\xbc\xd0\xc3\x44"},
    // 文字标题 / 文字標題
    {"Text Title", "\xce\xc4\xd7\xd6\xb1\xea\xcc\xe2", "\xa4\xe5\xa6\x72\xbc\xd0\xc3\x44"},
    // 图文标题 / 圖文標題
    {"Icon&Text Title", "\xcd\xbc\xce\xc4\xb1\xea\xcc\xe2", "\xb9\xcf\xa4\xe5\xbc\xd0\xc3\x44"},
    // 设定图示(&S) / 設定圖示(&S)
    {"&Set Icon", "\xc9\xe8\xb6\xa8\xcd\xbc\xca\xbe\x28\x26\x53\x29",
     "\xb3\x5d\xa9\x77\xb9\xcf\xa5\xdc\x28\x26\x53\x29"},
    // 设定标题(&T) / 設定標題(&T)
    {"Set &Title", "\xc9\xe8\xb6\xa8\xb1\xea\xcc\xe2\x28\x26\x54\x29",
     "\xb3\x5d\xa9\x77\xbc\xd0\xc3\x44\x28\x26\x54\x29"},
    // 安装位置(&I) / 安裝位置(&I)
    {"Set &Install", "\xb0\xb2\xd7\xb0\xce\xbb\xd6\xc3\x28\x26\x49\x29",
     "\xa6\x77\xb8\xcb\xa6\xec\xb8\x6d\x28\x26\x49\x29"},
    // 设定模式(&M) / 設定模式(&M)
    {"Set &Mode", "\xc9\xe8\xb6\xa8\xc4\xa3\xca\xbd\x28\x26\x4d\x29",
     "\xb3\x5d\xa9\x77\xbc\xd2\xa6\xa1\x28\x26\x4d\x29"},
    // 设定讯息(&M) / 設定訊息(&M)
    {"Set &Message", "\xc9\xe8\xb6\xa8\xd1\xb6\xcf\xa2\x28\x26\x4d\x29",
     "\xb3\x5d\xa9\x77\xb0\x54\xae\xa7\x28\x26\x4d\x29"},
    // 显示简讯(&S) / 顯示簡訊(&S)
    {"&Show Message", "\xcf\xd4\xca\xbe\xbc\xf2\xd1\xb6\x28\x26\x53\x29",
     "\xc5\xe3\xa5\xdc\xc2\xb2\xb0\x54\x28\x26\x53\x29"},
    // 设定完成 / 設定完成
    {"Set Ok", "\xc9\xe8\xb6\xa8\xcd\xea\xb3\xc9", "\xb3\x5d\xa9\x77\xa7\xb9\xa6\xa8"},
    // 设定错误 / 設定錯誤
    {"Set Error", "\xc9\xe8\xb6\xa8\xb4\xed\xce\xf3", "\xb3\x5d\xa9\x77\xbf\xf9\xbb\x7e"},
};

namespace {

bool inTable(int row, int languageIndex)
{
    return row >= 0 && row < CaptionRowCount && languageIndex >= 0 && languageIndex < LanguageCount;
}

using DecodedColumn = std::array<QString, CaptionRowCount>;

// Each column decoded once, when first shown: the table never changes while the program runs,
// and an English start loads no Chinese code page.
const DecodedColumn &decodedColumn(int language)
{
    static std::array<std::once_flag, LanguageCount> once;
    static std::array<DecodedColumn, LanguageCount> columns;
    std::call_once(once[language], [language] {
        const CodePage codePage(QString::fromLatin1(captionCodePage(language)));
        for (int row = 0; row < CaptionRowCount; ++row)
            columns[language][row] = codePage.decode(captionBytes(row, language));
    });
    return columns[language];
}

} // namespace

const char *captionCodePage(int languageIndex)
{
    switch (languageIndex) {
    case LanguageSimplified:
        return "GB2312";
    case LanguageTraditional:
        return "BIG5";
    default:
        return "ASCII";
    }
}

QByteArrayView captionBytes(int row, int languageIndex)
{
    if (!inTable(row, languageIndex))
        return QByteArrayView();
    return QByteArrayView(CaptionTable[row][languageIndex]);
}

QString caption(int row, int languageIndex)
{
    if (!inTable(row, languageIndex))
        return QString();
    return decodedColumn(languageIndex)[row];
}

QLocale captionLocale(int languageIndex)
{
    switch (languageIndex) {
    case LanguageSimplified:
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    case LanguageTraditional:
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    default:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

QString languageFlag(int languageIndex)
{
    if (languageIndex < 0 || languageIndex >= LanguageCount)
        languageIndex = LanguageEnglish;
    return QString::fromLatin1(LanguageButtons[languageIndex].LanguageFlag);
}

int languageIndexForFlag(const QString &flag)
{
    // "English" is never compared: any text but the two Chinese flags means English.
    int index = LanguageEnglish;
    if (flag == QLatin1String(LanguageButtons[LanguageSimplified].LanguageFlag))
        index = LanguageSimplified;
    if (flag == QLatin1String(LanguageButtons[LanguageTraditional].LanguageFlag))
        index = LanguageTraditional;
    return index;
}

} // namespace lanvor
