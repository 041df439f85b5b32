#include "protocol/actions.h"

namespace lanvor {

int ActionPlan::durationMs() const
{
    int total = 0;
    for (const PlannedLine &line : lines)
        total += line.pauseAfterMs;
    return total;
}

namespace {

ActionPlan single(QByteArray line)
{
    return ActionPlan{{PlannedLine{std::move(line), 0}}};
}

} // namespace

ActionPlan setModePlan(const Address &address, int modeIndex)
{
    return single(setModeLine(address, modeIndex));
}

ActionPlan setTitlePlan(const Address &address, QByteArrayView title, int modeIndex)
{
    return ActionPlan{
        {{setTitleLine(address, title), TitlePauseMs}, {setModeLine(address, modeIndex), 0}}};
}

ActionPlan clearTitlePlan(const Address &address, int modeIndex)
{
    return ActionPlan{
        {{clearTitleLine(address), ClearTitlePauseMs}, {setModeLine(address, modeIndex), 0}}};
}

ActionPlan setInstallPlan(const Address &address, QByteArrayView text)
{
    return single(setInstallLine(address, text));
}

ActionPlan clearInstallPlan(const Address &address)
{
    return single(clearInstallLine(address));
}

ActionPlan setMessagePlan(const Address &address, QByteArrayView text)
{
    return single(setMessageLine(address, text));
}

ActionPlan clearMessagePlan(const Address &address)
{
    return single(clearMessageLine(address));
}

ActionPlan showMessagePlan(const Address &address, QByteArrayView text)
{
    return single(showMessageLine(address, text));
}

ActionPlan
titleIconPlan(const Address &address, int modeIndex, const std::optional<TitleIcon> &icon)
{
    ActionPlan plan{{{setModeLine(address, modeIndex), IconPauseMs}}};
    if (icon) {
        for (int s = 0; s < SegmentCount; ++s)
            plan.lines.append({titleIconSegmentLine(address, s, icon->segment(s)), IconPauseMs});
    }
    return plan;
}

} // namespace lanvor
