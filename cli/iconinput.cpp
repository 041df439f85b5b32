/*
 * Turns a file named on the command line into a title icon, either to be uploaded or to be written
 * back as an icon file. Both ways go through readIcon, which checks the picture options first,
 * sorts the file by its kind, and then reads it directly or hands it to a helper process. Failures
 * come back in separate fields, because prepareIconUpload and makeIcon give them different exit
 * statuses. The last two functions tie SIGINT to a running sender and report how far a cancelled
 * upload got.
 */
#include "iconinput.h"

#include "clierrors.h"
#include "sender.h"

#include "link/socketerrors.h"
#include "platform/outputfile.h"
#include "protocol/iconfile.h"
#include "protocol/pictureoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace lanvor {

namespace {

// A warning leaves the exit status alone; the work goes on.
void warn(const QString &message)
{
    QTextStream(stderr) << "lanvorw6ctl: warning: " << message << "\n";
}

// Why a file cannot be opened, in the words of the icon command's error.
QString openFailure(const QString &path)
{
    // Looks at the path after the opening has failed, so the order of the tests matters. A missing
    // path is neither folder nor regular file and must be caught first; a regular file that still
    // would not open is put down to permissions.
    const QFileInfo info(path);
    const QString reason = !info.exists()   ? QStringLiteral("no such file")
                           : info.isDir()   ? QStringLiteral("it is a folder")
                           : !info.isFile() ? QStringLiteral("not a regular file")
                                            : QStringLiteral("permission denied");
    return QStringLiteral("cannot open icon file '%1': %2").arg(path, reason);
}

QString pictureFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("cannot read picture '%1': %2").arg(path, reason);
}

// Shared by the option definitions and the lookups below, so that the two cannot drift apart.
const QString ThresholdName = QStringLiteral("threshold");
const QString DitherName = QStringLiteral("dither");
const QString InvertName = QStringLiteral("invert");

// Returns nullopt exactly when it has set usageError. Without --threshold the value PictureOptions
// starts with is kept.
std::optional<PictureOptions> pictureOptions(const QCommandLineParser &parser, QString &usageError)
{
    PictureOptions options;
    if (parser.isSet(ThresholdName)) {
        bool ok = false;
        options.threshold = parser.value(ThresholdName).trimmed().toInt(&ok, 10);
        if (!ok || options.threshold < 0 || options.threshold > 255) {
            usageError = QStringLiteral("--threshold takes 0 to 255");
            return std::nullopt;
        }
    }
    options.dither = parser.isSet(DitherName);
    options.invert = parser.isSet(InvertName);
    return options;
}

