/*
 * Lets Enter press push buttons through one shared event filter, and paints a dotted focus frame
 * over a combo box.
 */
#include "app/keyboard.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace lanvor {

namespace {

class EnterPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter and the like
        // pass through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *button = static_cast<QPushButton *>(watched);
        if (button->isEnabled())
            button->animateClick();
        return true;
    }
};

} // namespace

void letEnterPressButtons(QWidget *area)
{
    auto *filter = new EnterPressesButton(area);
    // Reaches nested buttons too, but only those that exist at the call.
    for (QPushButton *button : area->findChildren<QPushButton *>())
        button->installEventFilter(filter);
}

void FieldComboBox::paintEvent(QPaintEvent *event)
{
    ListOnDemand::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Text), 1, Qt::DotLine);
    painter.setPen(pen);
    // The outline ends one pixel past the rectangle's width, hence -4: a 100-pixel field is framed
    // from column 3 to 96.
    painter.drawRect(rect().adjusted(3, 3, -4, -4));
}

} // namespace lanvor
