#pragma once

// The red line across a window while a takeover is in force: which, on how many doors, since
// and until when, and "End takeover", which puts the doors back.

#include "dispatch/sitetakeover.h"

#include <QDateTime>
#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;

namespace lanvor {

class TakeoverBanner : public QFrame
{
    Q_OBJECT
public:
    // Wide: across a window. StatusBar: beside the main window's status texts, in their size.
    enum class Style { Wide, StatusBar };
    explicit TakeoverBanner(QWidget *parent = nullptr, Style style = Style::Wide);

    // The takeovers in force at now, one line each; none hides the banner.
    void showTakeovers(const QList<SiteTakeover> &inForce, const QDateTime &now);
    // While a run goes, the takeovers cannot be ended.
    void setEndEnabled(bool enabled);

    QLabel *label() const { return m_label; }
    QPushButton *endButton() const { return m_end; }

    // "Takeover 'fire drill' on 37 doors since 10:02, until 10:30", in the operator's language.
    static QString text(const SiteTakeover &takeover, const QDateTime &now);

Q_SIGNALS:
    void endRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QLabel *m_label = nullptr;
    QPushButton *m_end = nullptr;
    QList<SiteTakeover> m_inForce;
    QDateTime m_now;
};

} // namespace lanvor
