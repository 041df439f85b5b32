// The floor for the sender: a Qt console program that sets up its application object and ends.

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
