// The baseline: a minimal Qt Widgets window with one button, shown and painted once.

#include "firstpaint.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(415, 533);
    QPushButton button("Exit", &window);
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
