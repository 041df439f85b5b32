/*
 * Measures a text as encoded for one field of fixed width and words the result for display.
 * countFieldBytes() gathers the width, the encoded size, whether the cut splits a character and
 * what the code page cannot encode; counterText() then turns those values into one sentence. The
 * code page helpers reduce the spellings of a name to one displayed form, which is also the key
 * for finding its script.
 */
#include "protocol/bytecounter.h"

#include "protocol/codepage.h"
#include "protocol/commandline.h"

#include <QCoreApplication>
#include <QStringList>

namespace lanvor {

namespace {

// With no default case, a compiler can warn when a TextField is added without a label here.
QString fieldLabel(TextField field)
{
    switch (field) {
    case TextField::Title:
        return QCoreApplication::translate("ByteCounter", "Title");
    case TextField::Install:
        return QCoreApplication::translate("ByteCounter", "Install");
    case TextField::Message:
        return QCoreApplication::translate("ByteCounter", "Message");
    case TextField::Show:
        return QCoreApplication::translate("ByteCounter", "Show");
    }
    return {};
}

// Whole sentences, so a translator can order each one as the language wants.
const char *const Fits = QT_TRANSLATE_NOOP("ByteCounter", "%1: %2 / %3 bytes (%4)");
const char *const OneCut =
    QT_TRANSLATE_NOOP("ByteCounter", "%1: %2 / %3 bytes (%4), 1 byte will be cut");
const char *const ManyCut =
    QT_TRANSLATE_NOOP("ByteCounter", "%1: %2 / %3 bytes (%4), %5 bytes will be cut");
const char *const OneCutHalf =
    QT_TRANSLATE_NOOP("ByteCounter",
                      "%1: %2 / %3 bytes (%4), 1 byte will be cut: the last "
                      "character will be cut in half");
const char *const ManyCutHalf =
    QT_TRANSLATE_NOOP("ByteCounter",
                      "%1: %2 / %3 bytes (%4), %5 bytes will be cut: the last "
                      "character will be cut in half");

// QT_TRANSLATE_NOOP only marks the text; counterText() looks it up later and must name the same
// context. The markers differ between these two: %2 is the code page in the first but the count in
// the second.
const char *const OneMissing = QT_TRANSLATE_NOOP("ByteCounter", "%1: 1 character not in %2: %3");
const char *const ManyMissing = QT_TRANSLATE_NOOP("ByteCounter", "%1: %2 characters not in %3: %4");

QString counterText(const FieldBytes &count, const QString &codePageName)
{
    // What would turn into "?" matters more than the size: say it first, while it is typed.
    if (!count.unencodable.isEmpty()) {
        // Counted in code points, so a character stored as a surrogate pair is one missing
        // character, not two.
        const int missing = characterCount(count.unencodable);
        const QString page = codePageDisplayName(codePageName);
        const QString list = characterList(count.unencodable);
        return missing == 1
                   ? QCoreApplication::translate("ByteCounter", OneMissing)
                         .arg(fieldLabel(count.field), page, list)
                   : QCoreApplication::translate("ByteCounter", ManyMissing)
                         .arg(fieldLabel(count.field), QString::number(missing), page, list);
    }
    const int cut = count.bytesCut();
    // A cut of 1 with cutsCharacter set gives OneCutHalf, a cut of 3 without it ManyCut; at 0 the
    // flag is not consulted.
    const char *form = cut == 0   ? Fits
                       : cut == 1 ? (count.cutsCharacter ? OneCutHalf : OneCut)
                                  : (count.cutsCharacter ? ManyCutHalf : ManyCut);
    // Passing all four values in one arg() call fills %1 to %4 in a single pass, so a percent sign
    // inside one value is not taken for a marker.
    QString text = QCoreApplication::translate("ByteCounter", form)
                       .arg(fieldLabel(count.field), QString::number(count.bytes),
                            QString::number(count.width), codePageDisplayName(codePageName));
    // Only the forms for several bytes still hold %5; on the others arg() would find no marker and
    // log a warning.
    if (cut > 1)
        text = text.arg(cut);
    return text;
}

} // namespace

// Widths are compared with encoded sizes in countFieldBytes(), so they are bytes, not characters.
int fieldWidth(TextField field)
{
    switch (field) {
    case TextField::Title:
        return TitleWidth;
    case TextField::Install:
        return InstallWidth;
    case TextField::Message:
        return MessageWidth;
    case TextField::Show:
        return ShowWidth;
    }
    return 0;
}

// Case and outer spaces do not matter. A name with no special spelling comes back trimmed and in
// upper case, so " cp874 " gives "CP874".
QString codePageDisplayName(const QString &name)
{
    const QString upper = name.trimmed().toUpper();
    if (upper == QLatin1String("CP936") || upper == QLatin1String("GBK") ||
        upper == QLatin1String("WINDOWS-936"))
        return QStringLiteral("GBK");
    if (upper == QLatin1String("CP950") || upper == QLatin1String("BIG5") ||
        upper == QLatin1String("BIG-5") || upper == QLatin1String("WINDOWS-950"))
        return QStringLiteral("Big5");
    // CP125x or WINDOWS-125x; read by hand, as a pattern would be compiled at the window's start.
    for (const QLatin1String prefix : {QLatin1String("CP"), QLatin1String("WINDOWS-")}) {
        // "CP1251" leaves "1251", which has four characters, starts with 125 and ends in a digit,
        // so the result is "windows-1251"; "CP12510" fails on length. The test against 128 is
        // needed because isDigit() also accepts digits of other scripts.
        const QStringView number = QStringView(upper).mid(prefix.size());
        if (upper.startsWith(prefix) && number.size() == 4 && number.startsWith(u"125") &&
            number.back().isDigit() && number.back().unicode() < 128)
            return QStringLiteral("windows-") + number.toString();
    }
    return upper;
}

QString codePageScript(const QString &name)
{
    // Each name must be spelt exactly as codePageDisplayName() returns it, since that is what the
    // loop compares; an entry written "CP1251" would never match.
    static const struct
    {
        const char *name;
        const char *script;
    } scripts[] = {
        {"GBK", QT_TRANSLATE_NOOP("CodePage", "Simplified Chinese")},
        {"Big5", QT_TRANSLATE_NOOP("CodePage", "Traditional Chinese")},
        {"windows-1250", QT_TRANSLATE_NOOP("CodePage", "Central European")},
        {"windows-1251", QT_TRANSLATE_NOOP("CodePage", "Cyrillic")},
        {"windows-1252", QT_TRANSLATE_NOOP("CodePage", "Western European")},
        {"windows-1253", QT_TRANSLATE_NOOP("CodePage", "Greek")},
        {"windows-1254", QT_TRANSLATE_NOOP("CodePage", "Turkish")},
        {"windows-1255", QT_TRANSLATE_NOOP("CodePage", "Hebrew")},
        {"windows-1256", QT_TRANSLATE_NOOP("CodePage", "Arabic")},
        {"windows-1257", QT_TRANSLATE_NOOP("CodePage", "Baltic")},
        {"windows-1258", QT_TRANSLATE_NOOP("CodePage", "Vietnamese")},
        {"CP874", QT_TRANSLATE_NOOP("CodePage", "Thai")},
        {"CP932", QT_TRANSLATE_NOOP("CodePage", "Japanese")},
        {"CP949", QT_TRANSLATE_NOOP("CodePage", "Korean")},
    };
    const QString shown = codePageDisplayName(name);
    for (const auto &entry : scripts) {
        if (shown == QLatin1String(entry.name))
            return QCoreApplication::translate("CodePage", entry.script);
    }
    return {};
}

QString codePageChoiceText(const QString &name)
{
    const QString shown = codePageDisplayName(name);
    const QString script = codePageScript(name);
    // An empty script means the code page is not in the table, and the name then stands alone
    // without a dash.
    return script.isEmpty() ? shown : shown + QStringLiteral(" \u2014 ") + script;
}

// Splitting by code point keeps surrogate pairs whole; going by QChar would put a space inside
// them.
QString characterList(const QString &characters)
{
    QStringList each;
    for (const char32_t c : characters.toUcs4())
        each.append(QString::fromUcs4(&c, 1));
    return each.join(QLatin1Char(' '));
}

int characterCount(const QString &text)
{
    return int(text.toUcs4().size());
}

FieldBytes countFieldBytes(TextField field, const QString &text, const CodePage &codePage)
{
    FieldBytes count;
    count.field = field;
    count.width = fieldWidth(field);
    // Character by character, to see where each one starts and ends on the wire.
    for (qsizetype i = 0; i < text.size();) {
        // Both halves of a surrogate pair are encoded together, as neither means anything alone;
        // an unpaired half goes through as a piece of length 1.
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        // With a width of 10, a two-byte character starting at 9 ends at 11 and is split. One
        // starting at 10 is dropped whole and leaves the flag unset.
        const int start = count.bytes;
        count.bytes += int(codePage.encode(text.mid(i, length)).size());
        // Only a character of two or more bytes can start before the cut and end after it.
        if (start < count.width && count.bytes > count.width)
            count.cutsCharacter = true;
        i += length;
    }
    count.unencodable = codePage.unencodable(text);
    // Must stay last, as the sentence is made from the fields filled above.
    count.text = counterText(count, codePage.name());
    return count;
}

} // namespace lanvor
