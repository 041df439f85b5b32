/*
 * Offers a Cancel button and the Escape key while an upload runs. Both call the runner's cancel;
 * its cancelled signal records how many lines went out, and finished then withdraws the two
 * controls and reports the count. cancelled must come before finished, since a count arriving
 * after disarming is dropped.
 */
#include "app/iconuploadcancel.h"

#include "app/statuspanel.h"
#include "dispatch/actionrunner.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

namespace lanvor {

IconUploadCancel::IconUploadCancel(ActionRunner *runner, QMainWindow *window, StatusPanel *status)
    : QObject(window)
    , m_runner(runner)
    , m_status(status)
{
    m_button = new QToolButton(window->statusBar());
    m_button->setText(tr("Cancel"));
    m_button->setObjectName(QStringLiteral("iconUploadCancel"));
    m_button->setFocusPolicy(Qt::NoFocus);
    // No taller than the status line: the window's height is fixed.
    m_button->setFixedHeight(status->state()->sizeHint().height());
    m_button->installEventFilter(this);
    m_button->hide();
    window->statusBar()->addPermanentWidget(m_button);
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // Enabled only while armed, so that Escape is not taken from the window at other times.
    m_escape->setEnabled(false);

    connect(m_button, &QToolButton::clicked, m_runner, &ActionRunner::cancel);
    connect(m_escape, &QShortcut::activated, m_runner, &ActionRunner::cancel);
    connect(m_runner, &ActionRunner::cancelled, this, [this](int linesSent) {
        if (m_armed)
            m_cancelledAfterLines = linesSent;
    });
    connect(m_runner, &ActionRunner::finished, this, &IconUploadCancel::onFinished);
}

void IconUploadCancel::arm()
{
    // The action must be started before arming: finished is what hides the button again, and with
    // nothing running it would not come.
    if (!m_runner->isRunning())
        return;
    m_armed = true;
    // -1 stands for not cancelled, because 0 is a real count: cancelled before the first line went
    // out.
    m_cancelledAfterLines = -1;
    m_button->show();
    m_escape->setEnabled(true);
}

void IconUploadCancel::onFinished()
{
    if (!m_armed)
        return;
    m_armed = false;
    m_button->hide();
    m_escape->setEnabled(false);
    if (m_cancelledAfterLines >= 0) {
        // The segment number is captured by value, as the member is reset just below.
        m_status->showState([sent = iconSegmentsSent(m_cancelledAfterLines)] {
            return tr("Icon upload cancelled after segment %1 of %2").arg(sent).arg(SegmentCount);
        });
        m_cancelledAfterLines = -1;
    }
}

bool IconUploadCancel::eventFilter(QObject *watched, QEvent *event)
{
    // The button's text was set once at construction, so it is translated again when the language
    // changes.
    if (watched == m_button && event->type() == QEvent::LanguageChange)
        m_button->setText(tr("Cancel"));
    return QObject::eventFilter(watched, event);
}

} // namespace lanvor
