#pragma once

// Site files for tests: the doors name loopback controllers whose ports are known only when
// the test runs.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// @1, @2, @3 in text become the ports of the buses; the file is dir/name.
inline QString writeSite(const QTemporaryDir &dir,
                         QByteArray text,
                         const QList<quint16> &ports,
                         const QString &name = QStringLiteral("site.csv"))
{
    for (int i = 0; i < ports.size(); ++i)
        text.replace("@" + QByteArray::number(i + 1), QByteArray::number(ports[i]));
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A state's or journal's bytes as they are on disk; empty when there is no file.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// path holds bytes and nothing else.
inline void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}
