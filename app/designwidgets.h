#pragma once

// The main window's fields, buttons and labels, each made at its designed place and size, and
// the look and the typing limits the fields share.

#include "app/wirebytevalidator.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lanvor::design {

template<typename Widget> Widget *place(QWidget *parent, int left, int top, int width, int height)
{
    auto *widget = new Widget(parent);
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel *label(QWidget *parent, const QString &text, int left, int top, int width, int height);
QPushButton *button(QWidget *parent, const QString &text, int left, int top, int width, int height);
// A text field that takes at most maxLength characters as typed.
QLineEdit *
edit(QWidget *parent, const QString &text, int maxLength, int left, int top, int width, int height);
// The limit holds for typing only: a text put in by the program is shown whole.
void setProgramText(QLineEdit *edit, const QString &text);
// Holds a text field to its width on the wire, in bytes of the wire code page.
void limitToWireBytes(QLineEdit *edit, int widthBytes, WireByteValidator::ByteCount byteCount);
QComboBox *list(QWidget *parent,
                const QStringList &items,
                int selected,
                int left,
                int top,
                int width,
                int height);
// The look shared by the seven data fields.
void applyFieldStyle(QWidget *field);

} // namespace lanvor::design
