#include "protocol/picture.h"
#include "protocol/svgpicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <QThread>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace lanvor {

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

quint32 le32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint16 le16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

enum class BmpPixels { Complete, CutShort, RunLength, Unknown };

// Whether a BMP file holds every byte its header promises. Qt's reader stops quietly at the end
// of the file and leaves the rest of the image as the memory happened to be. Run-length
// encoded pixels have no size to check; they are decoded into an image filled beforehand.
BmpPixels bmpPixels(QIODevice &device)
{
    const QByteArray head = device.peek(54);
    if (head.size() < 26)
        return BmpPixels::Unknown;
    const quint32 pixelOffset = le32(head, 10);
    const quint32 infoSize = le32(head, 14);
    qint64 width = 0;
    qint64 height = 0;
    quint32 bits = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    if (infoSize == 12) {
        width = le16(head, 18);
        height = le16(head, 20);
        bits = le16(head, 24);
    } else if (infoSize >= 40 && head.size() >= 50) {
        width = qint32(le32(head, 18));
        height = qint32(le32(head, 22));
        bits = le16(head, 28);
        compression = le32(head, 30);
        coloursUsed = le32(head, 46);
    } else {
        return BmpPixels::Unknown;
    }
    constexpr quint32 Plain = 0, RunLength8 = 1, RunLength4 = 2, BitFields = 3;
    if (compression == RunLength8 || compression == RunLength4)
        return BmpPixels::RunLength;
    if ((compression != Plain && compression != BitFields) || bits == 0 || bits > 32)
        return BmpPixels::Unknown;
    // The pixels start at the offset the header gives, but never before the colour table and
    // masks, which is where Qt reads them when the offset points too early.
    const qint64 colours = bits <= 8 ? (coloursUsed ? coloursUsed : 1u << bits) : 0;
    const qint64 masks = (infoSize == 40 && compression == BitFields) ? 12 : 0;
    const qint64 tableEnd = 14 + qint64(infoSize) + masks + colours * (infoSize == 12 ? 3 : 4);
    const qint64 start = std::max<qint64>(pixelOffset, tableEnd);
    const qint64 rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
    const qint64 available = device.size() - device.pos() - start;
    // Rows compared by division, so that a header claiming billions of them cannot overflow.
    const bool complete =
        available >= 0 && (rowBytes == 0 || available / rowBytes >= std::abs(height));
    return complete ? BmpPixels::Complete : BmpPixels::CutShort;
}

// The sub-blocks that follow, up to the empty one that ends them.
bool skipGifSubBlocks(QIODevice &device)
{
    for (;;) {
        char size = 0;
        if (!device.getChar(&size))
            return false;
        if (size == 0)
            return true;
        if (device.read(uchar(size)).size() != uchar(size))
            return false;
    }
}

// Whether a GIF file holds its first image to the end of its data, which is all that is shown.
// Qt's reader takes a file that stops in the middle of it without a word.
bool gifFirstImageComplete(QIODevice &device)
{
    const qint64 start = device.pos();
    auto complete = [&device] {
        const QByteArray screen = device.read(13);
        if (screen.size() < 13)
            return false;
        auto skipTable = [&device](char flags) {
            const qint64 bytes = (flags & 0x80) ? 3 * (qint64(1) << ((flags & 7) + 1)) : 0;
            return device.read(bytes).size() == bytes;
        };
        if (!skipTable(screen[10]))
            return false;
        for (;;) {
            char introducer = 0;
            if (!device.getChar(&introducer))
                return false;
            if (introducer == 0x21) { // an extension: its label, then its sub-blocks
                if (!device.getChar(nullptr) || !skipGifSubBlocks(device))
                    return false;
            } else if (introducer == 0x2C) { // the image: its descriptor, table and data
                const QByteArray descriptor = device.read(9);
                return descriptor.size() == 9 && skipTable(descriptor[8]) &&
                       device.getChar(nullptr) && skipGifSubBlocks(device);
            } else {
                return true; // the trailer, or something the reader judges itself
            }
        }
    }();
    device.seek(start);
    return complete;
}

