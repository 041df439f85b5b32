/*
 * Runs the window in which a site file is opened, compared with the record of what was last sent,
 * and applied to its doors. openSite() and followFiles() go through readSite() to showSite(),
 * which hands m_session to the table model, the schedule view and the error page. The apply
 * buttons and the takeovers end in startRun(), which starts m_apply on that same session; its
 * signals then drive the progress and the buttons until onApplyFinished(). readSite(),
 * followFiles() and startRun() turn back while isApplying(), because a run works on the session
 * they would change. m_watch reports outside edits, so stateRead() follows the window's own reads
 * and writes of the record.
 */
#include "app/site/sitewindow.h"

#include "app/services.h"
#include "app/site/scheduleview.h"
#include "app/site/siteapply.h"
#include "app/site/sitedoorfilter.h"
#include "app/site/sitedoormodel.h"
#include "app/site/siteencodingchoice.h"
#include "app/site/sitefilewatch.h"
#include "app/site/sitesheetactions.h"
#include "app/site/takeoverbanner.h"
#include "app/site/takeoverdialog.h"
#include "dispatch/doorwants.h"
#include "i18n/captiontable.h"
#include "link/socketerrors.h"
#include "settings/settingsstore.h"
#include "settings/siteencodings.h"
#include "widgets/displayview.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lanvor {

namespace {

// Besides the progress updates, this is the wait before onTakeoverEnd() looks again when a run is
// in its way.
constexpr int ProgressTickMs = 1000;
constexpr int CheckParallel = 16;

// Rounds to the nearest second before splitting, so 59600 ms counts as 60 s and reads 1:00, and
// 125400 ms reads 2:05. Minutes are not folded into hours: 3600000 ms reads 60:00.
QString minutes(qint64 ms)
{
    const qint64 seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString swatch(SiteDoorModel::Mark mark, const QString &text)
{
    // The text is escaped because the legend is a rich text label: a "<" or "&" in a translation
    // would otherwise be taken as markup.
    return QStringLiteral("<span style=\"background-color:%1;color:black\">&nbsp;%2&nbsp;</span>")
        .arg(SiteDoorModel::markColor(mark).name(), text.toHtmlEscaped());
}

QString fieldText(SiteField field)
{
    // With no default label a compiler can still warn when a new field has no case here. Icon
    // leaves the switch for the return below it, so every path gives a text.
    switch (field) {
    case SiteField::Mode:
        return SiteWindow::tr("mode");
    case SiteField::Title:
        return SiteWindow::tr("title");
    case SiteField::Install:
        return SiteWindow::tr("install");
    case SiteField::Message:
        return SiteWindow::tr("message");
    case SiteField::Icon:
        break;
    }
    return SiteWindow::tr("icon");
}

// Set on a bus's item once its check has ended.
constexpr int CheckedRole = Qt::UserRole;

// A bus's line in the Buses pane, in the caption language.
QString busCheckText(const BusCheck &check, bool checked)
{
    const QString bus = QStringLiteral("%1:%2").arg(check.bus.host).arg(check.bus.port);
    // Tested before the result, because check() fills the waiting entries with Result::Failed.
    // Without this a bus still being tried would read as failed.
    if (!checked)
        return SiteWindow::tr("%1:%2 checking").arg(check.bus.host).arg(check.bus.port);
    switch (check.result) {
    case BusCheck::Result::Reachable:
        return SiteWindow::tr("%1 reachable (%2 ms)").arg(bus).arg(check.ms);
    case BusCheck::Result::Refused:
        return SiteWindow::tr("%1 refused").arg(bus);
    case BusCheck::Result::TimedOut:
        return SiteWindow::tr("%1 timed out").arg(bus);
    case BusCheck::Result::NotFound:
        return SiteWindow::tr("%1 not found").arg(bus);
    case BusCheck::Result::Failed:
        break;
    }
    // Both values go into one arg() call, so a "%1" or "%2" inside the host or the error text is
    // not taken for a placeholder.
    return SiteWindow::tr("%1 failed: %2").arg(bus, plainLinkError(check.error));
}

// The Column cell of an error: every row says where to look.
QString errorPlace(const SiteError &error)
{
    // From the most exact place to the least: a named column, a column the header lacks, a cell
    // number beyond the header, then the row or the file. An error with row 7 and nothing else
    // reads "the whole row"; one with row 0 reads "the whole file".
    if (!error.column.isEmpty())
        return error.column;
    if (!error.missingColumn.isEmpty())
        return SiteWindow::tr("%1 (missing)").arg(error.missingColumn);
    if (error.cell > 0)
        return SiteWindow::tr("cell %1, past the header").arg(error.cell);
    return error.row > 0 ? SiteWindow::tr("the whole row") : SiteWindow::tr("the whole file");
}

// Why a filter "@NAME" shows no door: the groups there are; empty when it shows some, or is no
// group.
QString unknownGroupText(const QString &filter, const QList<SiteDoor> &doors)
{
    const QString text = filter.trimmed();
    if (!text.startsWith(QLatin1Char('@')))
        return {};
    // chooses() is called for what the selection gathers along the way, so its answer is dropped.
    // Every door has to pass through it before unmatched() and groups() are asked, or a group
    // found only on a later door would be reported as unknown.
    DoorSelection selection({text});
    for (const SiteDoor &door : doors)
        selection.chooses(door);
    if (selection.unmatched(QString()).isEmpty())
        return {};
    const QStringList groups = selection.groups();
    if (groups.isEmpty())
        return SiteWindow::tr("No door of this site is in a group");
    return SiteWindow::tr("No door is in group '%1'; the groups: %2")
        .arg(text.sliced(1), groups.join(QStringLiteral(", ")));
}

} // namespace

std::optional<QString> DesktopSiteFileDialog::chooseSiteFile(QWidget *parent,
                                                             const QString &startFolder)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, SiteWindow::tr("Open Site File"), startFolder,
        SiteWindow::tr("Site files (*.csv *.txt *.tsv);;All files (*)"));
    // Qt gives an empty string when the dialog is cancelled. It becomes nullopt here, so
    // chooseSite() can tell a cancel from a choice without knowing that convention.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

