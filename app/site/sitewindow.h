#pragma once

// The Site window: every door of a site file at a glance. The table shows what the file wants
// each reader to show and what it was last sent, marking the cells an apply would send; beside
// it, the picked door's display as the reader draws it. A door picked with Enter or a
// double-click goes into the main window's fields; Apply and Check work on the whole site.
// Emergency... puts a takeover over chosen doors; a red banner stays while one is in force.

#include "app/site/sitepick.h"
#include "app/site/sitesession.h"
#include "dispatch/sitecheck.h"
#include "dispatch/sitetakeover.h"
#include "settings/settingslocation.h"

#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace lanvor {

class DisplayView;
class ErrorDisplay;
class ScheduleChangesView;
class ShowAtBar;
class SiteApply;
class SiteCheck;
class SiteDoorModel;
class SiteEncodingChoice;
class SiteFileWatch;
class SiteSheetActions;
class TakeoverBanner;
class TakeoverDialog;
class TrafficRecorder;
struct ReaderOutcome;

// The open dialog for a site file; nullopt when the operator cancels.
class SiteFileDialog
{
public:
    virtual ~SiteFileDialog() = default;
    virtual std::optional<QString> chooseSiteFile(QWidget *parent, const QString &startFolder) = 0;
};

class DesktopSiteFileDialog : public SiteFileDialog
{
public:
    std::optional<QString> chooseSiteFile(QWidget *parent, const QString &startFolder) override;
};

class SiteWindow : public QWidget
{
    Q_OBJECT
public:
    // traffic must outlive the window; dialog and errors may be null (the desktop's dialog, no
    // boxes). options gives the wire code page and picture options a file is read with.
    SiteWindow(TrafficRecorder *traffic,
               std::function<SiteOpenOptions()> options,
               SiteFileDialog *dialog = nullptr,
               ErrorDisplay *errors = nullptr,
               QWidget *parent = nullptr);
    ~SiteWindow() override;

    // Reads the file and shows its doors, or its errors. False when it cannot be applied.
    bool openSite(const QString &path);
    // Asks for a file, starting where the open one is.
    void chooseSite();
    // Where the encoding chosen for each file is kept; without it a choice holds while its file
    // stays open.
    void rememberEncodingsIn(const SettingsLocation &settings);
    // Reads the file and its record again as they are on disk now (F5).
    void reload();
    const SiteSession &session() const { return m_session; }
    SiteSession &session() { return m_session; }

    // An action the main window sent; recorded when it went to one of the site's doors.
    void recordManualSend(const QString &host,
                          quint16 port,
                          const ActionPlan &plan,
                          const QString &text,
                          int mode,
                          const std::optional<TitleIcon> &icon,
                          int linesAcknowledged,
                          int linesSent,
                          bool completed,
                          const QString &error);

    void applyChanged();
    void applySelected();
    // The doors the filter shows.
    void applyShown();
    void check();
    void cancel();
    bool isApplying() const;
    // "Emergency..." (Ctrl+E): the takeover dialog, then a confirmation, then the takeover
    // recorded and sent with progress as an apply.
    void openTakeoverDialog();
    // Ends every takeover in force and sends its doors back what the file wants.
    void endTakeovers();
    // Another banner (the main window's) that follows the takeovers in force and ends them.
    void followTakeovers(TakeoverBanner *banner);
    // Tests that do not measure timing stretch the pauses.
    void setPaceScale(double scale);
    void setConnectTimeout(int ms);

