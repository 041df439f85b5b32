/*
 * Paints one reader's display as a heading over four labelled screen boxes, the first of which may
 * hold an icon beside or above its title. setReader() stores the key and state, and the next
 * paintEvent() draws from them. The size hints and the painting take their heights from the same
 * helpers, so a new font or gap moves both together. titleLayout() works from the widget's current
 * size and the stored title, so its answer can change after a resize or another setReader().
 */
#include "widgets/displayview.h"

#include <QFontDatabase>
#include <QPainter>

#include <array>

namespace lanvor {

namespace {

constexpr int Margin = 12;
constexpr int LabelWidth = 120;
constexpr int IconScale = 4;
constexpr int SmallIconScale = 2;
constexpr int MessageLines = 5; // 128 bytes, at the narrowest the view gets
constexpr int ScreenPadding = 8;
constexpr int RowGap = 6;

const QColor ScreenColor(0xc9, 0xd6, 0xb3);
const QColor InkColor(0x1c, 0x24, 0x1a);
const QColor FaintInkColor(0x7d, 0x8a, 0x70);

QFont screenFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    return font;
}

QFont screenTextFont()
{
    return screenFont(12);
}

// Measured in bold because paintEvent() draws the heading in bold; the boxes start below this
// height.
int headingHeight(const QFont &font)
{
    QFont heading = font;
    heading.setBold(true);
    return QFontMetrics(heading).height();
}

// Inside a screen box: the 4x icon, or the 2x icon with the text below it.
int titleInsideHeight()
{
    // Takes the taller of the two arrangements, so the row keeps its height whichever one
    // titleLayout() picks.
    return qMax(IconHeight * IconScale, IconHeight * SmallIconScale + RowGap +
                                            QFontMetrics(DisplayView::titleFont()).height());
}

// Title, Location, Message, Short message.
std::array<int, 4> rowHeights()
{
    const int line = QFontMetrics(screenTextFont()).height();
    // The padding counted here above and below each row is taken off again when the text is
    // placed. The order must match the labels and boxes in paintEvent().
    return {titleInsideHeight() + 2 * ScreenPadding, line + 2 * ScreenPadding,
            MessageLines * line + 2 * ScreenPadding, line + 2 * ScreenPadding};
}

// Adds up what paintEvent() steps through: a margin at the top and bottom, the heading, and a gap
// before each of the four rows.
int contentHeight(const QFont &font)
{
    int height = 2 * Margin + headingHeight(font);
    for (const int row : rowHeights())
        height += RowGap + row;
    return height;
}

// A title is 16 bytes: 16 single-byte characters or 8 double-byte ones.
int widestTitle()
{
    // Both kinds are measured because the Chinese character may come from a fallback font, whose
    // width need not be twice that of a W.
    const QFontMetrics metrics(DisplayView::titleFont());
    return qMax(metrics.horizontalAdvance(QString(16, QLatin1Char('W'))),
                metrics.horizontalAdvance(QString(8, QChar(0x56fd))));
}

} // namespace

DisplayView::DisplayView(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent() fills only the screen boxes, so Qt has to clear the rest to the palette's
    // background first.
    setAutoFillBackground(true);
}

// An empty key shows the hint text instead of a display, whatever the state holds. update() only
// schedules the repaint, so several calls in a row can end in one painting.
void DisplayView::setReader(const std::optional<ReaderKey> &key, const ReaderState &state)
{
    m_key = key;
    m_state = state;
    update();
}

QSize DisplayView::sizeHint() const
{
    return {Margin * 2 + LabelWidth + IconWidth * IconScale + 220, contentHeight(font())};
}

// Narrow enough to sit beside the utility on a small screen, wide enough for the whole title
// below the smaller icon.
QSize DisplayView::minimumSizeHint() const
{
    // The icon and title are stacked at this width, so the wider of them counts, not their sum.
    // The height is the same as in sizeHint(), since no row gets lower when the view gets
    // narrower.
    return {Margin * 2 + LabelWidth + 2 * ScreenPadding +
                qMax(IconWidth * SmallIconScale, widestTitle()),
            contentHeight(font())};
}

QFont DisplayView::titleFont()
{
    return screenFont(16);
}

// Works out the inside of the first box from the widget's size, so titleLayout() can be asked
// without painting. paintEvent() computes the box itself in the same way; change both together, or
// the title leaves its box.
QRect DisplayView::titleArea() const
{
    const QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);
    const int screenLeft = area.left() + LabelWidth;
    const QRect box(screenLeft, area.top() + headingHeight(font()) + RowGap,
                    area.right() - screenLeft, rowHeights()[0]);
    return box.adjusted(ScreenPadding, ScreenPadding, -ScreenPadding, -ScreenPadding);
}

// The icon beside the text, as large as leaves room for it, else the smaller icon above it.
DisplayView::TitleLayout DisplayView::titleLayout() const
{
    const QRect title = titleArea();
    const int textWidth = QFontMetrics(titleFont()).horizontalAdvance(m_state.title);
    TitleLayout layout;
    // The larger scale is tried first and the first that fits wins. A text 100 pixels wide needs
    // IconWidth * 4 + 108 pixels for the large icon, or IconWidth * 2 + 108 for the small one.
    for (const int scale : {IconScale, SmallIconScale}) {
        if (IconWidth * scale + ScreenPadding + textWidth <= title.width()) {
            layout.iconScale = scale;
            layout.icon = QRect(title.topLeft(), QSize(IconWidth, IconHeight) * scale);
            // Centred by hand, to line up with the text, which keeps the full height and is
            // centred when drawn.
            layout.icon.moveTop(title.top() + (title.height() - layout.icon.height()) / 2);
            layout.text = title.adjusted(layout.icon.width() + ScreenPadding, 0, 0, 0);
            return layout;
        }
    }
    // Neither scale leaves room beside the icon, so the text gets the full width below it.
    // titleInsideHeight() has reserved the height for this.
    layout.iconScale = SmallIconScale;
    layout.icon = QRect(title.topLeft(), QSize(IconWidth, IconHeight) * SmallIconScale);
    layout.text = title.adjusted(0, layout.icon.height() + RowGap, 0, 0);
    return layout;
}

