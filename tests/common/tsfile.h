#pragma once

// Reads a Qt Linguist .ts file: every message with its context, source, translation and the
// translation's type ("unfinished", "vanished", "obsolete" or none).

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

struct TsMessage
{
    QString context;
    QString source;
    QString translation;
    QString type;

    // Left over from texts the code no longer has.
    bool isGone() const { return type == u"vanished" || type == u"obsolete"; }
};

struct TsFile
{
    QString language; // the TS element's language attribute, "zh_CN" say
    QList<TsMessage> messages;
    QString error; // empty when the file was read whole

    // The translation of a text still in the code; empty when there is none.
    QString translation(const QString &context, const QString &source) const
    {
        for (const TsMessage &message : messages) {
            if (message.context == context && message.source == source && !message.isGone())
                return message.translation;
        }
        return {};
    }
};

inline TsFile parseTsFile(const QByteArray &text)
{
    TsFile file;
    QXmlStreamReader xml(text);
    QString context;
    TsMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"TS") {
                file.language = xml.attributes().value(QLatin1String("language")).toString();
            } else if (name == u"context") {
                context.clear();
            } else if (name == u"name") {
                context = xml.readElementText();
            } else if (name == u"message") {
                message = TsMessage{context, {}, {}, {}};
            } else if (name == u"source") {
                message.source = xml.readElementText();
            } else if (name == u"translation") {
                message.type = xml.attributes().value(QLatin1String("type")).toString();
                message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            file.messages.append(message);
        }
    }
    if (xml.hasError())
        file.error = xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber());
    return file;
}

inline TsFile readTsFile(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        TsFile file;
        file.error = source.errorString();
        return file;
    }
    return parseTsFile(source.readAll());
}
