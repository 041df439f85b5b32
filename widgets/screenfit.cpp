#include "widgets/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace lanvor {

namespace {

void moveToFit(QWidget *window, QPoint designed)
{
    QScreen *screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    QSize size = window->frameGeometry().size();
    // At a scale such as 150 % the frame's logical size is rounded, and may be a pixel short
    // of what the screen shows.
    const qreal scale = screen->devicePixelRatio();
    if (scale != qRound(scale))
        size += QSize(1, 1);
    const QRect frame(designed, size);
    window->move(fitOnScreen(frame, screen->availableGeometry()));
}

// Fits the window again once it is shown and the window system has given it its frame: the
// size of the title bar and borders is known only then, and with a window manager that
// decorates windows it comes a moment later, with the window's first moves.
class FitWhenShown : public QObject
{
public:
    // How long after the show to wait for the frame, at most; a window system that gives
    // windows no frame never tells.
    static constexpr int FrameWaitMs = 5000;

    FitWhenShown(QWidget *window, QPoint designed)
        : QObject(window)
        , m_window(window)
        , m_designed(designed)
    {
        window->installEventFilter(this);
        if (window->isVisible())
            waitForFrame();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_shown) {
                waitForFrame();
                // After the show has been handled, so that a frame known at once is there.
                QTimer::singleShot(0, this, &FitWhenShown::fit);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown)
                fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void waitForFrame()
    {
        m_shown = true;
        QTimer::singleShot(FrameWaitMs, this, &FitWhenShown::stop);
    }

    void fit()
    {
        if (m_fitting)
            return; // the move's own event
        m_fitting = true;
        moveToFit(m_window, m_designed);
        m_fitting = false;
        if (m_window->frameGeometry().size() != m_window->geometry().size())
            stop(); // the frame was counted: the operator may move the window from here on
    }

    void stop()
    {
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget *m_window;
    QPoint m_designed;
    bool m_shown = false;
    bool m_fitting = false;
};

} // namespace

QPoint fitOnScreen(const QRect &frame, const QRect &available)
{
    // Up first, then left; never above or left of the work area.
    const int top =
        std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1));
    const int left =
        std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1));
    return {left, top};
}

void placeOnScreen(QWidget *window, QPoint designed)
{
    moveToFit(window, designed);
    if (!window->isVisible() || window->frameGeometry().size() == window->geometry().size())
        new FitWhenShown(window, designed);
}

} // namespace lanvor
