// Draws the button pictures and icons of the window as 16-colour pictures and writes them to the
// folder given on the command line: button pictures as 4-bit BMP files, whose bottom-left pixel
// colour is the one the button face shows through, and the icons as PNG files.
//
// The two Chinese-character pictures are rendered from WenQuanYi Micro Hei (fonts-wqy-microhei)
// without antialiasing and then tidied row by row where the strokes run together at this size.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QtEndian>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// The sixteen colours of the 4-bit display modes, each with the letter the grids below use.
struct PaletteColour
{
    char key;
    QRgb rgb;
};
const PaletteColour Palette[16] = {
    {'k', 0x000000}, // black
    {'m', 0x800000}, // maroon
    {'g', 0x008000}, // green
    {'o', 0x808000}, // olive
    {'n', 0x000080}, // navy
    {'p', 0x800080}, // purple
    {'t', 0x008080}, // teal
    {'s', 0xC0C0C0}, // silver
    {'d', 0x808080}, // grey
    {'r', 0xFF0000}, // red
    {'l', 0x00FF00}, // lime
    {'y', 0xFFFF00}, // yellow
    {'b', 0x0000FF}, // blue
    {'f', 0xFF00FF}, // fuchsia (magenta)
    {'a', 0x00FFFF}, // aqua (cyan)
    {'w', 0xFFFFFF}, // white
};

int paletteIndex(char key)
{
    for (int i = 0; i < 16; ++i) {
        if (Palette[i].key == key)
            return i;
    }
    std::fprintf(stderr, "no palette colour '%c'\n", key);
    std::exit(1);
}

QColor colour(char key)
{
    return QColor::fromRgb(Palette[paletteIndex(key)].rgb);
}

int nearestIndex(QRgb rgb)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < 16; ++i) {
        const int dr = qRed(rgb) - qRed(Palette[i].rgb);
        const int dg = qGreen(rgb) - qGreen(Palette[i].rgb);
        const int db = qBlue(rgb) - qBlue(Palette[i].rgb);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// A picture as palette indices, row 0 at the top.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<int> pixels;

    Picture(int w, int h, char fill)
        : width(w)
        , height(h)
        , pixels(std::size_t(w) * h, paletteIndex(fill))
    {}
    int at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    void set(int x, int y, int index) { pixels[std::size_t(y) * width + x] = index; }
};

// Grid letters are palette keys; '.' is the picture's transparent colour; the digits are
// two-colour checkers: 1 yellow and white, 2 magenta and white, 3 cyan and white.
Picture fromGrid(const std::vector<const char *> &rows, char transparent)
{
    const int height = int(rows.size());
    const int width = int(std::strlen(rows.front()));
    Picture picture(width, height, transparent);
    for (int y = 0; y < height; ++y) {
        if (int(std::strlen(rows[y])) != width) {
            std::fprintf(stderr, "grid row %d is %zu wide, not %d\n", y, std::strlen(rows[y]),
                         width);
            std::exit(1);
        }
        for (int x = 0; x < width; ++x) {
            const char c = rows[y][x];
            const bool even = (x + y) % 2 == 0;
            char key = c;
            if (c == '.')
                key = transparent;
            else if (c == '1')
                key = even ? 'y' : 'w';
            else if (c == '2')
                key = even ? 'f' : 'w';
            else if (c == '3')
                key = even ? 'a' : 'w';
            picture.set(x, y, paletteIndex(key));
        }
    }
    return picture;
}

