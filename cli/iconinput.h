#pragma once

// The title icon's part of lanvorw6ctl: the picture options, the chosen file read (and a picture
// converted) before anything is sent, make-icon, and SIGINT cancelling an upload.
//
// Pictures are converted by the helper lanvorw6-picture: reading them takes Qt Gui (and SVG
// text a QGuiApplication), which would slow every start of this program for all commands.

#include "platform/unixsignals.h"
#include "protocol/actions.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCommandLineParser;

namespace lanvor {

class Sender;

// --threshold N, --dither and --invert, for icon and make-icon.
void addPictureOptions(QCommandLineParser &parser);

struct IconRead
{
    std::optional<TitleIcon> icon; // nullopt: one of the errors below says why
    QString usageError;            // a bad picture option: nothing is sent, exit 2
    QString pictureError;          // a picture that cannot be read: nothing is sent
    bool notAnIcon = false;        // pictureError says the file is neither an icon nor a picture
    QString openError;             // the file cannot be opened
};

// The file as an upload takes it: an icon file as it is, a picture converted with the picture
// options given; any other file is refused.
IconRead readIconForUpload(const QCommandLineParser &parser, const QString &path);

struct IconUpload
{
    ActionPlan plan;
    QString trailingError; // the file cannot be opened: the mode line goes, then the run fails
    QString usageError;    // a bad option: nothing is sent, exit 2
    QString error;         // a picture that cannot be read: nothing is sent, exit 1
    QString refusal;       // neither an icon file nor a picture: nothing is sent, exit 2
};

IconUpload prepareIconUpload(const QCommandLineParser &parser,
                             const QString &path,
                             const Address &address,
                             int mode);

struct MakeIconResult
{
    int exitStatus = 0;
    QString usageError; // set: exit 2 with the usage
};

// make-icon IN OUT: writes the one-bit icon file that uploads exactly as IN does.
MakeIconResult makeIcon(const QCommandLineParser &parser, const QStringList &positional);

// SIGINT cancels the sender's plan after the line in flight, for as long as the watcher lives.
std::unique_ptr<UnixSignalWatcher> cancelOnInterrupt(Sender &sender);

// "Icon upload cancelled after segment n of 8" on standard error; the exit status to return.
int reportIconCancelled(int linesSent);

} // namespace lanvor
