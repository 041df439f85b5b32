#include "app/mainwindow.h"

#include "app/buttonpicture.h"
#include "app/designwidgets.h"
#include "app/errorexplanation.h"
#include "app/iconchoice.h"
#include "app/iconuploadcancel.h"
#include "app/keyboard.h"
#include "app/site/sitepick.h"
#include "app/site/sitewindow.h"
#include "app/site/takeoverbanner.h"
#include "app/statuspanel.h"
#include "app/titlepreview.h"
#include "app/trafficwindow.h"
#include "app/wirebytevalidator.h"
#include "dispatch/actionrunner.h"
#include "dispatch/trafficrecorder.h"
#include "i18n/captiontable.h"
#include "link/controllerlink.h"
#include "link/porttext.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/sitefile.h"
#include "protocol/trafficlog.h"
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"
#include "widgets/screenfit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTime>
#include <QTranslator>
#include <QValidator>

namespace lanvor {

using namespace design;

namespace {

constexpr QPoint DesignPosition(233, 127);
constexpr int DesignWidth = 415;
constexpr int DesignHeight = 533;
// A full host name (RFC 1035); a dotted address needs only 15.
constexpr int MaxHostLength = 253;
constexpr int ControllerListRows = 20;
constexpr int IconTitleMode = 2; // "Text & Icon Title"

} // namespace

TfrmMain::TfrmMain(const WindowServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_settings(locateSettings(services.settingsPath))
{
    m_wire = std::make_shared<WireCodePage>();
    m_wire->page =
        std::make_unique<CodePage>(wireCodePageName(services.codePage, QString(), LanguageIndex));
    ClientSocket1 = new ControllerLink(this);
    m_traffic = new TrafficRecorder(this);
    m_qtTranslation = new QTranslator(this);
    m_ownTranslation = new QTranslator(this);
    m_runner = new ActionRunner(services.tone, this);
    buildDesign();
    bindEvents();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The focus moves while the controls go; no handler of a half-destroyed window may run.
    disconnect(qApp, nullptr, this, nullptr);
}

void TfrmMain::buildDesign()
{
    WindowPictures pictures;
    // No minimise, maximise or close box: the operator leaves through Exit.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Lanvor for ZEPHW6 Utility V1.00"));
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setPixelSize(16);
    setFont(windowFont);

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("designArea"));
    area->setFixedSize(DesignWidth, DesignHeight);
    setCentralWidget(area);

    // The controls that lay out no text until they are shown come first, while the font
    // configuration may still be being read; a line edit lays its text out as it is made.
    lblIP = label(area, QStringLiteral("Remote Host:"), 8, 11, 113, 22);
    lblPort = label(area, QStringLiteral("Remote Port:"), 248, 11, 105, 22);
    btnConnect = button(area, QStringLiteral("&Connect Remote Port"), 8, 40, 401, 33);
    lblID = label(area, QStringLiteral("Controller ID:"), 8, 83, 129, 22);
    lblMD = label(area, QStringLiteral("Reader ID:"), 224, 83, 121, 22);
    btnEng = button(area, QStringLiteral("English"), 7, 464, 130, 24);
    btnGB = button(area, QString(), 144, 464, 129, 24);
    btnBIG5 = button(area, QString(), 280, 464, 129, 24);
    btnExit = button(area, QStringLiteral("&Exit"), 8, 495, 401, 33);
    btnTitle = button(area, QStringLiteral("&Title"), 8, 238, 401, 27);
    btnClrTitle = button(area, QString(), 272, 208, 137, 25);
    btnIcon = button(area, QStringLiteral("&Icon"), 272, 160, 137, 41);
    pnIcon = place<QFrame>(area, 4, 160, 268, 44);
    pnIcon->setFrameStyle(QFrame::Box | QFrame::Raised);
    pnIcon->setLineWidth(1);
    imgTitle = place<QLabel>(pnIcon, 3, 1, PreviewWidth, PreviewHeight);
    imgTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnInstall = button(area, QStringLiteral("&Install"), 8, 304, 401, 25);
    btnClrInstall = button(area, QString(), 272, 272, 137, 25);
    btnMode = button(area, QStringLiteral("&Set Mode"), 272, 118, 137, 33);
    cmbMode = list(area, {"No Title", "Text Title", "Text & Icon Title"}, 0, 8, 120, 257, 28);
    btnMessage = button(area, QStringLiteral("&Message"), 8, 368, 401, 25);
    btnClrMessage = button(area, QString(), 272, 336, 137, 25);
    btnShow = button(area, QStringLiteral("&Show"), 8, 432, 401, 25);
    cmbID = list(area, {"00", "01"}, 1, 144, 80, 49, 28);
    cmbMD = list(area, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, 1, 352, 80, 41, 28);
    cmbID->setMaxVisibleItems(ControllerListRows);
    for (QComboBox *field : {cmbID, cmbMD, cmbMode})
        applyFieldStyle(field);

    if (m_services.fontsReady)
        m_services.fontsReady();
    edIP = edit(area, QStringLiteral("127.0.0.1"), MaxHostLength, 128, 8, 113, 26);
    edPort = edit(area, QStringLiteral("5001"), 5, 360, 8, 49, 26);
    // Styled before their text is set, so that each lays it out once.
    auto field = [area](const QString &text, int left, int top, int width) {
        QLineEdit *widget = edit(area, QString(), 16, left, top, width, 28);
        applyFieldStyle(widget);
        widget->setText(text);
        return widget;
    };
    edTitle = field(QStringLiteral("ORVEN"), 8, 208, 265);
    edInstall = field(QStringLiteral("Office"), 8, 272, 265);
    edMessage = field(QStringLiteral("Welcome"), 8, 336, 265);
    edShow = field(QStringLiteral("Hello"), 8, 400, 401);
    auto wireBytes = [wire = m_wire](const QString &text) {
        return wire->page->encode(text).size();
    };
    limitToWireBytes(edTitle, TitleWidth, wireBytes);
    limitToWireBytes(edInstall, InstallWidth, wireBytes);
    limitToWireBytes(edMessage, MessageWidth, wireBytes);
    limitToWireBytes(edShow, ShowWidth, wireBytes);

    QFont englishFont(QStringLiteral("MS Sans Serif"));
    englishFont.setPixelSize(13);
    btnEng->setFont(englishFont);
    QPalette englishPalette = btnEng->palette();
    // Red while it can be pressed; greyed like the picture buttons when it cannot.
    englishPalette.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
    englishPalette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
    btnEng->setPalette(englishPalette);

    for (QPushButton *command : {btnTitle, btnIcon, btnMode, btnMessage, btnShow, btnInstall})
        command->setEnabled(false);

    setWindowIcon(pictures.windowIcon());
    for (QPushButton *clear : {btnClrTitle, btnClrInstall, btnClrMessage})
        pictures.setButtonPicture(clear, EraserPicture);
    pictures.setButtonPicture(btnExit, ExitPicture, ExitPictureGlyphs);
    pictures.setButtonPicture(btnGB, ChineseGBPicture);
    pictures.setButtonPicture(btnBIG5, ChineseBIG5Picture);

    // The designed tab order, which is not the visual one.
    const QList<QWidget *> tabOrder = {
        edIP,          edPort,   btnConnect, btnEng,      btnGB,         btnBIG5,
        btnExit,       btnTitle, edTitle,    btnClrTitle, btnIcon,       btnInstall,
        btnClrInstall, btnMode,  cmbMode,    btnMessage,  btnClrMessage, btnShow,
        cmbID,         cmbMD,    edInstall,  edMessage,   edShow};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    letEnterPressButtons(area);

    statusPanel = new StatusPanel(this);
    lblStatus = statusPanel->state();
    statusBar()->addWidget(statusPanel, 1);
    statusBar()->setSizeGripEnabled(false);
    updateStatus();

    adjustSize();
    setFixedSize(sizeHint());
    // Where designed, unless that leaves part of the window off a small screen's work area.
    placeOnScreen(this, DesignPosition);
}

void TfrmMain::bindEvents()
{
    connect(btnConnect, &QPushButton::clicked, this, &TfrmMain::btnConnectClick);
    for (QLineEdit *addressField : {edIP, edPort}) {
        connect(addressField, &QLineEdit::textChanged, this, &TfrmMain::onAddressEdited);
        // Enter in an address field asks for that controller.
        connect(addressField, &QLineEdit::returnPressed, this, [this] {
            if (btnConnect->isEnabled())
                btnConnect->animateClick();
        });
    }
    connect(ClientSocket1, &ControllerLink::connected, this, &TfrmMain::ClientSocket1Connect);
    connect(ClientSocket1, &ControllerLink::disconnected, this, &TfrmMain::ClientSocket1Disconnect);
    connect(btnExit, &QPushButton::clicked, this, &TfrmMain::btnExitClick);
    connect(btnEng, &QPushButton::clicked, this, &TfrmMain::btnEngClick);
    connect(btnGB, &QPushButton::clicked, this, &TfrmMain::btnGBClick);
    connect(btnBIG5, &QPushButton::clicked, this, &TfrmMain::btnBIG5Click);
    connect(btnMode, &QPushButton::clicked, this, &TfrmMain::btnModeClick);
    connect(btnTitle, &QPushButton::clicked, this, &TfrmMain::btnTitleClick);
    connect(btnClrTitle, &QPushButton::clicked, this, &TfrmMain::btnClrTitleClick);
    connect(btnInstall, &QPushButton::clicked, this, &TfrmMain::btnInstallClick);
    connect(btnClrInstall, &QPushButton::clicked, this, &TfrmMain::btnClrInstallClick);
    connect(btnMessage, &QPushButton::clicked, this, &TfrmMain::btnMessageClick);
    connect(btnClrMessage, &QPushButton::clicked, this, &TfrmMain::btnClrMessageClick);
    connect(btnShow, &QPushButton::clicked, this, &TfrmMain::btnShowClick);
    connect(btnIcon, &QPushButton::clicked, this, &TfrmMain::btnIconClick);

    // Failures reach the operator through the error display, asynchronous ones included.
    auto showError = [this](const QString &message) {
        reportError(message);
    };
    connect(ClientSocket1, &ControllerLink::failed, this, showError);
    connect(m_runner, &ActionRunner::failed, this, showError);
    connect(m_runner, &ActionRunner::finished, this, &TfrmMain::onActionFinished);
    connect(m_runner, &ActionRunner::lineSent, this, [this](int index, const QByteArray &) {
        if (!m_iconUpload)
            return;
        // The preview appears as the segments start to go, as the upload's second step.
        if (index == 1 && m_pendingIcon)
            SendTitleIcon(*m_pendingIcon);
        m_iconLinesSent = index + 1;
        if (index >= 1)
            showStatus([index] { return tr("Sending icon: segment %1 of 8").arg(index); });
    });
    connect(ClientSocket1, &ControllerLink::stateChanged, this, &TfrmMain::updateStatus);

    // Lines that reached the link go into the session's traffic log.
    connect(m_runner, &ActionRunner::lineSent, this, [this](int index, const QByteArray &) {
        if (m_runner->connectionId() != 0 &&
            ClientSocket1->connectionId() == m_runner->connectionId())
            m_traffic->record(
                logEntryFor(m_runningPlan, index, ClientSocket1->host(), ClientSocket1->port()),
                m_wire->page.get());
    });
    connect(statusPanel, &StatusPanel::trafficRequested, this, &TfrmMain::openTrafficWindow);
    auto *trafficShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), this);
    connect(trafficShortcut, &QShortcut::activated, this, &TfrmMain::openTrafficWindow);
    connect(statusPanel, &StatusPanel::siteRequested, this, [this] { openSiteWindow(); });
    auto *siteShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), this);
    connect(siteShortcut, &QShortcut::activated, this, [this] { openSiteWindow(true); });
    // Why each action stopped, for the open site's record.
    connect(m_runner, &ActionRunner::failed, this,
            [this](const QString &error) { m_actionError = error; });
    connect(statusPanel, &StatusPanel::codePageChosen, this, &TfrmMain::chooseCodePage);
    connect(qApp, &QApplication::focusChanged, this, &TfrmMain::updateCounter);
    for (QLineEdit *text : {edTitle, edInstall, edMessage, edShow})
        connect(text, &QLineEdit::textChanged, this, &TfrmMain::updateCounter);
    m_iconCancel = new IconUploadCancel(m_runner, this, statusPanel);
}

