#include "app/startuperrors.h"

#include "app/services.h"
#include "link/socketerrors.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

namespace lanvor {

namespace {
Q_LOGGING_CATEGORY(startupLog, "lanvorw6.startup", QtWarningMsg)
} // namespace

StartupErrors::StartupErrors(bool terminal, ShowBox showBox, std::FILE *out)
    : m_terminal(terminal)
    , m_showBox(std::move(showBox))
    , m_out(out)
{}

void StartupErrors::report(const QString &message) const
{
    std::fprintf(m_out, "lanvorw6: %s\n", qUtf8Printable(message));
    std::fflush(m_out);
    if (!m_terminal && m_showBox)
        m_showBox(message);
}

bool StartupErrors::stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void StartupErrors::showBox(const QString &message)
{
    // As the window's own error boxes show an error.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, errorDisplayText(message),
                    QMessageBox::Ok);
    // Said once the box is on the screen, from within its own wait.
    QTimer::singleShot(0, &box, [&box] {
        if (box.isVisible())
            qCInfo(startupLog, "shown in a box: %s", qUtf8Printable(box.text()));
    });
    box.exec();
}

} // namespace lanvor