// The picture from its current position on, unbuffered, so that every read the decoder makes
// is one it asked for: a read that comes back short means the decoder wanted bytes the file does
// not have. Qt's BMP reader carries on after such a read, with a byte it never set in hand.
class ExactReads : public QIODevice
{
public:
    explicit ExactReads(QIODevice &inner)
        : m_inner(inner)
        , m_start(inner.pos())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool wentPastTheEnd() const { return m_pastTheEnd; }
    qint64 size() const override { return m_inner.size() - m_start; }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_inner.seek(m_start + pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 read = m_inner.read(data, maxSize);
        if (read < maxSize)
            m_pastTheEnd = true;
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_inner;
    qint64 m_start;
    bool m_pastTheEnd = false;
};

PictureRead readRaster(QIODevice &file, const QByteArray &format)
{
    const QString cutShort = PictureReading::tr("the picture is cut short or damaged");
    bool prefill = false;
    if (format == "bmp") {
        const BmpPixels pixels = bmpPixels(file);
        if (pixels == BmpPixels::CutShort)
            return {{}, cutShort};
        prefill = pixels == BmpPixels::RunLength;
    } else if (format == "gif" && !gifFirstImageComplete(file)) {
        return {{}, cutShort};
    }
    ExactReads device(file);
    QImageReader reader(&device, format);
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
    // Other formats' readers are judged by what they say (below); the BMP reader says nothing.
    if (format == "bmp" && device.wentPastTheEnd())
        return {{}, cutShort};
    if (prefill) {
        // Decoded again into an image of the same size and format filled with white (or colour
        // 0), which the reader then draws on: what the run-length codes skip stays that.
        QImage filled(image.size(), image.format());
        if (filled.isNull())
            return {{}, reader.errorString()};
        filled.fill(
            filled.format() == QImage::Format_Indexed8 || filled.depth() == 1 ? 0u : 0xFFFFFFFFu);
        device.seek(0);
        QImageReader again(&device, format);
        again.setAutoTransform(true);
        if (!again.read(&filled))
            return {{}, again.errorString()};
        if (device.wentPastTheEnd())
            return {{}, cutShort};
        image = std::move(filled);
    }
    return {std::move(image), {}};
}

// A data: URI holding a raster picture. Whether the renderer would draw anything else (an SVG
// nested in it, which would be drawn unchecked) depends on Qt's version and plugins, so
// everything else is refused: a media type naming SVG, content sniffed as SVG or as nothing.
bool isRasterDataUri(const QString &uri)
{
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QString header = uri.mid(5, comma - 5).toLower();
    if (header.contains(QLatin1String("svg")))
        return false;
    const QByteArray payload = uri.mid(comma + 1).toLatin1();
    const QByteArray data = header.endsWith(QLatin1String(";base64"))
                                ? QByteArray::fromBase64(payload)
                                : QByteArray::fromPercentEncoding(payload);
    const QByteArray format = pictureFormat(data);
    return !format.isEmpty() && format != "svg";
}

// A reference in an SVG picture to anything outside it, or nullopt when there is none. Qt's
// renderer loads the name an <image> gives as a file: a FIFO or /dev/stdin waits for ever, an
// absolute path reads any local picture into the icon, and a missing name is tried again with
// picture endings, the SVG's own name among them. Only a fragment of the same file ("#id") and
// a data: URI holding a picture that is not itself SVG (which would be drawn unchecked) are
// kept. Attributes are read as the renderer reads them, entities and defaults included.
std::optional<QString> outsideReference(const QByteArray &svg)
{
    QXmlStreamReader xml(svg);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QStringView name = attribute.qualifiedName();
            if (name != u"href" && !name.endsWith(u":href"))
                continue;
            const QString value = attribute.value().toString();
            if (value.startsWith(QLatin1Char('#')))
                continue;
            if (value.startsWith(QLatin1String("data:")) && isRasterDataUri(value))
                continue;
            return value;
        }
    }
    return std::nullopt;
}

PictureRead readSvg(QIODevice &device)
{
    // Without a QGuiApplication there is no font database, and drawing text would abort.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {{}, PictureReading::tr("SVG pictures cannot be drawn in this program")};
    const QByteArray svg = device.readAll();
    if (const std::optional<QString> reference = outsideReference(svg)) {
        constexpr qsizetype Shown = 60;
        const QString shown =
            reference->size() > Shown ? reference->left(Shown) + QStringLiteral("...") : *reference;
        return {{}, PictureReading::tr("the SVG picture refers to another file: %1").arg(shown)};
    }
    return drawSvgPicture(svg);
}

// Luminance in thousandths of a level (0-255000), with the weights of ITU-R BT.601.
qint64 luminance(QRgb pixel)
{
    return 299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel);
}

constexpr qint64 WhiteLuminance = 255000;

} // namespace

PictureRead readPicture(QIODevice &device)
{
    const QByteArray format = pictureFormat(device.peek(IconFileHeadBytes));
    if (format.isEmpty())
        return {{}, PictureReading::tr("not a picture")};
    DecoderMessages messages;
    PictureRead read = format == "svg" ? readSvg(device) : readRaster(device, format);
    const QString said = messages.text();
    // A raster decoder that had something to say (libjpeg's "Premature end of JPEG file",
    // say) has filled in what it could not read: the picture is refused, not guessed at.
    if (!read.image.isNull() && format != "svg" && !said.isEmpty())
        read = {{}, PictureReading::tr("the picture is cut short or damaged")};
    if (read.image.isNull()) {
        if (read.error.isEmpty())
            read.error = PictureReading::tr("unknown error");
        if (!said.isEmpty())
            read.error += QStringLiteral(" (%1)").arg(said);
    }
    return read;
}

PictureRead readPicture(const QString &path)
{
    QFile file;
    if (!openRegularFile(path, file))
        return {{}, PictureReading::tr("not a file that can be read")};
    return readPicture(file);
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
        input.icon = readTitleIconFile(path);
        break;
    case IconFileKind::Other:
        input.pictureError = PictureReading::tr("neither a whole one-bit icon file nor a picture");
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
