/*
 * Translates between sheet columns and their names in three languages, and writes sheet records.
 * One table, Columns, serves both directions: writing takes a language's first name, while reading
 * compares a header cell with all of them. Cells and names are both case-folded before they are
 * compared.
 */
#include "protocol/sitecolumns.h"

#include <algorithm>
#include <array>

namespace lanvor {

namespace {

// Slots a row of the table leaves unfilled are null, so a loop over a list must test each pointer
// before using it.
struct ColumnNames
{
    const char *english;
    // Each language's sheet name first, then the other names installers write; UTF-8.
    std::array<const char *, 4> simplified;
    std::array<const char *, 4> traditional;
};

// Simplified Chinese writes 埠 for a port in our texts, as the translations do; 端口 is what most
// sheets say, and both are read.
const std::array<ColumnNames, SiteColumnCount> Columns{{
    {"door", {"门", "门名"}, {"門", "門名"}},
    {"host", {"主机", "IP"}, {"主機", "IP"}},
    {"port", {"埠", "端口", "通讯埠"}, {"埠", "通訊埠", "端口"}},
    {"controller", {"控制器"}, {"控制器"}},
    {"reader", {"读卡机", "读头"}, {"讀卡機", "讀頭"}},
    {"mode", {"标题模式", "模式"}, {"標題模式", "模式"}},
    {"title", {"标题"}, {"標題"}},
    {"install", {"安装位置"}, {"安裝位置"}},
    {"message", {"讯息", "信息"}, {"訊息", "信息"}},
    {"icon", {"图示", "图标"}, {"圖示", "圖標"}},
    {"groups", {"分组", "群组"}, {"分組", "群組"}},
}};

// Indexed by SheetNoteColumn, then by language index, so the order of both has to match.
const std::array<std::array<const char *, 3>, 3> NoteColumns{{
    {"notes", "备注", "備註"},
    {"when", "时间", "時間"},
    {"result", "结果", "結果"},
}};

QString key(QStringView cell)
{
    return cell.trimmed().toString().toCaseFolded();
}

} // namespace

QString siteColumnName(SiteColumn column, int languageIndex)
{
    // The enum's value is the index, unchecked: the rows of Columns must stay in SiteColumn's
    // order.
    const ColumnNames &names = Columns[int(column)];
    switch (languageIndex) {
    case 1:
        return QString::fromUtf8(names.simplified[0]);
    case 2:
        return QString::fromUtf8(names.traditional[0]);
    default:
        return QString::fromLatin1(names.english);
    }
}

QStringList siteColumnNames(SiteColumn column)
{
    const ColumnNames &names = Columns[int(column)];
    QStringList all{QString::fromLatin1(names.english)};
    for (const auto *list : {&names.simplified, &names.traditional}) {
        for (const char *name : *list) {
            // "IP" stands in both Chinese lists of the host column but is returned once.
            if (name && !all.contains(QString::fromUtf8(name)))
                all.append(QString::fromUtf8(name));
        }
    }
    return all;
}

std::optional<SiteColumn> siteColumnOf(QStringView cell)
{
    const QString name = key(cell);
    if (name.isEmpty())
        return std::nullopt;
    for (int c = 0; c < SiteColumnCount; ++c) {
        // The first match in column order wins, so a name added under two columns would only ever
        // find the earlier one.
        for (const QString &each : siteColumnNames(SiteColumn(c))) {
            if (name == each.toCaseFolded())
                return SiteColumn(c);
        }
    }
    return std::nullopt;
}

int siteColumnLanguage(QStringView cell)
{
    const QString name = key(cell);
    const auto among = [&name](const std::array<const char *, 4> &list) {
        return std::any_of(list.cbegin(), list.cend(), [&name](const char *each) {
            return each && name == QString::fromUtf8(each).toCaseFolded();
        });
    };
    // A name tells the language only when one script's list has it and the other's does not: "主机"
    // gives 1 and "主機" gives 2, while "端口" is in both port lists, so the loop runs on and ends at
    // 0.
    for (const ColumnNames &names : Columns) {
        const bool simplified = among(names.simplified);
        const bool traditional = among(names.traditional);
        if (simplified != traditional)
            return simplified ? 1 : 2;
    }
    return 0;
}

QString sheetNoteColumnName(SheetNoteColumn column, int languageIndex)
{
    // An index outside 0 to 2 falls back to English instead of reading past the row.
    return QString::fromUtf8(
        NoteColumns[int(column)][languageIndex >= 0 && languageIndex < 3 ? languageIndex : 0]);
}

std::optional<int> sheetLanguageOf(const QString &name)
{
    // "zh-TW" becomes "zh_tw" before the comparisons. English takes any region after "en_", but
    // the Chinese names must match whole, so "zh_hant_tw" gives nullopt.
    const QString lower = name.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    if (lower == QLatin1String("en") || lower.startsWith(QLatin1String("en_")))
        return 0;
    if (lower == QLatin1String("zh_cn") || lower == QLatin1String("zh_sg") ||
        lower == QLatin1String("zh_hans"))
        return 1;
    if (lower == QLatin1String("zh_tw") || lower == QLatin1String("zh_hk") ||
        lower == QLatin1String("zh_hant"))
        return 2;
    return std::nullopt;
}

QByteArray sheetRecord(const QStringList &cells)
{
    QByteArray record;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            record += ',';
        const QString &cell = cells[i];
        // Only these four characters cause quoting; spaces at a cell's ends are written as they
        // are.
        const bool quoted = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                            cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'));
        if (!quoted) {
            record += cell.toUtf8();
            continue;
        }
        record += '"';
        // Works on a copy, since replace() changes the string it is called on. The cell 5" is
        // written as "5""".
        record += QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8();
        record += '"';
    }
    // Added even when cells is empty, which gives a blank line.
    record += "\r\n";
    return record;
}

} // namespace lanvor
