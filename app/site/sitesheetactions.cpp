/*
 * Runs the actions behind two buttons of the site window and decides which state file a site is
 * read with. A new sheet is written by the template dialog and opened by the window once that
 * dialog is accepted; an export turns the session's doors and state into a sheet and writes it
 * where the operator says. The choice of state looks at this run's answers, then at the stored
 * ones, and asks only when neither has one. The window owns this object and its buttons, and the
 * session is fetched from the window at each action.
 */
#include "app/site/sitesheetactions.h"

#include "app/services.h"
#include "app/site/sitesession.h"
#include "app/site/sitetemplatedialog.h"
#include "app/site/sitewindow.h"
#include "dispatch/siteexport.h"
#include "dispatch/sitehistory.h"
#include "platform/outputfile.h"
#include "settings/settingsstore.h"
#include "settings/sitehistories.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace lanvor {

SiteSheetActions::SiteSheetActions(SiteWindow *window,
                                   std::function<int()> languageIndex,
                                   ErrorDisplay *errors)
    : QObject(window)
    , m_window(window)
    , m_languageIndex(std::move(languageIndex))
    , m_errors(errors)
{
    m_template = new QPushButton(window);
    // Push buttons inside a dialog are auto-default unless told otherwise, and Enter in a field
    // could then press them.
    m_template->setAutoDefault(false);
    m_export = new QPushButton(window);
    m_export->setAutoDefault(false);
    m_saveDialog = [this](QWidget *parent, const QString &suggested) -> std::optional<QString> {
        const QString chosen = QFileDialog::getSaveFileName(
            parent, m_export->text(), suggested, tr("Site files (*.csv);;All files (*)"));
        // Qt returns an empty string on cancel; it becomes nullopt here, so callers have a single
        // test for it.
        return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
    };
    connect(m_template, &QPushButton::clicked, this, &SiteSheetActions::newFromTemplate);
    connect(m_export, &QPushButton::clicked, this, &SiteSheetActions::exportAsBuilt);
    retranslate();
}

void SiteSheetActions::newFromTemplate()
{
    const SiteSession &session = m_window->session();
    const QString folder =
        session.isOpen() ? QFileInfo(session.path()).absolutePath() : QDir::currentPath();
    auto *dialog =
        new SiteTemplateDialog(m_languageIndex ? m_languageIndex() : 0,
                               QDir(folder).filePath(QStringLiteral("new-site.csv")), m_window);
    // open() returns at once, so the dialog must live on the heap and delete itself. That deletion
    // is deferred, so path() can still be read in the accepted handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, m_window,
            [window = m_window, dialog] { window->openSite(dialog->path()); });
    dialog->open();
    if (dialogShown)
        dialogShown(dialog);
}

// Cancel, an unusable site and a failed write all return an empty path; only the failed write
// shows an error.
QString SiteSheetActions::exportAsBuilt()
{
    const SiteSession &session = m_window->session();
    if (!session.isUsable())
        return {};
    const QFileInfo site(session.path());
    // Only the last suffix is dropped: "hall.v2.csv" suggests "hall.v2-as-built.csv" in the same
    // folder.
    const auto path = m_saveDialog(
        m_window, site.dir().filePath(site.completeBaseName() + QStringLiteral("-as-built.csv")));
    if (!path)
        return {};
    const QString why =
        OutputFile::writeAll(*path, asBuiltSheet(session.doors(), session.state(),
                                                 m_languageIndex ? m_languageIndex() : 0));
    if (!why.isEmpty()) {
        if (m_errors)
            m_errors->showError(tr("Cannot write '%1': %2").arg(*path, why));
        return {};
    }
    return *path;
}

// An empty result makes SiteSession::open fall back to the site's default state path. The absolute
// path is the key for answers, so a relative and a full path to one file share an answer.
QString SiteSheetActions::stateFor(const SiteSession &session, Confirmation *confirmation)
{
    const QString site = QFileInfo(session.path()).absoluteFilePath();
    std::optional<SettingsStore> store;
    // Three cases are kept apart: nullopt means never asked, an empty string means the operator
    // said No, and a path means carry on with that state.
    std::optional<QString> chosen =
        m_asked.contains(site) ? std::optional(m_asked.value(site)) : std::nullopt;
    if (!chosen && m_histories) {
        store.emplace(*m_histories);
        chosen = readSiteHistory(*store, site);
    }
    if (chosen)
        return chosen->isEmpty() || !hasStateHistory(*chosen) ? QString() : *chosen;
    const QString own = defaultStatePath(session.path());
    // Nothing is remembered on this return or when the search finds nothing, so a later call looks
    // again.
    if (hasStateHistory(own) || !confirmation)
        return {};
    // A set, so two doors on one reader count once in the totals the question shows.
    QSet<QString> readers;
    for (const SiteDoor &door : session.doors())
        readers.insert(door.readerKey());
    const auto found = findStateElsewhere(own, readers);
    if (!found)
        return {};
    const bool carryOn = confirmation->confirm(
        m_window, tr("This site file has no state of its own yet, but %1 beside it knows %2 of "
                     "its %3 readers: the file was saved under another name before, it seems.\n\n"
                     "Go on with that history? No starts a new one for this file.")
                      .arg(QFileInfo(found->path).fileName())
                      .arg(found->readers)
                      .arg(readers.size()));
    // No is stored as an empty string, which keeps the question from coming back.
    const QString answer = carryOn ? QFileInfo(found->path).absoluteFilePath() : QString();
    m_asked.insert(site, answer);
    if (store)
        saveSiteHistory(*store, site, answer);
    return answer;
}

void SiteSheetActions::updateButtons(bool usable, bool applying)
{
    // Needs no usable site, but must wait for an apply to finish, since accepting the dialog opens
    // another site in the window.
    m_template->setEnabled(!applying);
    m_export->setEnabled(usable && !applying);
}

void SiteSheetActions::retranslate()
{
    m_template->setText(tr("New site from &template..."));
    m_template->setToolTip(tr("Write a sheet to start a site from, with example doors and notes, "
                              "and open it"));
    m_export->setText(tr("E&xport as-built..."));
    m_export->setToolTip(tr("Write the site as its readers were last sent it: a sheet that reads "
                            "back as this site file"));
}

} // namespace lanvor
