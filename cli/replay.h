#pragma once

// lanvorw6ctl replay FILE: sends a traffic log's lines again, in order, each to its logged
// host:port (or the one given), with the logged gaps capped at a second, one connection per
// host:port. The whole file is checked before anything is sent, each record's line against the
// command, controller and reader it names.

#include <QString>

#include <optional>

namespace lanvor {

class TrafficOutput;

struct ReplayRequest
{
    QString file;
    std::optional<QString> host;     // instead of every logged host
    std::optional<QString> portText; // instead of every logged port
    bool dryRun = false;             // print what would go, send nothing
    int connectTimeoutMs = 0;        // give up a peer not connected by then; 0: the system's wait
};

// The exit status: 0 every line handed to its peer, 1 a link failed (the message is on
// standard error), 2 the file cannot be read or a line of it is malformed.
int runReplay(const ReplayRequest &request, TrafficOutput &output);

} // namespace lanvor
