/*
 * Builds the starter sheet as bytes: the byte order mark, one header record and three example
 * records, each joined by sheetRecord. The header's captions come from siteColumnName and
 * sheetNoteColumnName, the example cells from a constant table here, so position alone ties a cell
 * to its caption. A column added to or moved in SiteColumn therefore needs the same change in each
 * example row.
 */
#include "protocol/sitetemplate.h"

#include "protocol/sitecolumns.h"

#include <QStringList>

#include <array>

namespace lanvor {

namespace {

// The cells of a door: door, host, port, controller, reader, mode, title, install, message,
// icon, groups, notes. Mode 0 clears its title ("-"), every door leaves its icon alone (empty),
// the third leaves its install and message alone and its port to the default, and the first two
// share a group.
using Door = std::array<const char *, SiteColumnCount + 1>;
using Doors = std::array<Door, 3>;

// One block per language, in the order of languageIndex. A row with too few cells still compiles,
// its tail filled with null pointers that come out as empty cells; one with too many does not
// compile.
const std::array<Doors, 3> Examples{{
    {{
        {"Front door", "192.168.1.20", "5001", "01", "1", "0", "-", "Front door", "Show your card",
         "", "entrances",
         "Mode 0: no title, so the title is cleared with -. An empty cell leaves a field as the "
         "reader has it; - clears it. Groups: names separated by spaces; --only @entrances "
         "chooses both doors of the group."},
        {"Back door", "192.168.1.20", "5001", "01", "2", "1", "Welcome", "Back door", "-", "",
         "entrances",
         "Mode 1: a text title. Title and install take 16 bytes, a message 128, in the wire's "
         "code page (a Chinese character takes 2)."},
        {"Car park", "192.168.1.21", "", "02", "0", "2", "Car park", "", "", "", "outside",
         "Mode 2: icon and text title; put a 128x16 icon file or a picture of this folder in the "
         "icon column. An empty port is 5001; controller 00-99, reader 0-8."},
    }},
    {{
        {"前门", "192.168.1.20", "5001", "01", "1", "0", "-", "前门", "请刷卡", "", "入口",
         "模式 0：无标题，标题以 - 清除。空白单元格保留读卡机现有内容；- 清除该栏。"
         "分组：以空格分隔的名称；--only @入口 选择该分组的两扇门。"},
        {"后门", "192.168.1.20", "5001", "01", "2", "1", "欢迎光临", "后门", "-", "", "入口",
         "模式 1：文字标题。标题与安装位置最多 16 字节，讯息 128 字节（一个中文字占 2）。"},
        {"停车场", "192.168.1.21", "", "02", "0", "2", "停车场", "", "", "", "室外",
         "模式 2：图示与文字标题；在图示栏填入本文件夹的 128x16 图示文件或图片。埠空白为 5001；"
         "控制器 00-99，读卡机 0-8。"},
    }},
    {{
        {"前門", "192.168.1.20", "5001", "01", "1", "0", "-", "前門", "請刷卡", "", "入口",
         "模式 0：無標題，標題以 - 清除。空白儲存格保留讀卡機現有內容；- 清除該欄。"
         "分組：以空格分隔的名稱；--only @入口 選擇該分組的兩扇門。"},
        {"後門", "192.168.1.20", "5001", "01", "2", "1", "歡迎光臨", "後門", "-", "", "入口",
         "模式 1：文字標題。標題與安裝位置最多 16 位元組，訊息 128 位元組（一個中文字佔 2）。"},
        {"停車場", "192.168.1.21", "", "02", "0", "2", "停車場", "", "", "", "室外",
         "模式 2：圖示與文字標題；在圖示欄填入本資料夾的 128x16 圖示檔或圖片。埠空白為 5001；"
         "控制器 00-99，讀卡機 0-8。"},
    }},
}};

} // namespace

QByteArray siteTemplate(int languageIndex)
{
    // An index outside 0 to 2, such as -1, falls back to English, which also keeps the lookup in
    // Examples within bounds.
    const int language = languageIndex >= 0 && languageIndex < 3 ? languageIndex : 0;
    QByteArray sheet(SheetBom);
    QStringList header;
    for (int c = 0; c < SiteColumnCount; ++c)
        header.append(siteColumnName(SiteColumn(c), language));
    // Notes is no SiteColumn, so its caption follows after the loop, matching the extra last cell
    // of Door.
    header.append(sheetNoteColumnName(SheetNoteColumn::Notes, language));
    sheet += sheetRecord(header);
    for (const Door &door : Examples[language]) {
        QStringList cells;
        for (const char *cell : door)
            cells.append(QString::fromUtf8(cell));
        sheet += sheetRecord(cells);
    }
    return sheet;
}

} // namespace lanvor
