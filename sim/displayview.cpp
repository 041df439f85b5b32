/*
 * Paints a picture of one reader's display from a copy of its state. setReader stores the key and
 * state and asks for a repaint; paintEvent then draws from those members alone, so a change in the
 * reader shows only after setReader is called again. Painting runs from the top down: a heading,
 * four labelled boxes, then the contents of each box, with the title area depending on the mode.
 * Without a key, only a hint to connect is drawn.
 */
#include "sim/displayview.h"

#include <QFontDatabase>
#include <QPainter>

namespace lanvor {

namespace {

constexpr int Margin = 12;
constexpr int LabelWidth = 120;
// Each icon dot is drawn as a block of 4 by 4 pixels.
constexpr int IconScale = 4;
constexpr int ScreenPadding = 8;
constexpr int RowGap = 6;

const QColor ScreenColor(0xc9, 0xd6, 0xb3);
const QColor InkColor(0x1c, 0x24, 0x1a);
const QColor FaintInkColor(0x7d, 0x8a, 0x70);

// The system's fixed-width font gives all characters one width, as on a character display.
QFont screenFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    return font;
}

} // namespace

DisplayView::DisplayView(QWidget *parent)
    : QWidget(parent)
{
    // Qt fills the background before each paintEvent, which itself does not erase what an earlier
    // state left behind.
    setAutoFillBackground(true);
}

void DisplayView::setReader(const std::optional<ReaderKey> &key, const ReaderState &state)
{
    m_key = key;
    m_state = state;
    // Only schedules the repaint, so several calls in a row may end in one paint with the last
    // state.
    update();
}

QSize DisplayView::sizeHint() const
{
    return {Margin * 2 + LabelWidth + IconWidth * IconScale + 220, 360};
}

QSize DisplayView::minimumSizeHint() const
{
    // Wide enough for the label column and the whole scaled icon with its padding on both sides,
    // but with no room for title text beside it; sizeHint adds 220 pixels instead of the padding.
    return {Margin * 2 + LabelWidth + IconWidth * IconScale + 2 * ScreenPadding, 300};
}

QString DisplayView::modeText(const std::optional<int> &mode)
{
    if (!mode)
        return QStringLiteral("not set yet");
    switch (*mode) {
    case 0:
        return QStringLiteral("0, no title");
    case 1:
        return QStringLiteral("1, text title");
    case 2:
        return QStringLiteral("2, icon and text title");
    default:
        // Any other number is shown as received: 3 gives "3, no mode selected at the sender".
        return QStringLiteral("%1, no mode selected at the sender").arg(*mode);
    }
}

void DisplayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);

    // Has to come before the heading, which dereferences the key.
    if (!m_key) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("No reader has been sent a line yet.\nConnect the "
                                        "utility to this simulator and press a command button."));
        return;
    }

    QFont headingFont = font();
    headingFont.setBold(true);
    painter.setFont(headingFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const int headingHeight = QFontMetrics(headingFont).height();
    painter.drawText(QRect(area.left(), area.top(), area.width(), headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Controller %1, reader %2 — title mode %3")
                         .arg(QString::fromLatin1(m_key->controller),
                              m_key->reader.isEmpty() ? QStringLiteral("(none)")
                                                      : QString::fromLatin1(m_key->reader),
                              modeText(m_state.mode)));

    const int screenLeft = area.left() + LabelWidth;
    const int screenWidth = area.right() - screenLeft;
    const int iconHeight = IconHeight * IconScale;
    const QFont bigFont = screenFont(16);
    const QFont textFont = screenFont(12);
    const int textRow = QFontMetrics(textFont).height() + 2 * ScreenPadding;
    // Three text lines plus padding above and below: a font height of 20 gives 3 * 20 + 2 * 8 = 76
    // pixels, against 36 for a one-line row.
    const int messageRow = 3 * QFontMetrics(textFont).height() + 2 * ScreenPadding;

    struct Row
    {
        QString label;
        int height;
    };
    // The order fixes the meaning of boxes[] below: 0 title, 1 location, 2 message, 3 short
    // message. A row added here also needs the array size and the loop bound of 4 changed.
    const Row rows[] = {
        {QStringLiteral("Title"), iconHeight + 2 * ScreenPadding},
        {QStringLiteral("Location"), textRow},
        {QStringLiteral("Message"), messageRow},
        {QStringLiteral("Short message"), textRow},
    };

    int y = area.top() + headingHeight + RowGap;
    QRect boxes[4];
    painter.setFont(font());
    for (int i = 0; i < 4; ++i) {
        boxes[i] = QRect(screenLeft, y, screenWidth, rows[i].height);
        painter.setPen(palette().color(QPalette::WindowText));
        // The label is right-aligned in 120 - 12 = 108 pixels, which leaves a gap of one margin
        // before the box.
        painter.drawText(QRect(area.left(), y, LabelWidth - Margin, rows[i].height),
                         Qt::AlignRight | Qt::AlignVCenter, rows[i].label);
        painter.fillRect(boxes[i], ScreenColor);
        y += rows[i].height + RowGap;
    }

    // Title area: nothing, the text, or the icon with the text beside it.
    const QRect title =
        boxes[0].adjusted(ScreenPadding, ScreenPadding, -ScreenPadding, -ScreenPadding);
    // -1 stands for a mode not received; it matches none of the modes tested below.
    const int mode = m_state.mode.value_or(-1);
    QRect titleText = title;
    if (mode == 2) {
        if (m_state.segmentsReceived == 0) {
            // Where the icon will go, until a segment arrives.
            painter.setPen(QPen(FaintInkColor, 1, Qt::DashLine));
            // One less each way because a one-pixel outline covers width + 1 by height + 1 pixels;
            // the frame then takes up exactly the area of the scaled icon.
            painter.drawRect(title.left(), title.top(), IconWidth * IconScale - 1,
                             IconHeight * IconScale - 1);
        }
        // Only set dots are filled, and the box colour shows through for the rest. Column 3 of row
        // 2, for example, starts 12 pixels right of and 8 below the title corner.
        for (int row = 0; row < IconHeight; ++row) {
            for (int column = 0; column < IconWidth; ++column) {
                if (m_state.iconPixel(row, column))
                    painter.fillRect(title.left() + column * IconScale,
                                     title.top() + row * IconScale, IconScale, IconScale, InkColor);
            }
        }
        // setLeft moves the left edge and keeps the right one, so the text gets the width that
        // remains beside the icon. In mode 1 titleText stays the full title area.
        titleText.setLeft(title.left() + IconWidth * IconScale + ScreenPadding);
    }
    if (mode == 1 || mode == 2) {
        painter.setFont(bigFont);
        painter.setPen(InkColor);
        painter.drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter, m_state.title);
    } else {
        painter.setFont(textFont);
        painter.setPen(FaintInkColor);
        painter.drawText(title, Qt::AlignCenter,
                         mode == 0 ? QStringLiteral("(no title shown)")
                                   : QStringLiteral("(no title mode received)"));
    }

    // The title branch leaves either font and either ink set, so both are chosen anew for the
    // remaining rows.
    painter.setFont(textFont);
    painter.setPen(InkColor);
    const auto inside = [](const QRect &box) {
        return box.adjusted(ScreenPadding, ScreenPadding, -ScreenPadding, -ScreenPadding);
    };
    painter.drawText(inside(boxes[1]), Qt::AlignLeft | Qt::AlignVCenter, m_state.install);
    // Wraps at any character, so a long word without spaces also continues on the next line; top
    // alignment keeps the first line in place as the text grows.
    painter.drawText(inside(boxes[2]), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                     m_state.message);
    painter.drawText(inside(boxes[3]), Qt::AlignLeft | Qt::AlignVCenter, m_state.show);
}

} // namespace lanvor
