#include "protocol/picture.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace lanvor {

// Why a picture cannot be read, in the operator's language where the window has one.
class PictureReading
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::PictureReading)
};

namespace {

// What the decoders say while a picture is read (libpng's "Read Error", say) becomes part of the
// error instead of a stray line on standard error. Other threads keep the usual handler.
class DecoderMessages
{
public:
    DecoderMessages()
        : m_thread(QThread::currentThread())
    {
        s_current.store(this);
        m_previous = qInstallMessageHandler(&DecoderMessages::handle);
    }
    ~DecoderMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current.store(nullptr);
    }
    DecoderMessages(const DecoderMessages &) = delete;
    DecoderMessages &operator=(const DecoderMessages &) = delete;

    QString text() const { return m_said.join(QStringLiteral("; ")); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        DecoderMessages *current = s_current.load();
        if (!current)
            return;
        if (type != QtDebugMsg && type != QtInfoMsg &&
            QThread::currentThread() == current->m_thread) {
            if (!current->m_said.contains(message))
                current->m_said.append(message);
            return;
        }
        current->m_previous(type, context, message);
    }

    static inline std::atomic<DecoderMessages *> s_current{nullptr};
    QThread *m_thread;
    QtMessageHandler m_previous = nullptr;
    QStringList m_said;
};

// Pictures of more pixels than this are decoded straight to a smaller size where the format can
// (JPEG), so a camera's photo does not take hundreds of megabytes.
constexpr qint64 LargePicturePixels = 16 * 1024 * 1024;

PictureRead readRaster(QFile &file, const QByteArray &format)
{
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > LargePicturePixels &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        QSize smaller = size.scaled(8 * IconWidth, 8 * IconHeight, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(smaller.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {{}, reader.errorString()};
    return {std::move(image), {}};
}

PictureRead readSvg(QFile &file)
{
    // Without a QGuiApplication there is no font database, and drawing text would abort.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {{}, PictureReading::tr("SVG pictures cannot be drawn in this program")};
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid())
        return {{}, PictureReading::tr("not a valid SVG picture")};
    QSizeF size = renderer.viewBoxF().size();
    if (!(size.width() > 0 && size.height() > 0))
        size = renderer.defaultSize();
    if (!(size.width() > 0 && size.height() > 0))
        return {{}, PictureReading::tr("the SVG picture has no size")};
    const double scale = std::min(4.0 * IconWidth / size.width(), 4.0 * IconHeight / size.height());
    const QSize target(std::max(1, qRound(size.width() * scale)),
                       std::max(1, qRound(size.height() * scale)));
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    painter.end();
    return {std::move(image), {}};
}

// Luminance in thousandths of a level (0-255000), with the weights of ITU-R BT.601.
qint64 luminance(QRgb pixel)
{
    return 299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel);
}

constexpr qint64 WhiteLuminance = 255000;

} // namespace

PictureRead readPicture(const QString &path)
{
    QFile file;
    if (!openRegularFile(path, file))
        return {{}, PictureReading::tr("not a file that can be read")};
    const QByteArray format = pictureFormat(file.peek(IconFileHeadBytes));
    if (format.isEmpty())
        return {{}, PictureReading::tr("not a picture")};
    DecoderMessages messages;
    PictureRead read = format == "svg" ? readSvg(file) : readRaster(file, format);
    if (read.image.isNull()) {
        if (read.error.isEmpty())
            read.error = PictureReading::tr("unknown error");
        const QString said = messages.text();
        if (!said.isEmpty())
            read.error += QStringLiteral(" (%1)").arg(said);
    }
    return read;
}

