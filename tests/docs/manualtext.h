#pragma once

// Reads what the programs and their manual pages say about themselves: the options of a --help
// text, and the tags of a roff section (the lines after .TP), as "--name VALUE" entries.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

inline QString programPath(const QString &program)
{
    return QDir(qEnvironmentVariable("LANVORW6_BIN")).filePath(program);
}

inline QString manualSource(const QString &program)
{
    return QDir(qEnvironmentVariable("LANVORW6_SOURCE")).filePath("man/" + program + ".1.in");
}

struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// As from a shell without a display and without remembered settings.
inline ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(variable);
    environment.insert("LANVORW6_SETTINGS", "/nonexistent/settings.json");
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start(programPath(program), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// "  -h, --help   Show..." and "  --port <P>   Controller..." as "-h", "--help", "--port P".
inline QStringList helpOptions(const QByteArray &help)
{
    static const QRegularExpression optionLine(QStringLiteral("^  (-\\S.*?)(?:  |$)"));
    QStringList options;
    for (const QString &line : QString::fromUtf8(help).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = optionLine.match(line);
        if (!match.hasMatch())
            continue;
        for (QString entry : match.captured(1).split(QStringLiteral(", ")))
            options << entry.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    }
    options.sort();
    return options;
}

// The words of a roff request line, quotes honoured.
inline QStringList roffArguments(const QString &line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// A tag line as it reads: ".BI \-\-port " P"" is "--port P", ".BR \-h ", " \-\-help" is
// "-h, --help". The font-alternating macros join their words, .B and .I and text keep spaces.
inline QString roffText(const QString &line)
{
    QString text = line;
    if (line.startsWith(QLatin1Char('.'))) {
        const QStringList words = roffArguments(line);
        const QString macro = words.value(0);
        const bool alternating = macro.size() == 3;
        text = words.mid(1).join(alternating ? QString() : QStringLiteral(" "));
    }
    static const QRegularExpression fontEscape(QStringLiteral("\\\\f[BIRP]"));
    return text.remove(fontEscape).replace(QStringLiteral("\\-"), QStringLiteral("-")).trimmed();
}

// The tags of the .TP paragraphs in section NAME, each split at ", ".
inline QStringList manualTags(const QString &path, const QString &section)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList tags;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH "))) {
            QString title = lines[i].mid(4).trimmed();
            title.remove(QLatin1Char('"'));
            inSection = title == section;
        } else if (inSection && lines[i] == QLatin1String(".TP") && i + 1 < lines.size()) {
            tags << roffText(lines[i + 1]).split(QStringLiteral(", "));
        }
    }
    tags.sort();
    return tags;
}

// Names alone: "--port P" is "--port".
inline QStringList optionNames(const QStringList &options)
{
    QStringList names;
    for (const QString &option : options)
        names << option.section(QLatin1Char(' '), 0, 0);
    return names;
}