void writeBmp(const QString &path, const Picture &picture)
{
    const int rowBytes = ((picture.width + 1) / 2 + 3) / 4 * 4;
    const int imageBytes = rowBytes * picture.height;
    const int offset = 14 + 40 + 16 * 4;
    QByteArray out;
    auto u16 = [&out](quint16 v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    auto u32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    out.append("BM");
    u32(offset + imageBytes);
    u32(0);
    u32(offset);
    u32(40);
    u32(picture.width);
    u32(picture.height); // positive: rows bottom-up
    u16(1);
    u16(4);
    u32(0); // no compression
    u32(imageBytes);
    u32(3780); // 96 dpi
    u32(3780);
    u32(16);
    u32(0);
    for (const PaletteColour &colour : Palette) {
        out.append(char(qBlue(colour.rgb)));
        out.append(char(qGreen(colour.rgb)));
        out.append(char(qRed(colour.rgb)));
        out.append(char(0));
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < picture.width; ++x) {
            const int index = picture.at(x, y);
            row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        out.append(row);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Icons: PNG with the sixteen colours and one more, fully transparent, for the background.
void writePng(const QString &path, const Picture &picture, int transparentIndex)
{
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const PaletteColour &colour : Palette)
        table.append(qRgba(qRed(colour.rgb), qGreen(colour.rgb), qBlue(colour.rgb), 255));
    table.append(qRgba(0, 0, 0, 0));
    image.setColorTable(table);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int index = picture.at(x, y);
            image.setPixel(x, y, index == transparentIndex ? 16 : index);
        }
    }
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// --- Eraser: seen from above at an angle; checkered top, grey front and end, black outline.

Picture eraser()
{
    return fromGrid(
        {
            "................",
            "................",
            "................",
            ".......kkkkkkkk.",
            "......k111111kk.",
            ".....k111111kdk.",
            "....k111111kddk.",
            "...k111111kddk..",
            "..k111111kddk...",
            ".kkkkkkkkddk....",
            ".kddddddkdk.....",
            ".kddddddkk......",
            ".kkkkkkkk.......",
            "................",
            "................",
            "................",
        },
        's');
}

// --- Exit door: a doorway framed in dark blue with the light of the outside (cyan and white),
// its magenta door leaf swung open towards the viewer, under a small green sign.

Picture door()
{
    return fromGrid(
        {
            "..........kkkkkk..",
            "..........kggggk..",
            "..........kkkkkk..",
            "k.................",
            "kk................",
            "k2k..nnnnnnnnnnnn.",
            "k22k.n3333333333n.",
            "k222kn3333333333n.",
            "k222kn3333333333n.",
            "k222kn3333333333n.",
            "k2k2kn3333333333n.",
            "k222kn3333333333n.",
            "k222kn3333333333n.",
            "k222kn3333333333n.",
            "k22k.n3333333333n.",
            "k2k..n3333333333n.",
            "kk...n3333333333n.",
            ".....nnnnnnnnnnnn.",
        },
        'o');
}

// The disabled door: outlines and frame grey, the colours silver, white stays.
Picture greyed(const Picture &picture)
{
    Picture grey = picture;
    for (int &index : grey.pixels) {
        switch (Palette[index].key) {
        case 'k':
        case 'n':
            index = paletteIndex('d');
            break;
        case 'g':
        case 'f':
        case 'a':
            index = paletteIndex('s');
            break;
        default:
            break;
        }
    }
    return grey;
}

Picture sideBySide(const Picture &left, const Picture &right, char fill)
{
    Picture both(left.width + right.width, left.height, fill);
    for (int y = 0; y < left.height; ++y) {
        for (int x = 0; x < left.width; ++x)
            both.set(x, y, left.at(x, y));
        for (int x = 0; x < right.width; ++x)
            both.set(left.width + x, y, right.at(x, y));
    }
    return both;
}

// --- Two red Chinese characters on white, 34 x 16: two 16-pixel cells two pixels apart.

// Rows that replace the rendered ones, per character and row, where strokes ran together.
using Tidy = std::map<int, const char *>;

Picture
characters(const QString &family, const QString &text, const Tidy &first, const Tidy &second)
{
    QFont font(family);
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    QImage image(34, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text.left(1));
    painter.drawText(QRect(18, 0, 16, 16), Qt::AlignCenter, text.mid(1, 1));
    painter.end();

    Picture picture(34, 16, 'w');
    const int red = paletteIndex('r');
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 34; ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                picture.set(x, y, red);
        }
    }
    const Tidy *tidies[2] = {&first, &second};
    for (int cell = 0; cell < 2; ++cell) {
        for (const auto &[y, row] : *tidies[cell]) {
            for (int x = 0; x < 16; ++x)
                picture.set(cell * 18 + x, y, row[x] == '#' ? red : paletteIndex('w'));
        }
    }
    return picture;
}

// --- Icons, drawn with the palette's colours on a transparent background.

constexpr char Clear = 'o'; // stands for transparent in the icons (olive is used in none)

void computer(QPainter &p, int x, int y, int w, int h, QColor screen)
{
    // Monitor: black outline, silver bezel, the screen, a stand and a base.
    p.setPen(Qt::NoPen);
    p.fillRect(x, y, w, h, colour('k'));
    p.fillRect(x + 1, y + 1, w - 2, h - 2, colour('s'));
    p.fillRect(x + 2, y + 2, w - 4, h - 4, screen);
    p.fillRect(x + 2, y + 2, 1, 1, colour('w')); // glint
    const int standX = x + w / 2 - 1;
    p.fillRect(standX, y + h, 2, 1, colour('d'));
    p.fillRect(x + 1, y + h + 1, w - 2, 2, colour('k'));
    p.fillRect(x + 2, y + h + 1, w - 4, 1, colour('s'));
}

// Draws a grid's pixels; '.' leaves what is there.
void stamp(QPainter &p, int x, int y, const std::vector<const char *> &rows)
{
    for (int row = 0; row < int(rows.size()); ++row) {
        for (int column = 0; rows[row][column] != '\0'; ++column) {
            if (rows[row][column] != '.')
                p.fillRect(x + column, y + row, 1, 1, colour(rows[row][column]));
        }
    }
}

const std::vector<const char *> SmallBolt = {
    "....kkkk", "...kyyyk", "...kyyk.", "..kyyk..", "..kyykkk", ".kyyyyyk", ".kkkyyk.",
    "...kyk..", "..kyyk..", "..kyk...", ".kyk....", ".kk.....", "k.......",
};

const std::vector<const char *> LargeBolt = {
    ".....kkkkkk", ".....kyyyyk", "....kyyyyk.", "....kyyyk..", "...kyyyk...",
    "...kyyykkkk", "..kyyyyyyyk", "..kkkkyyyk.", ".....kyyk..", ".....kyyk..",
    "....kyyk...", "....kyk....", "...kyk.....", "...kk......", "..k........",
};

