#pragma once

// Keyboard habits the window's controls need beyond the toolkit's own.

#include <QComboBox>

class QWidget;

namespace lanvor {

// Enter and Return press the focused push button inside area, as Space does.
void letEnterPressButtons(QWidget *area);

// A pick-only list that shows a focus frame even on the fields' highlight-coloured background.
class FieldComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lanvor