SiteWindow::SiteWindow(TrafficRecorder *traffic,
                       std::function<SiteOpenOptions()> options,
                       SiteFileDialog *dialog,
                       ErrorDisplay *errors,
                       QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_traffic(traffic)
    , m_options(std::move(options))
    , m_dialog(dialog)
    , m_errorDisplay(errors)
{
    // A dialog passed in stays the caller's and has to outlive the window, since chooseSite() uses
    // the raw pointer. Only the fallback made here is owned, through m_ownDialog.
    if (!m_dialog) {
        m_ownDialog = std::make_unique<DesktopSiteFileDialog>();
        m_dialog = m_ownDialog.get();
    }
    setObjectName(QStringLiteral("siteWindow"));

    m_model = new SiteDoorModel(this);
    auto *doorFilter = new SiteDoorFilter(this);
    m_proxy = doorFilter;
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(SiteDoorModel::SortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(true);

    m_open = new QPushButton(this);
    m_open->setAutoDefault(false);
    m_fileLabel = new QLabel(this);
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored keeps the label's text out of the window's minimum width, so a long path is cut off
    // rather than forcing the window wider.
    m_fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_filter = new QLineEdit(this);
    m_filter->setClearButtonEnabled(true);
    m_filter->setMinimumWidth(200);
    auto *filterLabel = new QLabel(this);
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    filterLabel->setBuddy(m_filter);
    m_legend = new QLabel(this);
    m_legend->setTextFormat(Qt::RichText);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("rereadNotice"));
    m_notice->hide();
    m_encoding = new SiteEncodingChoice(this);

    m_view = new QTableView(this);
    m_view->setModel(m_proxy);
    m_view->setSortingEnabled(true);
    // Has to come after setSortingEnabled(), which sorts at once by the header's current section.
    m_view->sortByColumn(-1, Qt::AscendingOrder); // the file's order until a header is clicked
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setIconSize(QSize(IconWidth, IconHeight));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(
        qMax(m_view->fontMetrics().height(), IconHeight) + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Lets eventFilter() see Enter and Return before the table handles them itself.
    m_view->installEventFilter(this);

    auto *errorsPage = new QWidget(this);
    auto *errorsLayout = new QVBoxLayout(errorsPage);
    errorsLayout->setContentsMargins(0, 0, 0, 0);
    auto *errorsHeading = new QLabel(errorsPage);
    errorsHeading->setObjectName(QStringLiteral("errorsHeading"));
    errorsHeading->setWordWrap(true);
    m_errors = new QTableWidget(0, 3, errorsPage);
    m_errors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_errors->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_errors->verticalHeader()->hide();
    m_errors->horizontalHeader()->setStretchLastSection(true);
    m_errors->setWordWrap(false);
    errorsLayout->addWidget(errorsHeading);
    errorsLayout->addWidget(m_errors);

    m_pages = new QStackedWidget(this);
    // The order counts: showSite() picks page 0 for the doors and page 1 for the errors by number.
    m_pages->addWidget(m_view);
    m_pages->addWidget(errorsPage);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_display = new DisplayView(side);
    m_display->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_wanted = new QCheckBox(side);
    m_displayNote = new QLabel(side);
    m_displayNote->setWordWrap(true);
    m_busesLabel = new QLabel(side);
    m_buses = new QListWidget(side);
    m_busesLabel->setBuddy(m_buses);
    sideLayout->addWidget(m_display);
    sideLayout->addWidget(m_wanted);
    sideLayout->addWidget(m_displayNote);
    sideLayout->addWidget(m_busesLabel);
    sideLayout->addWidget(m_buses, 1);

    m_scheduleView = new ScheduleChangesView(this);
    m_tabs = new QTabWidget(this);
    // The tabs start without a text; retranslate() names them by index, so this order and the
    // numbers there belong together.
    m_tabs->addTab(m_pages, QString());
    m_tabs->addTab(m_scheduleView, QString());
    m_showAt = new ShowAtBar(this);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setChildrenCollapsible(false);

    m_summary = new QLabel(this);
    m_applyChanged = new QPushButton(this);
    m_applySelected = new QPushButton(this);
    m_applyShown = new QPushButton(this);
    m_applyShown->setObjectName(QStringLiteral("applyShownButton"));
    m_applyShown->hide(); // while a filter is set
    m_check = new QPushButton(this);
    m_cancel = new QPushButton(this);
    m_emergency = new QPushButton(this);
    m_emergency->setObjectName(QStringLiteral("emergencyButton"));
    for (QPushButton *button :
         {m_applyChanged, m_applySelected, m_applyShown, m_check, m_cancel, m_emergency})
        button->setAutoDefault(false);
    m_banner = new TakeoverBanner(this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(true);
    m_progressText = new QLabel(this);

    // The language is asked for at each call rather than stored, so a sheet follows a change made
    // after the window was built. Without options it is index 0.
    m_sheets = new SiteSheetActions(
        this, [this] { return m_options ? m_options().languageIndex : 0; }, m_errorDisplay);
    auto *top = new QHBoxLayout;
    top->addWidget(m_open);
    top->addWidget(m_sheets->templateButton());
    top->addWidget(m_fileLabel, 1);
    top->addWidget(filterLabel);
    top->addWidget(m_filter);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_applyChanged);
    bottom->addWidget(m_applySelected);
    bottom->addWidget(m_applyShown);
    bottom->addWidget(m_check);
    bottom->addWidget(m_emergency);
    bottom->addWidget(m_sheets->exportButton());
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_progress, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_banner);
    layout->addWidget(m_legend);
    layout->addWidget(m_notice);
    layout->addWidget(m_encoding);
    layout->addWidget(m_showAt);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_summary);
    layout->addLayout(bottom);
    layout->addWidget(m_progressText);

    setTabOrder(m_open, m_filter);
    setTabOrder(m_filter, m_view);
    setTabOrder(m_view, m_wanted);
    setTabOrder(m_wanted, m_buses);
    setTabOrder(m_buses, m_applyChanged);
    setTabOrder(m_applyChanged, m_applySelected);
    setTabOrder(m_applySelected, m_applyShown);
    setTabOrder(m_applyShown, m_check);
    setTabOrder(m_check, m_cancel);

    m_ticker = new QTimer(this);
    m_ticker->setInterval(ProgressTickMs);
    connect(m_ticker, &QTimer::timeout, this, &SiteWindow::updateProgress);

    m_apply = new SiteApply(&m_session, m_traffic, this);
    connect(m_apply, &SiteApply::doorStarted, this,
            [this](int door) { m_model->setProgress(door, tr("sending")); });
    connect(m_apply, &SiteApply::doorFinished, this, &SiteWindow::onDoorFinished);
    connect(m_apply, &SiteApply::finished, this, &SiteWindow::onApplyFinished);
    connect(m_apply, &SiteApply::timerNoteChanged, this,
            [this] { showProgressText(m_progressBase); });

    connect(m_open, &QPushButton::clicked, this, &SiteWindow::chooseSite);
    connect(m_encoding, &SiteEncodingChoice::encodingChosen, this, &SiteWindow::chooseEncoding);
    connect(m_filter, &QLineEdit::textChanged, doorFilter, &SiteDoorFilter::setFilterText);
    connect(m_view, &QTableView::doubleClicked, this, &SiteWindow::pickCurrentDoor);
    // setModel() above gave the view this selection model. Setting a model again would bring a new
    // one and leave this connection and the next on the old, which is why a new site goes into
    // m_model through setSession() instead.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SiteWindow::showDoor);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SiteWindow::updateButtons);
    connect(m_wanted, &QCheckBox::toggled, this, &SiteWindow::showDoor);
    connect(m_showAt, &ShowAtBar::momentChosen, this, [this] {
        // A run sends what the doors want now, so the session must not be moved to another moment
        // under it.
        if (isApplying())
            return;
        m_session.showAt(m_showAt->chosen());
        m_model->refresh();
        showDoor();
        updateSummary();
        updateButtons();
    });
    // Rows change one by one during an apply: the picture and the summary follow once per
    // turn of the event loop, not once per row.
    m_viewRefresh = new QTimer(this);
    // Starting a single-shot timer that is already waiting only restarts it, so forty rows changed
    // in one turn of the event loop give one timeout and one recount of all the plans.
    m_viewRefresh->setSingleShot(true);
    m_viewRefresh->setInterval(0);
    connect(m_viewRefresh, &QTimer::timeout, this, [this] {
        showDoor();
        updateSummary();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, m_viewRefresh, qOverload<>(&QTimer::start));
    connect(m_applyChanged, &QPushButton::clicked, this, &SiteWindow::applyChanged);
    connect(m_applySelected, &QPushButton::clicked, this, &SiteWindow::applySelected);
    connect(m_applyShown, &QPushButton::clicked, this, &SiteWindow::applyShown);
    // The shown doors' count follows the filter.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &SiteWindow::updateButtons);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &SiteWindow::updateButtons);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &SiteWindow::updateButtons);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &SiteWindow::updateButtons);
    // Needed besides the proxy's signals: a text that hides no door changes no rows, yet the
    // button has to appear. Slots run in the order they were connected, so the filter has the new
    // text before the shown rows are counted here.
    connect(m_filter, &QLineEdit::textChanged, this, &SiteWindow::updateButtons);
    connect(m_check, &QPushButton::clicked, this, &SiteWindow::check);
    connect(m_emergency, &QPushButton::clicked, this, &SiteWindow::openTakeoverDialog);
    connect(m_banner, &TakeoverBanner::endRequested, this, &SiteWindow::endTakeovers);
    auto *emergencyShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    connect(emergencyShortcut, &QShortcut::activated, this, &SiteWindow::openTakeoverDialog);
    // A takeover ends on time without anyone at the keyboard: the table and banners follow.
    m_takeoverEnd = new QTimer(this);
    m_takeoverEnd->setSingleShot(true);
    connect(m_takeoverEnd, &QTimer::timeout, this, &SiteWindow::onTakeoverEnd);
    connect(m_cancel, &QPushButton::clicked, this, &SiteWindow::cancel);
    auto *openShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), this);
    connect(openShortcut, &QShortcut::activated, this, &SiteWindow::chooseSite);
    // Esc stops an apply after its line in flight, as it stops an upload; else it closes.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isApplying())
            cancel();
        else
            close();
    });
    auto *closeShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
    auto *reloadShortcut = new QShortcut(QKeySequence::Refresh, this);
    connect(reloadShortcut, &QShortcut::activated, this, &SiteWindow::reload);

    // The file as the operator's editor or another run left it, not as it was when opened.
    m_watch = new SiteFileWatch(this);
    // A lambda, so that followFiles() is called with its default argument; a connection to the
    // member function itself would not supply one.
    connect(m_watch, &SiteFileWatch::changed, this, [this] { followFiles(); });

    // Only now, because retranslate() reaches the widgets made above and, through
    // updateTakeovers(), the m_takeoverEnd timer. A call placed earlier would go through pointers
    // not yet set.
    retranslate();
    showSite();
    // The table takes the room; the display keeps to the width it needs for a whole title.
    constexpr int Width = 1180;
    // If the display needs 300 pixels, the side pane gets 324 and the tabs the other 856 of the
    // 1180.
    const int sideWidth = m_display->minimumSizeHint().width() + 24;
    splitter->setSizes({Width - sideWidth, sideWidth});
    resize(Width, 640);
}

