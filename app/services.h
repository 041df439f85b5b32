#pragma once

// What the window needs from the world, injected so tests can stand in for each piece.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace lanvor {

class SiteFileDialog;
class Tone;

// The top-level error display: one box per error, captioned with the application title.
class ErrorDisplay
{
public:
    virtual ~ErrorDisplay() = default;
    // detail: a sentence shown below the message, in the operator's language; may be empty.
    virtual void showError(const QString &message, const QString &detail = QString()) = 0;
    // Closes whatever is shown and drops what waits, without a word (the program is ending).
    virtual void dismissAll() {}
};

// The icon file-open dialog; nullopt when the operator cancels.
class IconFileDialog
{
public:
    virtual ~IconFileDialog() = default;
    virtual std::optional<QString> chooseIconFile(QWidget *parent, const QString &startFolder) = 0;
};

// A yes/no question before something the operator may not want (sending "?" for characters the
// code page lacks).
class Confirmation
{
public:
    virtual ~Confirmation() = default;
    virtual bool confirm(QWidget *parent, const QString &question) = 0;
};

// Where "Save as icon..." writes, suggested first; nullopt when the operator cancels.
class IconSaveDialog
{
public:
    virtual ~IconSaveDialog() = default;
    virtual std::optional<QString> chooseIconSaveFile(QWidget *parent,
                                                      const QString &suggested) = 0;
};

struct WindowServices
{
    ErrorDisplay *errors = nullptr;
    Confirmation *confirmation = nullptr; // none: always yes
    Tone *tone = nullptr;
    IconFileDialog *iconDialog = nullptr;
    QString settingsPath;
    QString codePage; // the wire code page of the texts
    IconSaveDialog *iconSaveDialog = nullptr;
    SiteFileDialog *siteDialog = nullptr; // none: the desktop's open dialog
    // Returns once fonts may be asked for, the font configuration being read on another thread
    // meanwhile; none: they may be now.
    std::function<void()> fontsReady;
};

inline const QString ApplicationTitle = QStringLiteral("Lanvor Sample for RMV2");

} // namespace lanvor
