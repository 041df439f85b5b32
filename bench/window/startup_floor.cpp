// The floor: the window's designed controls, with their fonts, colours and texts, built in plain
// Qt on one thread and painted once, and nothing else of the program (no settings, code pages,
// pictures, translations or threads of its own). What it costs beyond the minimal window is
// what the design itself asks of the toolkit.

#include "firstpaint.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

namespace {

template<typename Control> Control *place(QWidget *parent, int left, int top, int width, int height)
{
    auto *control = new Control(parent);
    control->setGeometry(left, top, width, height);
    return control;
}

QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                              QStringLiteral("WenQuanYi Micro Hei"),
                              QStringLiteral("Noto Sans CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);

    QMainWindow window;
    window.setFont(pixelFont(QStringLiteral("Arial"), 16));
    auto *area = new QWidget;
    area->setFixedSize(415, 533);
    window.setCentralWidget(area);
    // The data fields are made inside a layer that has their type and colours, so that no field
    // changes font after it is made (a list would build its popup for that).
    auto *fields = place<QWidget>(area, 0, 0, 415, 533);
    fields->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 16, true));
    QPalette colours = fields->palette();
    const QColor highlight = colours.color(QPalette::Highlight);
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        colours.setColor(role, highlight);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        colours.setColor(role, Qt::yellow);

    auto label = [area](const char *text, int left, int top, int width, int height) {
        place<QLabel>(area, left, top, width, height)->setText(QString::fromLatin1(text));
    };
    auto button = [area](const char *text, int left, int top, int width, int height) {
        auto *control = place<QPushButton>(area, left, top, width, height);
        control->setText(QString::fromLatin1(text));
        return control;
    };
    auto edit = [](QWidget *parent, const char *text, int left, int top, int width, int height) {
        place<QLineEdit>(parent, left, top, width, height)->setText(QString::fromLatin1(text));
    };
    auto list = [fields, &colours](const QStringList &items, int left, int top, int width) {
        auto *control = place<QComboBox>(fields, left, top, width, 28);
        control->setPalette(colours);
        control->addItems(items);
    };

    label("Remote Host:", 8, 11, 113, 22);
    label("Remote Port:", 248, 11, 105, 22);
    label("Controller ID:", 8, 83, 129, 22);
    label("Reader ID:", 224, 83, 121, 22);
    button("&Connect Remote Port", 8, 40, 401, 33);
    button("English", 7, 464, 130, 24)->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13));
    button("", 144, 464, 129, 24);
    button("", 280, 464, 129, 24);
    button("&Exit", 8, 495, 401, 33);
    button("&Title", 8, 238, 401, 27);
    button("", 272, 208, 137, 25);
    button("&Icon", 272, 160, 137, 41);
    place<QFrame>(area, 4, 160, 268, 44)->setFrameStyle(QFrame::Box | QFrame::Raised);
    button("&Install", 8, 304, 401, 25);
    button("", 272, 272, 137, 25);
    button("&Set Mode", 272, 118, 137, 33);
    button("&Message", 8, 368, 401, 25);
    button("", 272, 336, 137, 25);
    button("&Show", 8, 432, 401, 25);
    edit(area, "127.0.0.1", 128, 8, 113, 26);
    edit(area, "5001", 360, 8, 49, 26);
    list({"No Title", "Text Title", "Text & Icon Title"}, 8, 120, 257);
    list({"00", "01"}, 144, 80, 49);
    list({"0", "1", "2", "3", "4", "5", "6", "7", "8"}, 352, 80, 41);
    for (QWidget *control : fields->findChildren<QWidget *>())
        control->setPalette(colours);
    edit(fields, "ORVEN", 8, 208, 265, 28);
    edit(fields, "Office", 8, 272, 265, 28);
    edit(fields, "Welcome", 8, 336, 265, 28);
    edit(fields, "Hello", 8, 400, 401, 28);
    for (QLineEdit *control : fields->findChildren<QLineEdit *>())
        control->setPalette(colours);
    fields->lower();

    // The status line: two rows of smaller type, the state, a code page and two buttons.
    auto *status = new QWidget;
    status->setFont(pixelFont(QStringLiteral("Arial"), 12));
    auto *grid = new QGridLayout(status);
    grid->setContentsMargins(2, 0, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Not connected")), 0, 0, 2, 1);
    auto *codePages = new QComboBox;
    codePages->addItem(QStringLiteral("CP1252"));
    grid->addWidget(codePages, 0, 1, 1, 2);
    grid->addWidget(new QPushButton(QStringLiteral("Site")), 1, 1);
    grid->addWidget(new QPushButton(QStringLiteral("Traffic")), 1, 2);
    grid->setColumnStretch(0, 1);
    window.statusBar()->addWidget(status, 1);
    window.statusBar()->setSizeGripEnabled(false);
    window.adjustSize();
    window.setFixedSize(window.sizeHint());

    FirstPaint firstPaint;
    area->installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