SiteWindow::~SiteWindow()
{
    // The apply records what it leaves midway in the session, which goes before the children.
    delete m_apply;
    // Detaching the model below may send signals that end in updateButtons() or showDoor().
    // isApplying() tests this pointer for null, so it must not be left pointing at the deleted
    // run.
    m_apply = nullptr;
    // m_session is a member and is destroyed with the window's own part, while the model is a
    // child and lives until the QObject base cleans up. It has to let go of the session first.
    m_model->setSession(nullptr);
}

// A fresh open, even for the path already shown: the bus list, the progress and the re-read notice
// are cleared, and an earlier agreement to read icons outside the folder no longer counts.
bool SiteWindow::openSite(const QString &path)
{
    return readSite(path, false);
}

// Reads the file and its record into m_session, up to three times: as asked, once more if icons
// outside the folder are allowed, and once more if another record is taken over. With again set,
// the bus checks, the last run's progress and the icon agreement are kept. The result is true only
// for a site without errors; during a run nothing is read and it is false.
bool SiteWindow::readSite(const QString &path, bool again)
{
    if (isApplying())
        return false;
    // The model lets go before the session changes, so the table cannot ask for doors that are
    // being replaced. showSite() gives the session back if it is usable.
    m_model->setSession(nullptr);
    SiteOpenOptions options = m_options ? m_options() : SiteOpenOptions();
    options.fileEncoding = fileEncodingFor(path);
    // Read again, the file keeps what the operator allowed it.
    options.iconsAnywhere = options.iconsAnywhere || (again && m_iconsAnywhere);
    // Stamped before the read: a save during it is seen at the next look.
    m_watch->watch(path, defaultStatePath(path));
    m_watch->siteRead();
    m_session.open(path, options);
    // Reading the state folds its journal, which is no change of anyone else's.
    m_watch->stateRead();
    m_iconsAnywhere = options.iconsAnywhere;
    // Icon cells that lead out of the site's folder are read only when the operator agrees.
    if (const QStringList outside = m_session.file().iconsOutside; !outside.isEmpty()) {
        // With no confirmation to ask, the answer counts as no. The answer goes into
        // m_iconsAnywhere, so a re-read after an edit does not put the same question again.
        options.iconsAnywhere =
            options.confirmation &&
            options.confirmation->confirm(
                this, tr("The site file names icon files outside its folder:\n\n%1\n\n"
                         "Open the site and read them?")
                          .arg(outside.join(QLatin1Char('\n'))));
        m_iconsAnywhere = options.iconsAnywhere;
        if (options.iconsAnywhere) {
            m_session.open(path, options);
            m_watch->stateRead();
        } else {
            // A refusal leaves no site open at all, rather than one without its icons: the empty
            // session makes the code below stop watching the path and return false.
            m_session = SiteSession();
        }
    }
    // A file saved under a new name goes on with its readers' history, if the operator says so.
    if (m_session.isUsable()) {
        const QString state = m_sheets->stateFor(m_session, options.confirmation);
        // An empty path keeps the record already read. Otherwise the site is opened again with the
        // other record, because the doors' plans come from comparing the two. As above, the watch
        // is set before the read and told of the record after it.
        if (!state.isEmpty()) {
            options.statePath = state;
            m_watch->watch(path, state);
            m_watch->siteRead();
            m_session.open(path, options);
            m_watch->stateRead();
        }
    }
    // The watch was set before the read, so it has to be taken back when nothing came of it, as
    // after a refused icon question. Otherwise edits to a file that is not open would be reported.
    if (!m_session.isOpen())
        m_watch->watch({}, {});
    if (!again) {
        m_buses->clear();
        m_checks.clear();
        // What the last run did belongs to the file it ran on.
        m_progress->reset();
        m_progressText->clear();
        m_reread = Reread::None;
    }
    showSite();
    if (!m_session.isOpen())
        return false;
    // A file with errors is open too and is announced as well; whether its doors can be applied is
    // told by the return value alone.
    Q_EMIT siteOpened(path);
    return m_session.isUsable();
}

