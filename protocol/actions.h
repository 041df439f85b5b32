#pragma once

// Each button (and each command of the command-line sender) is a plan: the lines it sends, in
// order, each with the pause that follows it. Plans are built whole when the action starts, so
// every line reflects the controls as they stood at the press.

#include "protocol/commandline.h"
#include "protocol/titleicon.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <optional>

namespace lanvor {

struct PlannedLine
{
    QByteArray bytes;
    int pauseAfterMs = 0;
    // What the line is, for the traffic log; a clear line and its set line with an empty text
    // are the same bytes, so the bytes alone cannot tell.
    Command command = Command::SetMode;
};

struct ActionPlan
{
    QList<PlannedLine> lines;
    Address address; // the reader every line of the plan goes to
    // Total time from the first line to the end of the last pause.
    int durationMs() const;
};

inline constexpr int TitlePauseMs = 1000;
inline constexpr int ClearTitlePauseMs = 800;
inline constexpr int IconPauseMs = 1000;
inline constexpr int ToneFrequencyHz = 1000;
inline constexpr int ToneDurationMs = 300;

ActionPlan setModePlan(const Address &address, int modeIndex);
ActionPlan setTitlePlan(const Address &address, QByteArrayView title, int modeIndex);
ActionPlan clearTitlePlan(const Address &address, int modeIndex);
ActionPlan setInstallPlan(const Address &address, QByteArrayView text);
ActionPlan clearInstallPlan(const Address &address);
ActionPlan setMessagePlan(const Address &address, QByteArrayView text);
ActionPlan clearMessagePlan(const Address &address);
ActionPlan showMessagePlan(const Address &address, QByteArrayView text);
// The current mode, a second, then the eight segments each followed by a second. Without an
// icon (the file could not be opened) only the mode line goes, with its pause.
ActionPlan
titleIconPlan(const Address &address, int modeIndex, const std::optional<TitleIcon> &icon);

// How many segments the first linesSent lines of an icon upload carried: the first is the mode.
inline int iconSegmentsSent(int linesSent)
{
    return std::clamp(linesSent - 1, 0, SegmentCount);
}

} // namespace lanvor
