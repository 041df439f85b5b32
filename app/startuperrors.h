#pragma once

// Errors met while starting (a bad option, an unknown code page, a log file that cannot be
// opened) go to standard error. Started from the desktop menu nobody reads that, so with no
// terminal on standard error they are shown in a box as well.

#include <QString>

#include <cstdio>
#include <functional>

namespace lanvor {

class StartupErrors
{
public:
    using ShowBox = std::function<void(const QString &message)>;

    // terminal: whether standard error is a terminal, where someone reads it. out stands for
    // standard error.
    StartupErrors(bool terminal, ShowBox showBox, std::FILE *out = stderr);

    // "lanvorw6: message" on out; with no terminal, in a box as well, returning once the
    // operator has closed it.
    void report(const QString &message) const;

    static bool stderrIsTerminal();
    // A stop box captioned with the application's title, waiting for the operator. With the
    // logging category "lanvorw6.startup" on, it says on standard error when it is up.
    static void showBox(const QString &message);

private:
    bool m_terminal;
    ShowBox m_showBox;
    std::FILE *m_out;
};

} // namespace lanvor
