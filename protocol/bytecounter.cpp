#include "protocol/bytecounter.h"

#include "protocol/codepage.h"
#include "protocol/commandline.h"

#include <QCoreApplication>

namespace lanvor {

namespace {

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

QString counterText(const FieldBytes &count, const QString &codePageName)
{
    const int cut = count.bytesCut();
    const char *form = cut == 0   ? Fits
                       : cut == 1 ? (count.cutsCharacter ? OneCutHalf : OneCut)
                                  : (count.cutsCharacter ? ManyCutHalf : ManyCut);
    QString text = QCoreApplication::translate("ByteCounter", form)
                       .arg(fieldLabel(count.field), QString::number(count.bytes),
                            QString::number(count.width), codePageDisplayName(codePageName));
    if (cut > 1)
        text = text.arg(cut);
    return text;
}

} // namespace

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
        const QStringView number = QStringView(upper).mid(prefix.size());
        if (upper.startsWith(prefix) && number.size() == 4 && number.startsWith(u"125") &&
            number.back().isDigit() && number.back().unicode() < 128)
            return QStringLiteral("windows-") + number.toString();
    }
    return upper;
}

FieldBytes countFieldBytes(TextField field, const QString &text, const CodePage &codePage)
{
    FieldBytes count;
    count.field = field;
    count.width = fieldWidth(field);
    // Character by character, to see where each one starts and ends on the wire.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const int start = count.bytes;
        count.bytes += int(codePage.encode(text.mid(i, length)).size());
        // Only a character of two or more bytes can start before the cut and end after it.
        if (start < count.width && count.bytes > count.width)
            count.cutsCharacter = true;
        i += length;
    }
    count.text = counterText(count, codePage.name());
    return count;
}

} // namespace lanvor
