#pragma once

// Whether an open site's file or its record changed on disk since the window last read them.
// Editors save by writing a new file and renaming it over the old, which ends a watch on the
// old file: the folder is watched too and the files are watched again after every change. The
// watcher only prompts a look; what decides is each file's size and times, compared at once.

#include <QDateTime>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace lanvor {

class SiteFileWatch : public QObject
{
    Q_OBJECT
public:
    explicit SiteFileWatch(QObject *parent = nullptr);

    // Watches the site file and its state (with the journal); empty paths watch nothing.
    void watch(const QString &sitePath, const QString &statePath);
    // The files as they are now count as read.
    void siteRead();
    void stateRead();
    bool siteChanged() const;
    bool stateChanged() const;

Q_SIGNALS:
    // One of the files may have changed; a burst of writes gives one signal.
    void changed();

private:
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        QDateTime statusChanged; // a rename over the file changes it even when the rest stays
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);
    void rewatch();

    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QString m_site;
    QString m_state;
    QString m_journal;
    Stamp m_siteRead;
    Stamp m_stateRead;
    Stamp m_journalRead;
};

} // namespace lanvor