QString pictureHelper()
{
    const QDir here(QCoreApplication::applicationDirPath());
    // A helper beside the program wins over the one at the path set at build time, which is taken
    // relative to the program's folder. Empty when neither is executable, and convertPicture then
    // says it is not installed.
    for (const QString &candidate :
         {here.filePath(QStringLiteral("lanvorw6-picture")),
          here.filePath(QStringLiteral(LANVOR_HELPER_FROM_BIN "/lanvorw6-picture"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    }
    return {};
}

// A conversion that takes longer than this is ended: a picture is converted in well under a
// second, and an upload or a whole site run must not wait on one for ever.
constexpr int ConversionLimitMs = 10000;

// The picture converted by the helper, which writes the one-bit icon file to its standard
// output; its standard error, the reason last, says why it could not. The helper reads the file
// opened here (a regular file, never a FIFO or device) as its standard input, and ends with the
// sender, killed or not.
std::optional<TitleIcon>
convertPicture(const QString &path, const PictureOptions &options, QString &error)
{
    const QString helper = pictureHelper();
    if (helper.isEmpty()) {
        error = QStringLiteral("lanvorw6-picture, which converts pictures, is not installed");
        return std::nullopt;
    }
    // Has to stay open until the child has started, since the child copies this descriptor by its
    // number.
    QFile picture;
    if (!openRegularFile(path, picture)) {
        error = QStringLiteral("not a file that can be read");
        return std::nullopt;
    }
    QStringList arguments{QStringLiteral("--threshold"), QString::number(options.threshold)};
    if (options.dither)
        arguments << QStringLiteral("--dither");
    if (options.invert)
        arguments << QStringLiteral("--invert");
    // After "--" the lone "-" is an argument and not an option; the picture itself arrives on
    // standard input.
    arguments << QStringLiteral("--") << QStringLiteral("-");
    QProcess process;
    const int pictureFd = picture.handle();
    const pid_t sender = ::getpid();
    // Runs in the child after QProcess has set up its standard streams and before the helper is
    // executed, so dup2 has the last word on standard input. Only plain system calls belong here,
    // and _exit rather than exit, which would run the parent's exit handlers in the child. The
    // sender's process ID is taken before the fork for the getppid comparison.
    process.setChildProcessModifier([pictureFd, sender] {
        if (::dup2(pictureFd, STDIN_FILENO) < 0)
            ::_exit(127);
        // Killed when the sender ends; and if it has already ended before this was set, the
        // helper has a new parent and goes at once.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != sender)
            ::_exit(127);
    });
    process.start(helper, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        error = process.errorString();
        return std::nullopt;
    }
    // waitForFinished also returns false when the helper had already ended before the call, so the
    // state tells a quick conversion from one that ran out of time.
    if (!process.waitForFinished(ConversionLimitMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        // Collects the killed child before process is destroyed; SIGKILL cannot be ignored, so no
        // limit is set.
        process.waitForFinished(-1);
        error = QStringLiteral("conversion took too long");
        return std::nullopt;
    }
    // A helper ended by a signal has no meaningful exit code, so this comes before exitCode is
    // looked at.
    if (process.exitStatus() != QProcess::NormalExit) {
        error = process.errorString();
        return std::nullopt;
    }
    const QByteArray file = process.readAllStandardOutput();
    // Status 0 alone is not enough: output cut short must not reach sliced below, which requires
    // the offset to lie within the data.
    if (process.exitCode() != 0 || file.size() != TitleIconFileSize || !isTitleIconFile(file)) {
        QStringList said = QString::fromLocal8Bit(process.readAllStandardError())
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // With "Read Error" and then "bad picture" on standard error, the last line leads and the
        // message becomes "bad picture (Read Error)".
        error = said.isEmpty() ? QStringLiteral("the conversion failed") : said.takeLast();
        // What the decoders printed themselves, libpng's "Read Error" say, goes with it.
        if (!said.isEmpty())
            error += QStringLiteral(" (%1)").arg(said.join(QStringLiteral("; ")));
        return std::nullopt;
    }
    return convertTitleIcon(QByteArrayView(file).sliced(IconBitmapOffset));
}

// The file read as the upload reads it; warns of what the operator should know on the way.
IconRead readIcon(const QCommandLineParser &parser, const QString &path)
{
    IconRead read;
    // Checked before the file is looked at, so a bad --threshold is a usage error whatever kind of
    // file is named.
    const auto options = pictureOptions(parser, read.usageError);
    if (!options)
        return read;
    const IconFileKind kind = iconFileKindOf(path);
    if (kind == IconFileKind::Picture) {
        QString reason;
        read.icon = convertPicture(path, *options, reason);
        if (!read.icon)
            read.pictureError = pictureFailure(path, reason);
        else if (isBlankTitleIcon(*read.icon))
            warn(QStringLiteral("the icon is blank: try Invert or another threshold"));
        return read;
    }
    if (kind == IconFileKind::Other) {
        read.pictureError =
            QStringLiteral("'%1' is neither a whole one-bit icon file nor a picture").arg(path);
        read.notAnIcon = true;
        return read;
    }
    // An unreadable file leaves icon empty, so it and a failed read both end in openFailure below.
    if (kind != IconFileKind::Unreadable)
        read.icon = readTitleIconFile(path);
    if (!read.icon) {
        read.openError = openFailure(path);
        return read;
    }
    // For a one-bit icon file the options change nothing, so they earn a warning and not an error.
    if (parser.isSet(ThresholdName) || parser.isSet(DitherName) || parser.isSet(InvertName))
        warn(QStringLiteral("--threshold, --dither and --invert apply to pictures only"));
    return read;
}

} // namespace

void addPictureOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        QCommandLineOption(ThresholdName,
                           "Pictures: luminance below N is black, 0-255 (default 128).", "N"),
        QCommandLineOption(DitherName, "Pictures: Floyd-Steinberg dithering."),
        QCommandLineOption(InvertName, "Pictures: light and dark swapped."),
    });
}

