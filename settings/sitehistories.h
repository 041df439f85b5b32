#pragma once

// Which history the operator chose for a site file that had none of its own while another
// state beside it knew its readers, by the file's absolute path: asked once per file. Kept as
// one value, a JSON list with the latest choice last, as the site encodings are.

#include <QString>

#include <optional>

namespace lanvor {

class SettingsStore;

inline const QString SiteHistoriesValue = QStringLiteral("SiteHistories");
inline constexpr int SiteHistoriesKept = 100;

// The state file chosen for the site file (empty: a new history of its own); nullopt when the
// operator was never asked.
std::optional<QString> readSiteHistory(SettingsStore &store, const QString &siteFile);

// Remembers the answer, creating the store if needed. Reports nothing.
void saveSiteHistory(SettingsStore &store, const QString &siteFile, const QString &stateFile);

} // namespace lanvor