TrafficWindow *TfrmMain::trafficWindow() const
{
    return m_trafficWindow;
}

void TfrmMain::openTrafficWindow()
{
    if (!m_trafficWindow) {
        m_trafficWindow = new TrafficWindow(m_traffic, nullptr, m_services.errors, this);
        // Beside the window, as far as the screen allows.
        placeOnScreen(m_trafficWindow, frameGeometry().topRight() + QPoint(1, 0));
    }
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

SiteWindow *TfrmMain::siteWindow() const
{
    return m_siteWindow;
}

void TfrmMain::openSiteWindow(bool choose)
{
    if (!m_siteWindow) {
        auto options = [this] {
            SiteOpenOptions options;
            options.wireCodePage = m_wire->page->name();
            options.confirmation = m_services.confirmation;
            options.languageIndex = LanguageIndex;
            SettingsStore store(m_settings);
            loadPictureOptions(store, options.pictures);
            return options;
        };
        m_siteWindow =
            new SiteWindow(m_traffic, options, m_services.siteDialog, m_services.errors, this);
        m_siteWindow->rememberEncodingsIn(m_settings);
        connect(m_siteWindow, &SiteWindow::siteOpened, this, [this](const QString &path) {
            SettingsStore store(m_settings);
            saveExtraValue(store, SiteFileValue, QFileInfo(path).absoluteFilePath());
        });
        connect(m_siteWindow, &SiteWindow::doorPicked, this, &TfrmMain::fillFromDoor);
        // While a takeover is in force, this window says so too.
        auto *banner = new TakeoverBanner(statusBar(), TakeoverBanner::Style::StatusBar);
        statusBar()->insertWidget(0, banner, 3);
        m_siteWindow->followTakeovers(banner);
        placeOnScreen(m_siteWindow, frameGeometry().topLeft());
        SettingsStore store(m_settings);
        const QString last = readExtraValue(store, SiteFileValue);
        if (!last.isEmpty() && QFileInfo(last).isFile())
            m_siteWindow->openSite(last);
    }
    m_siteWindow->show();
    m_siteWindow->raise();
    m_siteWindow->activateWindow();
    if (choose)
        m_siteWindow->chooseSite();
}

void TfrmMain::fillFromDoor(const DoorPick &pick)
{
    const SiteDoor &door = pick.door;
    // Host and port first: fields naming another controller hold every button until Connect.
    setProgramText(edIP, door.host);
    setProgramText(edPort, QString::number(door.port));
    cmbID->setCurrentIndex(listSelection(door.controller, cmbID->count()));
    cmbMD->setCurrentIndex(listSelection(door.reader, cmbMD->count()));
    if (const PickedField &mode = pick.field(SiteField::Mode);
        mode.from != PickedField::From::Nowhere)
        cmbMode->setCurrentIndex(listSelection(mode.value.toInt(), cmbMode->count()));
    // Every text field: a text the door does not know must not stay from the last door.
    const std::pair<SiteField, QLineEdit *> texts[] = {{SiteField::Title, edTitle},
                                                       {SiteField::Install, edInstall},
                                                       {SiteField::Message, edMessage}};
    for (const auto &[field, edit] : texts)
        setProgramText(edit, pick.field(field).value);
    const bool elsewhere = m_address.fieldsDiffer();
    showStatus([pick, elsewhere, fields = m_address.fieldsText()] {
        const QString summary = pick.summary();
        return elsewhere ? tr("%1; press Connect for %2").arg(summary, fields) : summary;
    });
    // The Site window may cover this one: the door's fields come forward, ready to connect.
    raise();
    activateWindow();
    if (elsewhere)
        btnConnect->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::applyWireCodePage()
{
    const QString name = wireCodePageName(m_services.codePage, m_storedCodePage, LanguageIndex);
    if (name != m_wire->page->name()) {
        m_wire->page = std::make_unique<CodePage>(name);
        // The open site's texts were checked and encoded in the old code page.
        if (m_siteWindow && m_siteWindow->session().isOpen() && !m_siteWindow->isApplying())
            m_siteWindow->openSite(m_siteWindow->session().path());
        // What the fields hold now stays whole; the new limits bind further typing.
        for (QLineEdit *text : {edTitle, edInstall, edMessage, edShow}) {
            if (auto *bytes = text->findChild<WireByteValidator *>())
                bytes->allowFor(text->text());
        }
    }
    // The operator's choice when it is the one in use; else the list follows the language.
    const QString chosen = !m_services.codePage.isEmpty() ? m_services.codePage
                           : name == m_storedCodePage     ? m_storedCodePage
                                                          : QString();
    statusPanel->setCodePages(CodePage::ansiCodePageNames(), chosen,
                              CodePage::forLanguage(LanguageIndex));
    // --codepage decides for the whole run.
    statusPanel->codePages()->setEnabled(m_services.codePage.isEmpty());
    updateCounter();
}

void TfrmMain::chooseCodePage(const QString &name)
{
    m_storedCodePage = name;
    SettingsStore store(m_settings);
    saveExtraValue(store, CodePageValue, name);
    applyWireCodePage();
}

void TfrmMain::updateCounter()
{
    const QList<std::pair<QLineEdit *, TextField>> fields = {{edTitle, TextField::Title},
                                                             {edInstall, TextField::Install},
                                                             {edMessage, TextField::Message},
                                                             {edShow, TextField::Show}};
    for (const auto &[edit, field] : fields) {
        if (edit->hasFocus()) {
            statusPanel->showCounter(countFieldBytes(field, edit->text(), *m_wire->page));
            return;
        }
    }
    statusPanel->clearCounter();
}

bool TfrmMain::confirmEncodable(const QLineEdit *edit, TextField field)
{
    const QString missing = m_wire->page->unencodable(edit->text());
    if (missing.isEmpty() || !m_services.confirmation)
        return true;
    const FieldBytes bytes = countFieldBytes(field, edit->text(), *m_wire->page);
    QString question =
        bytes.text + QLatin1Char('\n') + tr("They will show as ? on the reader. Send anyway?");
    // A code page the operator can pick that carries the whole text.
    for (const QString &name : CodePage::ansiCodePageNames()) {
        const CodePage other(name);
        if (other.isValid() && other.unencodable(edit->text()).isEmpty()) {
            question += QLatin1Char('\n') +
                        tr("%1 carries them: choose it in the code page list below the window.")
                            .arg(codePageChoiceText(name));
            break;
        }
    }
    if (m_services.confirmation->confirm(this, question))
        return true;
    showStatus([] { return tr("Nothing was sent"); });
    return false;
}

void TfrmMain::reportError(const QString &message)
{
    if (!m_services.errors || m_terminating)
        return;
    m_services.errors->showError(message, explainError(message,
                                                       ClientSocket1->host().isEmpty()
                                                           ? edIP->text().trimmed()
                                                           : ClientSocket1->host(),
                                                       ClientSocket1->port()));
}

void TfrmMain::FormCreate()
{
    cmbID->clear();
    QStringList controllers;
    controllers.reserve(100);
    for (int n = 0; n < 100; ++n)
        controllers.append(QString::asprintf("%02d", n));
    // One insertion rather than a hundred, each of which the list would answer.
    cmbID->addItems(controllers);
    // cmbID now has no selection until the settings or FormShow give it one.
    cmbID->setCurrentIndex(-1);

    WindowSettings settings = controlSettings();
    SettingsStore store(m_settings);
    loadSettings(store, settings);
    setProgramText(edIP, settings.remoteHost);
    setProgramText(edPort, settings.remotePort);
    cmbID->setCurrentIndex(listSelection(settings.idNo, cmbID->count()));
    cmbMD->setCurrentIndex(listSelection(settings.mdNo, cmbMD->count()));
    setProgramText(edTitle, settings.title);
    setProgramText(edInstall, settings.install);
    setProgramText(edMessage, settings.message);
    setProgramText(edShow, settings.show);
    ModeIndex = settings.ModeIndex;
    LanguageFlag = settings.LanguageFlag;
    LanguageIndex = settings.LanguageIndex;
    m_storedCodePage = readExtraValue(store, CodePageValue);
    applyWireCodePage();
    loadTranslations();
    retranslate();
    if (!store.isWritable()) {
        m_settingsNote = [path = QDir::toNativeSeparators(m_settings.path)] {
            return tr("Settings will not be saved: %1 cannot be written").arg(path);
        };
        updateStatus();
    }
}

void TfrmMain::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TfrmMain::FormShow()
{
    auto text = [this](int row) {
        return caption(row, LanguageIndex);
    };
    updateWindowTitle();
    btnExit->setText(text(Caption::Exit));
    lblPort->setText(text(Caption::RemotePort));
    lblIP->setText(text(Caption::RemoteHost));
    btnConnect->setText(text(Caption::ConnectRemote));
    btnIcon->setText(text(Caption::SetIcon));
    btnTitle->setText(text(Caption::SetTitle));
    btnInstall->setText(text(Caption::SetInstall));
    btnMode->setText(text(Caption::SetMode));
    btnMessage->setText(text(Caption::SetMessage));
    btnShow->setText(text(Caption::ShowMessage));
    lblID->setText(text(Caption::ControllerId));
    lblMD->setText(text(Caption::ReaderId));
    // The remembered mode applies when the window first shows; a language switch later keeps
    // the one the operator picked since.
    const int mode = m_captionsShown ? cmbMode->currentIndex() : ModeIndex;
    m_captionsShown = true;
    cmbMode->clear();
    cmbMode->addItems(
        {text(Caption::NoTitle), text(Caption::TextTitle), text(Caption::IconTextTitle)});
    cmbMode->setCurrentIndex(listSelection(mode, cmbMode->count()));
    if (cmbID->currentIndex() < 0)
        cmbID->setCurrentIndex(0);
}

void TfrmMain::loadTranslations()
{
    // Our texts from the .qm files built into the program, Qt's own dialogs (the file dialog,
    // question boxes) from Qt's: both in the caption language. English needs neither.
    QCoreApplication::removeTranslator(m_ownTranslation);
    QCoreApplication::removeTranslator(m_qtTranslation);
    static const char *const locales[] = {nullptr, "zh_CN", "zh_TW"};
    const char *locale = LanguageIndex > 0 && LanguageIndex < 3 ? locales[LanguageIndex] : nullptr;
    if (!locale)
        return;
    const QString name = QString::fromLatin1(locale);
    if (m_qtTranslation->load(QLocale(name), QStringLiteral("qt"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslation);
    if (m_ownTranslation->load(QStringLiteral(":/i18n/lanvorw6_%1.qm").arg(name)))
        QCoreApplication::installTranslator(m_ownTranslation);
}

void TfrmMain::retranslate()
{
    btnClrTitle->setToolTip(tr("Clear title"));
    btnClrInstall->setToolTip(tr("Clear installation text"));
    btnClrMessage->setToolTip(tr("Clear message"));
    statusPanel->retranslate();
    updateCounter();
}

void TfrmMain::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void TfrmMain::switchLanguage(int index, const QString &flag)
{
    LanguageIndex = index;
    LanguageFlag = flag;
    SaveLanguageFlag();
    loadTranslations();
    FormShow();
    // At once, not when the posted language change arrives.
    retranslate();
    applyWireCodePage();
}

void TfrmMain::btnEngClick()
{
    switchLanguage(LanguageButtons[0].LanguageIndex,
                   QString::fromLatin1(LanguageButtons[0].LanguageFlag));
}

void TfrmMain::btnGBClick()
{
    switchLanguage(LanguageButtons[1].LanguageIndex,
                   QString::fromLatin1(LanguageButtons[1].LanguageFlag));
}

void TfrmMain::btnBIG5Click()
{
    switchLanguage(LanguageButtons[2].LanguageIndex,
                   QString::fromLatin1(LanguageButtons[2].LanguageFlag));
}

WindowSettings TfrmMain::controlSettings() const
{
    WindowSettings settings;
    settings.remoteHost = edIP->text();
    settings.remotePort = edPort->text();
    settings.idNo = cmbID->currentIndex();
    settings.mdNo = cmbMD->currentIndex();
    settings.modeNo = cmbMode->currentIndex();
    settings.title = edTitle->text();
    settings.install = edInstall->text();
    settings.message = edMessage->text();
    settings.show = edShow->text();
    return settings;
}

void TfrmMain::SaveSettings()
{
    SettingsStore store(m_settings);
    lanvor::SaveSettings(store, controlSettings());
}

void TfrmMain::SaveLanguageFlag()
{
    SettingsStore store(m_settings);
    lanvor::SaveLanguageFlag(store, LanguageFlag);
}

void TfrmMain::btnConnectClick()
{
    m_closingLink = true;
    ClientSocket1->close();
    m_closingLink = false;
    const QString portText = edPort->text();
    const auto port = textToInteger(portText);
    if (!port) {
        reportError(notAnIntegerText(portText));
        return;
    }
    const QString error = ClientSocket1->open(edIP->text(), portFromInteger(*port));
    if (!error.isEmpty()) {
        reportError(error);
        return;
    }
    // The beep confirms that an attempt has started, not that the link is up.
    if (m_services.tone)
        m_services.tone->play(ToneFrequencyHz, ToneDurationMs, [] {});
}

void TfrmMain::ClientSocket1Connect()
{
    m_connected = true;
    m_address.setConnected(ClientSocket1->host(), ClientSocket1->port());
    m_address.setFields(edIP->text(), edPort->text());
    // Connect goes grey; the focus would fall to the next tab stop, a language button, where a
    // second Enter would switch the language. The controller is the operator's next choice.
    const QWidget *focus = QApplication::focusWidget();
    const bool connecting = !focus || focus == btnConnect || focus == edIP || focus == edPort;
    updateEnabled();
    ActiveSocket = ClientSocket1;
    updateWindowTitle();
    if (connecting)
        cmbID->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::onAddressEdited()
{
    m_address.setFields(edIP->text(), edPort->text());
    updateEnabled();
    if (m_connected && !m_runner->isRunning())
        updateStatus();
}

void TfrmMain::ClientSocket1Disconnect()
{
    // Who ended the connection, and when: a dropped link is news the operator must not miss.
    if (m_connected) {
        const QString peer =
            QStringLiteral("%1:%2").arg(ClientSocket1->host()).arg(ClientSocket1->port());
        const QString when = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        const bool ours = m_closingLink;
        const bool reset = !ClientSocket1->lossErrorText().isEmpty();
        m_linkEnded = [peer, when, ours, reset] {
            return ours    ? tr("Disconnected from %1 at %2").arg(peer, when)
                   : reset ? tr("Connection to %1 reset at %2").arg(peer, when)
                           : tr("Connection closed by %1 at %2").arg(peer, when);
        };
        showStatus(m_linkEnded);
    }
    m_connected = false;
    m_address.setDisconnected();
    updateEnabled();
    updateWindowTitle();
}

QString TfrmMain::actionName(const ActionPlan &plan)
{
    for (const PlannedLine &line : plan.lines) {
        if (line.command == Command::TitleIconSegment)
            return tr("Title icon");
    }
    switch (plan.lines.isEmpty() ? Command::SetMode : plan.lines.first().command) {
    case Command::SetMode:
        return tr("Mode");
    case Command::SetTitle:
        return tr("Title");
    case Command::ClearTitle:
        return tr("Clear title");
    case Command::SetInstall:
        return tr("Installation text");
    case Command::ClearInstall:
        return tr("Clear installation text");
    case Command::SetMessage:
        return tr("Message");
    case Command::ClearMessage:
        return tr("Clear message");
    case Command::ShowMessage:
        return tr("Short message");
    case Command::TitleIconSegment:
        break;
    }
    return tr("Title icon");
}

void TfrmMain::btnExitClick()
{
    SaveSettings();
    m_settingsSaved = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Closing from the title bar (or Alt+F4) is the operator leaving, as through Exit: an action
    // stops after its line in flight and the settings are saved. SIGTERM saves nothing.
    if (!m_terminating && !m_settingsSaved) {
        m_runner->cancel();
        SaveSettings();
        m_settingsSaved = true;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfrmMain::terminate()
{
    // Our own ending is not a lost connection: the action stops quietly after its line in
    // flight, no box stays open to hold the program, and nothing is saved.
    m_terminating = true;
    m_runner->cancel();
    if (m_services.errors)
        m_services.errors->dismissAll();
    close();
}

void TfrmMain::FormClose()
{
    m_closingLink = true;
    ClientSocket1->close();
    m_closingLink = false;
}

Address TfrmMain::address() const
{
    return Address{cmbID->currentText().toLatin1(), cmbMD->currentText().toLatin1()};
}

int TfrmMain::modeSelection() const
{
    return cmbMode->currentIndex();
}

QByteArray TfrmMain::wireText(const QLineEdit *edit) const
{
    return m_wire->page->encode(edit->text());
}

void TfrmMain::btnModeClick()
{
    runAction(setModePlan(address(), modeSelection()));
}

void TfrmMain::btnTitleClick()
{
    if (m_runner->isRunning() || !confirmEncodable(edTitle, TextField::Title))
        return;
    runAction(setTitlePlan(address(), wireText(edTitle), modeSelection()));
}

void TfrmMain::btnClrTitleClick()
{
    runAction(clearTitlePlan(address(), modeSelection()));
}

void TfrmMain::btnInstallClick()
{
    if (m_runner->isRunning() || !confirmEncodable(edInstall, TextField::Install))
        return;
    runAction(setInstallPlan(address(), wireText(edInstall)));
}

void TfrmMain::btnClrInstallClick()
{
    runAction(clearInstallPlan(address()));
}

void TfrmMain::btnMessageClick()
{
    if (m_runner->isRunning() || !confirmEncodable(edMessage, TextField::Message))
        return;
    runAction(setMessagePlan(address(), wireText(edMessage)));
}

void TfrmMain::btnClrMessageClick()
{
    runAction(clearMessagePlan(address()));
}

void TfrmMain::btnShowClick()
{
    if (m_runner->isRunning() || !confirmEncodable(edShow, TextField::Show))
        return;
    runAction(showMessagePlan(address(), wireText(edShow)));
}

void TfrmMain::btnIconClick()
{
    if (m_runner->isRunning())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    centralWidget()->setEnabled(false);
    const std::optional<QString> path =
        m_services.iconDialog ? m_services.iconDialog->chooseIconFile(this, iconFolder())
                              : std::nullopt;
    if (!path || m_terminating) {
        centralWidget()->setEnabled(true);
        QApplication::restoreOverrideCursor();
        return;
    }
    {
        SettingsStore store(m_settings);
        saveExtraValue(store, IconFolderValue, QFileInfo(*path).absolutePath());
    }
    const std::optional<IconToSend> toSend = chooseTitleIcon(this, *path, m_services);
    if (!toSend || m_terminating) {
        centralWidget()->setEnabled(true);
        QApplication::restoreOverrideCursor();
        return;
    }
    // The file is read whole now and closed at once; the lines then go at their pace.
    m_pendingIcon = toSend->icon;
    m_iconUpload = true;
    m_iconLinesSent = 0;
    runAction(titleIconPlan(address(), modeSelection(), m_pendingIcon));
    m_iconCancel->arm();
}

QString TfrmMain::iconFolder() const
{
    // The folder of the last icon chosen, while it is still there.
    SettingsStore store(m_settings);
    const QString folder = readExtraValue(store, IconFolderValue);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

void TfrmMain::SendTitleIcon(const TitleIcon &icon)
{
    drawTitlePreview(m_preview, icon);
    imgTitle->setPixmap(QPixmap::fromImage(m_preview));
}

void TfrmMain::runAction(const ActionPlan &plan)
{
    if (m_runner->isRunning() || m_address.fieldsDiffer())
        return;
    m_sentTo = m_address.connectedText();
    m_actionError.clear();
    m_runningMode = modeSelection();
    m_runningIcon = m_iconUpload ? m_pendingIcon : std::nullopt;
    switch (plan.lines.isEmpty() ? Command::ShowMessage : plan.lines.first().command) {
    case Command::SetTitle:
        m_runningText = edTitle->text();
        break;
    case Command::SetInstall:
        m_runningText = edInstall->text();
        break;
    case Command::SetMessage:
        m_runningText = edMessage->text();
        break;
    default:
        m_runningText.clear();
        break;
    }
    // The buttons go grey while the action runs; focus comes back to this one afterwards.
    m_actionButton = qobject_cast<QPushButton *>(sender());
    m_runningPlan = plan;
    m_runner->start(plan, ActiveSocket);
    updateEnabled();
}

void TfrmMain::onActionFinished(bool completed)
{
    // A door of the open site keeps the record an apply would have left: a line counts once the
    // controller acknowledged it.
    if (m_siteWindow && m_runner->connectionId() != 0)
        m_siteWindow->recordManualSend(ClientSocket1->host(), ClientSocket1->port(), m_runningPlan,
                                       m_runningText, m_runningMode, m_runningIcon,
                                       m_runner->linesAcknowledged(), m_runner->linesSent(),
                                       completed, m_actionError);
    const bool iconUpload = m_iconUpload;
    if (m_iconUpload) {
        // The box shows what the reader has now: an upload stopped midway left only the segments
        // before the stop new.
        const int segments = iconSegmentsSent(m_iconLinesSent);
        if (!completed && segments > 0 && segments < SegmentCount) {
            markPreviewUnknown(m_preview, segments);
            imgTitle->setPixmap(QPixmap::fromImage(m_preview));
        }
        m_iconUpload = false;
        m_pendingIcon.reset();
        centralWidget()->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    updateEnabled();
    updateStatus();
    // Say what went where; the tone alone does not tell a sent line from one that went nowhere.
    if (completed && m_runner->connectionId() == 0) {
        showStatus([] { return tr("Not connected: nothing was sent"); });
    } else if (completed) {
        // The reader draws an icon in one title mode only; an upload in another is easy to
        // mistake for a failed one.
        const bool iconHidden = iconUpload && m_runningPlan.lines.size() > 1 &&
                                cmbMode->currentIndex() != IconTitleMode;
        showStatus([this, plan = m_runningPlan, to = m_sentTo, iconHidden,
                    when = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))] {
            const QString sent =
                tr("%1 sent to %2 %3/%4, %5")
                    .arg(actionName(plan), to, QString::fromLatin1(plan.address.controller),
                         QString::fromLatin1(plan.address.reader), when);
            if (!iconHidden)
                return sent;
            return sent + QStringLiteral("; ") +
                   tr("the reader shows icons only in the \"%1\" mode")
                       .arg(caption(Caption::IconTextTitle, LanguageIndex));
        });
    }
    if (m_actionButton && m_actionButton->isEnabled() && isActiveWindow())
        m_actionButton->setFocus(Qt::OtherFocusReason);
    m_actionButton = nullptr;
}

bool TfrmMain::isActionRunning() const
{
    return m_runner->isRunning();
}

QWidget *TfrmMain::designArea() const
{
    return centralWidget();
}

void TfrmMain::updateEnabled()
{
    // Commands follow the connect/disconnect notifications; while an action runs (to the end of
    // its tone) no other can start, so no two lines ever leave closer than designed.
    const bool connected = m_connected;
    const bool idle = !m_runner->isRunning();
    // Fields that name another controller than the connected one send nothing until Connect:
    // a line must never reach a door the window does not show.
    const bool elsewhere = m_address.fieldsDiffer();
    for (QPushButton *command : {btnMode, btnIcon, btnTitle, btnInstall, btnMessage, btnShow})
        command->setEnabled(connected && idle && !elsewhere);
    // Once connected, editing the host or port offers a switch to that controller.
    btnConnect->setEnabled((!connected || elsewhere) && idle);
    for (QPushButton *clear : {btnClrTitle, btnClrInstall, btnClrMessage})
        clear->setEnabled(idle && !elsewhere);
    btnExit->setEnabled(idle);
    // A language switch rebuilds the mode list the running action reads from.
    for (QPushButton *language : {btnEng, btnGB, btnBIG5})
        language->setEnabled(idle);
}

void TfrmMain::updateStatus()
{
    if (m_iconUpload)
        return;
    const QString host = ClientSocket1->host();
    const quint16 port = ClientSocket1->port();
    switch (ClientSocket1->state()) {
    case ControllerLink::State::LookingUp:
        m_linkEnded = nullptr;
        m_settingsNote = nullptr;
        showStatus([host] { return tr("Looking up %1").arg(host); });
        break;
    case ControllerLink::State::Connecting:
        m_settingsNote = nullptr;
        showStatus([host, port] { return tr("Connecting to %1:%2").arg(host).arg(port); });
        break;
    case ControllerLink::State::Connected:
        if (m_address.fieldsDiffer()) {
            showStatus([connected = m_address.connectedText(), fields = m_address.fieldsText()] {
                return tr("Connected to %1; press Connect for %2").arg(connected, fields);
            });
        } else {
            showStatus([host, port] { return tr("Connected to %1:%2").arg(host).arg(port); });
        }
        break;
    case ControllerLink::State::Closed:
        if (m_linkEnded)
            showStatus(m_linkEnded);
        else if (m_settingsNote)
            showStatus(m_settingsNote);
        else
            showStatus([] { return tr("Not connected"); });
        break;
    }
}

void TfrmMain::updateWindowTitle()
{
    // The designed caption, then where the lines go while connected.
    const QString designed = caption(Caption::WindowCaption, LanguageIndex);
    setWindowTitle(m_connected ? designed + QStringLiteral(" \u2014 ") + m_address.connectedText()
                               : designed);
}

void TfrmMain::showStatus(std::function<QString()> text)
{
    statusPanel->showState(std::move(text));
}

} // namespace lanvor