void SiteWindow::reload()
{
    followFiles(true);
}

// Reads again what changed on disk and returns whether it read anything. A changed site file takes
// the full way through readSite(); a changed record alone is only reloaded into the session, which
// leaves the table's rows as they are. With force both are read without asking the watch. During a
// run it does nothing, and onApplyFinished() calls it again to catch up.
bool SiteWindow::followFiles(bool force)
{
    if (!m_session.isOpen() || isApplying())
        return false;
    const bool site = force || m_watch->siteChanged();
    const bool state = site || m_watch->stateChanged();
    if (!state)
        return false;
    if (site) {
        // The same doors stay picked, wherever the edit moved their rows.
        const int current = currentDoor();
        // Remembered by name, because a door's index is its place in the file: with a row added at
        // the top, door 3 becomes door 4. The name has to be copied before readSite() replaces the
        // doors.
        const QString currentName = current >= 0 ? m_session.doors()[current].name : QString();
        QSet<QString> selected;
        for (int door : selectedDoors())
            selected.insert(m_session.doors()[door].name);
        readSite(m_session.path(), true);
        if (m_session.isUsable()) {
            QItemSelection rows;
            QModelIndex currentIndex;
            for (int door = 0; door < m_session.doors().size(); ++door) {
                const QString &name = m_session.doors()[door].name;
                const QModelIndex index = m_proxy->mapFromSource(m_model->index(door, 0));
                // The filter hides this door, so it has no row to select.
                if (!index.isValid())
                    continue;
                if (selected.contains(name))
                    rows.select(index, index);
                if (name == currentName)
                    currentIndex = index;
            }
            // NoUpdate moves the current row without touching the selection, which is set
            // separately below. If the door is gone from the file, the first row that showSite()
            // chose stays current.
            if (currentIndex.isValid())
                m_view->selectionModel()->setCurrentIndex(currentIndex,
                                                          QItemSelectionModel::NoUpdate);
            // This also runs with no rows: clearing takes away the selection showSite() put on the
            // first row, so "Apply selected" does not pick up a door the operator never chose.
            m_view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        }
    } else {
        const bool wasUsable = m_session.isUsable();
        const bool read = m_session.reloadState();
        m_watch->stateRead();
        // When the site could not be used before or cannot now, the table and the error page
        // change places, which needs showSite(). Otherwise a refresh is enough and keeps the
        // selection and the column widths.
        if (!read || !wasUsable) {
            showSite();
        } else {
            m_model->refresh();
            showDoor();
            updateSummary();
        }
    }
    // The operator's own request outranks what was found, and the site file outranks the record,
    // since reading the site reads its record too. retranslate() below turns this and the time
    // into the notice.
    m_reread = force ? Reread::Asked : site ? Reread::Site : Reread::State;
    m_rereadAt = QTime::currentTime();
    retranslate();
    return true;
}

void SiteWindow::chooseSite()
{
    if (isApplying())
        return;
    const QString folder =
        m_session.isOpen() ? QFileInfo(m_session.path()).absolutePath() : QDir::currentPath();
    const std::optional<QString> path = m_dialog->chooseSiteFile(this, folder);
    if (path)
        openSite(*path);
}

void SiteWindow::rememberEncodingsIn(const SettingsLocation &settings)
{
    m_encodingStore = settings;
    // Forgetting the file makes the next fileEncodingFor() look into the new settings, even if the
    // path is the same as before.
    m_encodingFile.clear();
    m_sheets->rememberHistoriesIn(settings);
}

// Keeps the encoding of one file at a time, under its absolute path, so a relative and an absolute
// spelling count as the same file. The settings are read only when the file changes. Without
// settings a choice lasts until another file is opened.
QString SiteWindow::fileEncodingFor(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    if (file != m_encodingFile) {
        m_encodingFile = file;
        m_fileEncoding.clear();
        if (m_encodingStore) {
            SettingsStore store(*m_encodingStore);
            m_fileEncoding = readSiteEncoding(store, file);
        }
    }
    return m_fileEncoding;
}

void SiteWindow::chooseEncoding(const QString &encoding)
{
    if (!m_session.isOpen() || isApplying())
        return;
    // Called for its effect: it makes m_encodingFile the open file before the choice is stored.
    // Otherwise readSite() could take the path for a new one and clear the encoding just chosen.
    fileEncodingFor(m_session.path());
    m_fileEncoding = encoding;
    if (m_encodingStore) {
        SettingsStore store(*m_encodingStore);
        saveSiteEncoding(store, m_encodingFile, encoding);
    }
    readSite(m_session.path(), true);
}

// Brings every part of the window in line with m_session, which is in one of three states: closed,
// open with errors, or usable. Only a usable session goes to the model; one with errors fills the
// error page instead, and a closed one leaves an empty table.
void SiteWindow::showSite()
{
    m_encoding->showFile(m_session.isOpen() ? &m_session.file() : nullptr, m_fileEncoding);
    const bool usable = m_session.isUsable();
    // The session is new after a read, so it is told the moment still chosen in the bar. This
    // comes before the model gets it, so the rows are first drawn for that moment.
    m_session.showAt(m_showAt->chosen());
    m_model->setSession(usable ? &m_session : nullptr);
    m_scheduleView->show(m_session, siteNow());
    m_legend->setVisible(usable);
    m_errors->setRowCount(0);
    if (m_session.isOpen() && !usable) {
        const QList<SiteError> errors = m_session.errors();
        const QString siteName = QFileInfo(m_session.path()).fileName();
        m_errors->setRowCount(int(errors.size()));
        for (int i = 0; i < errors.size(); ++i) {
            const SiteError &error = errors[i];
            // The schedule's errors share the list: they name their file.
            const QString row = error.row > 0 ? QString::number(error.row) : QString();
            // An error in row 7 of the site file shows "7"; one in row 3 of another file shows
            // that file's name first, as in "plan.csv:3".
            m_errors->setItem(
                i, 0,
                new QTableWidgetItem(error.file == siteName || error.file.isEmpty()
                                         ? row
                                         : QStringList{error.file, row}.join(QLatin1Char(':'))));
            m_errors->setItem(i, 1, new QTableWidgetItem(errorPlace(error)));
            auto *why = new QTableWidgetItem(error.reason);
            why->setToolTip(error.reason);
            m_errors->setItem(i, 2, why);
        }
        m_errors->resizeColumnToContents(0);
        m_errors->resizeColumnToContents(1);
        m_pages->setCurrentIndex(1);
    } else {
        m_pages->setCurrentIndex(0);
        if (usable) {
            m_view->resizeColumnsToContents();
            // Fitted to the contents, but at most 24 average characters wide, so one long text
            // does not push the other columns out of view. The last column still takes what room
            // is left.
            const int widest = 24 * m_view->fontMetrics().averageCharWidth();
            for (int column = 0; column < SiteDoorModel::ColumnCount; ++column)
                m_view->setColumnWidth(column, qMin(m_view->columnWidth(column), widest));
            m_view->setColumnWidth(SiteDoorModel::IconColumn, IconWidth + 12);
            if (m_proxy->rowCount() > 0)
                m_view->setCurrentIndex(m_proxy->index(0, 0));
        }
    }
    retranslate();
    showDoor();
    updateSummary();
    updateButtons();
}

