#pragma once

// The Site window's view of a site's schedule: the moment the doors are shown for (now,
// following the clock, or one the operator chose), and the schedule's coming changes.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QWidget>

#include <optional>

class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace lanvor {

class SiteSession;

class ShowAtBar : public QWidget
{
    Q_OBJECT
public:
    explicit ShowAtBar(QWidget *parent = nullptr);

    // nullopt: now, following the clock.
    std::optional<QDateTime> chosen() const { return m_chosen; }
    void choose(const std::optional<QDateTime> &moment);
    QDateTimeEdit *edit() const { return m_edit; }
    QPushButton *nowButton() const { return m_now; }
    void retranslate();

Q_SIGNALS:
    void momentChosen();

private:
    void follow();

    QLabel *m_label = nullptr;
    QDateTimeEdit *m_edit = nullptr;
    QPushButton *m_now = nullptr;
    QTimer *m_clock = nullptr;
    std::optional<QDateTime> m_chosen;
    bool m_setting = false;
};

class ScheduleChangesView : public QWidget
{
    Q_OBJECT
public:
    enum Column { WhenColumn, StartsColumn, EndsColumn, DoorsColumn, ColumnCount };
    static constexpr int Days = 7;

    explicit ScheduleChangesView(QWidget *parent = nullptr);

    // The changes in the days after from; the session must be open.
    void show(const SiteSession &session, const QDateTime &from);
    QTableWidget *table() const { return m_table; }
    // The days are named in the caption language's words.
    void retranslate(const QLocale &locale);

private:
    void showWhen();

    QLabel *m_heading = nullptr;
    QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    QList<QDateTime> m_when; // by table row
    QTableWidget *m_table = nullptr;
    QString m_schedule;
};

} // namespace lanvor
