#pragma once

// The real error box, file dialog and tone that main() wires into the window.

#include "app/services.h"
#include "dispatch/actionrunner.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <memory>

namespace lanvor {

// A stop-sign box with one OK button per error, captioned with the application title. Boxes
// open one after another and never block the caller, so no action is paused by a box.
class MessageBoxErrorDisplay : public QObject, public ErrorDisplay
{
public:
    explicit MessageBoxErrorDisplay(QWidget *owner);
    void showError(const QString &message, const QString &detail = QString()) override;
    // Boxes are centred over the owner.
    void setOwner(QWidget *owner) { m_owner = owner; }
    void dismissAll() override;

private:
    void showNext();

    QWidget *m_owner;
    QPointer<QMessageBox> m_box;
    QQueue<std::pair<QString, QString>> m_pending; // message, detail
    bool m_showing = false;
};

// The design's fonts ("Arial", "MS Sans Serif") by free fonts of the same metrics, with a CJK
// font behind them for the Chinese captions.
void installFontSubstitutions();

// A question box with Yes and No, No the default.
class QuestionBoxConfirmation : public Confirmation
{
public:
    bool confirm(QWidget *parent, const QString &question) override;
};

class DesktopIconFileDialog : public IconFileDialog, public IconSaveDialog
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::DesktopIconFileDialog)
public:
    std::optional<QString> chooseIconFile(QWidget *parent, const QString &startFolder) override;
    std::optional<QString> chooseIconSaveFile(QWidget *parent, const QString &suggested) override;
    // The open dialog's filters, translated; the first is the one it opens on.
    static QString iconFileFilter();
};

// A generated sine through the default audio output; the desktop bell where there is none.
class SineTone : public QObject, public Tone
{
public:
    SineTone();
    ~SineTone() override;
    void play(int frequencyHz, int durationMs, std::function<void()> finished) override;
    // Loads the sound module in the background, so that the first tone finds it ready.
    void preload();

private:
    struct Output;
    std::unique_ptr<Output> m_output;
};

} // namespace lanvor