// A mode that was never received is told apart from mode 0, which is a real choice of no title.
QString DisplayView::modeText(const std::optional<int> &mode)
{
    if (!mode)
        return tr("not set yet");
    switch (*mode) {
    case 0:
        return tr("0, no title");
    case 1:
        return tr("1, text title");
    case 2:
        return tr("2, icon and text title");
    default:
        return tr("%1, no mode selected at the sender").arg(*mode);
    }
}

void DisplayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);

    if (!m_key) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                         tr("No reader has been sent a line yet.\nConnect the "
                            "utility to this simulator and press a command button."));
        return;
    }

    QFont headingFont = font();
    headingFont.setBold(true);
    painter.setFont(headingFont);
    painter.setPen(palette().color(QPalette::WindowText));
    // Has to equal what the function of the same name returns for font(), because titleArea()
    // places the title with that one.
    const int headingHeight = QFontMetrics(headingFont).height();
    // The simulator's readers are on one of its buses; a site's name none.
    const QString heading =
        m_key->listen.isEmpty()
            ? tr("Reader %1 — title mode %2").arg(m_key->text(), modeText(m_state.mode))
            : tr("Reader %1 on %2 — title mode %3")
                  .arg(m_key->text(), m_key->listen, modeText(m_state.mode));
    // A heading too long for the view ends in an ellipsis and stays on one line, clear of the
    // first box.
    painter.drawText(QRect(area.left(), area.top(), area.width(), headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(headingFont).elidedText(heading, Qt::ElideRight, area.width()));

    const int screenLeft = area.left() + LabelWidth;
    const int screenWidth = area.right() - screenLeft;
    const QFont bigFont = titleFont();
    const QFont textFont = screenTextFont();
    const std::array<int, 4> heights = rowHeights();
    const QString labels[] = {tr("Title"), tr("Location"), tr("Message"), tr("Short message")};

    int y = area.top() + headingHeight + RowGap;
    QRect boxes[4];
    painter.setFont(font());
    for (int i = 0; i < 4; ++i) {
        boxes[i] = QRect(screenLeft, y, screenWidth, heights[i]);
        painter.setPen(palette().color(QPalette::WindowText));
        // The label's field stops a margin short of the screen box: 120 - 12 leaves 108 pixels for
        // right-aligned text.
        painter.drawText(QRect(area.left(), y, LabelWidth - Margin, heights[i]),
                         Qt::AlignRight | Qt::AlignVCenter, labels[i]);
        painter.fillRect(boxes[i], ScreenColor);
        y += heights[i] + RowGap;
    }

    // Title area: nothing, the text, or the icon with the text beside or below it.
    const QRect title = titleArea();
    // -1 stands for no mode received and matches none of the modes tested below.
    const int mode = m_state.mode.value_or(-1);
    QRect titleText = title;
    if (mode == 2) {
        const TitleLayout layout = titleLayout();
        const int scale = layout.iconScale;
        if (m_state.segmentsReceived == 0) {
            // Where the icon will go, until a segment arrives.
            painter.setPen(QPen(FaintInkColor, 1, Qt::DashLine));
            // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, so it is shrunk to stay within the icon's place.
            painter.drawRect(layout.icon.adjusted(0, 0, -1, -1));
        }
        // Each set pixel becomes a square of scale by scale. At scale 2, row 3 and column 5 give a
        // 2 x 2 square 10 pixels right of and 6 below the icon's corner.
        for (int row = 0; row < IconHeight; ++row) {
            for (int column = 0; column < IconWidth; ++column) {
                if (m_state.iconPixel(row, column))
                    painter.fillRect(layout.icon.left() + column * scale,
                                     layout.icon.top() + row * scale, scale, scale, InkColor);
            }
        }
        titleText = layout.text;
    }
    if (mode == 1 || mode == 2) {
        painter.setFont(bigFont);
        painter.setPen(InkColor);
        painter.drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter, m_state.title);
    } else {
        painter.setFont(textFont);
        painter.setPen(FaintInkColor);
        painter.drawText(title, Qt::AlignCenter,
                         mode == 0 ? tr("(no title shown)") : tr("(no title mode received)"));
    }

    // Set again because the title branches leave behind different fonts and pens, the faint one
    // among them.
    painter.setFont(textFont);
    painter.setPen(InkColor);
    const auto inside = [](const QRect &box) {
        return box.adjusted(ScreenPadding, ScreenPadding, -ScreenPadding, -ScreenPadding);
    };
    painter.drawText(inside(boxes[1]), Qt::AlignLeft | Qt::AlignVCenter, m_state.install);
    // Breaking at any character lets a long message without spaces use the full width; starting at
    // the top leaves unused lines at the bottom.
    painter.drawText(inside(boxes[2]), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                     m_state.message);
    painter.drawText(inside(boxes[3]), Qt::AlignLeft | Qt::AlignVCenter, m_state.show);
}

} // namespace lanvor
