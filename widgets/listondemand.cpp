#include "widgets/listondemand.h"

#include <QAbstractItemView>
#include <QEvent>

namespace lanvor {

void ListOnDemand::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange && !findChild<QAbstractItemView *>()) {
        // The closed list repaints and asks for its new size as any widget does.
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

} // namespace lanvor
