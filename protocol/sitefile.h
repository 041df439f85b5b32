#pragma once

// A site in a file: one row per door, as a spreadsheet saves it (CSV with a header row). The
// whole file is read and checked before anything is sent; every bad cell is named by its row as
// the spreadsheet numbers it (the header is row 1) and its column by its header name.
//
//   door,host,port,controller,reader,mode,title,install,message,icon,notes
//   Hall,10.0.0.5,,01,1,1,Welcome,Hall,Show your card,,left of the lift
//
// An empty display cell leaves that field as it is; a cell holding only "-" clears it.

#include "protocol/titleicon.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lanvor {

// The display fields in the order an apply sends them.
enum class SiteField { Mode, Title, Install, Message, Icon };
inline constexpr int SiteFieldCount = 5;
// "mode", "title", "install", "message", "icon": column names, state keys.
QString siteFieldName(SiteField field);

struct SiteText
{
    enum class Kind { Unmanaged, Set, Clear };
    Kind kind = Kind::Unmanaged;
    QString text;    // as written (Set only)
    QByteArray wire; // text in the wire's code page (Set only)
};

// Whether a door's fields, or a takeover's, hold field: a mode, a text set or cleared, an icon.
bool holdsField(SiteField field,
                const std::optional<int> &mode,
                const SiteText &title,
                const SiteText &install,
                const SiteText &message,
                bool icon);

struct SiteDoor
{
    QString name;
    int row = 0;  // as the spreadsheet numbers it
    QString host; // as written: what the link connects to
    // Who the host is: its IPv4 address as a dotted quad, however the row spells it ("127.1",
    // "2130706433", a name the run looked up), else the name in lower case.
    QString address;
    quint16 port = 0;
    int controller = 0;      // 0-99
    int reader = 0;          // 0-8
    std::optional<int> mode; // nullopt: not managed
    // The mode that goes after a title and before an icon: mode, else the run's --mode.
    std::optional<int> sentMode;
    SiteText title;
    SiteText install;
    SiteText message;
    QString icon;                                 // as written, empty when not managed
    std::shared_ptr<const TitleIcon> iconPicture; // shared by the doors of one file
    QByteArray iconHash; // "sha256:" and 64 hex digits of the converted 1,024-byte block
    QStringList groups;  // the groups cell's names, lower case, each once, in the cell's order

    bool manages(SiteField field) const;
    // The field's wanted value as the state records it: the mode digit, the text, "-" for a
    // clear, the icon's hash; empty when the field is not managed.
    QString wanted(SiteField field) const;
    // "address:port/CC/R", the key of the reader in the state.
    QString readerKey() const;
    // "address:port": the doors that share it go over one connection.
    QString busKey() const;
};

// An icon cell's file, read as an upload reads it: nullopt and why when it cannot be.
struct SiteIconRead
{
    std::optional<TitleIcon> icon;
    QString error;
};
using SiteIconLoader = std::function<SiteIconRead(const QString &absolutePath)>;

struct SiteReadOptions
{
    QString fileName; // for the messages
    QString folder;   // icons are relative to it
    // --site-encoding: taken when the file has no BOM. Empty: UTF-8 if the bytes are, else an
    // error when they are UTF-8 but for a few rows, else the code page ICU's detector names
    // that decodes the whole file plausibly (see decode() in sitefile.cpp).
    QString fileEncoding;
    // The locale's code page: the detector's choice among near equals, and what the file is read
    // as when no code page the detector names decodes it plausibly.
    QString localeEncoding;
    QString wireCodePage;
    bool replace = false;       // send characters the code page lacks as "?"
    bool iconsAnywhere = false; // icon cells may name files outside the folder
    // What a text the wire's code page cannot carry does to the read. Commands that send no
    // text need no wire bytes; a plan shows what it can and names the rest.
    enum class WireText {
        Refuse, // an error like any other bad cell
        Apart,  // the door is left out, the cell named in SiteFile::wireErrors
        Skip,   // not checked, nor the texts' widths in wire bytes
    };
    WireText wireText = WireText::Refuse;
    quint16 defaultPort = 5001;
    std::optional<int> defaultMode; // --mode: the mode a title or icon goes with when none given
    SiteIconLoader loadIcon;        // unset: icon files only, as the upload reads them
    // Set: each good door is handed over as it is read, and none is kept. Whoever must not act
    // before the whole file is checked holds what it makes of them until the read has ended.
    std::function<void(SiteDoor &&door)> takeDoor;
    // The address of a host name (in lower case) as the run looked it up, once, before the
    // read; nullopt, or unset: the name is the controller's identity.
    std::function<std::optional<quint32>(const QString &name)> addressOf;
};

