// The .ts files of our texts outside the caption table: every text has a finished translation
// that keeps what the program fills in or parses, in the script of its language, and the files
// hold exactly the texts the code has now.

#include "i18n/captiontable.h"
#include "protocol/codepage.h"

#include "../common/tsfile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace lanvor;

namespace {

const QString TsFolder = QStringLiteral(LANVOR_TS_DIR);

// The caption table's code page for the language: a Simplified character cannot hide in the
// Traditional file, nor the other way round.
QString scriptCodePage(const QString &language)
{
    if (language == u"zh_CN")
        return QString::fromLatin1(captionCodePage(LanguageSimplified));
    if (language == u"zh_TW")
        return QString::fromLatin1(captionCodePage(LanguageTraditional));
    return {};
}

// The Simplified captions' words for the things our texts name as well, and the other words a
// translator might reach for. The exception is the port: the caption table writes 通讯阜, and our
// own texts write the character for a port, 埠.
struct Term
{
    QString word;
    QStringList others;
    bool fromCaptions = true;
};

const QList<Term> &simplifiedTerms()
{
    static const QList<Term> terms = {
        {QStringLiteral("讯息"), {QStringLiteral("消息"), QStringLiteral("信息")}},
        {QStringLiteral("简讯"), {QStringLiteral("短信"), QStringLiteral("短讯")}},
        {QStringLiteral("控制器"), {QStringLiteral("控制机"), QStringLiteral("控制板")}},
        {QStringLiteral("读卡机"), {QStringLiteral("读卡器"), QStringLiteral("读头")}},
        {QStringLiteral("位址"), {QStringLiteral("地址")}},
        {QStringLiteral("设定"), {QStringLiteral("设置")}},
        {QStringLiteral("图示"), {QStringLiteral("图标")}},
        {QStringLiteral("通讯"), {QStringLiteral("通信")}},
        {QStringLiteral("埠"), {QStringLiteral("阜"), QStringLiteral("端口")}, false},
    };
    return terms;
}

std::set<QString> placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    std::set<QString> found;
    for (const auto &match : marker.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// "(*.ico)" and the like: QFileDialog reads the patterns out of the translated filter.
QStringList filterPatterns(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\(([^()]*\\*[^()]*)\\)"));
    QStringList found;
    for (const auto &match : pattern.globalMatch(text))
        found.append(match.captured(1));
    return found;
}

QChar shortcutLetter(const QString &text)
{
    static const QRegularExpression shortcut(QStringLiteral("(?<!&)&([^&\\s])"));
    const auto match = shortcut.match(text);
    return match.hasMatch() ? match.captured(1).at(0).toUpper() : QChar();
}

// What is wrong with the file's messages, one line each; texts the code no longer has are
// left alone.
QStringList problemsOf(const TsFile &file)
{
    QStringList problems;
    const QString codePageName = scriptCodePage(file.language);
    if (codePageName.isEmpty())
        return {QStringLiteral("unknown language \"%1\"").arg(file.language)};
    const CodePage script(codePageName);
    for (const TsMessage &message : file.messages) {
        if (message.isGone())
            continue;
        const QString where = QStringLiteral("%1 \"%2\": ").arg(message.context, message.source);
        if (message.type == u"unfinished") {
            problems.append(where + QStringLiteral("unfinished"));
            continue;
        }
        if (message.translation.trimmed().isEmpty()) {
            problems.append(where + QStringLiteral("empty translation"));
            continue;
        }
        if (placeholders(message.source) != placeholders(message.translation))
            problems.append(where + QStringLiteral("placeholders differ"));
        const QChar letter = shortcutLetter(message.source);
        if (!letter.isNull() && shortcutLetter(message.translation) != letter)
            problems.append(where + QStringLiteral("shortcut &%1 lost").arg(letter));
        if (filterPatterns(message.source) != filterPatterns(message.translation))
            problems.append(where + QStringLiteral("file filter patterns differ"));
        const QString foreign = script.unencodable(message.translation);
        if (!foreign.isEmpty())
            problems.append(where + QStringLiteral("not in %1: %2").arg(codePageName, foreign));
        if (file.language != u"zh_CN")
            continue;
        for (const Term &term : simplifiedTerms()) {
            for (const QString &other : term.others) {
                if (message.translation.contains(other))
                    problems.append(where + QStringLiteral("%1 where the Simplified texts say %2")
                                                .arg(other, term.word));
            }
        }
    }
    return problems;
}

TsFile tsWith(const QString &language, const QString &message)
{
    return parseTsFile(QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="%1">
<context>
    <name>lanvor::Probe</name>
    %2
</context>
</TS>
)")
                           .arg(language, message)
                           .toUtf8());
}

using MessageKeys = std::set<std::pair<QString, QString>>;

MessageKeys currentKeys(const TsFile &file)
{
    MessageKeys keys;
    for (const TsMessage &message : file.messages) {
        if (!message.isGone())
            keys.insert({message.context, message.source});
    }
    return keys;
}

// lupdate run over the program's sources (and extra ones) into a copy of the file.
TsFile updatedCopy(const QString &tsPath, const QStringList &extraSources, QString *error)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy_") + tsPath.section('/', -1));
    if (!QFile::copy(tsPath, copy)) {
        *error = QStringLiteral("cannot copy ") + tsPath;
        return {};
    }
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(LANVOR_LUPDATE),
                  QStringList{QStringLiteral("-silent"),
                              QStringLiteral("@") + QStringLiteral(LANVOR_LUPDATE_SOURCES)} +
                      extraSources + QStringList{QStringLiteral("-ts"), copy});
    if (!lupdate.waitForFinished(60000) || lupdate.exitStatus() != QProcess::NormalExit ||
        lupdate.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAll());
        return {};
    }
    return readTsFile(copy);
}

