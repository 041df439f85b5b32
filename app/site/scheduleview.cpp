/*
 * Lets the operator pick the moment the doors are shown for, and lists the schedule's changes over
 * the coming days. The bar either holds a chosen moment or follows the clock on a timer, and
 * announces both a choice and each tick through momentChosen(), after which chosen() tells which
 * of the two applies. The table is filled from a session on request and keeps its moments apart
 * from the cells, so that a change of language can rewrite them without the session. The two
 * widgets do not call each other.
 */
#include "app/site/scheduleview.h"

#include "app/site/sitesession.h"
#include "dispatch/doorwants.h"

#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lanvor {

namespace {

constexpr int FollowIntervalMs = 15 * 1000;

// The indices are positions in rows and must be valid, while the number printed is the row's own:
// rows numbered 3 and 5 might read "3 'Night', 5 'Day'". No indices give an empty text.
QString rowsText(const QList<ScheduleRow> &rows, const QList<int> &indices)
{
    QStringList names;
    for (int index : indices)
        names.append(QStringLiteral("%1 '%2'").arg(rows[index].row).arg(rows[index].name));
    return names.join(QStringLiteral(", "));
}

} // namespace

ShowAtBar::ShowAtBar(QWidget *parent)
    : QWidget(parent)
{
    m_label = new QLabel(this);
    m_edit = new QDateTimeEdit(this);
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_label->setBuddy(m_edit);
    m_now = new QPushButton(this);
    m_clock = new QTimer(this);
    m_clock->setInterval(FollowIntervalMs);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_now);
    layout->addStretch(1);
    // The choice is still "now" at a tick, but now has moved on, so listeners are told again.
    connect(m_clock, &QTimer::timeout, this, [this] {
        follow();
        Q_EMIT momentChosen();
    });
    // Only an edit by the operator counts as a choice. Without the m_setting check, each clock
    // update of the field would pin the moment and end the following.
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &moment) {
        if (!m_setting)
            choose(moment);
    });
    connect(m_now, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
    retranslate();
    follow();
}

// Both ways of choosing end here, and the signal goes out last, when field, clock and button
// already agree with chosen().
void ShowAtBar::choose(const std::optional<QDateTime> &moment)
{
    // Set before follow() is called, which does nothing while a moment is chosen.
    m_chosen = moment;
    if (moment) {
        m_clock->stop();
        m_setting = true;
        m_edit->setDateTime(moment->toLocalTime());
        m_setting = false;
    } else {
        follow();
    }
    m_now->setEnabled(moment.has_value());
    Q_EMIT momentChosen();
}

// Emits nothing itself; the callers that need listeners to know do so afterwards. Starting the
// running timer again begins a full interval from here.
void ShowAtBar::follow()
{
    if (m_chosen)
        return;
    m_setting = true;
    m_edit->setDateTime(siteNow().toLocalTime());
    m_setting = false;
    m_now->setEnabled(false);
    m_clock->start();
}

void ShowAtBar::retranslate()
{
    m_label->setText(tr("Show &at:"));
    m_edit->setToolTip(tr("The doors as they want to be at this moment, by the site file, its "
                          "schedule and the takeovers. Apply always sends what they want now."));
    m_now->setText(tr("Bac&k to now"));
    m_now->setToolTip(tr("Show the doors as they want to be now, following the clock"));
}

ScheduleChangesView::ScheduleChangesView(QWidget *parent)
    : QWidget(parent)
{
    m_heading = new QLabel(this);
    m_heading->setWordWrap(true);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_heading);
    layout->addWidget(m_table, 1);
    retranslate(m_locale);
}

// Replaces the whole table. m_when gets one entry per table row in the same order, which
// showWhen() relies on.
void ScheduleChangesView::show(const SiteSession &session, const QDateTime &from)
{
    // A schedule without rows counts as none, and the empty name makes the heading say so.
    m_schedule =
        session.scheduleRows().isEmpty() ? QString() : QFileInfo(session.schedulePath()).fileName();
    const QList<ScheduleChange> changes = session.comingChanges(from, Days);
    const QList<ScheduleRow> &rows = session.scheduleRows();
    m_when.clear();
    m_table->setRowCount(int(changes.size()));
    for (int i = 0; i < changes.size(); ++i) {
        const ScheduleChange &change = changes[i];
        m_when.append(change.when);
        // Left blank here, since showWhen() writes the text in the current locale. The table owns
        // its items and deletes those they replace.
        m_table->setItem(i, WhenColumn, new QTableWidgetItem);
        m_table->setItem(i, StartsColumn, new QTableWidgetItem(rowsText(rows, change.starting)));
        m_table->setItem(i, EndsColumn, new QTableWidgetItem(rowsText(rows, change.ending)));
        m_table->setItem(i, DoorsColumn, new QTableWidgetItem(QString::number(change.doors)));
    }
    showWhen();
    m_table->resizeColumnsToContents();
    retranslate(m_locale);
}

void ScheduleChangesView::showWhen()
{
    for (int row = 0; row < m_when.size(); ++row) {
        if (QTableWidgetItem *item = m_table->item(row, WhenColumn))
            item->setText(m_locale.toString(m_when[row].toLocalTime(),
                                            QStringLiteral("ddd yyyy-MM-dd HH:mm")));
    }
}

void ScheduleChangesView::retranslate(const QLocale &locale)
{
    // Called with the current locale, as the constructor and show() do, this refreshes only the
    // heading and column titles; the dates are rewritten when the locale differs.
    if (locale != m_locale) {
        m_locale = locale;
        showWhen();
        m_table->resizeColumnToContents(WhenColumn);
    }
    m_heading->setText(
        m_schedule.isEmpty()
            ? tr("No schedule beside the site file.")
            : tr("The changes of %1 in the next %2 days:").arg(m_schedule).arg(Days));
    m_table->setHorizontalHeaderLabels(
        {tr("When"), tr("Rows starting"), tr("Rows ending"), tr("Doors changing")});
}

} // namespace lanvor
