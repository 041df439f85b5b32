#pragma once

// Keyboard habits the window's controls need beyond the toolkit's own.

#include "widgets/listondemand.h"

class QWidget;

namespace lanvor {

// Enter and Return press the focused push button inside area, as Space does.
void letEnterPressButtons(QWidget *area);

// A pick-only list that shows a focus frame even on the fields' highlight-coloured background.
class FieldComboBox : public ListOnDemand
{
public:
    using ListOnDemand::ListOnDemand;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lanvor
