#pragma once

// The columns of a site sheet by their names in the three languages of the captions: what a
// header cell may say, what a sheet we write says, and how a cell is written so that any
// spreadsheet reads it back as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lanvor {

// The site file's own columns, in the order a sheet we write has them.
enum class SiteColumn {
    Door,
    Host,
    Port,
    Controller,
    Reader,
    Mode,
    Title,
    Install,
    Message,
    Icon,
    Groups
};
inline constexpr int SiteColumnCount = 11;

// The name a sheet in the language (a LanguageIndex: 0 English, 1 Simplified, 2 Traditional
// Chinese) gives the column; English outside them.
QString siteColumnName(SiteColumn column, int languageIndex = 0);
// Every name the column answers to, the sheet's names first.
QStringList siteColumnNames(SiteColumn column);
// The column a header cell names in any language, case and the spaces around it aside.
std::optional<SiteColumn> siteColumnOf(QStringView cell);
// The language whose sheets alone name a column so (1 or 2); 0 for English, a name both
// Chinese scripts write (控制器), or no column's name.
int siteColumnLanguage(QStringView cell);

// The columns a reader ignores that our sheets write: notes, and an export's last attempt.
enum class SheetNoteColumn { Notes, When, Result };
QString sheetNoteColumnName(SheetNoteColumn column, int languageIndex = 0);

// "en", "zh_CN", "zh_TW" (as --lang and the locales name them, "zh-cn" and any case too) to a
// LanguageIndex; nullopt for anything else.
std::optional<int> sheetLanguageOf(const QString &name);

// A sheet's first bytes: a spreadsheet takes a file without them for the locale's code page.
inline constexpr char SheetBom[] = "\xEF\xBB\xBF";

// One record of a sheet, RFC 4180: cells holding a comma, a quote or a line break quoted, with
// quotes doubled, and CRLF after it.
QByteArray sheetRecord(const QStringList &cells);

} // namespace lanvor
