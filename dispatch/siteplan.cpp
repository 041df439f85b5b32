/*
 * Turns the difference between a door's wanted fields and its reader's record into lines to send,
 * and the result of sending them back into a record. planDoor() fills the changes, which
 * changeText(), planObject() and the tally show, and each field's range of line numbers in the
 * plan. beginAttempt(), recordAttempt() and fieldsBegun() go by those ranges, counted from 0 with
 * both ends included, so lines must not be moved or dropped after planDoor(). beginAttempt() marks
 * the fields before sending; recordAttempt() settles them from the counts of lines sent and
 * acknowledged.
 */
#include "dispatch/siteplan.h"

#include "protocol/commandline.h"

namespace lanvor {

namespace {

// The order in which changes are listed and counted; planDoor() spells out the same order again
// when it builds the lines, so change both together.
constexpr std::array<SiteField, SiteFieldCount> Fields{
    SiteField::Mode, SiteField::Title, SiteField::Install, SiteField::Message, SiteField::Icon};

// Appends an action, with the tone that ends the one before it.
void append(SiteDoorPlan &plan, SiteField field, const ActionPlan &action)
{
    if (!plan.plan.lines.isEmpty())
        plan.plan.lines.last().pauseAfterMs += ToneDurationMs;
    const int first = int(plan.plan.lines.size());
    plan.plan.lines += action.lines;
    // Both ends are included: three lines appended after four give {4, 6}.
    plan.lines[int(field)] = {first, int(plan.plan.lines.size()) - 1};
}

// Null for mode and icon, which have no text; otherwise a pointer into door, valid no longer than
// door is.
const SiteText *siteText(const SiteDoor &door, SiteField field)
{
    switch (field) {
    case SiteField::Title:
        return &door.title;
    case SiteField::Install:
        return &door.install;
    case SiteField::Message:
        return &door.message;
    case SiteField::Mode:
    case SiteField::Icon:
        break;
    }
    return nullptr;
}

// Longer texts are cut here: a 128-byte message is a screen's width of Chinese.
constexpr qsizetype ReadableColumns = 40;

QString shownValue(SiteField field, const QString &value, const QString &file = QString())
{
    if (field == SiteField::Mode)
        return value;
    // Without a file an icon is named by eight characters of its value, after the seven that lead
    // it.
    if (field == SiteField::Icon)
        return file.isEmpty() ? QStringLiteral("picture ") + value.mid(7, 8) : file;
    if (value == QLatin1String("-"))
        return QStringLiteral("cleared");
    QString shown = value;
    // One column is kept for the ellipsis: 21 Chinese characters take 42 columns, are cut to 19
    // (38 columns), and with the ellipsis take 39.
    if (textColumns(shown) > ReadableColumns) {
        while (textColumns(shown) > ReadableColumns - 1)
            shown.chop(1);
        shown.append(QChar(0x2026));
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

const char *whyName(SiteFieldChange::Why why)
{
    switch (why) {
    case SiteFieldChange::Why::Never:
        return "never";
    case SiteFieldChange::Why::Changed:
        return "changed";
    case SiteFieldChange::Why::Unknown:
        return "unknown";
    case SiteFieldChange::Why::All:
        break;
    }
    return "again";
}

} // namespace

SiteDoorPlan
planDoor(const SiteDoor &door, int index, const SiteReaderState *state, bool all, bool withLines)
{
    SiteDoorPlan plan;
    plan.door = index;
    for (SiteField field : Fields) {
        if (!door.manages(field))
            continue;
        const QString wanted = door.wanted(field);
        // With no record every field counts as never sent. The conditional yields a temporary,
        // which the reference keeps alive to the end of the loop's turn.
        const std::optional<SiteFieldState> &known =
            state ? state->field(field) : std::optional<SiteFieldState>();
        SiteFieldChange change;
        change.field = field;
        change.to = wanted;
        if (const SiteText *text = siteText(door, field); text && text->kind == SiteText::Kind::Set)
            change.bytes = int(text->wire.size());
        if (field == SiteField::Icon)
            change.file = door.icon;
        // Unknown is tested before the value: such a field goes out again whatever value is stored
        // with it.
        if (known && known->unknown) {
            change.why = SiteFieldChange::Why::Unknown;
        } else if (known) {
            change.from = known->value;
            if (known->value == wanted && !all)
                continue;
            // With all, a value that differs still reads Changed; All marks only those sent again
            // although equal.
            change.why =
                known->value == wanted ? SiteFieldChange::Why::All : SiteFieldChange::Why::Changed;
        }
        if (plan.changes.isEmpty())
            plan.changes.reserve(SiteFieldCount);
        plan.changes.append(change);
    }
    // A plan without lines keeps every range at -1, so recordAttempt() would find no field sent in
    // it.
    if (plan.changes.isEmpty() || !withLines)
        return plan;

    auto changes = [&plan](SiteField field) {
        return std::any_of(plan.changes.cbegin(), plan.changes.cend(),
                           [field](const SiteFieldChange &c) { return c.field == field; });
    };
    const Address address{QByteArray::number(door.controller).rightJustified(2, '0'),
                          QByteArray::number(door.reader)};
    // Title and icon lines carry a mode even when the door does not manage it or it is unchanged;
    // with none given it is 0, and recordAttempt() stores the same fallback.
    const int mode = door.sentMode.value_or(0);
    plan.plan.address = address;
    const bool title = changes(SiteField::Title);
    const bool icon = changes(SiteField::Icon);
    // A title ends with the mode line and an icon starts with it: either carries a mode change.
    if (changes(SiteField::Mode) && !title && !icon)
        append(plan, SiteField::Mode, setModePlan(address, mode));
    if (title) {
        append(plan, SiteField::Title,
               door.title.kind == SiteText::Kind::Clear
                   ? clearTitlePlan(address, mode)
                   : setTitlePlan(address, door.title.wire, mode));
        const int modeLine = plan.lines[int(SiteField::Title)].last;
        plan.lines[int(SiteField::Mode)] = {modeLine, modeLine};
    }
    if (changes(SiteField::Install))
        append(plan, SiteField::Install,
               door.install.kind == SiteText::Kind::Clear
                   ? clearInstallPlan(address)
                   : setInstallPlan(address, door.install.wire));
    if (changes(SiteField::Message))
        append(plan, SiteField::Message,
               door.message.kind == SiteText::Kind::Clear
                   ? clearMessagePlan(address)
                   : setMessagePlan(address, door.message.wire));
    if (icon) {
        ActionPlan upload = titleIconPlan(
            address, mode,
            door.iconPicture ? std::optional<TitleIcon>(*door.iconPicture) : std::nullopt);
        if (title) {
            // The title has sent this very mode line: the segments follow the last action after
            // the tone and the upload's own pause.
            plan.plan.lines.last().pauseAfterMs += upload.lines.first().pauseAfterMs;
            // Only after its pause has been carried over: the mode keeps the range the title gave
            // it, and the icon's range starts at the line after the mode line.
            upload.lines.removeFirst();
            append(plan, SiteField::Icon, upload);
        } else {
            append(plan, SiteField::Icon, upload);
            const int modeLine = plan.lines[int(SiteField::Icon)].first;
            plan.lines[int(SiteField::Mode)] = {modeLine, modeLine};
        }
    }
    return plan;
}

QString changeText(const SiteFieldChange &change)
{
    QString from;
    switch (change.why) {
    case SiteFieldChange::Why::Never:
        from = QStringLiteral("never sent");
        break;
    case SiteFieldChange::Why::Unknown:
        from = QStringLiteral("unknown");
        break;
    case SiteFieldChange::Why::Changed:
    case SiteFieldChange::Why::All:
        from = shownValue(change.field, change.from);
        break;
    }
    QString text =
        from + QStringLiteral(" \u2192 ") + shownValue(change.field, change.to, change.file);
    if (change.bytes >= 0)
        text += QStringLiteral(" (%1 bytes)").arg(change.bytes);
    if (change.why == SiteFieldChange::Why::All)
        text += QStringLiteral(", unchanged, sent again (--all)");
    return text;
}

QJsonObject planObject(const SiteDoor &door, const SiteDoorPlan &plan)
{
    QJsonObject fields;
    for (const SiteFieldChange &change : plan.changes) {
        const bool known =
            change.why == SiteFieldChange::Why::Changed || change.why == SiteFieldChange::Why::All;
        // Never sent and unknown both give a null "old"; "why" tells them apart.
        QJsonObject field{{QStringLiteral("old"), known ? QJsonValue(change.from) : QJsonValue()},
                          {QStringLiteral("new"), change.to},
                          {QStringLiteral("why"), QLatin1String(whyName(change.why))}};
        if (change.bytes >= 0)
            field.insert(QStringLiteral("bytes"), change.bytes);
        if (!change.file.isEmpty())
            field.insert(QStringLiteral("file"), change.file);
        // QJsonObject keeps its keys sorted, so the order of sending cannot be read from "fields".
        fields.insert(siteFieldName(change.field), field);
    }
    QString controller;
    appendDecimal(controller, door.controller, 2);
    return {{QStringLiteral("door"), door.name},
            {QStringLiteral("host"), door.host},
            {QStringLiteral("port"), door.port},
            {QStringLiteral("controller"), controller},
            {QStringLiteral("reader"), QString::number(door.reader)},
            {QStringLiteral("fields"), fields}};
}

// Counts UTF-16 units, so "请刷卡" takes 6 columns and "Hall" 4; a character stored as a surrogate
// pair counts 2, one for each half.
qsizetype textColumns(QStringView text)
{
    qsizetype width = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

void SitePlanTally::add(const SiteDoorPlan &plan)
{
    if (plan.isEmpty())
        return;
    ++doors;
    for (const SiteFieldChange &change : plan.changes)
        ++fields[int(change.field)];
}

QString planSummary(const QList<SiteDoorPlan> &plans, int doorCount)
{
    SitePlanTally tally;
    for (const SiteDoorPlan &plan : plans)
        tally.add(plan);
    return tally.summary(doorCount);
}

QString SitePlanTally::summary(int doorCount) const
{
    QString text = QStringLiteral("%1 of %2 doors to change").arg(doors).arg(doorCount);
    QStringList parts;
    for (SiteField field : Fields) {
        const int count = fields[int(field)];
        // Fields without a change are left out; with none at all the text ends at "0 of 50 doors
        // to change".
        if (count > 0)
            parts.append(QStringLiteral("%1 %2%3").arg(count).arg(siteFieldName(field),
                                                                  count == 1 ? "" : "s"));
    }
    if (!parts.isEmpty())
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return text;
}

SiteReaderState recordAttempt(SiteReaderState record,
                              const SiteDoor &door,
                              const SiteDoorPlan &plan,
                              int linesAcknowledged,
                              int linesSent,
                              const QString &result,
                              const QString &error,
                              const QDateTime &when)
{
    record.door = door.name;
    // An acknowledged line was sent, even when the count of sent lines has fallen behind.
    linesSent = qMax(linesSent, linesAcknowledged);
    for (SiteField field : Fields) {
        const SiteFieldLines lines = plan.lines[int(field)];
        // Line numbers start at 0, so a field has begun once linesSent exceeds its first. With a
        // title at 0 to 2, the mode at 2 and a message at 3 to 4, three lines sent and two
        // acknowledged make title and mode unknown and leave the message as it was.
        if (lines.first < 0 || linesSent <= lines.first)
            continue;
        SiteFieldState state;
        state.when = when;
        if (linesAcknowledged > lines.last) {
            // The mode sent is stored, not the wanted one: a title or an icon sends it for a door
            // that does not manage the mode too.
            state.value = field == SiteField::Mode ? QString::number(door.sentMode.value_or(0))
                                                   : door.wanted(field);
        } else {
            state.unknown = true;
        }
        record.field(field) = state;
    }
    record.result = result;
    record.error = error;
    record.when = when;
    return record;
}

SiteReaderState beginAttempt(SiteReaderState record,
                             const SiteDoor &door,
                             const SiteDoorPlan &plan,
                             const QDateTime &when)
{
    // Result, error and time of the record itself stay as they were; recordAttempt() sets them.
    record.door = door.name;
    for (SiteField field : Fields) {
        if (plan.lines[int(field)].first >= 0)
            record.field(field) = SiteFieldState{QString(), true, when};
    }
    return record;
}

SiteFieldSet fieldsBegun(const SiteDoorPlan &plan, int linesSent)
{
    SiteFieldSet fields{};
    for (int f = 0; f < SiteFieldCount; ++f) {
        const int first = plan.lines[f].first;
        fields[f] = first >= 0 && (linesSent < 0 || linesSent > first);
    }
    return fields;
}

QString attemptResult(const ReaderOutcome &outcome)
{
    switch (outcome.result) {
    case ReaderOutcome::Result::Set:
        return QStringLiteral("ok");
    case ReaderOutcome::Result::NotStarted:
        return QStringLiteral("interrupted");
    case ReaderOutcome::Result::Failed:
        break;
    }
    // A failure counts as interrupted by the start of its error text, so rewording that text
    // changes the result recorded.
    return outcome.error.startsWith(QLatin1String("interrupted")) ? QStringLiteral("interrupted")
                                                                  : QStringLiteral("failed");
}

} // namespace lanvor
