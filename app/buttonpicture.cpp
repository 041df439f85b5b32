#include "app/buttonpicture.h"

#include <QAbstractButton>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>

#include <functional>
#include <optional>

namespace lanvor {

namespace {

// Our own pictures, whose format we know: a reader left to guess it (as QImage and QIcon given
// only a file name do) has every image plugin loaded, and libjpeg with them, all before the
// window's first paint.
QImage ownPicture(const QString &resourcePath, const char *format)
{
    QImageReader reader(resourcePath, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

struct Glyphs
{
    QImage normal;
    QImage disabled;
};

// The transparent colour is that of the whole picture's bottom-left pixel, for every glyph.
QImage buttonPictureImage(const QString &resourcePath)
{
    return transparentPicture(ownPicture(resourcePath, "bmp"));
}

Glyphs glyphsOf(const QImage &picture, int glyphCount)
{
    if (picture.isNull())
        return {};
    if (glyphCount < 1 || picture.width() % glyphCount != 0)
        glyphCount = 1;
    const int width = picture.width() / glyphCount;
    Glyphs glyphs;
    glyphs.normal = picture.copy(0, 0, width, picture.height());
    if (glyphCount >= 2)
        glyphs.disabled = picture.copy(width, 0, width, picture.height());
    return glyphs;
}

} // namespace

QImage transparentPicture(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image;
}

namespace {

QIcon iconOf(const Glyphs &glyphs)
{
    QIcon icon;
    if (glyphs.normal.isNull())
        return icon;
    icon.addPixmap(QPixmap::fromImage(glyphs.normal), QIcon::Normal);
    if (!glyphs.disabled.isNull())
        icon.addPixmap(QPixmap::fromImage(glyphs.disabled), QIcon::Disabled);
    return icon;
}

void setIconAtItsSize(QAbstractButton *button, const QIcon &icon)
{
    button->setIcon(icon);
    if (!icon.isNull())
        button->setIconSize(icon.availableSizes().value(0));
}

} // namespace

QIcon buttonPicture(const QString &resourcePath, int glyphCount)
{
    return iconOf(glyphsOf(buttonPictureImage(resourcePath), glyphCount));
}

void setButtonPicture(QAbstractButton *button, const QString &resourcePath, int glyphCount)
{
    setIconAtItsSize(button, buttonPicture(resourcePath, glyphCount));
}

namespace {

QPixmap pngPicture(const QString &resourcePath)
{
    return QPixmap::fromImage(ownPicture(resourcePath, "png"));
}

} // namespace

QIcon windowIcon()
{
    return QIcon(pngPicture(QString::fromLatin1(WindowIconPicture)));
}

namespace {

// Made at the first question about it. The program's icon is for the windows without one of
// their own, and the main window has its own: its pictures wait until a dialog or the desktop
// asks, not before the main window's first paint.
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap
    scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName,
                 const QSize &size,
                 QIcon::Mode mode,
                 QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }
    // A copy about to be changed: made now, and changed apart from this one.
    QIconEngine *clone() const override
    {
        const QIcon made = const_cast<DeferredIconEngine *>(this)->icon();
        return new DeferredIconEngine([made] { return made; });
    }

private:
    QIcon &icon()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon programIcon()
{
    return QIcon(new DeferredIconEngine([] {
        QIcon icon;
        for (int size : {16, 24, 32})
            icon.addPixmap(pngPicture(QStringLiteral(":/pictures/programicon-%1.png").arg(size)));
        return icon;
    }));
}

WindowPictures::WindowPictures()
    : m_reading(std::async(std::launch::async, [] {
        QHash<QString, QImage> pictures;
        for (const char *path :
             {EraserPicture, ExitPicture, ChineseGBPicture, ChineseBIG5Picture}) {
            const QString resourcePath = QString::fromLatin1(path);
            pictures.insert(resourcePath, buttonPictureImage(resourcePath));
        }
        const QString icon = QString::fromLatin1(WindowIconPicture);
        pictures.insert(icon, ownPicture(icon, "png"));
        return pictures;
    }))
{}

WindowPictures::~WindowPictures() = default;

QImage WindowPictures::picture(const char *resourcePath)
{
    if (m_reading.valid())
        m_read = m_reading.get();
    const QString path = QString::fromLatin1(resourcePath);
    // A button picture not read ahead is read now.
    return m_read.contains(path) ? m_read.value(path) : buttonPictureImage(path);
}

QIcon WindowPictures::windowIcon()
{
    return QIcon(QPixmap::fromImage(picture(WindowIconPicture)));
}

void WindowPictures::setButtonPicture(QAbstractButton *button,
                                      const char *resourcePath,
                                      int glyphCount)
{
    setIconAtItsSize(button, iconOf(glyphsOf(picture(resourcePath), glyphCount)));
}

} // namespace lanvor
