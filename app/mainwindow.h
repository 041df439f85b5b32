#pragma once

// The main window. How a click becomes bytes on the wire:
//   a command button's handler reads the ID lists, the mode list and its edit, builds the whole
//   action as a plan (protocol/actions.h), and hands it to the ActionRunner, which sends each
//   line through ActiveSocket (the ControllerLink) at its pace and ends with the tone. Link
//   failures reach the operator through the injected ErrorDisplay.

#include "app/connectionaddress.h"
#include "app/services.h"
#include "protocol/actions.h"
#include "protocol/bytecounter.h"
#include "settings/settingslocation.h"
#include "settings/windowsettings.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QFrame;
class QTranslator;

namespace lanvor {

class ActionRunner;
class CodePage;
class ControllerLink;
class IconUploadCancel;
class SiteWindow;
struct DoorPick;
class StatusPanel;
class TrafficRecorder;
class TrafficWindow;

// The wire code page, shared with the edits' validators, which outlive the window's members.
struct WireCodePage
{
    std::unique_ptr<CodePage> page;
};

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(const WindowServices &services, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The controls, as the design names them.
    QLineEdit *edIP = nullptr;
    QLabel *lblIP = nullptr;
    QLabel *lblPort = nullptr;
    QLineEdit *edPort = nullptr;
    ControllerLink *ClientSocket1 = nullptr;
    QPushButton *btnConnect = nullptr;
    QLabel *lblID = nullptr;
    QLabel *lblMD = nullptr;
    QPushButton *btnEng = nullptr;
    QPushButton *btnGB = nullptr;
    QPushButton *btnBIG5 = nullptr;
    QPushButton *btnExit = nullptr;
    QPushButton *btnTitle = nullptr;
    QLineEdit *edTitle = nullptr;
    QPushButton *btnClrTitle = nullptr;
    QPushButton *btnIcon = nullptr;
    QFrame *pnIcon = nullptr;
    QLabel *imgTitle = nullptr;
    QPushButton *btnInstall = nullptr;
    QPushButton *btnClrInstall = nullptr;
    QPushButton *btnMode = nullptr;
    QComboBox *cmbMode = nullptr;
    QPushButton *btnMessage = nullptr;
    QPushButton *btnClrMessage = nullptr;
    QPushButton *btnShow = nullptr;
    QComboBox *cmbID = nullptr;
    QComboBox *cmbMD = nullptr;
    QLineEdit *edInstall = nullptr;
    QLineEdit *edMessage = nullptr;
    QLineEdit *edShow = nullptr;
    QLabel *lblStatus = nullptr; // the status line below the design area
    StatusPanel *statusPanel = nullptr;

    // The connection object of the last connect notification; null until the first.
    ControllerLink *ActiveSocket = nullptr;

    const QImage &previewPicture() const { return m_preview; }
    // Every line the session handed to the link; --log appends them to a file too.
    TrafficRecorder *trafficRecorder() const { return m_traffic; }
    TrafficWindow *trafficWindow() const;
    void openTrafficWindow();
    SiteWindow *siteWindow() const;
    // Shows the Site window with the last site file open; choose: asks for another file.
    void openSiteWindow(bool choose = false);
    // Fills the host, port, IDs, mode and texts as the door has them (see DoorPick).
    void fillFromDoor(const DoorPick &pick);
    const CodePage &wireCodePage() const { return *m_wire->page; }
    bool isActionRunning() const;
    QWidget *designArea() const;

    int ModeIndex = 0;
    QString LanguageFlag;
    int LanguageIndex = 0;

    // Handlers, one per bound event.
    void FormCreate();
    void FormShow();
    void btnConnectClick();
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void btnExitClick();
    void btnEngClick();
    void btnGBClick();
    void btnBIG5Click();
    void btnModeClick();
    void btnTitleClick();
    void btnClrTitleClick();
    void btnInstallClick();
    void btnClrInstallClick();
    void btnMessageClick();
    void btnClrMessageClick();
    void btnShowClick();
    void btnIconClick();

    // The end asked for from outside (SIGTERM): stops at once, shows nothing, saves nothing, and
    // closes the window; the caller ends the event loop.
    void terminate();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildDesign();
    void bindEvents();
    void FormClose();
    void SaveSettings();
    void SaveLanguageFlag();
    void switchLanguage(int index, const QString &flag);
    void SendTitleIcon(const TitleIcon &icon);
    QString iconFolder() const;

    // The controls as the settings store sees them: texts, and list positions (-1 for none).
    WindowSettings controlSettings() const;
    Address address() const;
    int modeSelection() const;
    QByteArray wireText(const QLineEdit *edit) const;
    void runAction(const ActionPlan &plan);
    void onActionFinished(bool completed);
    void updateEnabled();
    void reportError(const QString &message);
    static QString actionName(const ActionPlan &plan);
    void applyWireCodePage();
    void loadTranslations();
    // Our texts outside the caption table, in the language of the installed translators.
    void retranslate();
    void chooseCodePage(const QString &name);
    void updateCounter();
    // False when the operator declines to send characters the code page lacks.
    bool confirmEncodable(const QLineEdit *edit, TextField field);
    void updateStatus();
    void updateWindowTitle();
    void onAddressEdited();
    void showStatus(std::function<QString()> text);

    WindowServices m_services;
    SettingsLocation m_settings; // decided once, so every save goes where the values came from
    // Why nothing will be saved, shown until the first connect; empty when saving works.
    std::function<QString()> m_settingsNote;
    ActionRunner *m_runner = nullptr;
    IconUploadCancel *m_iconCancel = nullptr;
    QImage m_preview;
    std::optional<TitleIcon> m_pendingIcon;
    bool m_iconUpload = false;
    int m_iconLinesSent = 0; // lines of the icon upload under way that reached the link
    bool m_shown = false;
    bool m_connected = false;
    bool m_terminating = false;
    bool m_settingsSaved = false;
    bool m_captionsShown = false;
    bool m_closingLink = false;           // the link is being closed by us, not lost
    std::function<QString()> m_linkEnded; // who ended the last connection, and when
    ConnectionAddress m_address; // where lines go, against what the host and port fields name
    QPointer<QPushButton> m_actionButton;
    std::shared_ptr<WireCodePage> m_wire;
    QString m_storedCodePage; // the operator's choice, as the store keeps it
    TrafficRecorder *m_traffic = nullptr;
    QTranslator *m_qtTranslation = nullptr;  // Qt's own dialogs
    QTranslator *m_ownTranslation = nullptr; // our texts
    QPointer<TrafficWindow> m_trafficWindow;
    QPointer<SiteWindow> m_siteWindow;
    // What the running action set, for the open site's record of its doors.
    QString m_runningText;
    int m_runningMode = 0;
    std::optional<TitleIcon> m_runningIcon;
    int m_linesSent = 0;
    QString m_actionError;
    ActionPlan m_runningPlan;
    QString m_sentTo; // the controller the running action sends to, as host:port
};

} // namespace lanvor
