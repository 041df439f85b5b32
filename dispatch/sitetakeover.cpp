/*
 * Keeps the site's takeovers in a JSON file, works out what each covered door showed before one
 * began, and orders the sending so that messages go first. A list goes out through
 * takeoversToJson() and a durable replace, and comes back through readTakeovers() and
 * takeoversFromJson(), which gives the whole list or an error and no list. recordBefore() combines
 * the recorded takeovers with the site state; it has to run before the list is written, because
 * the file is what carries the earlier values to the later run that restores them. Writers are
 * kept apart by the run lock of the state beside the file, taken in writeTakeovers() or already
 * held by whoever calls replaceTakeovers(). messageFirstJobs() touches neither file nor state: it
 * only rearranges door plans into jobs per bus.
 */
#include "dispatch/sitetakeover.h"

#include "dispatch/siterunlock.h"
#include "platform/durablefile.h"
#include "platform/plainfile.h"
#include "protocol/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace lanvor {

namespace {

// What marks a file as ours: a JSON object with this key, holding the version it was written in.
const QString FormatKey = QStringLiteral("lanvorw6-takeovers");
// Written into each file. The reader accepts 1 up to this number and refuses anything higher, so a
// layout that older readers would misread needs a higher number here.
constexpr int FormatVersion = 1;
// Bounds what readTakeovers() takes into memory: 16 * 1024 * 1024 = 16777216 bytes, and a file of
// exactly that size is still accepted.
constexpr qint64 MaxTakeoverFileBytes = 16 * 1024 * 1024;

// Times are stored in UTC, so the file means the same after a change of time zone or daylight
// saving: 10:02 at two hours ahead of UTC is stored as 08:02:00.000Z. An invalid time gives an
// empty string, which the reader does not accept as a time.
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Clear is the plain string "-", while Set is always an object, so a text that happens to be "-"
// cannot be mistaken for clearing. Unmanaged gives null, which readText() treats like an absent
// key. readText() must be changed together with this.
QJsonValue textValue(const SiteText &text)
{
    switch (text.kind) {
    case SiteText::Kind::Unmanaged:
        break;
    case SiteText::Kind::Clear:
        return QStringLiteral("-");
    case SiteText::Kind::Set:
        // The bytes checked when it was recorded go out, whatever the code page is later.
        return QJsonObject{{QStringLiteral("text"), text.text},
                           {QStringLiteral("wire"), QString::fromLatin1(text.wire.toBase64())}};
    }
    return QJsonValue();
}

// The inverse of textValue(). An absent or null key succeeds and leaves out untouched, so callers
// pass a fresh SiteText, which then stays as it was. out is written only after the checks have
// passed; false means the value has none of the known forms.
bool readText(const QJsonObject &object, const QString &key, SiteText &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    // toString() gives an empty string for anything that is not a string, so an object falls
    // through to the checks below.
    if (value.toString() == QLatin1String("-")) {
        out.kind = SiteText::Kind::Clear;
        return true;
    }
    if (!value.isObject())
        return false;
    const QJsonObject text = value.toObject();
    // Without the abort option Qt skips invalid characters, and damaged base64 would decode to
    // other bytes than the ones recorded. With it, the result tests false.
    const auto wire =
        QByteArray::fromBase64Encoding(text.value(QStringLiteral("wire")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // The type of wire is tested separately because a missing one turns into an empty string,
    // which decodes without error to no bytes at all.
    if (!text.value(QStringLiteral("text")).isString() ||
        !text.value(QStringLiteral("wire")).isString() || !wire)
        return false;
    out.kind = SiteText::Kind::Set;
    out.text = text.value(QStringLiteral("text")).toString();
    out.wire = *wire;
    return true;
}

QStringList stringList(const QJsonValue &value, bool *ok)
{
    QStringList list;
    if (!value.isArray()) {
        *ok = value.isUndefined();
        return list;
    }
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            *ok = false;
        list.append(item.toString());
    }
    return list;
}

} // namespace

// The start is included and the end is not: a takeover from 10:00 to 10:30 is in force at
// 10:00:00.000 and no longer at 10:30:00.000. An invalid start counts as already begun, an invalid
// end as open.
bool SiteTakeover::inForce(const QDateTime &now) const
{
    return !ended && (!start.isValid() || start <= now) && (!end.isValid() || now < end);
}

// Not the opposite of inForce(): a takeover whose start is still ahead is neither in force nor
// over, so its doors have nothing to get back yet. At the end itself this turns true at the same
// moment that inForce() turns false.
bool SiteTakeover::over(const QDateTime &now) const
{
    return ended || (end.isValid() && end <= now);
}

// Compares reader keys, not door names, so a renamed door stays covered, while one whose key has
// changed since the takeover began does not.
bool SiteTakeover::covers(const SiteDoor &door) const
{
    return doors.contains(door.readerKey());
}

// The icon is judged by its hash, not by its path, since the hash is what the state holds and can
// be compared with.
bool SiteTakeover::takesOver(SiteField field) const
{
    return holdsField(field, mode, title, install, message, !iconHash.isEmpty());
}

QString SiteTakeover::summary(const QDateTime &now) const
{
    // Both times are made local before their dates are compared, so "today" is the viewer's day.
    // Seen at 23:00, an end at 00:30 the next morning gets its full date, as a bare 00:30 could be
    // taken for the past night.
    auto at = [&now](const QDateTime &time) {
        const QDateTime local = time.toLocalTime();
        return local.date() == now.toLocalTime().date()
                   ? local.toString(QStringLiteral("HH:mm"))
                   : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    QString text = QStringLiteral("'%1' on %2 door%3 since %4")
                       .arg(name)
                       .arg(doors.size())
                       .arg(doors.size() == 1 ? QString() : QStringLiteral("s"), at(start));
    if (end.isValid())
        text += QStringLiteral(", until ") + at(end);
    return text;
}

// "hall.state.json" gives "hall.takeover.json"; a path without the suffix is kept whole, so "hall"
// gives "hall.takeover.json" too. writeTakeovers() goes the other way to find the lock, so the two
// must agree.
QString takeoverPathFor(const QString &statePath)
{
    const QString suffix = QStringLiteral(".state.json");
    QString base = statePath;
    if (base.endsWith(suffix))
        base.chop(suffix.size());
    return base + QStringLiteral(".takeover.json");
}

// A field that is not taken over is left out rather than written as null, so the keys under
// "fields" are the fields the takeover holds.
QByteArray takeoversToJson(const QList<SiteTakeover> &list)
{
    QJsonArray array;
    for (const SiteTakeover &takeover : list) {
        QJsonObject fields;
        if (takeover.mode)
            fields.insert(QStringLiteral("mode"), *takeover.mode);
        for (const auto &[key, text] : {std::pair{QStringLiteral("title"), &takeover.title},
                                        std::pair{QStringLiteral("install"), &takeover.install},
                                        std::pair{QStringLiteral("message"), &takeover.message}}) {
            if (text->kind != SiteText::Kind::Unmanaged)
                fields.insert(key, textValue(*text));
        }
        if (!takeover.iconHash.isEmpty())
            fields.insert(
                QStringLiteral("icon"),
                QJsonObject{{QStringLiteral("file"), takeover.icon},
                            {QStringLiteral("hash"), QString::fromLatin1(takeover.iconHash)}});
        QJsonObject object{
            {QStringLiteral("name"), takeover.name},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("choices"), QJsonArray::fromStringList(takeover.choices)},
            {QStringLiteral("doors"), QJsonArray::fromStringList(takeover.doors)},
            {QStringLiteral("start"), timeText(takeover.start)},
            {QStringLiteral("by"), takeover.by}};
        // An open end is written as null, not as timeText()'s empty string, which the reader would
        // refuse as a bad end.
        object.insert(QStringLiteral("end"),
                      takeover.end.isValid() ? QJsonValue(timeText(takeover.end)) : QJsonValue());
        if (!takeover.before.isEmpty()) {
            QJsonObject before;
            for (auto it = takeover.before.cbegin(); it != takeover.before.cend(); ++it) {
                // A door with nothing to give back, such as one whose mode was unknown under a
                // takeover of the mode alone, still gets an entry, an empty object. Its key
                // therefore survives the file, and recordBefore() can tell that the door was
                // already recorded.
                QJsonObject shown;
                if (it->mode)
                    shown.insert(QStringLiteral("mode"), *it->mode);
                for (const auto &[key, text] :
                     {std::pair{QStringLiteral("title"), &it->title},
                      std::pair{QStringLiteral("install"), &it->install},
                      std::pair{QStringLiteral("message"), &it->message}}) {
                    if (text->kind != SiteText::Kind::Unmanaged)
                        shown.insert(key, textValue(*text));
                }
                before.insert(it.key(), shown);
            }
            object.insert(QStringLiteral("before"), before);
        }
        array.append(object);
    }
    const QJsonObject root{{FormatKey, FormatVersion}, {QStringLiteral("takeovers"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Checks from the outside in: JSON, our key, the version, the list, then each takeover. One bad
// takeover fails the whole file, because a caller that wrote back a partial list would lose the
// others for good.
SiteTakeovers takeoversFromJson(const QByteArray &json)
{
    SiteTakeovers read;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        read.error =
            QStringLiteral("not JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset);
        return read;
    }
    const QJsonObject root = document.object();
    // object() on a document that is an array gives an empty object, so taking root before this
    // test does no harm.
    if (!document.isObject() || !root.contains(FormatKey)) {
        read.error = QStringLiteral("not a takeover file of lanvorw6ctl");
        return read;
    }
    const QJsonValue version = root.value(FormatKey);
    // toInt() falls back to 0 for a number that is not whole or does not fit, so 1.5 compares as
    // 1.5 against 0 and is refused instead of being rounded to a version.
    if (!version.isDouble() || version.toDouble() != double(version.toInt()) ||
        version.toInt() < 1) {
        read.error = QStringLiteral("a version that is not a number");
        return read;
    }
    if (version.toInt() > FormatVersion) {
        read.error = QStringLiteral("written by a newer version (format %1; this one reads %2)")
                         .arg(version.toInt())
                         .arg(FormatVersion);
        return read;
    }
    if (!root.value(QStringLiteral("takeovers")).isArray()) {
        read.error = QStringLiteral("no list of takeovers");
        return read;
    }
    const QJsonArray array = root.value(QStringLiteral("takeovers")).toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Numbers the takeover from 1 for people and drops those already read, so that an error
        // never comes with half a list.
        auto bad = [&read, i](const QString &why) {
            read.error = QStringLiteral("takeover %1: %2").arg(i + 1).arg(why);
            read.list.clear();
            return read;
        };
        if (!array[i].isObject())
            return bad(QStringLiteral("not an object"));
        const QJsonObject object = array[i].toObject();
        SiteTakeover takeover;
        takeover.name = object.value(QStringLiteral("name")).toString();
        if (takeover.name.isEmpty())
            return bad(QStringLiteral("no name"));
        const QJsonObject fields = object.value(QStringLiteral("fields")).toObject();
        if (const QJsonValue mode = fields.value(QStringLiteral("mode")); !mode.isUndefined()) {
            // The fallback of -9 lies outside 0 to 2, so a fraction such as 1.5, for which toInt()
            // returns the fallback, fails the range test instead of passing as mode 0.
            if (!mode.isDouble() || mode.toInt(-9) < 0 || mode.toInt(-9) > 2)
                return bad(QStringLiteral("a bad mode"));
            takeover.mode = mode.toInt();
        }
        if (!readText(fields, QStringLiteral("title"), takeover.title) ||
            !readText(fields, QStringLiteral("install"), takeover.install) ||
            !readText(fields, QStringLiteral("message"), takeover.message))
            return bad(QStringLiteral("a bad text"));
        if (const QJsonValue icon = fields.value(QStringLiteral("icon")); !icon.isUndefined()) {
            takeover.icon = icon.toObject().value(QStringLiteral("file")).toString();
            takeover.iconHash = icon.toObject().value(QStringLiteral("hash")).toString().toLatin1();
            // 71 is the 7 characters of "sha256:" and the 64 hex digits of a SHA-256 digest.
            if (!takeover.iconHash.startsWith("sha256:") || takeover.iconHash.size() != 71)
                return bad(QStringLiteral("a bad icon"));
        }
        bool listsOk = true;
        takeover.choices = stringList(object.value(QStringLiteral("choices")), &listsOk);
        takeover.doors = stringList(object.value(QStringLiteral("doors")), &listsOk);
        if (!listsOk)
            return bad(QStringLiteral("a bad list of doors"));
        takeover.start = QDateTime::fromString(object.value(QStringLiteral("start")).toString(),
                                               Qt::ISODateWithMs);
        if (!takeover.start.isValid())
            return bad(QStringLiteral("no start"));
        // A missing end and a null one both mean open. Anything else must parse, so that a damaged
        // end does not silently turn into a takeover without one.
        if (const QJsonValue end = object.value(QStringLiteral("end"));
            !end.isNull() && !end.isUndefined()) {
            takeover.end = QDateTime::fromString(end.toString(), Qt::ISODateWithMs);
            if (!takeover.end.isValid())
                return bad(QStringLiteral("a bad end"));
        }
        takeover.by = object.value(QStringLiteral("by")).toString();
        // Files written before doors' earlier values were kept have none: nothing comes back.
        if (const QJsonValue before = object.value(QStringLiteral("before"));
            !before.isUndefined()) {
            if (!before.isObject())
                return bad(QStringLiteral("a bad record of the doors before it"));
            const QJsonObject doors = before.toObject();
            for (auto it = doors.constBegin(); it != doors.constEnd(); ++it) {
                const QJsonObject shown = it.value().toObject();
                SiteTakeover::Before was;
                if (const QJsonValue mode = shown.value(QStringLiteral("mode"));
                    !mode.isUndefined()) {
                    if (!mode.isDouble() || mode.toInt(-9) < 0 || mode.toInt(-9) > 2)
                        return bad(QStringLiteral("a bad mode before it"));
                    was.mode = mode.toInt();
                }
                // An entry that is not an object became an empty one in shown, which passes the
                // mode check above as having no mode; this is where it is refused.
                if (!it.value().isObject() ||
                    !readText(shown, QStringLiteral("title"), was.title) ||
                    !readText(shown, QStringLiteral("install"), was.install) ||
                    !readText(shown, QStringLiteral("message"), was.message))
                    return bad(QStringLiteral("a bad text before it"));
                takeover.before.insert(it.key(), was);
            }
        }
        read.list.append(takeover);
    }
    return read;
}

SiteTakeovers readTakeovers(const QString &path)
{
    SiteTakeovers read;
    QFile file;
    QString why;
    // Tested before opening, so that a missing file means no takeovers while one that exists but
    // cannot be opened is an error. Callers need the difference: taking an unreadable file for an
    // empty list would drop takeovers that are still in force.
    if (!QFileInfo::exists(path))
        return read;
    if (!openPlainFile(file, path, O_RDONLY, &why)) {
        read.error = QStringLiteral("cannot read takeover file '%1': %2").arg(path, why);
        return read;
    }
    const QByteArray bytes = readAtMost(file, MaxTakeoverFileBytes);
    // Comes before parsing, so a file that is too large is reported as that and not as JSON broken
    // off at some byte.
    if (bytes.size() > MaxTakeoverFileBytes) {
        read.error = QStringLiteral("takeover file '%1' is larger than %2 bytes")
                         .arg(path)
                         .arg(MaxTakeoverFileBytes);
        return read;
    }
    read = takeoversFromJson(bytes);
    if (!read.ok())
        read.error = QStringLiteral("takeover file '%1': %2").arg(path, read.error);
    return read;
}

// The caller must hold the site's run lock. An empty list removes the file, which reads back the
// same, as a missing file means none; when there is nothing to remove, that counts as done.
QString replaceTakeovers(const QString &path, const QList<SiteTakeover> &list)
{
    if (list.isEmpty()) {
        if (QFileInfo::exists(path) && ::unlink(QFile::encodeName(path).constData()) != 0)
            return QStringLiteral("cannot remove '%1': %2").arg(path, systemErrorText(errno));
        return {};
    }
    const QString why = replaceFileDurably(path, takeoversToJson(list));
    return why.isEmpty() ? why : QStringLiteral("cannot write '%1': %2").arg(path, why);
}

// The lock object lives until this returns, so the replacement happens under it; if it cannot be
// had, the reason is returned and the file stays as it was. The lock covers only the write. A
// caller that reads the list, changes it and writes it back should hold the lock around all of
// that and call replaceTakeovers().
QString writeTakeovers(const QString &path, const QList<SiteTakeover> &list)
{
    const QString suffix = QStringLiteral(".takeover.json");
    const QString statePath = (path.endsWith(suffix) ? path.chopped(suffix.size()) : path) +
                              QStringLiteral(".state.json");
    SiteRunLock lock(statePath);
    if (const QString held =
            lock.acquire(QStringLiteral("takeover"), QFileInfo(statePath).fileName(), false);
        !held.isEmpty())
        return held;
    return replaceTakeovers(path, list);
}

namespace {

// What the takeover puts in the field, as the state records it.
QString takenValue(const SiteTakeover &takeover, SiteField field)
{
    // The state records a cleared text as "-", so Clear has to become the same for the comparison
    // in recordBefore() to match. An Unmanaged text would give its own text here, which is why
    // takesOver() is asked first.
    auto text = [](const SiteText &t) {
        return t.kind == SiteText::Kind::Clear ? QStringLiteral("-") : t.text;
    };
    switch (field) {
    case SiteField::Mode:
        return takeover.mode ? QString::number(*takeover.mode) : QString();
    case SiteField::Title:
        return text(takeover.title);
    case SiteField::Install:
        return text(takeover.install);
    case SiteField::Message:
        return text(takeover.message);
    case SiteField::Icon:
        break;
    }
    return QString::fromLatin1(takeover.iconHash);
}

// Points into before, so the caller can write through it. Mode and Icon have no text and give
// null; recordBefore() does not test for that, but handles Mode on its own and leaves Icon out of
// its loop.
SiteText *beforeText(SiteTakeover::Before &before, SiteField field)
{
    switch (field) {
    case SiteField::Title:
        return &before.title;
    case SiteField::Install:
        return &before.install;
    case SiteField::Message:
        return &before.message;
    case SiteField::Mode:
    case SiteField::Icon:
        break;
    }
    return nullptr;
}

} // namespace

// takeover.doors and the fields it takes over must be filled in first. If state was loaded with
// StateRecords::OnLookup, the record of each covered door must have been read too, because
// state.reader() asserts that it is not still unread. Values come from the same takeover's earlier
// record if there is one, else from another takeover whose value the reader still shows, else from
// the state.
void recordBefore(SiteTakeover &takeover,
                  const QList<SiteTakeover> &recorded,
                  const SiteState &state,
                  const QString &wireCodePage,
                  const QDateTime &now)
{
    // The same takeover again: its doors already show it, and what they showed before it stays.
    for (const SiteTakeover &same : recorded) {
        // Only a record still in force counts as the same takeover. An old one that ran out under
        // this name says nothing about what the doors show now.
        if (same.name != takeover.name || !same.inForce(now))
            continue;
        for (auto it = same.before.cbegin(); it != same.before.cend(); ++it) {
            // Doors the repeated takeover no longer covers are left behind; those it newly covers
            // have no entry yet and are looked up in the state below.
            if (takeover.doors.contains(it.key()))
                takeover.before.insert(it.key(), *it);
        }
    }
    const CodePage codePage(wireCodePage);
    for (const QString &key : std::as_const(takeover.doors)) {
        if (takeover.before.contains(key))
            continue;
        const SiteReaderState *reader = state.reader(key);
        SiteTakeover::Before before;
        // The icon is not kept: the state knows only its hash, and there is no picture to send.
        for (SiteField field :
             {SiteField::Mode, SiteField::Title, SiteField::Install, SiteField::Message}) {
            // A field skipped here stays Unmanaged, or without a mode, so the record claims
            // nothing about fields the takeover leaves alone.
            if (!takeover.takesOver(field))
                continue;
            std::optional<SiteFieldState> shown = reader ? reader->field(field) : std::nullopt;
            // The reader may show either the old or the new value, so the recorded one is no
            // better than none: a text will be cleared and a mode left out.
            if (shown && shown->unknown)
                shown.reset();
            // A reader still showing another takeover's value had, before it, what that one kept.
            for (auto other = recorded.crbegin(); shown && other != recorded.crend(); ++other) {
                // Searched from the newest back, and without asking whether the other is in force,
                // since its value can still be on the reader after its end. Example: a door showed
                // "Hall", takeover A put "Exit" there and kept "Hall". When B starts, the state
                // says "Exit", which matches A, so B keeps "Hall" and ending B does not bring
                // "Exit" back.
                const auto kept = other->before.constFind(key);
                if (other->name == takeover.name || kept == other->before.cend() ||
                    !other->takesOver(field) || takenValue(*other, field) != shown->value)
                    continue;
                // A copy, because beforeText() needs an object it may change and the recorded one
                // is const.
                SiteTakeover::Before earlier = *kept;
                if (field == SiteField::Mode)
                    before.mode = earlier.mode;
                else
                    *beforeText(before, field) = *beforeText(earlier, field);
                // Marks the state's value as used up. Otherwise the code below would put the other
                // takeover's mode back over the one just copied, or record its text when the kept
                // one is Unmanaged.
                shown.reset();
                break;
            }
            if (field == SiteField::Mode) {
                bool isNumber = false;
                const int mode = shown ? shown->value.toInt(&isNumber) : -1;
                // The state keeps the mode as text. No value, a text that is no number or one
                // outside 0 to 2 leaves the mode unset, as a mode has no cleared form to fall back
                // on.
                if (isNumber && mode >= 0 && mode <= 2)
                    before.mode = mode;
                continue;
            }
            SiteText &text = *beforeText(before, field);
            if (text.kind != SiteText::Kind::Unmanaged)
                continue; // from the takeover under this one
            if (shown && shown->value != QLatin1String("-")) {
                text.kind = SiteText::Kind::Set;
                text.text = shown->value;
                // Encoded now, and stored with the text, so that the later restore sends these
                // bytes even if the site's code page has changed by then.
                text.wire = codePage.encode(shown->value);
            } else {
                // Never sent, or not known: clearing is the one safe value.
                text.kind = SiteText::Kind::Clear;
            }
        }
        takeover.before.insert(key, before);
    }
}

// Keeps the order of list, so the result is oldest first only if list is.
QList<SiteTakeover> takeoversInForce(const QList<SiteTakeover> &list, const QDateTime &now)
{
    QList<SiteTakeover> inForce;
    for (const SiteTakeover &takeover : list) {
        if (takeover.inForce(now))
            inForce.append(takeover);
    }
    return inForce;
}

QString takeoverAuthor()
{
    QString user = qEnvironmentVariable("USER");
    // The password entry for the real user id wins over USER, which is only an environment
    // variable and may be unset or left over from another user. USER serves when the id has no
    // entry.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        user = QString::fromLocal8Bit(entry->pw_name);
    // gethostname() need not end a name it had to cut short. The array starts as zeros and its
    // last byte is not offered to the call, so the text always ends.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return user + QLatin1Char('@') + QString::fromLocal8Bit(host);
}

// Collects two lists per bus, messages and the rest, and joins them at the end. With doors A
// (message and title), B (title) and C (message) on one bus, planned in that order, the readers
// come out as A's message, C, A's title, B. Each plan.door must be a valid index into doors.
MessageFirstJobs messageFirstJobs(const QList<SiteDoor> &doors, const QList<SiteDoorPlan> &plans)
{
    MessageFirstJobs run;
    QHash<QString, int> busIndex;
    QList<QList<SiteRunPart>> firsts; // per bus: the message parts
    QList<QList<SiteRunPart>> rests;  // per bus: the other fields
    for (const SiteDoorPlan &plan : plans) {
        if (plan.isEmpty())
            continue;
        const SiteDoor &door = doors[plan.door];
        const QString key = door.busKey();
        auto found = busIndex.constFind(key);
        if (found == busIndex.cend()) {
            // The size before the append is the new bus's index. jobs, firsts and rests grow
            // together, so this one number is valid in all three.
            found = busIndex.insert(key, int(run.jobs.size()));
            run.jobs.append(BusJob{door.host, door.port, {}});
            firsts.append(QList<SiteRunPart>());
            rests.append(QList<SiteRunPart>());
        }
        QList<SiteFieldChange> message, other;
        for (const SiteFieldChange &change : plan.changes)
            (change.field == SiteField::Message ? message : other).append(change);
        // A door with changes on one side only is not split: its plan goes in as it is, and as
        // that is its only part, it also ends the attempt.
        if (message.isEmpty() || other.isEmpty()) {
            (other.isEmpty() ? firsts : rests)[*found].append({plan.door, plan, true});
            continue;
        }
        // Each part planned on a door that manages only the fields it changes, so its lines
        // and the record of it speak of those alone.
        auto part = [&](const QList<SiteFieldChange> &changes) {
            // A copy, so that fields can be taken out of it while the door the caller gave, and
            // the other part made from it, keep them.
            SiteDoor only = door;
            auto keeps = [&changes](SiteField field) {
                return std::any_of(changes.cbegin(), changes.cend(),
                                   [field](const SiteFieldChange &c) { return c.field == field; });
            };
            if (!keeps(SiteField::Mode))
                only.mode.reset();
            if (!keeps(SiteField::Title))
                only.title = {};
            if (!keeps(SiteField::Install))
                only.install = {};
            if (!keeps(SiteField::Message))
                only.message = {};
            if (!keeps(SiteField::Icon))
                only.icon.clear();
            SiteDoorPlan planned = planDoor(only, plan.door, nullptr, true);
            // Only the lines come from planning again. The changes stay those of the plan passed
            // in, narrowed to this part.
            planned.changes = changes;
            return planned;
        };
        // The message part is not the last, so the door's attempt stays open until its other
        // fields, queued in rests, have gone too.
        firsts[*found].append({plan.door, part(message), false});
        rests[*found].append({plan.door, part(other), true});
    }
    run.parts.resize(run.jobs.size());
    for (qsizetype bus = 0; bus < run.jobs.size(); ++bus) {
        // parts[bus] and the bus's readers are filled from the same sequence, so reader i of a job
        // is part i here. Whoever runs the jobs relies on that to find the door and plan behind a
        // reader, so neither may be reordered alone.
        run.parts[bus] = firsts[bus] + rests[bus];
        for (const SiteRunPart &part : std::as_const(run.parts[bus]))
            run.jobs[bus].readers.append({part.plan.plan.address, part.plan.plan});
    }
    return run;
}

} // namespace lanvor
