/*
 * Turns one action into an ActionPlan by pairing each protocol line with its pause and its
 * Command; nothing is sent here. Actions of one line go through single(), while the title and icon
 * plans list theirs directly because they need pauses between lines.
 */
#include "protocol/actions.h"

namespace lanvor {

// The last line's pause counts too: a title plan takes 1000 + 0 = 1000 ms, an icon plan with eight
// segments 1000 + 8 * 1000 = 9000 ms.
int ActionPlan::durationMs() const
{
    int total = 0;
    for (const PlannedLine &line : lines)
        total += line.pauseAfterMs;
    return total;
}

namespace {

ActionPlan single(const Address &address, QByteArray line, Command command)
{
    return ActionPlan{{PlannedLine{std::move(line), 0, command}}, address};
}

} // namespace

ActionPlan setModePlan(const Address &address, int modeIndex)
{
    return single(address, setModeLine(address, modeIndex), Command::SetMode);
}

// The pause keeps the two lines apart; nothing follows the mode line, so its own is 0.
ActionPlan setTitlePlan(const Address &address, QByteArrayView title, int modeIndex)
{
    return ActionPlan{{{setTitleLine(address, title), TitlePauseMs, Command::SetTitle},
                       {setModeLine(address, modeIndex), 0, Command::SetMode}},
                      address};
}

ActionPlan clearTitlePlan(const Address &address, int modeIndex)
{
    return ActionPlan{{{clearTitleLine(address), ClearTitlePauseMs, Command::ClearTitle},
                       {setModeLine(address, modeIndex), 0, Command::SetMode}},
                      address};
}

ActionPlan setInstallPlan(const Address &address, QByteArrayView text)
{
    return single(address, setInstallLine(address, text), Command::SetInstall);
}

ActionPlan clearInstallPlan(const Address &address)
{
    return single(address, clearInstallLine(address), Command::ClearInstall);
}

ActionPlan setMessagePlan(const Address &address, QByteArrayView text)
{
    return single(address, setMessageLine(address, text), Command::SetMessage);
}

ActionPlan clearMessagePlan(const Address &address)
{
    return single(address, clearMessageLine(address), Command::ClearMessage);
}

ActionPlan showMessagePlan(const Address &address, QByteArrayView text)
{
    return single(address, showMessageLine(address, text), Command::ShowMessage);
}

ActionPlan
titleIconPlan(const Address &address, int modeIndex, const std::optional<TitleIcon> &icon)
{
    ActionPlan plan{{{setModeLine(address, modeIndex), IconPauseMs, Command::SetMode}}, address};
    if (icon) {
        // Segments follow the mode line in index order, one line each, which iconSegmentsSent()
        // relies on: 4 lines sent means 3 segments.
        for (int s = 0; s < SegmentCount; ++s)
            plan.lines.append({titleIconSegmentLine(address, s, icon->segment(s)), IconPauseMs,
                               Command::TitleIconSegment});
    }
    return plan;
}

} // namespace lanvor