    QTableView *view() const { return m_view; }
    SiteDoorModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    QLineEdit *filterEdit() const { return m_filter; }
    QTableWidget *errorsView() const { return m_errors; }
    DisplayView *displayView() const { return m_display; }
    QCheckBox *wantedBox() const { return m_wanted; }
    QLabel *displayNote() const { return m_displayNote; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *applyChangedButton() const { return m_applyChanged; }
    QPushButton *applySelectedButton() const { return m_applySelected; }
    QPushButton *applyShownButton() const { return m_applyShown; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *progressLabel() const { return m_progressText; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *emergencyButton() const { return m_emergency; }
    TakeoverBanner *takeoverBanner() const { return m_banner; }
    // The open Emergency dialog, or null.
    TakeoverDialog *takeoverDialog() const;
    QListWidget *busList() const { return m_buses; }
    SiteEncodingChoice *encodingChoice() const { return m_encoding; }
    // "Show at": the moment the table and the drawing show the doors' wants for.
    ShowAtBar *showAtBar() const { return m_showAt; }
    // The Doors and Schedule tabs; the Schedule tab lists the schedule's coming changes.
    QTabWidget *tabs() const { return m_tabs; }
    ScheduleChangesView *scheduleView() const { return m_scheduleView; }
    // New site from template, Export as-built, and the history of a renamed site file.
    SiteSheetActions *sheets() const { return m_sheets; }
    // The door of the table's current row, or -1.
    int currentDoor() const;
    void selectDoor(int door);

Q_SIGNALS:
    void siteOpened(const QString &path);
    // The operator picked the door into the main window's fields.
    void doorPicked(const lanvor::DoorPick &pick);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool readSite(const QString &path, bool again);
    // Reads again what changed on disk (everything when forced); true when something was.
    bool followFiles(bool force = false);
    // What the file is read as: the operator's choice for it, empty for the detector's.
    QString fileEncodingFor(const QString &path);
    void chooseEncoding(const QString &encoding);
    void retranslate();
    void showSite();
    void showDoor();
    void updateButtons();
    void updateSummary();
    void updateProgress();
    void showProgressText(const QString &text);
    void startApply(const QList<int> &doors);
    // start returns as SiteApply::start() does; nothing: what to say when it sent nothing.
    void startRun(const std::function<int()> &start, const QString &nothing);
    void startTakeover(const TakeoverDialog &dialog);
    // The banners and the table follow the takeovers in force now, until the next one ends.
    void updateTakeovers();
    void onTakeoverEnd();
    void onDoorFinished(int door, const ReaderOutcome &outcome);
    void onApplyFinished();
    void onBusChecked(int index, const BusCheck &check);
    void pickCurrentDoor();
    QList<int> selectedDoors() const;

    TrafficRecorder *m_traffic = nullptr;
    std::function<SiteOpenOptions()> m_options;
    SiteFileDialog *m_dialog = nullptr;
    std::unique_ptr<SiteFileDialog> m_ownDialog;
    ErrorDisplay *m_errorDisplay = nullptr;
    SiteSession m_session;
    SiteDoorModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    SiteApply *m_apply = nullptr;
    SiteCheck *m_checker = nullptr;
    QTimer *m_ticker = nullptr;
    QTimer *m_viewRefresh = nullptr;
    SiteFileWatch *m_watch = nullptr;
    SiteSheetActions *m_sheets = nullptr;
    bool m_iconsAnywhere = false; // as the operator allowed for the open file
    // The last re-read: what was read and when, for the notice in the current language.
    enum class Reread { None, Site, State, Asked };
    Reread m_reread = Reread::None;
    QTime m_rereadAt;

    QLabel *m_fileLabel = nullptr;
    QPushButton *m_open = nullptr;
    QLineEdit *m_filter = nullptr;
    QLabel *m_legend = nullptr;
    QLabel *m_notice = nullptr;
    SiteEncodingChoice *m_encoding = nullptr;
    std::optional<SettingsLocation> m_encodingStore;
    QString m_encodingFile; // absolute path
    QString m_fileEncoding; // chosen for it
    QStackedWidget *m_pages = nullptr;
    QTabWidget *m_tabs = nullptr;
    ShowAtBar *m_showAt = nullptr;
    ScheduleChangesView *m_scheduleView = nullptr;
    QTableView *m_view = nullptr;
    QTableWidget *m_errors = nullptr;
    DisplayView *m_display = nullptr;
    QCheckBox *m_wanted = nullptr;
    QLabel *m_displayNote = nullptr;
    QLabel *m_busesLabel = nullptr;
    QListWidget *m_buses = nullptr;
    QPushButton *m_applyChanged = nullptr;
    QPushButton *m_applySelected = nullptr;
    QPushButton *m_applyShown = nullptr;
    QPushButton *m_check = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QString m_progressBase; // the progress line without the service manager's note
    QLabel *m_summary = nullptr;
    QPushButton *m_emergency = nullptr;
    TakeoverBanner *m_banner = nullptr;
    QList<QPointer<TakeoverBanner>> m_otherBanners;
    QPointer<TakeoverDialog> m_takeoverDialog;
    QTimer *m_takeoverEnd = nullptr;
    QList<SiteTakeover> m_inForce; // as the banners show them
    QList<SiteTakeover> m_ending;  // past their ends, their doors not yet sent back
    bool m_quietStart = false;
    bool m_cancelled = false;
    double m_paceScale = 1.0;
    int m_connectTimeoutMs = 0; // 0: the site default
    QList<BusCheck> m_checks;
};

} // namespace lanvor
