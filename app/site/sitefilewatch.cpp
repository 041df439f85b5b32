/*
 * Signals when an open site's files may have changed on disk. Watcher events start one timer; when
 * it runs out the watches are renewed and changed() is sent, after which siteChanged and
 * stateChanged compare fresh stamps with those kept by siteRead and stateRead. watch() sets the
 * paths but takes no stamps, so those two calls must come after it.
 */
#include "app/site/sitefilewatch.h"

#include "dispatch/sitestate.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace lanvor {

namespace {

// An editor's save is a few writes and a rename: one look once they have settled.
constexpr int SettleMs = 150;

} // namespace

SiteFileWatch::SiteFileWatch(QObject *parent)
    : QObject(parent)
{
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    // Starting a running timer begins its interval anew: events at 0, 100 and 200 ms give one
    // timeout at about 350 ms.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, [this] {
        rewatch();
        Q_EMIT changed();
    });
}

void SiteFileWatch::watch(const QString &sitePath, const QString &statePath)
{
    m_site = sitePath;
    m_state = statePath;
    m_journal = statePath.isEmpty() ? QString() : stateJournalPath(statePath);
    if (const QStringList watched = m_watcher->files() + m_watcher->directories();
        !watched.isEmpty())
        m_watcher->removePaths(watched);
    rewatch();
}

void SiteFileWatch::rewatch()
{
    QStringList paths;
    for (const QString &path : {m_site, m_state, m_journal}) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.exists() && !m_watcher->files().contains(path))
            paths.append(path);
        // The folder is watched even while the file is missing, so its creation is noticed too.
        // Files in the same folder add it only once.
        const QString folder = info.absolutePath();
        if (!m_watcher->directories().contains(folder) && !paths.contains(folder))
            paths.append(folder);
    }
    if (!paths.isEmpty())
        m_watcher->addPaths(paths);
}

SiteFileWatch::Stamp SiteFileWatch::stampOf(const QString &path)
{
    Stamp stamp;
    if (path.isEmpty())
        return stamp;
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified();
    stamp.statusChanged = info.metadataChangeTime();
    return stamp;
}

void SiteFileWatch::siteRead()
{
    m_siteRead = stampOf(m_site);
}

void SiteFileWatch::stateRead()
{
    m_stateRead = stampOf(m_state);
    m_journalRead = stampOf(m_journal);
}

bool SiteFileWatch::siteChanged() const
{
    // A missing file gives a default stamp: missing then and now counts as unchanged, while
    // appearing or vanishing counts as a change.
    return !m_site.isEmpty() && stampOf(m_site) != m_siteRead;
}

bool SiteFileWatch::stateChanged() const
{
    return !m_state.isEmpty() &&
           (stampOf(m_state) != m_stateRead || stampOf(m_journal) != m_journalRead);
}

} // namespace lanvor
