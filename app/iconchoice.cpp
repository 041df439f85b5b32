/*
 * Sorts the chosen file by kind: unreadable and icon files give their result at once, an unknown
 * kind is refused, and only a picture goes on to be read, shown in the dialog and converted.
 */
#include "app/iconchoice.h"

#include "app/picturedialog.h"
#include "protocol/picture.h"
#include "settings/settingslocation.h"
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include <QApplication>
#include <QFileInfo>

namespace lanvor {

// Gives the questions and errors their translation context.
class IconChoice
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::IconChoice)
};

namespace {

// The icon button runs under the hourglass; what asks the operator something shows the pointer.
class PointerCursor
{
public:
    // Override cursors form a stack: this one covers the hourglass, and the destructor uncovers it
    // again. A copy would pop once too often, so copying is deleted.
    PointerCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~PointerCursor() { QApplication::restoreOverrideCursor(); }
    PointerCursor(const PointerCursor &) = delete;
    PointerCursor &operator=(const PointerCursor &) = delete;
};

} // namespace

std::optional<IconToSend>
chooseTitleIcon(QWidget *parent, const QString &path, const WindowServices &services)
{
    const QString name = QFileInfo(path).fileName();
    switch (iconFileKindOf(path)) {
    case IconFileKind::Unreadable:
        // Not the same as returning std::nullopt: the outer optional is filled, so the caller
        // still has something to send.
        return IconToSend{std::nullopt};
    case IconFileKind::TitleIconFile:
        return IconToSend{readTitleIconFile(path)};
    case IconFileKind::Other:
        if (services.errors)
            services.errors->showError(
                IconChoice::tr("\"%1\" is neither a whole one-bit icon file nor a picture.")
                    .arg(name));
        return std::nullopt;
    case IconFileKind::Picture:
        break;
    }

    const PictureRead read = readPicture(path);
    if (read.image.isNull()) {
        if (services.errors)
            services.errors->showError(
                IconChoice::tr("Cannot read the picture \"%1\": %2").arg(name, read.error));
        return std::nullopt;
    }
    SettingsStore store(locateSettings(services.settingsPath));
    PictureOptions options;
    loadPictureOptions(store, options);
    PictureDialog dialog(read.image, path, options, services, parent);
    bool upload = false;
    {
        // The block ends the pointer cursor as soon as the dialog closes, before the settings are
        // written.
        const PointerCursor pointer;
        upload = dialog.exec() == QDialog::Accepted;
    }
    // Saving an icon file counts as settling on the options, even when the upload is then
    // declined.
    if (upload || dialog.savedAsIcon())
        SavePictureOptions(store, dialog.options());
    if (!upload)
        return std::nullopt;
    return IconToSend{dialog.icon()};
}

} // namespace lanvor