// Texts the code has and the file lacks, and texts the file has and the code lacks.
QStringList differences(const TsFile &shipped, const TsFile &updated)
{
    const MessageKeys have = currentKeys(shipped);
    const MessageKeys want = currentKeys(updated);
    QStringList found;
    for (const auto &[context, source] : want) {
        if (!have.count({context, source}))
            found.append(QStringLiteral("missing: %1 \"%2\"").arg(context, source));
    }
    for (const auto &[context, source] : have) {
        if (!want.count({context, source}))
            found.append(QStringLiteral("no longer in the code: %1 \"%2\"").arg(context, source));
    }
    return found;
}

const char UpdateHint[] = "\nBuild the update_translations target and translate what it adds.";

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkFindsEachFault_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("problem"); // empty: none

        // Finished, or left over from texts the code dropped.
        QTest::newRow("finished") << "zh_CN"
                                  << "<message><source>Sent to %1</source>"
                                     "<translation>已送至 %1</translation></message>"
                                  << "";
        QTest::newRow("vanished may stay unfinished")
            << "zh_CN"
            << "<message><source>Old</source><translation type=\"vanished\"></translation>"
               "</message>"
            << "";
        QTest::newRow("obsolete may stay unfinished")
            << "zh_TW"
            << "<message><source>Old</source><translation type=\"obsolete\"></translation>"
               "</message>"
            << "";
        QTest::newRow("shortcut kept in parentheses")
            << "zh_TW"
            << "<message><source>&amp;Copy</source><translation>複製(&amp;C)</translation>"
               "</message>"
            << "";
        // Not done.
        QTest::newRow("unfinished, even with a text")
            << "zh_CN"
            << "<message><source>Title</source><translation type=\"unfinished\">标题"
               "</translation></message>"
            << "unfinished";
        QTest::newRow("empty") << "zh_CN"
                               << "<message><source>Title</source><translation> </translation>"
                                  "</message>"
                               << "empty translation";
        // Done, but wrong.
        QTest::newRow("placeholder lost")
            << "zh_CN"
            << "<message><source>Connected to %1:%2</source><translation>已连线到 %1</translation>"
               "</message>"
            << "placeholders differ";
        QTest::newRow("shortcut lost")
            << "zh_CN"
            << "<message><source>&amp;Upload</source><translation>上传</translation></message>"
            << "shortcut &U lost";
        QTest::newRow("filter pattern translated")
            << "zh_CN"
            << "<message><source>Icon files (*.ico)</source><translation>图示文件 (*.图示)"
               "</translation></message>"
            << "file filter patterns differ";
        QTest::newRow("Simplified character in the Traditional file")
            << "zh_TW"
            << "<message><source>Title</source><translation>标題</translation></message>"
            << "not in BIG5: 标";
        QTest::newRow("Traditional character in the Simplified file")
            << "zh_CN"
            << "<message><source>Title</source><translation>標题</translation></message>"
            << "not in GB2312: 標";
        QTest::newRow("Simplified: another word than the captions'")
            << "zh_CN"
            << "<message><source>Message</source><translation>消息</translation></message>"
            << "消息 where the Simplified texts say 讯息";
        QTest::newRow("Simplified: the caption table's 阜 in our text")
            << "zh_CN"
            << "<message><source>Remote port</source><translation>通讯阜</translation></message>"
            << "阜 where the Simplified texts say 埠";
        QTest::newRow("Traditional: its own words")
            << "zh_TW"
            << "<message><source>Message</source><translation>訊息</translation></message>"
            << "";
        QTest::newRow("language not ours") << "ja_JP"
                                           << "<message><source>Title</source>"
                                              "<translation>タイトル</translation></message>"
                                           << "unknown language";
    }

    void checkFindsEachFault()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        QFETCH(QString, problem);
        const TsFile file = tsWith(language, message);
        QCOMPARE(file.error, QString());
        QCOMPARE(file.messages.size(), 1);
        const QStringList problems = problemsOf(file);
        if (problem.isEmpty()) {
            QCOMPARE(problems, QStringList());
        } else {
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().contains(problem), qPrintable(problems.first()));
        }
    }

    // The words the Simplified texts hold to are the captions' own, so that the operator reads
    // one word for one thing across the window.
    void simplifiedTermsAreTheCaptions()
    {
        QString captions;
        for (int row = 0; row < CaptionRowCount; ++row)
            captions += caption(row, LanguageSimplified) + QLatin1Char('\n');
        for (const Term &term : simplifiedTerms()) {
            QCOMPARE(captions.contains(term.word), term.fromCaptions);
            for (const QString &other : term.others)
                QVERIFY2(!captions.contains(other) || !term.fromCaptions, qPrintable(other));
        }
    }

    void everyTextIsTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Simplified") << "zh_CN";
        QTest::newRow("Traditional") << "zh_TW";
    }

    void everyTextIsTranslated()
    {
        QFETCH(QString, language);
        const TsFile file = readTsFile(TsFolder + QStringLiteral("/lanvorw6_%1.ts").arg(language));
        QCOMPARE(file.error, QString());
        QCOMPARE(file.language, language);
        QVERIFY(!currentKeys(file).empty());
        const QStringList problems = problemsOf(file);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void filesHoldTheTextsOfTheCode_data() { everyTextIsTranslated_data(); }

    void filesHoldTheTextsOfTheCode()
    {
        QFETCH(QString, language);
        const QString path = TsFolder + QStringLiteral("/lanvorw6_%1.ts").arg(language);
        const TsFile shipped = readTsFile(path);
        QCOMPARE(shipped.error, QString());
        QString error;
        const TsFile updated = updatedCopy(path, {}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(updated.error, QString());
        const QStringList found = differences(shipped, updated);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n') + QLatin1String(UpdateHint)));
    }

    void aNewTextInTheCodeIsFound()
    {
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("probe.cpp"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#include <QCoreApplication>\n"
                   "QString probe() { return QCoreApplication::translate(\"lanvor::Probe\", "
                   "\"A text nobody has translated\"); }\n");
        file.close();
        const QString path = TsFolder + QStringLiteral("/lanvorw6_zh_CN.ts");
        QString error;
        const TsFile updated = updatedCopy(path, {source}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(differences(readTsFile(path), updated),
                 QStringList{"missing: lanvor::Probe \"A text nobody has translated\""});
        QVERIFY(problemsOf(updated).contains(
            "lanvor::Probe \"A text nobody has translated\": unfinished"));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
