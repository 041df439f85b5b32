/*
 * Produces the site sheet, in a language taken from --lang or else from the system locale, and
 * writes it to the named output. runSiteTemplate() settles the language before it builds the
 * sheet, so a bad --lang ends the command with nothing written.
 */
#include "clierrors.h"
#include "sitecommands.h"

#include "platform/outputfile.h"
#include "protocol/sitecolumns.h"
#include "protocol/sitetemplate.h"

#include <QCommandLineParser>
#include <QLocale>

namespace lanvor {

// Gives the language as a number: 0, or for Chinese 1 or 2. nullopt means the usage error is
// already printed, so the caller has just to return 2.
std::optional<int>
sheetLanguage(const QCommandLineParser &parser, const SiteFileOptions &options, const char *usage)
{
    if (parser.isSet(options.lang)) {
        const auto language = sheetLanguageOf(parser.value(options.lang));
        if (!language)
            usageError(QStringLiteral("--lang takes en, zh_CN or zh_TW"), usage);
        return language;
    }
    const QLocale locale = QLocale::system();
    if (locale.language() != QLocale::Chinese)
        return 0;
    // Either the script or the territory is enough: zh_TW, zh_HK and zh_MO give 2, zh_CN gives 1.
    const bool traditional = locale.script() == QLocale::TraditionalChineseScript ||
                             locale.territory() == QLocale::Taiwan ||
                             locale.territory() == QLocale::HongKong ||
                             locale.territory() == QLocale::Macao;
    return traditional ? 2 : 1;
}

int runSiteTemplate(const QCommandLineParser &parser,
                    const SiteFileOptions &options,
                    const QStringList &positional,
                    bool dryRun,
                    const char *usage)
{
    if (positional.size() != 2)
        return usageError(
            QStringLiteral("'site-template' needs one argument: the file to write, or -"), usage);
    const auto language = sheetLanguage(parser, options, usage);
    if (!language)
        return 2;
    const QByteArray sheet = siteTemplate(*language);
    // A dry run still checks the language, but the file named in positional[1] is left untouched.
    if (dryRun)
        return writeOut(sheet) ? 0 : 1;
    const QString error = OutputFile::writeAll(positional[1], sheet);
    if (!error.isEmpty())
        return inputError(QStringLiteral("cannot write '%1': %2").arg(positional[1], error));
    return 0;
}

} // namespace lanvor
