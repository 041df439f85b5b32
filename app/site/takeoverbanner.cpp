/*
 * Shows the takeovers in force as a red strip, one line of text each, beside a button that ends
 * them. The caller hands over the list and the moment it holds for; both are kept, so every text
 * can be rebuilt from them when the language changes. The button ends nothing itself: it only
 * emits a signal, and the receiver does the work.
 */
#include "app/site/takeoverbanner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lanvor {

namespace {

// Today's times by the clock alone, others with their date.
QString timeText(const QDateTime &time, const QDateTime &now)
{
    // Both times are made local before their dates are compared. A start at 23:50 seen at 00:10
    // gets its date, though only 20 minutes have passed.
    const QDateTime local = time.toLocalTime();
    return local.date() == now.toLocalTime().date()
               ? local.toString(QStringLiteral("HH:mm"))
               : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

TakeoverBanner::TakeoverBanner(QWidget *parent, Style style)
    : QFrame(parent)
    , m_label(new QLabel(this))
    , m_end(new QPushButton(this))
{
    setObjectName(QStringLiteral("takeoverBanner"));
    // Red whatever the desktop's colours: it must not be missed.
    setAutoFillBackground(true);
    // A child widget fills itself with its Window colour only because of the auto-fill above. The
    // label inherits the white text.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    if (style == Style::StatusBar) {
        // The status bar's smaller type, so the whole text fits its two rows.
        QFont small = font();
        small.setPixelSize(12);
        setFont(small);
    }
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps Enter from pressing the button by default when the banner sits in a dialog.
    m_end->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    if (style == Style::StatusBar)
        layout->setContentsMargins(3, 1, 3, 1);
    else
        layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_end);
    connect(m_end, &QPushButton::clicked, this, &TakeoverBanner::endRequested);
    retranslate();
    // Hidden explicitly, so showing the parent does not bring up an empty strip before
    // showTakeovers() has takeovers to show.
    hide();
}

QString TakeoverBanner::text(const SiteTakeover &takeover, const QDateTime &now)
{
    const QString since = timeText(takeover.start, now);
    const int doors = int(takeover.doors.size());
    QString text =
        doors == 1
            ? tr("Takeover '%1' on 1 door since %2").arg(takeover.name, since)
            : tr("Takeover '%1' on %2 doors since %3").arg(takeover.name).arg(doors).arg(since);
    // An invalid end means none is set, and the line then stops at the start time.
    if (takeover.end.isValid())
        text = tr("%1, until %2").arg(text, timeText(takeover.end, now));
    return text;
}

void TakeoverBanner::showTakeovers(const QList<SiteTakeover> &inForce, const QDateTime &now)
{
    m_inForce = inForce;
    m_now = now;
    retranslate();
    setVisible(!inForce.isEmpty());
}

void TakeoverBanner::setEndEnabled(bool enabled)
{
    m_end->setEnabled(enabled);
}

void TakeoverBanner::retranslate()
{
    QStringList lines;
    for (const SiteTakeover &takeover : std::as_const(m_inForce))
        lines.append(text(takeover, m_now));
    m_label->setText(lines.join(QLatin1Char('\n')));
    m_label->setToolTip(m_label->text());
    m_end->setText(tr("End takeover"));
    // The signal names no takeover, so with two or more the tooltip says that all of them end.
    m_end->setToolTip(m_inForce.size() > 1
                          ? tr("End every takeover in force and put the doors back as the site "
                               "file has them")
                          : tr("End the takeover and put its doors back as the site file has "
                               "them"));
}

void TakeoverBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QFrame::changeEvent(event);
}

} // namespace lanvor
