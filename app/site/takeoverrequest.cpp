/*
 * Turns a TakeoverRequest into a TakeoverDraft in one pass: name and mode, texts, icon, doors,
 * then start and end. A failed check adds a message to draft.errors and the pass goes on, so
 * several problems can be reported together. A draft with errors is only partly filled, and
 * callers must ask ok() before using it.
 */
#include "app/site/takeoverrequest.h"

#include "app/site/sitesession.h"
#include "dispatch/doorselection.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/picture.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace lanvor {

TakeoverDraft TakeoverDrafting::draft(const TakeoverRequest &request,
                                      const SiteSession &session,
                                      const PictureOptions &pictures,
                                      const QDateTime &now)
{
    TakeoverDraft draft;
    SiteTakeover &takeover = draft.takeover;
    takeover.name = request.name.trimmed();
    if (takeover.name.isEmpty())
        draft.errors.append(tr("The takeover needs a name."));
    takeover.mode = request.mode;

    // What the reader would not show as typed is refused before anything is recorded.
    const CodePage page(session.wireCodePage());
    // Pairs each target with its source and field kind so one loop checks all three; the order
    // here is the order of their errors.
    const std::pair<SiteText *, std::pair<const QString *, TextField>> texts[] = {
        {&takeover.title, {&request.title, TextField::Title}},
        {&takeover.install, {&request.install, TextField::Install}},
        {&takeover.message, {&request.message, TextField::Message}}};
    for (const auto &[field, source] : texts) {
        const auto &[text, kind] = source;
        if (text->isEmpty())
            continue;
        // The same count the dialog shows beside the field, so the refusal repeats the counter's
        // own words.
        const FieldBytes bytes = countFieldBytes(kind, *text, page);
        if (bytes.isWarning()) {
            draft.errors.append(bytes.text);
            continue;
        }
        field->kind = SiteText::Kind::Set;
        field->text = *text;
        field->wire = page.encode(*text);
    }
    if (!request.icon.isEmpty()) {
        // Without an icon, an empty pictureError means the file could not be opened; otherwise it
        // tells why the picture could not be read.
        const IconInput input = readIconInput(request.icon, pictures);
        if (!input.icon) {
            draft.errors.append(
                input.pictureError.isEmpty()
                    ? tr("Cannot open icon file '%1'.").arg(request.icon)
                    : tr("Cannot read picture '%1': %2").arg(request.icon, input.pictureError));
        } else {
            // Made absolute so the path does not depend on the working directory later.
            takeover.icon = QFileInfo(request.icon).absoluteFilePath();
            takeover.iconHash = titleIconHash(*input.icon);
        }
    }
    // A refused text also stays Unmanaged. Testing for errors keeps a single overlong message from
    // being reported as nothing given as well.
    if (!takeover.mode && takeover.title.kind == SiteText::Kind::Unmanaged &&
        takeover.install.kind == SiteText::Kind::Unmanaged &&
        takeover.message.kind == SiteText::Kind::Unmanaged && takeover.icon.isEmpty() &&
        draft.errors.isEmpty())
        draft.errors.append(tr("Give a message, a title, an install text, a mode or an icon."));

    const QList<SiteDoor> &doors = session.doors();
    switch (request.doors) {
    case TakeoverRequest::Doors::All:
        for (int i = 0; i < doors.size(); ++i)
            draft.doors.append(i);
        break;
    case TakeoverRequest::Doors::Group: {
        takeover.choices = {QLatin1Char('@') + request.group};
        DoorSelection selection(takeover.choices);
        for (int i = 0; i < doors.size(); ++i) {
            if (selection.chooses(doors[i]))
                draft.doors.append(i);
        }
        // Asked only after the loop has offered every door to the selection.
        draft.errors.append(selection.unmatched(tr("Group")));
        break;
    }
    case TakeoverRequest::Doors::Selected:
        for (int i : request.selected) {
            // Rows out of range or repeated are dropped silently: with three doors, {2, 0, 2, 7}
            // covers doors 0 and 2, while choices keeps the order given.
            if (i >= 0 && i < doors.size() && !draft.doors.contains(i)) {
                draft.doors.append(i);
                takeover.choices.append(doors[i].name);
            }
        }
        std::sort(draft.doors.begin(), draft.doors.end());
        break;
    }
    // The group case has already reported through unmatched().
    if (draft.doors.isEmpty() && request.doors != TakeoverRequest::Doors::Group)
        draft.errors.append(tr("No door is chosen."));
    // Doors with the same bus key count once, so three doors on two buses give two controllers.
    QSet<QString> buses;
    for (int i : std::as_const(draft.doors)) {
        takeover.doors.append(doors[i].readerKey());
        buses.insert(doors[i].busKey());
    }
    draft.controllers = int(buses.size());

    takeover.start = now;
    switch (request.until) {
    case TakeoverRequest::Until::Ended:
        break;
    case TakeoverRequest::Until::Minutes:
        if (request.minutes <= 0)
            draft.errors.append(tr("A takeover lasts at least a minute."));
        // Widened before multiplying, since an int would overflow above 35791394 minutes.
        takeover.end = now.addSecs(qint64(request.minutes) * 60);
        break;
    case TakeoverRequest::Until::Time:
        // An end equal to now is refused too, as the takeover would last no time.
        if (!request.endTime.isValid() || request.endTime <= now)
            draft.errors.append(tr("The end has passed already."));
        takeover.end = request.endTime;
        break;
    }
    takeover.by = takeoverAuthor();
    return draft;
}

} // namespace lanvor