// The index into m_session.doors(), which is the source model's row and not the row on screen:
// sorting and filtering move only the proxy's rows. It is -1 without a current row or a usable
// site, so callers test it before using it.
int SiteWindow::currentDoor() const
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || !m_session.isUsable())
        return -1;
    return m_proxy->mapToSource(current).row();
}

void SiteWindow::selectDoor(int door)
{
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(door, 0));
    // A door the filter hides has no row in the view; the current one then stays.
    if (index.isValid())
        m_view->setCurrentIndex(index);
}

QList<int> SiteWindow::selectedDoors() const
{
    QList<int> doors;
    if (!m_session.isUsable())
        return doors;
    for (const QModelIndex &row : m_view->selectionModel()->selectedRows())
        doors.append(m_proxy->mapToSource(row).row());
    return doors;
}

void SiteWindow::showDoor()
{
    const int door = currentDoor();
    // Without a door there is nothing to draw (the view's own empty text is the simulator's).
    m_display->setVisible(door >= 0);
    m_wanted->setVisible(door >= 0);
    if (door < 0) {
        m_display->setReader(std::nullopt);
        m_displayNote->clear();
        return;
    }
    const SiteDoor &site = m_session.doors()[door];
    // Filled by siteDisplayState() with the fields whose content on the reader is in doubt. The
    // flag tells the two kinds apart: true for a send that failed midway, false for a field never
    // sent. The loop below sorts them into the two notes.
    QList<std::pair<SiteField, bool>> unsure;
    // Another moment than now can only be shown as wanted: nothing was sent for it.
    const bool wanted = m_wanted->isChecked() || !m_session.followsNow();
    const ReaderState state = siteDisplayState(m_session, door, wanted, &unsure);
    // The controller number is padded to two digits and the reader's is not: controller 7 with
    // reader 3 gives "07" and "3". A longer number is left whole.
    m_display->setReader(ReaderKey{QByteArray::number(site.controller).rightJustified(2, '0'),
                                   QByteArray::number(site.reader)},
                         state);
    QStringList never;
    QStringList unknown;
    for (const auto &[field, isUnknown] : unsure)
        (isUnknown ? unknown : never).append(fieldText(field));
    QStringList notes{wanted ? tr("%1 after an apply of the file").arg(site.name)
                             : tr("%1 as last sent").arg(site.name)};
    if (!never.isEmpty())
        notes.append(tr("Never sent: %1").arg(never.join(QStringLiteral(", "))));
    if (!unknown.isEmpty())
        notes.append(
            tr("Not known (a send failed midway): %1").arg(unknown.join(QStringLiteral(", "))));
    m_displayNote->setText(notes.join(QLatin1Char('\n')));
}

void SiteWindow::pickCurrentDoor()
{
    const int door = currentDoor();
    if (door >= 0)
        Q_EMIT doorPicked(pickDoor(m_session, door));
}

bool SiteWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key and Enter the one on the keypad. Returning true ends the event
        // here, so the table does not act on the key as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickCurrentDoor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Works everything out afresh from the session, the run, the check and the filter, and keeps
// nothing between calls. It may therefore be called after any change and as often as needed, but
// has to be called when one of those changes without a signal.
void SiteWindow::updateButtons()
{
    const bool usable = m_session.isUsable();
    const bool applying = isApplying();
    const bool checking = m_checker != nullptr;
    m_open->setEnabled(!applying);
    m_sheets->updateButtons(usable, applying);
    m_encoding->setEnabled(!applying);
    // Apply sends what the doors want now: not while the table shows another moment.
    const bool now = m_session.followsNow();
    m_showAt->setEnabled(!applying);
    m_applyChanged->setEnabled(usable && !applying && now);
    m_applySelected->setEnabled(usable && !applying && now &&
                                m_view->selectionModel()->hasSelection());
    // "Apply changed" covers the doors the filter hides too; this is the way to send the rest.
    const bool filtered = usable && !m_filter->text().isEmpty();
    m_applyShown->setVisible(filtered);
    const int shown = m_proxy->rowCount();
    m_applyShown->setText(shown == 1 ? tr("Apply show&n (1 door)")
                                     : tr("Apply show&n (%1 doors)").arg(shown));
    m_applyShown->setEnabled(filtered && !applying && now && m_proxy->rowCount() > 0);
    m_filter->setToolTip(usable ? unknownGroupText(m_filter->text(), m_session.doors())
                                : QString());
    // Unlike the apply buttons it stays on during a run, since a check sends nothing. It is off
    // only while another check is under way, because m_checker holds one at a time.
    m_check->setEnabled(usable && !checking);
    m_cancel->setEnabled(applying && !m_apply->isCancelling());
    m_emergency->setEnabled(usable && !applying);
    m_banner->setEndEnabled(usable && !applying);
    for (TakeoverBanner *banner : std::as_const(m_otherBanners)) {
        if (banner)
            banner->setEndEnabled(usable && !applying);
    }
}

TakeoverDialog *SiteWindow::takeoverDialog() const
{
    return m_takeoverDialog;
}

void SiteWindow::openTakeoverDialog()
{
    if (!m_session.isUsable() || isApplying())
        return;
    // One dialog at a time: a second request brings the first forward, with what was already
    // entered in it.
    if (m_takeoverDialog) {
        m_takeoverDialog->raise();
        m_takeoverDialog->activateWindow();
        return;
    }
    const SiteOpenOptions options = m_options ? m_options() : SiteOpenOptions();
    m_takeoverDialog = new TakeoverDialog(m_session, selectedDoors(), options.pictures, this);
    m_takeoverDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_takeoverDialog, &QDialog::accepted, this,
            [this, dialog = m_takeoverDialog.data()] { startTakeover(*dialog); });
    // open() returns at once and the answer comes through accepted. The files may be read again
    // while the dialog stands, which is why startTakeover() tests the session and the run once
    // more.
    m_takeoverDialog->open();
}

void SiteWindow::startTakeover(const TakeoverDialog &dialog)
{
    const TakeoverDraft &draft = dialog.draft();
    if (!draft.ok() || !m_session.isUsable() || isApplying())
        return;
    // Every door it covers changes at once: the operator sees how many before anything goes.
    Confirmation *confirmation = m_options ? m_options().confirmation : nullptr;
    const QString question = tr("Send takeover '%1' now?\n\nDoors: %2\nControllers: %3")
                                 .arg(draft.takeover.name)
                                 .arg(draft.doors.size())
                                 .arg(draft.controllers);
    if (confirmation && !confirmation->confirm(this, question))
        return;
    // A copy, because draft only refers into a dialog that deletes itself once it is closed.
    const SiteTakeover takeover = draft.takeover;
    startRun([this, takeover] { return m_apply->startTakeover(takeover); },
             tr("Takeover '%1' recorded; its doors show it already.").arg(takeover.name));
}

