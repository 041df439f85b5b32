/*
 * Writes one record per door from the values its reader was last sent, followed by columns for
 * notes, time and result. Each field either fills its cell or leaves it empty, and where that is
 * worth telling, its column name goes into one of four lists that are joined into the notes cell.
 * Cells are appended by position, so the row has to be built in the same order as the header.
 */
#include "dispatch/siteexport.h"

#include "protocol/sitecolumns.h"

#include <array>

namespace lanvor {

namespace {

// What a note says of the fields it lists, in the sheet's language.
enum class Left { Never, Unknown, OtherPicture, WithoutMode };

QString leftText(Left left, int languageIndex)
{
    // The rows follow the order of Left and the columns the language index, so a new reason or
    // language needs its place here too.
    static const std::array<std::array<const char *, 3>, 4> Texts{{
        {"never sent", "从未传送", "從未傳送"},
        {"unknown after a failure", "失败后未知", "失敗後未知"},
        {"a picture the site file does not name", "站点文件未列出的图示", "站點檔案未列出的圖示"},
        {"left out as the title mode is unknown", "标题模式未知，故未列出",
         "標題模式未知，故未列出"},
    }};
    // A language index outside 0 to 2 falls back to the first text.
    return QString::fromUtf8(
        Texts[int(left)][languageIndex >= 0 && languageIndex < 3 ? languageIndex : 0]);
}

} // namespace

QByteArray asBuiltSheet(const QList<SiteDoor> &doors, const SiteState &state, int languageIndex)
{
    const QString listSeparator =
        languageIndex == 0 ? QStringLiteral(", ") : QString(QChar(0x3001)); // 、
    QByteArray sheet(SheetBom);
    QStringList header;
    for (int c = 0; c < SiteColumnCount; ++c)
        header.append(siteColumnName(SiteColumn(c), languageIndex));
    for (SheetNoteColumn column :
         {SheetNoteColumn::Notes, SheetNoteColumn::When, SheetNoteColumn::Result})
        header.append(sheetNoteColumnName(column, languageIndex));
    sheet += sheetRecord(header);

    for (const SiteDoor &door : doors) {
        const SiteReaderState *record = state.reader(door);
        QString controller;
        appendDecimal(controller, door.controller, 2);
        QStringList row{door.name, door.host, QString::number(door.port), controller,
                        QString::number(door.reader)};
        // One list of column names per value of Left, indexed by it.
        std::array<QStringList, 4> left;
        for (int f = 0; f < SiteFieldCount; ++f) {
            const SiteField field = SiteField(f);
            // The field named as the header names its column.
            const QString name = header[int(SiteColumn::Mode) + f];
            const auto &known = record ? record->field(field) : std::optional<SiteFieldState>();
            if (!known || known->unknown) {
                // A field the site does not manage and never sent is no news.
                if (known || door.manages(field))
                    left[int(known ? Left::Unknown : Left::Never)].append(name);
                row.append(QString());
            } else if (field != SiteField::Icon) {
                // Only a known icon goes on to the hash comparison below; the other fields are
                // written as recorded.
                row.append(known->value);
            } else if (!door.icon.isEmpty() && known->value == QLatin1String(door.iconHash)) {
                row.append(door.icon);
            } else {
                // The state holds the picture's hash, not its name, so the note identifies it by
                // eight characters of that hash, taken after the first seven.
                left[int(Left::OtherPicture)].append(name + QStringLiteral(" ") +
                                                     known->value.mid(7, 8));
                row.append(QString());
            }
        }
        // A title or icon cell needs a mode cell beside it to read back; without a known mode
        // they are left out (and so unmanaged), which keeps the sheet a site file.
        const qsizetype modeAt = int(SiteColumn::Mode);
        // With the mode unknown and a title recorded, the title cell is emptied and its column
        // listed under WithoutMode, while the mode itself is already listed as unknown. Install
        // and message cells are kept.
        if (row[modeAt].isEmpty()) {
            for (SiteField field : {SiteField::Title, SiteField::Icon}) {
                QString &cell = row[modeAt + int(field)];
                if (!cell.isEmpty()) {
                    left[int(Left::WithoutMode)].append(header[modeAt + int(field)]);
                    cell.clear();
                }
            }
        }
        row.append(door.groups.join(QLatin1Char(' ')));
        QStringList notes;
        // Reasons come in the order of Left and empty ones are skipped, giving the form "reason:
        // field, field; reason: field".
        for (int l = 0; l < int(left.size()); ++l) {
            if (!left[l].isEmpty())
                notes.append(leftText(Left(l), languageIndex) + QStringLiteral(": ") +
                             left[l].join(listSeparator));
        }
        row.append(notes.join(QStringLiteral("; ")));
        row.append(record && record->when.isValid()
                       ? record->when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QString());
        // A door without a record gets an empty result. An error is added after the result, so
        // "failed" with the error "no answer" reads "failed: no answer".
        QString result = record ? record->result : QString();
        if (record && !record->error.isEmpty())
            result += QStringLiteral(": ") + record->error;
        row.append(result);
        sheet += sheetRecord(row);
    }
    return sheet;
}

} // namespace lanvor
