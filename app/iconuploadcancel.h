#pragma once

// Esc, or the Cancel button in the status bar, stops an icon upload after the line in flight;
// the status line then says how far it got, and the window is usable at once.

#include <QObject>

class QMainWindow;
class QShortcut;
class QToolButton;

namespace lanvor {

class ActionRunner;
class StatusPanel;

class IconUploadCancel : public QObject
{
    Q_OBJECT
public:
    // Built after the window's own handlers of the runner, so the status it leaves stands.
    IconUploadCancel(ActionRunner *runner, QMainWindow *window, StatusPanel *status);

    // Offers the cancel for the icon upload that has just started.
    void arm();
    QToolButton *button() const { return m_button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFinished();

    ActionRunner *m_runner = nullptr;
    StatusPanel *m_status = nullptr;
    QToolButton *m_button = nullptr;
    QShortcut *m_escape = nullptr;
    bool m_armed = false;
    int m_cancelledAfterLines = -1;
};

} // namespace lanvor