IconRead readIconForUpload(const QCommandLineParser &parser, const QString &path)
{
    return readIcon(parser, path);
}

IconUpload prepareIconUpload(const QCommandLineParser &parser,
                             const QString &path,
                             const Address &address,
                             int mode)
{
    IconUpload upload;
    const IconRead read = readIconForUpload(parser, path);
    upload.usageError = read.usageError;
    (read.notAnIcon ? upload.refusal : upload.error) = read.pictureError;
    if (!upload.usageError.isEmpty() || !read.pictureError.isEmpty())
        return upload;
    // A file that cannot be opened does not stop the plan: it is built with an empty icon, and the
    // error travels beside it to be reported after the lines.
    upload.trailingError = read.openError;
    upload.plan = titleIconPlan(address, mode, read.icon);
    return upload;
}

MakeIconResult makeIcon(const QCommandLineParser &parser, const QStringList &positional)
{
    MakeIconResult result;
    // The command name counts too: "make-icon IN OUT.ico" is three.
    if (positional.size() != 3) {
        result.usageError = QStringLiteral("'make-icon' needs two arguments: IN OUT.ico");
        return result;
    }
    const QString &in = positional[1];
    const QString &out = positional[2];
    const IconRead read = readIcon(parser, in);
    if (!read.usageError.isEmpty()) {
        result.usageError = read.usageError;
        return result;
    }
    // Sets status 1 in result and returns a copy of it, so a failing branch can return the call
    // directly.
    auto fail = [&result](const QString &message) {
        QTextStream(stderr) << "lanvorw6ctl: " << errorDisplayText(message) << "\n";
        result.exitStatus = 1;
        return result;
    };
    if (read.notAnIcon) {
        result.exitStatus = inputError(read.pictureError);
        return result;
    }
    if (!read.icon)
        return fail(read.pictureError.isEmpty() ? read.openError : read.pictureError);
    // OUT is built from the icon as read, not copied from IN, even when IN is already a one-bit
    // icon file.
    const QString error = OutputFile::writeAll(out, titleIconFile(*read.icon));
    if (!error.isEmpty())
        return fail(QStringLiteral("cannot write icon file '%1': %2").arg(out, error));
    return result;
}

std::unique_ptr<UnixSignalWatcher> cancelOnInterrupt(Sender &sender)
{
    auto watcher = std::make_unique<UnixSignalWatcher>(std::initializer_list<int>{SIGINT});
    // With sender as the context object the connection goes when either end is destroyed, so the
    // lambda never uses a sender that is gone.
    QObject::connect(watcher.get(), &UnixSignalWatcher::received, &sender,
                     [&sender] { sender.cancel(); });
    return watcher;
}

int reportIconCancelled(int linesSent)
{
    // The count passed in is of lines, so it is turned into segments before it is shown.
    QTextStream(stderr) << "lanvorw6ctl: Icon upload cancelled after segment "
                        << iconSegmentsSent(linesSent) << " of " << SegmentCount << "\n";
    return Sender::CancelledStatus;
}

} // namespace lanvor
