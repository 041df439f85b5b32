#pragma once

// The encoding the operator chose to read each site file in, by the file's absolute path. The
// store keeps them as one value, a JSON list with the latest choice last, so that its other
// values stay a short list of names and files long gone do not pile up in it.

#include <QString>

namespace lanvor {

class SettingsStore;

inline const QString SiteEncodingsValue = QStringLiteral("SiteEncodings");
// Choices kept; the oldest goes first.
inline constexpr int SiteEncodingsKept = 100;

// The encoding chosen for the file, empty when none was (the reader decides from the bytes). A
// missing or unreadable value reads as none.
QString readSiteEncoding(SettingsStore &store, const QString &file);

// Remembers encoding for the file, the empty text forgetting it, creating the store if needed.
// Reports nothing.
void saveSiteEncoding(SettingsStore &store, const QString &file, const QString &encoding);

} // namespace lanvor
