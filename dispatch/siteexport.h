#pragma once

// The site as built: the site file's own columns, each field as its reader was last sent it, so
// that the sheet handed over with a site reads back as a site file that plans nothing.

#include "dispatch/sitestate.h"
#include "protocol/sitefile.h"

#include <QByteArray>
#include <QList>

namespace lanvor {

// UTF-8 with a BOM, the header in the language (a LanguageIndex), one row per door: door, host,
// port, controller, reader, mode, title, install, message, icon, groups, then notes (the fields
// left empty because they were never sent or are unknown), when the last attempt ended (local time)
// and how. An icon is named by the door's icon cell when the reader was last sent that picture.
QByteArray asBuiltSheet(const QList<SiteDoor> &doors, const SiteState &state, int languageIndex);

} // namespace lanvor
