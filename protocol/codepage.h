#pragma once

// Texts go on the wire as bytes of an 8-bit (or double-byte) Windows code page. By default the
// "ANSI" code page that Windows would pick for the operator's locale; a setting or option may
// name another. Conversion is glibc's iconv.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lanvor {

class CodePage
{
public:
    // name: any iconv name ("CP936", "GBK", "BIG5", "windows-1252", ...). Check isValid().
    explicit CodePage(const QString &name);
    ~CodePage();
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    // The code page Windows uses as "ANSI" for a locale name such as "zh_CN" or "de_DE.UTF-8";
    // "CP1252" when the locale is unknown.
    static QString ansiCodePageForLocale(const QString &localeName);
    // ansiCodePageForLocale() of the process's locale.
    static QString systemAnsiCodePage();

    bool isValid() const;
    QString name() const { return m_name; }

    // A character the code page lacks becomes "?".
    QByteArray encode(const QString &text) const;
    // The characters of text that encode() would turn into "?", in order, each once.
    QString unencodable(const QString &text) const;
    // The Windows ANSI code pages, windows-1252 first; not every iconv has them all, and checking
    // one loads its converter (isValid()).
    static QStringList ansiCodePageNames();
    // The code page that goes with a caption language: GBK for Simplified Chinese (1), Big5 for
    // Traditional (2), else the locale's.
    static QString forLanguage(int languageIndex);
    // A byte sequence that is not valid in the code page becomes U+FFFD.
    QString decode(QByteArrayView bytes) const;

    // bytes as UTF-16 without a BOM. Half of a surrogate pair becomes U+FFFD, so that a check
    // names it as not valid instead of it going out as "?"; an odd number of bytes leaves the last
    // character unfinished, and gives nullopt.
    static std::optional<QString> decodeUtf16(QByteArrayView bytes, bool littleEndian);
    // The first of the code pages of the Simplified Chinese, Traditional Chinese and Western
    // locales, other than besides, that carries text whole; empty when none does.
    static QString carrierOf(const QString &text, const QString &besides);

    // A code page a file's bytes may be in, as ICU's charset detector rates it.
    struct Guess
    {
        QString name;   // a name this class takes: "GB18030", "CP950", "CP1252", ...
        int confidence; // ICU's, 0-100
    };
    // What ICU's charset detector makes of bytes: the code pages it names, most likely first,
    // each once, under the names this class takes (ISO-8859-1 and windows-1252 as CP1252, Big5
    // as CP950, Shift_JIS as CP932, EUC-KR as CP949). Only those that keep ASCII as it is: not
    // UTF-16 or UTF-32 without a BOM, ISO-2022 or EBCDIC.
    static QList<Guess> guess(QByteArrayView bytes);
    // text could be what a file's bytes mean: it holds no U+FFFD (bytes the decoding could not
    // read), C1 control, private-use or unassigned code point.
    static bool isPlausibleDecoding(QStringView text);

private:
    struct Converters;
    QString m_name;
    std::unique_ptr<Converters> m_converters;
};

} // namespace lanvor
