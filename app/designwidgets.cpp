/*
 * Builds the window's widgets at fixed geometry and keeps one of two typing limits on a text
 * field. An edit starts with a limit in characters; limitToWireBytes replaces it with a
 * byte-counting validator that the field owns. Typing and program-set text both look for that
 * validator among the field's children to learn which limit is in force.
 */
#include "app/designwidgets.h"

#include "app/keyboard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

namespace lanvor::design {

namespace {

const char TypingLimitProperty[] = "typingLimit";

} // namespace

QLabel *label(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *widget = place<QLabel>(parent, left, top, width, height);
    widget->setText(text);
    widget->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return widget;
}

QPushButton *button(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *widget = place<QPushButton>(parent, left, top, width, height);
    widget->setText(text);
    widget->setAutoDefault(false);
    return widget;
}

QLineEdit *
edit(QWidget *parent, const QString &text, int maxLength, int left, int top, int width, int height)
{
    auto *widget = place<QLineEdit>(parent, left, top, width, height);
    // The designed limit is stored apart from maxLength because maxLength moves: it grows for a
    // longer program text and shrinks back as typing shortens it.
    widget->setProperty(TypingLimitProperty, maxLength);
    widget->setMaxLength(maxLength);
    widget->setText(text);
    // A longer remembered text may be shortened by typing, never lengthened again.
    QObject::connect(widget, &QLineEdit::textEdited, widget, [widget](const QString &now) {
        // With a limit of 5 and a program text of 8 characters, deleting one sets maxLength to 7;
        // from 5 characters down it stays at 5.
        if (auto *bytes = widget->findChild<WireByteValidator *>())
            bytes->allowFor(now);
        else
            widget->setMaxLength(
                std::max<int>(widget->property(TypingLimitProperty).toInt(), now.size()));
    });
    return widget;
}

void setProgramText(QLineEdit *edit, const QString &text)
{
    // Room is made before setText, which would otherwise cut the text at the old maxLength.
    if (auto *bytes = edit->findChild<WireByteValidator *>())
        bytes->allowFor(text);
    else
        edit->setMaxLength(std::max<int>(edit->property(TypingLimitProperty).toInt(), text.size()));
    edit->setText(text);
}

void limitToWireBytes(QLineEdit *edit, int widthBytes, WireByteValidator::ByteCount byteCount)
{
    auto *validator = new WireByteValidator(widthBytes, std::move(byteCount), edit);
    validator->allowFor(edit->text());
    // The character limit is lifted to QLineEdit's default maximum, leaving the validator alone to
    // decide.
    edit->setMaxLength(32767);
    edit->setValidator(validator);
}

QComboBox *list(QWidget *parent,
                const QStringList &items,
                int selected,
                int left,
                int top,
                int width,
                int height)
{
    auto *widget = place<FieldComboBox>(parent, left, top, width, height);
    widget->addItems(items);
    widget->setCurrentIndex(selected);
    return widget;
}

void applyFieldStyle(QWidget *field)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // Sized in pixels, as the fields' geometry is, so the text does not outgrow them at another
    // screen resolution.
    font.setPixelSize(16);
    font.setBold(true);
    field->setFont(font);
    QPalette palette = field->palette();
    const QColor highlight = palette.color(QPalette::Highlight);
    palette.setColor(QPalette::Base, highlight);
    palette.setColor(QPalette::Button, highlight);
    palette.setColor(QPalette::Window, highlight);
    palette.setColor(QPalette::Text, Qt::yellow);
    palette.setColor(QPalette::ButtonText, Qt::yellow);
    palette.setColor(QPalette::WindowText, Qt::yellow);
    field->setPalette(palette);
}

} // namespace lanvor::design
