#pragma once

// A sheet beside the site file (its schedule), read the way the site file is: the bytes decoded
// by the same rules (BOM, UTF-16, --site-encoding, the detector), the same separators and RFC 4180
// records, and the display cells checked by the same rules, errors named FILE:ROW:COLUMN.

#include "protocol/sitefile.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lanvor {

struct SheetRecord
{
    QList<QByteArrayView> cells; // valid until the next record is read
    int row = 0;                 // as the spreadsheet numbers it
    bool lineEnd = false;        // false: the text ended the record
};

class SiteSheet
{
public:
    // bytes must outlive the sheet: UTF-8 is read where it lies.
    SiteSheet(QByteArrayView bytes, const SiteReadOptions &options);
    ~SiteSheet();
    SiteSheet(const SiteSheet &) = delete;
    SiteSheet &operator=(const SiteSheet &) = delete;

    QString encoding() const;
    std::optional<int> encodingConfidence() const;
    QChar separator() const;
    // The next record; false at the end, or at an error of the file (errors() then holds it).
    bool next(SheetRecord &record);
    // What ended the read early: the decoding or a record that cannot be read.
    QList<SiteError> errors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The display cells of a row, checked as a site file's are: empty not managed, "-" cleared,
// texts in the wire's code page within the field's width, icons read as the site reads them.
class SiteCellChecker
{
public:
    SiteCellChecker(const SiteReadOptions &options,
                    const QString &encoding,
                    const QStringList &header);
    ~SiteCellChecker();
    SiteCellChecker(const SiteCellChecker &) = delete;
    SiteCellChecker &operator=(const SiteCellChecker &) = delete;

    // The mode cell: nullopt when empty or bad (the bad one named).
    std::optional<int> mode(int row, int column, QByteArrayView cell);
    bool text(int row, int column, QByteArrayView cell, SiteField field, SiteText &out);
    // Sets the door's icon, picture and hash.
    bool icon(int row, int column, QByteArrayView cell, SiteDoor &door);
    // An error of a cell (column: index into the header) or, column < 0, of the row.
    void error(int row, int column, const QString &why);

    QList<SiteError> errors() const;
    QStringList wireErrors() const; // WireText::Apart: the cells the wire cannot carry
    qsizetype errorCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lanvor
