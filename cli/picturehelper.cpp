// lanvorw6-picture: converts one picture to the one-bit 128 x 16 icon file and writes it to
// standard output. lanvorw6ctl runs it for pictures, so that the sender itself never loads Qt Gui.
//
//   lanvorw6-picture [--threshold N] [--dither] [--invert] [--] PICTURE
//
// PICTURE "-" is standard input, which is how lanvorw6ctl hands over the file it opened: the
// helper never opens a name of the sender's choosing. Exit 0 with the 582 bytes written; 1 when
// the picture cannot be read, the reason as the last line on standard error; 2 for bad usage.

#include "protocol/picture.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace lanvor;

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // SVG text needs the font database of a QGuiApplication; nothing is ever shown. Qt's own
    // options are not taken from the command line, which names files that may look like them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries the reason alone: Qt's own notes about the platform are dropped,
    // and what the decoders say while reading is folded into the reason.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    QCommandLineParser parser;
    const QCommandLineOption thresholdOption("threshold", "Luminance below N is black.", "N");
    const QCommandLineOption ditherOption("dither", "Floyd-Steinberg dithering.");
    const QCommandLineOption invertOption("invert", "Light and dark swapped.");
    parser.addOptions({thresholdOption, ditherOption, invertOption});
    parser.addPositionalArgument("PICTURE", "The picture to convert.");
    QTextStream err(stderr);
    if (!parser.parse(arguments) || parser.positionalArguments().size() != 1) {
        err << "usage: lanvorw6-picture [--threshold N] [--dither] [--invert] PICTURE\n";
        return 2;
    }
    PictureOptions options;
    if (parser.isSet(thresholdOption)) {
        bool ok = false;
        options.threshold = parser.value(thresholdOption).toInt(&ok);
        if (!ok || options.threshold < 0 || options.threshold > 255) {
            err << "--threshold takes 0 to 255\n";
            return 2;
        }
    }
    options.dither = parser.isSet(ditherOption);
    options.invert = parser.isSet(invertOption);

    const QString picture = parser.positionalArguments().first();
    PictureRead read;
    if (picture == QLatin1String("-")) {
        // The readers seek, so what is not a regular file is read into memory first.
        QFile input;
        struct stat status = {};
        if (::fstat(STDIN_FILENO, &status) != 0 ||
            !input.open(STDIN_FILENO, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            err << "standard input cannot be read\n";
            return 1;
        }
        if (S_ISREG(status.st_mode)) {
            read = readPicture(input);
        } else {
            QBuffer buffer;
            buffer.setData(input.readAll());
            buffer.open(QIODevice::ReadOnly);
            read = readPicture(buffer);
        }
    } else {
        read = readPicture(picture);
    }
    if (read.image.isNull()) {
        err << read.error << "\n";
        return 1;
    }
    const QByteArray file = titleIconFile(convertPicture(read.image, options));
    if (std::fwrite(file.constData(), 1, size_t(file.size()), stdout) != size_t(file.size()) ||
        std::fflush(stdout) != 0)
        return 1;
    return 0;
}
