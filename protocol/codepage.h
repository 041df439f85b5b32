#pragma once

// Texts go on the wire as bytes of an 8-bit (or double-byte) Windows code page. By default the
// "ANSI" code page that Windows would pick for the operator's locale; a setting or option may
// name another. Conversion is glibc's iconv.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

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

private:
    struct Converters;
    QString m_name;
    std::unique_ptr<Converters> m_converters;
};

} // namespace lanvor
