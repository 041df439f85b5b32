/*
 * Builds a real main window whose dialogs, confirmations, errors and tones are answered by objects
 * the test owns. Each scripted class notes that it was asked and returns the answer set
 * beforehand, so no call waits for an operator. The fixture prepares the settings file first, then
 * hands pointers to its own members to the window and shows it. A test sets the answers, clicks,
 * and reads the recorded lists afterwards; connectWindow() brings the window to the connected
 * state that many tests start from.
 */
#pragma once

// A window wired to stand-ins: errors are recorded as the box would show them, tones are
// recorded, the file dialog answers what the test tells it, and the settings live in a
// temporary folder.

#include "app/mainwindow.h"
#include "app/site/sitewindow.h"
#include "link/socketerrors.h"

#include "../common/fakecontroller.h"
#include "../common/recordingtone.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class RecordingErrors : public lanvor::ErrorDisplay
{
public:
    // Both lists grow together, so shown[i] and details[i] belong to the same error. The message
    // is kept as errorDisplayText() renders it, the detail as it came.
    void showError(const QString &message, const QString &detail) override
    {
        shown.append(lanvor::errorDisplayText(message));
        details.append(detail);
    }
    QStringList shown;
    QStringList details;
};

class ScriptedDialog : public lanvor::IconFileDialog
{
public:
    std::optional<QString> chooseIconFile(QWidget *, const QString &startFolder) override
    {
        startFolders.append(startFolder);
        return answer;
    }
    // Holds no value until a test sets one, so an unscripted dialog chooses no file.
    std::optional<QString> answer;
    QStringList startFolders;
};

class ScriptedConfirmation : public lanvor::Confirmation
{
public:
    bool confirm(QWidget *, const QString &question) override
    {
        asked.append(question);
        return answer;
    }
    // Questions are agreed to unless a test sets this to false.
    bool answer = true;
    QStringList asked;
};

class ScriptedSaveDialog : public lanvor::IconSaveDialog
{
public:
    std::optional<QString> chooseIconSaveFile(QWidget *, const QString &suggested) override
    {
        suggestions.append(suggested);
        return answer;
    }
    std::optional<QString> answer;
    QStringList suggestions;
};

class ScriptedSiteDialog : public lanvor::SiteFileDialog
{
public:
    std::optional<QString> chooseSiteFile(QWidget *, const QString &) override
    {
        ++asked;
        return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
};

struct WindowFixture
{
    // savable false: a folder stands where the store would be, so nothing can be saved.
    explicit WindowFixture(const QByteArray &storedSettings = {},
                           const QString &codePage = QStringLiteral("CP1252"),
                           bool savable = true)
    {
        settingsPath = folder.filePath("LanvorW6Utility.json");
        if (!savable)
            QDir(folder.path()).mkdir("LanvorW6Utility.json");
        // Null and empty differ here: the default argument writes no file at all, while
        // QByteArray("") leaves an empty one. With savable false the folder of the same name makes
        // the open fail, and the stored settings are dropped.
        if (!storedSettings.isNull()) {
            QFile file(settingsPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(storedSettings);
        }
        lanvor::WindowServices services;
        services.errors = &errors;
        services.tone = &tone;
        services.iconDialog = &dialog;
        services.confirmation = &confirmation;
        services.iconSaveDialog = &saveDialog;
        services.siteDialog = &siteDialog;
        services.settingsPath = settingsPath;
        services.codePage = codePage;
        window = std::make_unique<lanvor::TfrmMain>(services);
        window->show();
    }

    // A missing or unreadable file gives the same empty result as an empty one.
    QByteArray storedSettings() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first and so destroyed last: the folder is removed only after the window is gone.
    QTemporaryDir folder;
    QString settingsPath;
    RecordingErrors errors;
    RecordingTone tone{true};
    ScriptedDialog dialog;
    ScriptedConfirmation confirmation;
    ScriptedSaveDialog saveDialog;
    ScriptedSiteDialog siteDialog;
    std::unique_ptr<lanvor::TfrmMain> window;
};

// Connects the window to the controller through its own fields and button.
inline bool connectWindow(WindowFixture &f, FakeController &controller)
{
    f.window->edIP->setText("127.0.0.1");
    f.window->edPort->setText(QString::number(controller.port()));
    QTest::mouseClick(f.window->btnConnect, Qt::LeftButton);
    // Connecting takes time, so both ends are awaited: first the window enabling its mode button
    // within 5 seconds, then the controller seeing its peer. If the button stays disabled, the
    // controller is not asked and the result is false.
    return QTest::qWaitFor([&] { return f.window->btnMode->isEnabled(); }, 5000) &&
           controller.waitForPeer();
}
