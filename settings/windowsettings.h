#pragma once

// What the window remembers between runs, as plain values: the window copies its controls into
// WindowSettings before a save and applies it back after the load. List choices are positions,
// -1 for a list without a selection.

#include "protocol/pictureoptions.h"

#include <QString>

namespace lanvor {

class SettingsStore;

// Sizes of the three lists whose positions are stored.
inline constexpr int ControllerIdCount = 100; // "00" to "99"
inline constexpr int ReaderIdCount = 9;       // "0" to "8"
inline constexpr int ModeCount = 3;           // no title, text title, icon and text title

// The selection a list shows when asked to select position: none (-1) when it has no such item.
inline int listSelection(int position, int count)
{
    return position >= 0 && position < count ? position : -1;
}

struct WindowSettings
{
    // The defaults are the window's initial content, what it shows when nothing is loaded.
    QString remoteHost = QStringLiteral("127.0.0.1"); // edIP
    QString remotePort = QStringLiteral("5001");      // edPort
    int idNo = -1;                                    // position in cmbID
    int mdNo = 1;                                     // position in cmbMD
    int modeNo = 0;                                   // position in cmbMode, saved only
    QString title = QStringLiteral("ORVEN");          // edTitle
    QString install = QStringLiteral("Office");       // edInstall
    QString message = QStringLiteral("Welcome");      // edMessage
    QString show = QStringLiteral("Hello");           // edShow

    // Set by the load, never saved from here: ModeIndex is the mode list's position at every
    // caption update, LanguageFlag goes to the store only from a language button.
    int ModeIndex = 0;
    QString LanguageFlag;
    int LanguageIndex = 0;

    bool operator==(const WindowSettings &) const = default;
};

// The load at start-up: changes settings in place, value by value, each as it is read. A missing
// store changes nothing. A value of the wrong type stops the load there and resets ModeIndex,
// LanguageFlag ("English") and LanguageIndex; what was read before it stays. Positions are taken
// as stored, in range or not. Reports nothing.
void loadSettings(SettingsStore &store, WindowSettings &settings);

// On Exit: writes RemotePort, RemoteHost, IDNo, MDNo, ModeNo, Title, Install, Message, Show in
// this order, creating the store if needed. A refused write ends it; what was written stays.
// LanguageFlag is not written. Reports nothing.
void SaveSettings(SettingsStore &store, const WindowSettings &settings);

// On every language button: writes LanguageFlag alone, creating the store if needed. Reports
// nothing.
void SaveLanguageFlag(SettingsStore &store, const QString &flag);

// Values the window keeps beside the designed ones, read and written on their own: "CodePage",
// "IconFolder" (where the icon dialog opens) and "SiteFile".
// A missing or unreadable value reads as the empty text; a write reports nothing.
inline const QString CodePageValue = QStringLiteral("CodePage");
inline const QString IconFolderValue = QStringLiteral("IconFolder");
// The site file the Site window had open last, opened again with the window.
inline const QString SiteFileValue = QStringLiteral("SiteFile");
QString readExtraValue(SettingsStore &store, const QString &name);
void saveExtraValue(SettingsStore &store, const QString &name, const QString &value);

// The wire code page: --codepage when given, else the one the operator chose and the store
// keeps, else the one that goes with the caption language. Names that iconv lacks are skipped.
QString wireCodePageName(const QString &option, const QString &stored, int languageIndex);

// The picture dialog's last settings: IconThreshold (0-255), IconDither and IconInvert (0 or
// 1). Each value that is missing, of the wrong type or out of range leaves its default; a
// missing store changes nothing. Reports nothing.
void loadPictureOptions(SettingsStore &store, PictureOptions &options);

// After a picture is uploaded or saved as an icon: writes the three values, creating the store
// if needed. A refused write ends it. Reports nothing.
void SavePictureOptions(SettingsStore &store, const PictureOptions &options);

} // namespace lanvor