Picture paint(int size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Palette[paletteIndex(Clear)].rgb);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    painter.end();
    Picture picture(size, size, Clear);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            picture.set(x, y, nearestIndex(image.pixel(x, y)));
    }
    return picture;
}

// The window's icon: two computers, blue and teal screens, joined by a cable with a yellow plug.
Picture windowIcon()
{
    return paint(16, [](QPainter &p) {
        computer(p, 0, 0, 8, 7, colour('b'));
        computer(p, 8, 5, 8, 7, colour('t'));
        p.setPen(colour('k'));
        p.drawLine(3, 10, 3, 15);
        p.drawLine(3, 15, 12, 15);
        // The plug, halfway along the cable.
        p.fillRect(4, 12, 5, 4, colour('k'));
        p.fillRect(5, 13, 3, 2, colour('y'));
    });
}

// The program's icon: a computer with a blue screen beside a yellow lightning bolt; at 24 two
// networked computers under the bolt; at 32 also a small box-shaped device on a cable.
Picture programIcon(int size)
{
    return paint(size, [size](QPainter &p) {
        const QColor blue = colour('b');
        const QColor teal = colour('t');
        if (size == 16) {
            computer(p, 0, 5, 8, 7, blue);
            stamp(p, 8, 0, SmallBolt);
        } else if (size == 24) {
            computer(p, 0, 12, 10, 7, blue);
            computer(p, 14, 12, 10, 7, teal);
            stamp(p, 7, 0, LargeBolt);
            p.setPen(colour('k'));
            p.drawLine(5, 22, 5, 23);
            p.drawLine(5, 23, 19, 23);
            p.drawLine(19, 22, 19, 23);
        } else {
            stamp(p, 10, 0, LargeBolt);
            computer(p, 0, 12, 12, 10, blue);
            computer(p, 20, 12, 12, 10, teal);
            p.setPen(colour('k'));
            p.drawLine(6, 25, 6, 30);
            p.drawLine(6, 30, 26, 30);
            p.drawLine(26, 25, 26, 30);
            // The device: a small box with a green lamp, on its own cable from the network.
            p.drawLine(16, 30, 16, 28);
            p.fillRect(12, 22, 8, 6, colour('k'));
            p.fillRect(13, 23, 6, 4, colour('s'));
            p.fillRect(13, 26, 6, 1, colour('d'));
            p.fillRect(17, 24, 1, 1, colour('l'));
        }
    });
}

// The desktop's larger icon sizes: the drawn ones with every pixel made a square block, so they
// keep their crisp pixels instead of blurring.
Picture magnified(const Picture &picture, int factor)
{
    Picture large(picture.width * factor, picture.height * factor, Clear);
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x)
            large.set(x, y, picture.at(x / factor, y / factor));
    }
    return large;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: picturegen OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString fontFile = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    const int fontId = QFontDatabase::addApplicationFont(fontFile);
    if (fontId < 0) {
        std::fprintf(stderr, "cannot load %s (install fonts-wqy-microhei)\n", qPrintable(fontFile));
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(fontId).value(0);

    writeBmp(out.filePath(QStringLiteral("eraser.bmp")), eraser());
    const Picture exitDoor = door();
    writeBmp(out.filePath(QStringLiteral("exit.bmp")), sideBySide(exitDoor, greyed(exitDoor), 'o'));

    // 簡体: the gate's boxes and the sun inside get their bars apart; the short bar at the foot
    // of 本 is short again.
    writeBmp(out.filePath(QStringLiteral("chinesegb.bmp")),
             characters(family, QString::fromUtf8("\xe7\xb0\xa1\xe4\xbd\x93"),
                        Tidy{{6, "..#...#..#...#.."},
                             {7, "..#####..#####.."},
                             {8, "..#...#..#...#.."},
                             {9, "..#..######..#.."},
                             {10, "..#..#....#..#.."},
                             {11, "..#..######..#.."},
                             {12, "..#..#....#..#.."},
                             {13, "..#..######..#.."}},
                        Tidy{{11, "...#.#...#....#."}, {12, "...#...#####...."}}));
    // 繁體
    writeBmp(out.filePath(QStringLiteral("chinesebig5.bmp")),
             characters(family, QString::fromUtf8("\xe7\xb9\x81\xe9\xab\x94"), Tidy{}, Tidy{}));

    const int clear = paletteIndex(Clear);
    writePng(out.filePath(QStringLiteral("windowicon.png")), windowIcon(), clear);
    for (int size : {16, 24, 32})
        writePng(out.filePath(QStringLiteral("programicon-%1.png").arg(size)), programIcon(size),
                 clear);
    for (const auto &[drawn, factor] : {std::pair{24, 2}, {32, 2}, {32, 4}, {32, 8}}) {
        writePng(out.filePath(QStringLiteral("programicon-%1.png").arg(drawn * factor)),
                 magnified(programIcon(drawn), factor), clear);
    }
    return 0;
}
