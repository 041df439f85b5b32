#include "platform/utf8locale.h"

#include <QList>
#include <QtGlobal>

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace lanvor {

namespace {

bool isUtf8(const char *codeset)
{
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

} // namespace

Utf8CharacterType::Utf8CharacterType()
{
    std::setlocale(LC_ALL, "");
    if (isUtf8(nl_langinfo(CODESET)))
        return;
    // The variable that decides the character type, read in the C library's order.
    QByteArray variable = "LC_CTYPE";
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            variable = name;
            break;
        }
    }
    // "sr_RS.ISO-8859-5@latin": the same language, territory and modifier in UTF-8 where the
    // system has that locale, else plain C in UTF-8.
    const QByteArray value = qgetenv(variable.constData());
    const qsizetype at = value.indexOf('@');
    const QByteArray modifier = at < 0 ? QByteArray() : value.mid(at);
    QByteArray base = at < 0 ? value : value.left(at);
    if (base.contains('.'))
        base.truncate(base.indexOf('.'));
    QList<QByteArray> candidates;
    if (!base.isEmpty() && base != "C" && base != "POSIX")
        candidates.append(base + ".UTF-8" + modifier);
    candidates.append({"C.UTF-8", "C.utf8"});
    for (const QByteArray &candidate : std::as_const(candidates)) {
        if (std::setlocale(LC_CTYPE, candidate.constData())) {
            m_variable = variable;
            m_wasSet = qEnvironmentVariableIsSet(variable.constData());
            m_saved = value;
            qputenv(variable.constData(), candidate);
            return;
        }
    }
}

void Utf8CharacterType::restore()
{
    if (m_variable.isEmpty())
        return;
    if (m_wasSet)
        qputenv(m_variable.constData(), m_saved);
    else
        qunsetenv(m_variable.constData());
    m_variable.clear();
}

} // namespace lanvor