void SiteWindow::endTakeovers()
{
    startRun([this] { return m_apply->startRestore(); },
             tr("Takeovers ended; every door shows what the file wants."));
}

void SiteWindow::followTakeovers(TakeoverBanner *banner)
{
    m_otherBanners.append(banner);
    // Ended from elsewhere, the restore's progress is here.
    connect(banner, &TakeoverBanner::endRequested, this, [this] {
        show();
        raise();
        endTakeovers();
    });
    // The new banner is brought up to date at once, instead of staying blank until the next
    // takeover begins or ends.
    updateTakeovers();
    updateButtons();
}

void SiteWindow::onTakeoverEnd()
{
    // Past its end, the doors it covered go back as the file has them, as the next apply would
    // send them; a run under way first ends.
    if (isApplying()) {
        m_takeoverEnd->start(ProgressTickMs);
        return;
    }
    // Moves the takeovers now past their end into m_ending, which the loop below reads. The call
    // has to come first, as the timer may be the first to notice the end.
    updateTakeovers();
    QList<int> doors;
    for (const SiteTakeover &ended : std::as_const(m_ending)) {
        for (int door = 0; door < m_session.doors().size(); ++door) {
            // Two takeovers ending together can cover the same door; it is listed once.
            if (ended.covers(m_session.doors()[door]) && !doors.contains(door))
                doors.append(door);
        }
    }
    // Emptied before the run starts: startRun() calls updateTakeovers(), which would otherwise
    // find the same takeovers waiting and set the timer to fire at once again.
    m_ending.clear();
    m_model->refresh();
    showDoor();
    updateSummary();
    if (!doors.isEmpty()) {
        // startApply() returns as soon as the run has started or been refused, so the flag covers
        // a start error alone. A write error at the end of the run is still shown.
        m_quietStart = true;
        startApply(doors);
        m_quietStart = false;
    }
}

// Compares the takeovers in force now with those of the last call, kept in m_inForce, to find the
// ones that ran out in between; then updates the banners and sets the timer for the next end. It
// also runs after each re-read and run, so it must not lose or repeat an ended takeover.
void SiteWindow::updateTakeovers()
{
    const QDateTime now = siteNow();
    const QList<SiteTakeover> inForce =
        m_session.isUsable() ? m_session.takeoversInForce() : QList<SiteTakeover>();
    // One past its end goes on to onTakeoverEnd(), whoever noticed it first: a re-read of the
    // files may come before the timer.
    for (const SiteTakeover &was : std::as_const(m_inForce)) {
        const auto named = [&was](const SiteTakeover &t) {
            return t.name == was.name;
        };
        // Takeovers are told apart by name. One ended by hand before its time does not pass,
        // because its end still lies ahead and startRestore() sees to its doors. The last test
        // keeps one that is already waiting from being added twice.
        if (was.end.isValid() && was.end <= now &&
            std::none_of(inForce.cbegin(), inForce.cend(), named) &&
            std::none_of(m_ending.cbegin(), m_ending.cend(), named))
            m_ending.append(was);
    }
    m_inForce = inForce;
    m_banner->showTakeovers(inForce, now);
    for (TakeoverBanner *banner : std::as_const(m_otherBanners)) {
        if (banner)
            banner->showTakeovers(inForce, now);
    }
    QDateTime next;
    for (const SiteTakeover &takeover : inForce) {
        if (takeover.end.isValid() && (!next.isValid() || takeover.end < next))
            next = takeover.end;
    }
    // Looked at again within the hour, whatever the clock did meanwhile.
    constexpr qint64 LongestWaitMs = 60 * 60 * 1000;
    if (!m_ending.isEmpty())
        m_takeoverEnd->start(0);
    else if (next.isValid())
        m_takeoverEnd->start(int(qBound<qint64>(0, now.msecsTo(next) + 1, LongestWaitMs)));
    else
        m_takeoverEnd->stop();
}

void SiteWindow::updateSummary()
{
    if (!m_session.isUsable()) {
        m_summary->setText(m_session.isOpen() ? tr("Nothing can be applied until the file is "
                                                   "mended.")
                                              : QString());
        return;
    }
    int doors = 0;
    std::array<int, SiteFieldCount> fields{};
    for (int i = 0; i < m_session.doors().size(); ++i) {
        // Counts doors and fields apart, so the field counts can add up to more than the doors. Of
        // three doors, two needing only a new title give "2 of 3 doors to change: title 2".
        const SiteDoorPlan plan = m_session.plan(i);
        if (plan.isEmpty())
            continue;
        ++doors;
        for (const SiteFieldChange &change : plan.changes)
            ++fields[int(change.field)];
    }
    QStringList parts;
    for (int f = 0; f < SiteFieldCount; ++f) {
        if (fields[f] > 0)
            parts.append(QStringLiteral("%1 %2").arg(fieldText(SiteField(f))).arg(fields[f]));
    }
    QString text = tr("%1 of %2 doors to change").arg(doors).arg(m_session.doors().size());
    if (!parts.isEmpty())
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    m_summary->setText(text);
}

void SiteWindow::updateProgress()
{
    const int total = m_apply ? m_apply->total() : 0;
    // Before the first run there is nothing to count, and the bar and the line under it are left
    // alone.
    if (total == 0)
        return;
    // The bar counts what reached the readers; a door a cancel never reached is not done.
    m_progress->setMaximum(total);
    m_progress->setValue(m_apply->set());
    const int set = m_apply->set();
    const int failed = m_apply->failed();
    const int notStarted = m_apply->notStarted();
    // After a cancel the doors not started are named even when there are none. Ten doors with six
    // set and one failed read "6 of 10 doors set, 1 failed, 3 not started (cancelled)".
    QString text = notStarted > 0 || (m_cancelled && !isApplying())
                       ? tr("%1 of %2 doors set, %3 failed, %4 not started")
                             .arg(set)
                             .arg(total)
                             .arg(failed)
                             .arg(notStarted)
                       : tr("%1 of %2 doors set, %3 failed").arg(set).arg(total).arg(failed);
    if (isApplying() && m_apply->isCancelling())
        text += QStringLiteral("; ") + tr("cancelling after the line in flight");
    else if (isApplying())
        text += QStringLiteral(", ") + tr("about %1 left").arg(minutes(m_apply->leftMs()));
    else if (m_cancelled)
        text += QLatin1Char(' ') + tr("(cancelled)");
    showProgressText(text);
}

// The service manager's word on a takeover's timer comes when it comes, after what the run says.
void SiteWindow::showProgressText(const QString &text)
{
    // Kept without the note, so that when the note changes the line is built again from this text
    // and the new note replaces the old one instead of being added after it.
    m_progressBase = text;
    const QString note = m_apply->timerNote();
    m_progressText->setText(note.isEmpty() ? text : text + QStringLiteral("; ") + note);
}