// A bad cell, row or file, as data: what the window lists, and what text() words for the
// command line.
struct SiteError
{
    QString file;   // the name the messages give the file
    int row = 0;    // as the spreadsheet numbers it; 0 for the file as a whole
    QString column; // the header's name of the bad cell; empty when the text names none
    // Where the text names no column: the column the row lacks ("door" in a header without
    // one, "mode" for a title without a mode), or the place of a cell past the header (1 is
    // the first cell of the row).
    QString missingColumn;
    int cell = 0;
    QString reason;

    // "FILE:ROW:COLUMN: reason", "FILE:ROW: reason" or "FILE: reason".
    QString text() const;
    bool operator==(const SiteError &) const = default;
};

struct SiteFile
{
    QList<SiteDoor> doors;
    QList<SiteError> siteErrors; // in the order of the file; no doors then
    QStringList errors;          // the same, each as its text()
    QStringList wireErrors;      // WireText::Apart: the cells left out, as errors name them
    QString encoding;            // what the file was read as
    // Set when the encoding was detected rather than told (by a BOM, by being UTF-8, or by
    // --site-encoding): the detector's confidence in it, 0-100; 0 for the locale's code page
    // taken when nothing the detector named fits.
    std::optional<int> encodingConfidence;
    QChar separator;
    int doorCount = 0; // good doors read, kept or handed over
    // Icon cells refused for leading out of the folder, each once, as written.
    QStringList iconsOutside;

    bool ok() const { return errors.isEmpty(); }
};

SiteFile readSiteFile(QByteArrayView bytes, const SiteReadOptions &options);

// The encodings sheets are saved in, as fileEncoding takes them: what an operator is offered
// when the detector's choice is wrong.
QStringList commonSiteEncodings();

// The host names of the file's rows that are not IPv4 addresses, in lower case, each once, in
// the order of the file: what a run looks up before it reads the file with addressOf. Empty
// when the file cannot be read (readSiteFile says why).
QStringList siteHostNames(QByteArrayView bytes, const SiteReadOptions &options);

// Letters, digits, dots, hyphens and underscores: a host name or a dotted IPv4 address, as a
// site file or a targets list may name a controller.
bool isHostText(QStringView text);

// Letters, digits, '-' and '_': a group's name as a site file's groups cell and "@NAME" spell it.
bool isGroupName(QStringView name);

// The IPv4 address of text as the platform's forward lookup reads a numeric host (inet_aton's
// forms: "10.0.0.5", "127.1", "2130706433", "0x7f.1", "0177.0.0.1"), in host byte order; nullopt
// for anything else. Plain text only: no name service is asked.
std::optional<quint32> parseIPv4Address(QStringView text);

// A state key ("host:port/CC/R") as readerKey() makes it today: an IPv4 address as a dotted
// quad, a name in lower case. A key that is not one comes back as it is.
QString canonicalReaderKey(const QString &key);

// value in decimal at the end of text, with zeros in front up to width digits: "07" for a
// controller. Quicker than arg() where a large site makes one for every door.
void appendDecimal(QString &text, int value, int width = 1);

// The hash the state keeps of an icon: of the 1,024 bytes an upload reads from offset 70 of the
// icon file that gives these pixels, so equal hashes mean equal segment lines.
QByteArray titleIconHash(const TitleIcon &icon);

// The RFC 4180 records of text split on separator; a record holds its cells and the row it
// starts on. Exposed for the fuzz target.
struct CsvRecord
{
    QStringList cells;
    int row = 0;
};
struct CsvParse
{
    QList<CsvRecord> records;
    QString error; // empty when the whole text was read
    int errorRow = 0;
};
CsvParse parseCsv(QStringView text, QChar separator);

// The same, one record at a time, so a large file is never held twice.
// Where a read through a text has got to: the next character, the next record's row, and the
// error that ended the read.
struct CsvPosition
{
    qsizetype at = 0;
    int row = 1;
    QString error;
    int errorRow = 0;
};

class CsvReader
{
public:
    CsvReader(QStringView text, QChar separator);
    // The next record; false at the end of the text or at an error (error() then says which).
    bool next(CsvRecord &record);
    QString error() const { return m_position.error; }
    int errorRow() const { return m_position.errorRow; }

private:
    QStringView m_text;
    QChar m_separator;
    CsvPosition m_position;
};

} // namespace lanvor
