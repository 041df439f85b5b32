#pragma once

// Every language-dependent caption of the window, one column per language. The columns are kept
// as the 8-bit bytes of their code pages (ASCII, GB2312, BIG5); caption() decodes them, so the
// window shows them correctly whatever the operator's locale.

#include <QByteArrayView>
#include <QLocale>
#include <QString>

namespace lanvor {

namespace Caption {
// The table's rows, in table order.
enum Row : int {
    WindowCaption,
    Exit,
    LinkToController, // shown by no control
    RemoteHost,
    RemotePort,
    ConnectRemote,
    ControllerId,
    ReaderId,
    NoTitle, // mode list items, in mode order
    TextTitle,
    IconTextTitle,
    SetIcon,
    SetTitle,
    SetInstall,
    SetMode,
    SetMessage,
    ShowMessage,
    SetOk, // shown by no control
    SetError,
};
} // namespace Caption

inline constexpr int CaptionRowCount = 19;
inline constexpr int LanguageCount = 3;

// Values of LanguageIndex, the column in use.
inline constexpr int LanguageEnglish = 0;
inline constexpr int LanguageSimplified = 1;
inline constexpr int LanguageTraditional = 2;

extern const char *const CaptionTable[CaptionRowCount][LanguageCount];

// The iconv name of a column's code page: "ASCII", "GB2312" or "BIG5".
const char *captionCodePage(int languageIndex);

// The caption's bytes as stored; empty for a row or column outside the table.
QByteArrayView captionBytes(int row, int languageIndex);
// The caption decoded from its column's code page; empty outside the table.
QString caption(int row, int languageIndex);

// The language buttons, in LanguageIndex order, with the text each stores as LanguageFlag.
struct LanguageButton
{
    int LanguageIndex;
    const char *LanguageFlag;
};
inline constexpr LanguageButton LanguageButtons[LanguageCount] = {
    {LanguageEnglish, "English"},
    {LanguageSimplified, "ChineseGB"},
    {LanguageTraditional, "ChineseBIG5"},
};

// The locale of the caption language, for what Qt words itself: day names, calendars.
QLocale captionLocale(int languageIndex);

// The flag a language button stores; "English" for an index outside 0 to 2.
QString languageFlag(int languageIndex);
// The column a stored flag selects: 1 for exactly "ChineseGB", 2 for exactly "ChineseBIG5",
// 0 for any other text (compared case-sensitively, so "chinesegb" is English).
int languageIndexForFlag(const QString &flag);

} // namespace lanvor