FittedPicture fitPicture(const QImage &picture)
{
    FittedPicture fitted;
    if (picture.isNull())
        return fitted;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const qint64 w = source.width();
    const qint64 h = source.height();
    // The largest size that fits, rounded to whole pixels, at least one.
    qint64 tw = IconWidth;
    qint64 th = IconHeight;
    if (w * IconHeight >= h * IconWidth)
        th = std::max<qint64>(1, (2 * h * IconWidth + w) / (2 * w));
    else
        tw = std::max<qint64>(1, (2 * w * IconHeight + h) / (2 * h));
    const qint64 left = (IconWidth - tw) / 2;
    const qint64 top = (IconHeight - th) / 2;

    // On a grid where a picture pixel is tw units wide and an icon pixel w units (th and h
    // upright), every overlap is a whole number, so the means come out exact.
    fitted.area = w * h;
    std::vector<qint64> rowAlpha(tw);
    std::vector<qint64> rowLuminance(tw);
    for (qint64 y = 0; y < h; ++y) {
        std::fill(rowAlpha.begin(), rowAlpha.end(), 0);
        std::fill(rowLuminance.begin(), rowLuminance.end(), 0);
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(int(y)));
        for (qint64 x = 0; x < w; ++x) {
            const qint64 alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            const qint64 alphaLuminance = alpha * luminance(line[x]);
            const qint64 start = x * tw;
            const qint64 end = start + tw;
            for (qint64 c = start / w; c * w < end; ++c) {
                const qint64 overlap = std::min(end, (c + 1) * w) - std::max(start, c * w);
                rowAlpha[c] += overlap * alpha;
                rowLuminance[c] += overlap * alphaLuminance;
            }
        }
        const qint64 start = y * th;
        const qint64 end = start + th;
        for (qint64 r = start / h; r * h < end; ++r) {
            const qint64 overlap = std::min(end, (r + 1) * h) - std::max(start, r * h);
            auto &alphaRow = fitted.alpha[top + r];
            auto &luminanceRow = fitted.alphaLuminance[top + r];
            for (qint64 c = 0; c < tw; ++c) {
                alphaRow[left + c] += overlap * rowAlpha[c];
                luminanceRow[left + c] += overlap * rowLuminance[c];
            }
        }
    }
    return fitted;
}

TitleIcon convertFittedPicture(const FittedPicture &fitted, const PictureOptions &options)
{
    const qint64 threshold = std::clamp(options.threshold, 0, 255);
    // A pixel's luminance on white, in units of 1/(255 * area) thousandths. Transparent parts
    // count as white whether inverted or not.
    const qint64 white = 255 * WhiteLuminance * fitted.area;
    auto value = [&](int row, int column) {
        const qint64 alpha = fitted.alpha[row][column];
        const qint64 alphaLuminance = fitted.alphaLuminance[row][column];
        return options.invert ? white - alphaLuminance
                              : alphaLuminance + WhiteLuminance * (255 * fitted.area - alpha);
    };

    IconPixelMatrix pixels{};
    if (!options.dither) {
        const qint64 limit = threshold * 1000 * 255 * fitted.area;
        for (int row = 0; row < IconHeight; ++row) {
            for (int column = 0; column < IconWidth; ++column)
                pixels[row][column] = value(row, column) < limit ? 1 : 0;
        }
        return titleIconFromPixels(pixels);
    }

    // Floyd-Steinberg, rows top to bottom, each left to right, on levels 0-255.
    const qint64 unit = WhiteLuminance * fitted.area;
    std::array<std::array<double, IconWidth + 2>, IconHeight + 1> level{};
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column) {
            const qint64 v = value(row, column);
            level[row][column + 1] = double(v / unit) + double(v % unit) / double(unit);
        }
    }
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column) {
            const double old = level[row][column + 1];
            const bool black = old < double(threshold);
            pixels[row][column] = black ? 1 : 0;
            const double error = old - (black ? 0.0 : 255.0);
            level[row][column + 2] += error * 7 / 16;
            level[row + 1][column] += error * 3 / 16;
            level[row + 1][column + 1] += error * 5 / 16;
            level[row + 1][column + 2] += error * 1 / 16;
        }
    }
    return titleIconFromPixels(pixels);
}

TitleIcon convertPicture(const QImage &picture, const PictureOptions &options)
{
    return convertFittedPicture(fitPicture(picture), options);
}

IconInput readIconInput(const QString &path, const PictureOptions &options)
{
    IconInput input;
    input.kind = iconFileKindOf(path);
    switch (input.kind) {
    case IconFileKind::Unreadable:
        break;
    case IconFileKind::TitleIconFile:
    case IconFileKind::Other:
        input.icon = readTitleIconFile(path);
        break;
    case IconFileKind::Picture: {
        const PictureRead read = readPicture(path);
        if (read.image.isNull())
            input.pictureError = read.error;
        else
            input.icon = convertPicture(read.image, options);
        break;
    }
    }
    return input;
}

} // namespace lanvor
