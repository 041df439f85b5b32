#pragma once

// The pictures on the buttons are 16-colour bitmaps in the program's resources (pictures.qrc).
// The colour of a picture's bottom-left pixel is transparent: the button face shows through it.
// A picture may hold several glyphs of equal width side by side: the first is shown normally,
// the second while the button is disabled.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

#include <future>

class QAbstractButton;

namespace lanvor {

inline constexpr char EraserPicture[] = ":/pictures/eraser.bmp"; // the three clear buttons
inline constexpr char ExitPicture[] = ":/pictures/exit.bmp";     // normal, then disabled
inline constexpr int ExitPictureGlyphs = 2;
inline constexpr char ChineseGBPicture[] = ":/pictures/chinesegb.bmp";     // 簡体
inline constexpr char ChineseBIG5Picture[] = ":/pictures/chinesebig5.bmp"; // 繁體
inline constexpr char WindowIconPicture[] = ":/pictures/windowicon.png";

// The picture with its bottom-left colour made transparent; a null image stays null.
QImage transparentPicture(const QImage &picture);

// The button icon of a BMP picture: the first glyph for the normal state and, with two or more
// glyphs, the second for the disabled state. A null icon when the resource is missing.
QIcon buttonPicture(const QString &resourcePath, int glyphCount = 1);

// Puts the picture on the button at its own size (one glyph), so that it is never scaled.
void setButtonPicture(QAbstractButton *button, const QString &resourcePath, int glyphCount = 1);

// The window's icon: two networked computers, 16 x 16.
QIcon windowIcon();
// The program's icon, in 16, 24 and 32 pixels.
QIcon programIcon();

// The main window's pictures, read on another thread while the window builds its fields: the
// first picture read looks through every image plugin, which the fields need not wait for. The
// icons themselves are made on the caller's thread, as pixmaps must be.
class WindowPictures
{
public:
    WindowPictures();
    ~WindowPictures();
    WindowPictures(const WindowPictures &) = delete;
    WindowPictures &operator=(const WindowPictures &) = delete;

    // As windowIcon() and setButtonPicture() give them.
    QIcon windowIcon();
    void setButtonPicture(QAbstractButton *button, const char *resourcePath, int glyphCount = 1);

private:
    QImage picture(const char *resourcePath);

    std::future<QHash<QString, QImage>> m_reading;
    QHash<QString, QImage> m_read;
};

} // namespace lanvor
