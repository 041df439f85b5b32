/*
 * Moves plain values between the window's structs and the named entries of the settings store.
 * Each public function that takes the store opens it, reads or writes, and closes it again, so
 * callers pass it in closed and get it back closed. Loads open without creating and saves open
 * with creating. SettingsError is caught here and does not reach the caller, which learns of a
 * failure only from values that did not change. The extra values are the general route that other
 * lists, such as the site encodings, are stored through.
 */
#include "settings/windowsettings.h"

#include "i18n/captiontable.h"
#include "protocol/codepage.h"
#include "settings/settingsstore.h"

#include <optional>

namespace lanvor {

namespace {

// The value names as stored.
const QString RemoteHost = QStringLiteral("RemoteHost");
const QString RemotePort = QStringLiteral("RemotePort");
const QString IDNo = QStringLiteral("IDNo");
const QString MDNo = QStringLiteral("MDNo");
const QString ModeNo = QStringLiteral("ModeNo");
const QString Title = QStringLiteral("Title");
const QString Install = QStringLiteral("Install");
const QString Message = QStringLiteral("Message");
const QString Show = QStringLiteral("Show");
const QString LanguageFlag = QStringLiteral("LanguageFlag");
const QString IconThreshold = QStringLiteral("IconThreshold");
const QString IconDither = QStringLiteral("IconDither");
const QString IconInvert = QStringLiteral("IconInvert");

// Leaves target alone when the name is missing, so the caller's text survives; a value of another
// type still throws.
void readStringIfExists(SettingsStore &store, const QString &name, QString &target)
{
    if (store.valueExists(name))
        target = store.readString(name);
}

} // namespace

void loadSettings(SettingsStore &store, WindowSettings &settings)
{
    try {
        // Returning here, before the first assignment, is what leaves all settings as they were
        // when there is no store to read.
        if (!store.open(false))
            return;
        // Once the store is open, a missing host, port or number gets a fixed value, whatever the
        // struct held: an absent IDNo gives 0, not the -1 a new WindowSettings starts with. The
        // four texts below behave differently and keep their content when absent.
        settings.remoteHost = store.valueExists(RemoteHost) ? store.readString(RemoteHost)
                                                            : QStringLiteral("127.0.0.1");
        settings.remotePort =
            store.valueExists(RemotePort) ? store.readString(RemotePort) : QStringLiteral("5001");
        settings.idNo = store.valueExists(IDNo) ? store.readInteger(IDNo) : 0;
        settings.mdNo = store.valueExists(MDNo) ? store.readInteger(MDNo) : 0;
        // The stored ModeNo goes to ModeIndex; settings.modeNo is not touched by the load.
        settings.ModeIndex = store.valueExists(ModeNo) ? store.readInteger(ModeNo) : 0;
        readStringIfExists(store, Title, settings.title);
        readStringIfExists(store, Install, settings.install);
        readStringIfExists(store, Message, settings.message);
        readStringIfExists(store, Show, settings.show);
        if (store.valueExists(LanguageFlag)) {
            settings.LanguageFlag = store.readString(LanguageFlag);
            // The index is derived from the flag just read, so the two have to be set together.
            settings.LanguageIndex = languageIndexForFlag(settings.LanguageFlag);
        } else {
            settings.LanguageFlag = languageFlag(LanguageEnglish);
            settings.LanguageIndex = LanguageEnglish;
        }
        store.close();
    } catch (const SettingsError &) {
        // Reached from any read above. If Title holds a number, for example, host, port and the
        // three positions are already taken over, the four texts keep their old content, and the
        // mode and language go back to their defaults.
        store.close();
        settings.ModeIndex = 0;
        settings.LanguageFlag = languageFlag(LanguageEnglish);
        settings.LanguageIndex = LanguageEnglish;
    }
}

void SaveSettings(SettingsStore &store, const WindowSettings &settings)
{
    try {
        if (!store.open(true))
            return;
        store.writeString(RemotePort, settings.remotePort);
        store.writeString(RemoteHost, settings.remoteHost);
        store.writeInteger(IDNo, settings.idNo);
        store.writeInteger(MDNo, settings.mdNo);
        // Writes modeNo, the position copied from the list, while the load fills ModeIndex from
        // the same name.
        store.writeInteger(ModeNo, settings.modeNo);
        store.writeString(Title, settings.title);
        store.writeString(Install, settings.install);
        store.writeString(Message, settings.message);
        store.writeString(Show, settings.show);
        store.close();
    } catch (const SettingsError &) {
        store.close();
    }
}

void SaveLanguageFlag(SettingsStore &store, const QString &flag)
{
    try {
        if (!store.open(true))
            return;
        store.writeString(LanguageFlag, flag);
        store.close();
    } catch (const SettingsError &) {
        store.close();
    }
}

QString readExtraValue(SettingsStore &store, const QString &name)
{
    try {
        // The order matters: valueExists is asked only of an open store, and readString only for a
        // name that exists. A stored empty text and a missing value look the same to the caller.
        const QString value =
            store.open(false) && store.valueExists(name) ? store.readString(name) : QString();
        store.close();
        return value;
    } catch (const SettingsError &) {
        store.close();
        return QString();
    }
}

void saveExtraValue(SettingsStore &store, const QString &name, const QString &value)
{
    try {
        if (store.open(true))
            store.writeString(name, value);
    } catch (const SettingsError &) {
    }
    // Placed after the handler so that one call closes the store on every path: saved, refused or
    // not opened.
    store.close();
}

QString wireCodePageName(const QString &option, const QString &stored, int languageIndex)
{
    // The first name that is not empty and that CodePage accepts wins, so a mistyped option falls
    // through to the stored name, and a bad stored name to the language's own code page.
    for (const QString &name : {option, stored}) {
        if (!name.isEmpty() && CodePage(name).isValid())
            return name;
    }
    return CodePage::forLanguage(languageIndex);
}

namespace {

// The value when it is an integer from low to high, else nullopt; never throws.
std::optional<int> rangedInteger(SettingsStore &store, const QString &name, int low, int high)
{
    // Catching here, per value, lets one entry of the wrong type fall back alone while the others
    // still load, unlike loadSettings, where the first bad value ends the load.
    try {
        if (!store.valueExists(name))
            return std::nullopt;
        const int value = store.readInteger(name);
        if (value < low || value > high)
            return std::nullopt;
        return value;
    } catch (const SettingsError &) {
        return std::nullopt;
    }
}

} // namespace

void loadPictureOptions(SettingsStore &store, PictureOptions &options)
{
    if (!store.open(false))
        return;
    options.threshold = rangedInteger(store, IconThreshold, 0, 255).value_or(options.threshold);
    // The current bool takes part as 0 or 1: with dither true and a stored 2, the range check
    // gives nullopt, value_or gives 1, and dither stays true.
    options.dither = rangedInteger(store, IconDither, 0, 1).value_or(options.dither) == 1;
    options.invert = rangedInteger(store, IconInvert, 0, 1).value_or(options.invert) == 1;
    store.close();
}

void SavePictureOptions(SettingsStore &store, const PictureOptions &options)
{
    try {
        if (!store.open(true))
            return;
        store.writeInteger(IconThreshold, options.threshold);
        // Written as 1 or 0 because the load accepts nothing else for the two switches.
        store.writeInteger(IconDither, options.dither ? 1 : 0);
        store.writeInteger(IconInvert, options.invert ? 1 : 0);
        store.close();
    } catch (const SettingsError &) {
        store.close();
    }
}

} // namespace lanvor