// Each apply sends what the file says now: an edit the watcher has not reported yet is read
// first (the doors are then chosen from the file as read). The record is the apply's to read,
// under its lock.
void SiteWindow::applyChanged()
{
    if (!isApplying() && m_watch->siteChanged())
        followFiles();
    QList<int> doors;
    for (int i = 0; i < m_session.doors().size(); ++i)
        doors.append(i);
    startApply(doors);
}

void SiteWindow::applySelected()
{
    if (!isApplying() && m_watch->siteChanged())
        followFiles();
    // Asked only after the re-read, which moves the selection to the same names; indexes taken
    // before it could mean other doors.
    startApply(selectedDoors());
}

void SiteWindow::applyShown()
{
    if (!isApplying() && m_watch->siteChanged())
        followFiles();
    QList<int> doors;
    if (m_session.isUsable()) {
        // Goes through the proxy, so it takes the rows the filter leaves, in the order the table
        // is sorted, and turns each into an index of the session's doors.
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            doors.append(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
    }
    startApply(doors);
}

void SiteWindow::startApply(const QList<int> &doors)
{
    startRun([this, doors] { return m_apply->start(doors); },
             tr("Nothing to send: every door shows what the file wants."));
}

// The one way into a run, for applies, takeovers and restores alike. start() begins it and returns
// how many doors it will send to; 0 means either that it could not start, with the reason in
// startError(), or that there is nothing to send, for which the text in the second argument is
// shown. The steps around it keep the table, the watch and the notice in line with the record the
// run has just read.
void SiteWindow::startRun(const std::function<int()> &start, const QString &nothing)
{
    if (!m_session.isUsable() || isApplying())
        return;
    // Every run sends what the doors want now (a takeover's too): the table shows now again.
    if (!m_session.followsNow())
        m_showAt->choose(std::nullopt);
    // Asked before start(), because stateRead() below makes the watch take the record as known.
    // Asked later, an outside change read along with the run would go without its notice.
    const bool stateChanged = m_watch->stateChanged();
    m_cancelled = false;
    m_apply->setPaceScale(m_paceScale);
    // Zero or less stands for "not set" and gives the default; check() does the same.
    m_apply->setConnectTimeout(m_connectTimeoutMs > 0 ? m_connectTimeoutMs : SiteConnectTimeoutMs);
    m_model->clearProgress();
    const int started = start();
    // The apply read the record again: the table shows what it planned against.
    m_watch->stateRead();
    updateTakeovers();
    if (stateChanged) {
        m_reread = Reread::State;
        m_rereadAt = QTime::currentTime();
        retranslate();
    }
    // Reading the record again can leave the session unusable, and then the error page has to
    // replace the table.
    if (!m_session.isUsable())
        showSite();
    else
        m_model->refresh();
    if (started == 0) {
        if (!m_apply->startError().isEmpty()) {
            m_progressText->setText(m_apply->startError());
            // Nobody asked for a run at a takeover's end: the line below says why it waits.
            if (m_errorDisplay && !m_quietStart)
                m_errorDisplay->showError(m_apply->startError());
            updateButtons();
            return;
        }
        showProgressText(nothing);
        updateButtons();
        return;
    }
    // Only the doors the run took up are marked, which may be fewer than were asked for. This
    // follows clearProgress() and the refresh, so the marks stay until the doors are done.
    for (int door : m_apply->queuedDoors())
        m_model->setProgress(door, tr("queued"));
    m_progress->setMaximum(m_apply->total());
    m_progress->setValue(0);
    m_ticker->start();
    updateProgress();
    updateButtons();
}

void SiteWindow::cancel()
{
    if (!isApplying())
        return;
    // The run goes on until its line in flight is done and then ends in onApplyFinished() like any
    // other. The flag outlives it, so the last text can say that it was cancelled; the next
    // startRun() clears it.
    m_cancelled = true;
    m_apply->cancel();
    updateProgress();
    updateButtons();
}

bool SiteWindow::isApplying() const
{
    // The null test matters while the window is being built and taken down, when updateButtons()
    // can be reached without a run object.
    return m_apply && m_apply->isRunning();
}

void SiteWindow::setPaceScale(double scale)
{
    m_paceScale = scale;
}

void SiteWindow::setConnectTimeout(int ms)
{
    m_connectTimeoutMs = ms;
}

void SiteWindow::onDoorFinished(int door, const ReaderOutcome &)
{
    m_model->setProgress(door, QString());
    m_model->refreshDoor(door);
    updateProgress();
}

void SiteWindow::onApplyFinished()
{
    // What the apply wrote is no change on disk; what others changed meanwhile is.
    m_watch->stateRead();
    // Stopped before the last updateProgress(), which then writes the final figures that stay on
    // screen.
    m_ticker->stop();
    m_model->clearProgress();
    m_model->refresh();
    updateProgress();
    updateTakeovers();
    if (!m_apply->writeError().isEmpty() && m_errorDisplay)
        m_errorDisplay->showError(m_apply->writeError());
    updateButtons();
    // Changes reported during the run were passed over by followFiles(), so they are read now. It
    // comes last: the run's own writes are already marked as read above, and its errors have been
    // shown.
    followFiles();
}

void SiteWindow::check()
{
    if (!m_session.isUsable() || m_checker)
        return;
    m_checks.clear();
    QList<BusAddress> buses;
    QSet<QString> seen;
    for (const SiteDoor &door : m_session.doors()) {
        // Doors on the same host and port share one connection test. Host names do not depend on
        // case, so "Bus-A" and "bus-a" on one port count once, and the spelling met first is
        // shown.
        const QString key = QStringLiteral("%1:%2").arg(door.host.toLower()).arg(door.port);
        if (!seen.contains(key)) {
            seen.insert(key);
            buses.append({door.host, door.port});
        }
    }
    m_buses->clear();
    for (const BusAddress &bus : std::as_const(buses)) {
        // m_checks, the list's lines and buses are filled in the same order, because
        // onBusChecked() gets only an index into them. The Failed result is a filler that
        // busCheckText() does not read until the check is done.
        m_checks.append(BusCheck{bus, BusCheck::Result::Failed, 0, {}});
        m_buses->addItem(busCheckText(m_checks.constLast(), false));
    }
    m_checker = new SiteCheck(this);
    m_checker->setParallel(CheckParallel);
    m_checker->setConnectTimeout(m_connectTimeoutMs > 0 ? m_connectTimeoutMs
                                                        : SiteConnectTimeoutMs);
    connect(m_checker, &SiteCheck::checked, this, &SiteWindow::onBusChecked);
    connect(m_checker, &SiteCheck::finished, this, [this] {
        // Deleted later, since this runs inside the checker's own signal. The pointer is cleared
        // at once, so updateButtons() sees that a new check may start.
        m_checker->deleteLater();
        m_checker = nullptr;
        updateButtons();
    });
    updateButtons();
    // Started last, with the signals connected and the list filled, so a result that comes at once
    // finds its line.
    m_checker->start(buses);
}

void SiteWindow::onBusChecked(int index, const BusCheck &check)
{
    // openSite() clears the list even while a check is running, and a result that comes after that
    // has no line to go to.
    if (index < 0 || index >= m_buses->count())
        return;
    m_checks[index] = check;
    const QString text = busCheckText(check, true);
    const QColor colour = check.result == BusCheck::Result::Reachable
                              ? QColor(0xc8, 0xf0, 0xc8)
                              : SiteDoorModel::markColor(SiteDoorModel::Mark::Unknown);
    QListWidgetItem *item = m_buses->item(index);
    // Stays with the item, so retranslate() knows whether to write the result or "checking" in the
    // new language.
    item->setData(CheckedRole, true);
    item->setText(text);
    item->setToolTip(text);
    item->setBackground(colour);
    // The background does not follow the theme, so the text colour is fixed with it; a dark
    // theme's light text would hardly show on the pale green.
    item->setForeground(Qt::black);
}

// Takes a send made by hand, outside an apply, into the session's record, so the table compares
// the file with what the reader was really sent. The time is stored as UTC. The counts of lines
// acknowledged and sent are passed on unchanged, for a send that stopped midway.
void SiteWindow::recordManualSend(const QString &host,
                                  quint16 port,
                                  const ActionPlan &plan,
                                  const QString &text,
                                  int mode,
                                  const std::optional<TitleIcon> &icon,
                                  int linesAcknowledged,
                                  int linesSent,
                                  bool completed,
                                  const QString &error)
{
    QString stateError;
    // As an apply names them: a stopped action is interrupted, a lost connection failed.
    const QString result = completed         ? QStringLiteral("ok")
                           : error.isEmpty() ? QStringLiteral("interrupted")
                                             : QStringLiteral("failed");
    const int door =
        m_session.recordManualSend(host, port, plan, text, mode, icon, linesAcknowledged, linesSent,
                                   result, error, QDateTime::currentDateTimeUtc(), &stateError);
    // A negative index means the send belongs to no door of this site: there is no row to refresh
    // and no error to show.
    if (door < 0)
        return;
    m_watch->stateRead(); // our own write
    m_model->refreshDoor(door);
    if (!stateError.isEmpty() && m_errorDisplay)
        m_errorDisplay->showError(stateError);
}

// Writes every text anew and then derives the rest again, so it serves a new language as well as a
// changed file or notice. It can run with no site open and during a run, and it does not touch the
// selection or the session.
void SiteWindow::retranslate()
{
    setWindowTitle(m_session.isOpen()
                       ? tr("Site \u2014 %1").arg(QFileInfo(m_session.path()).fileName())
                       : tr("Site"));
    m_open->setText(tr("&Open..."));
    m_open->setToolTip(tr("Open a site file (Ctrl+O)"));
    m_sheets->retranslate();
    m_showAt->retranslate();
    const QLocale locale = captionLocale(m_options ? m_options().languageIndex : 0);
    m_showAt->setLocale(locale);
    m_scheduleView->retranslate(locale);
    m_tabs->setTabText(0, tr("&Doors"));
    m_tabs->setTabText(1, tr("Schedu&le"));
    m_fileLabel->setText(m_session.isOpen() ? QDir::toNativeSeparators(m_session.path())
                                            : tr("No site file open"));
    // This label and the errors heading are not kept as members, so they are found by the object
    // names the constructor gave them; the names have to match in both places.
    if (auto *label = findChild<QLabel *>(QStringLiteral("filterLabel")))
        label->setText(tr("&Filter:"));
    m_filter->setPlaceholderText(tr("Door names and texts, or @group"));
    m_legend->setText(tr("Apply sends the marked cells: %1 %2 %3")
                          .arg(swatch(SiteDoorModel::Mark::Changed, tr("changed")),
                               swatch(SiteDoorModel::Mark::Never, tr("never sent")),
                               swatch(SiteDoorModel::Mark::Unknown, tr("unknown"))));
    if (auto *heading = findChild<QLabel *>(QStringLiteral("errorsHeading")))
        heading->setText(tr("This site file has errors; nothing is applied until they are "
                            "mended."));
    m_errors->setHorizontalHeaderLabels({tr("Row"), tr("Column"), tr("Why")});
    m_wanted->setText(tr("Show what the file &wants"));
    m_busesLabel->setText(tr("&Buses:"));
    // Both lengths are tested because a line needs its entry in m_checks for the text to be
    // written again.
    for (int i = 0; i < m_buses->count() && i < m_checks.size(); ++i) {
        QListWidgetItem *item = m_buses->item(i);
        item->setText(busCheckText(m_checks[i], item->data(CheckedRole).toBool()));
        item->setToolTip(item->text());
    }
    m_applyChanged->setText(tr("Apply &changed"));
    m_applyChanged->setToolTip(tr("Send every door of the file what changed since it was last "
                                  "sent, the doors the filter hides included"));
    m_applyShown->setToolTip(tr("Send the doors the filter shows what changed"));
    m_applySelected->setText(tr("Apply &selected"));
    m_applySelected->setToolTip(tr("Send the selected doors what changed"));
    m_check->setText(tr("C&heck"));
    m_emergency->setText(tr("E&mergency..."));
    m_emergency->setToolTip(tr("One message on every door, or on a group's, now; the doors "
                               "back as the file has them after (Ctrl+E)"));
    m_check->setToolTip(tr("Connect to every controller, send nothing"));
    m_cancel->setText(tr("Cancel"));
    m_cancel->setToolTip(tr("Stop after the line in flight (Esc)"));
    m_view->setToolTip(tr("Enter or a double-click puts the door into the main window"));
    const QString fileName = QFileInfo(m_session.path()).fileName();
    const QString at = m_rereadAt.toString(QStringLiteral("HH:mm"));
    // The notice is built from the kind and the time kept in m_reread and m_rereadAt, not stored
    // as text, so it can be written again in another language with the time it first had.
    switch (m_reread) {
    case Reread::None:
        m_notice->clear();
        break;
    case Reread::Site:
        m_notice->setText(tr("%1 changed on disk, re-read at %2").arg(fileName, at));
        break;
    case Reread::State:
        m_notice->setText(tr("The record of %1 changed on disk, re-read at %2").arg(fileName, at));
        break;
    case Reread::Asked:
        m_notice->setText(tr("%1 and its record re-read at %2").arg(fileName, at));
        break;
    }
    m_notice->setVisible(m_reread != Reread::None);
    updateTakeovers();
    updateButtons();
    showDoor();
    updateSummary();
    updateProgress();
}

// ActivationChange comes when the window loses the focus as well as when it gains it;
// isActiveWindow() keeps the re-read to the second case. The event goes on to QWidget either way.
void SiteWindow::changeEvent(QEvent *event)
{
    // Back from the editor: the table shows the file as saved.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        followFiles();
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The model's column titles are translated when the view asks for them. Nothing in the
        // model has changed, so the signal is sent for it here to make the header ask again.
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, SiteDoorModel::ColumnCount - 1);
    }
    QWidget::changeEvent(event);
}

} // namespace lanvor
