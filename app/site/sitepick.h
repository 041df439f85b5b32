#pragma once

// A door picked from the Site window into the main window's fields carries that door alone: a
// field its row manages comes from the file, any other from what the record says its reader was
// last sent, and a field neither knows is emptied, so no other door's text is left behind.

#include "protocol/sitefile.h"

#include <QCoreApplication>
#include <QString>

#include <array>

namespace lanvor {

class SiteSession;

struct PickedField
{
    enum class From { File, Record, Nowhere };
    From from = From::Nowhere;
    QString value; // the mode's digit, or the text; empty for a clear
};

struct DoorPick
{
    SiteDoor door;
    // Mode, title, install and message; the icon has no field.
    std::array<PickedField, SiteFieldCount> fields;

    const PickedField &field(SiteField f) const { return fields[int(f)]; }
    // "Hall in the fields: title, message from the file; install as last sent; mode kept" in
    // the current language.
    QString summary() const;
};

DoorPick pickDoor(const SiteSession &session, int door);

} // namespace lanvor
