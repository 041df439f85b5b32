#pragma once

// A takeover as the Emergency dialog asks for it, made into what the core records and sends:
// the texts in wire bytes, the doors it covers, its end. Refused whole, with every reason, when
// a text does not fit its field or the code page, no door is chosen, or the end has passed.

#include "dispatch/sitetakeover.h"
#include "protocol/pictureoptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lanvor {

class SiteSession;

struct TakeoverRequest
{
    enum class Doors { All, Group, Selected };
    enum class Until { Ended, Minutes, Time };

    QString name = QStringLiteral("takeover");
    std::optional<int> mode;
    QString title, install, message; // empty: not taken over
    QString icon;                    // an icon or picture file; empty: not taken over
    Doors doors = Doors::All;
    QString group;       // Doors::Group, without the '@'
    QList<int> selected; // Doors::Selected: the site's door indexes
    Until until = Until::Ended;
    int minutes = 30;
    QDateTime endTime; // Until::Time
};

struct TakeoverDraft
{
    SiteTakeover takeover;
    QList<int> doors; // the site's door indexes it covers
    int controllers = 0;
    QStringList errors;

    bool ok() const { return errors.isEmpty(); }
};

class TakeoverDrafting
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::TakeoverDrafting)

public:
    static TakeoverDraft draft(const TakeoverRequest &request,
                               const SiteSession &session,
                               const PictureOptions &pictures,
                               const QDateTime &now);
};

} // namespace lanvor
