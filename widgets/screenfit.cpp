#include "widgets/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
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
    const QRect frame(designed, window->frameGeometry().size());
    window->move(fitOnScreen(frame, screen->availableGeometry()));
}

// Fits the window again after its first show: only then does the window system tell the size
// of the title bar and borders.
class FitWhenShown : public QObject
{
public:
    FitWhenShown(QWidget *window, QPoint designed)
        : QObject(window)
        , m_designed(designed)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            const QPoint designed = m_designed;
            // After the show has been handled, so that the frame is there.
            QTimer::singleShot(0, window, [window, designed] {
                if (window)
                    moveToFit(window, designed);
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPoint m_designed;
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
    if (!window->isVisible())
        new FitWhenShown(window, designed);
}

} // namespace lanvor
