#pragma once

// Qt (from 6.5) wants the C library's character type in UTF-8: it sets the locale from the
// environment when the application object is made and, when that is not UTF-8 (the "C" locale
// that cron and systemd give), switches by itself and says so on standard error. Made just
// before the application object, this names the same locale in UTF-8 in the variable that
// decides the character type; restore() after it puts the environment back as it was, so what
// reads the variables later (the wire code page) sees what the operator set.

#include <QByteArray>

namespace lanvor {

class Utf8CharacterType
{
public:
    Utf8CharacterType();
    ~Utf8CharacterType() { restore(); }
    Utf8CharacterType(const Utf8CharacterType &) = delete;
    Utf8CharacterType &operator=(const Utf8CharacterType &) = delete;

    // Call once the application object exists.
    void restore();

private:
    QByteArray m_variable; // empty: nothing changed
    QByteArray m_saved;
    bool m_wasSet = false;
};

} // namespace lanvor
