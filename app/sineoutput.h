#pragma once

// The sound of the tone lives in a module of its own (lanvorw6-tone), loaded at the first tone:
// Qt Multimedia and the sound libraries behind it cost every start otherwise, and most runs
// never sound a tone before the window is up.

namespace lanvor {

class SineOutput
{
public:
    virtual ~SineOutput() = default;
    // Starts a sine through the default audio output and returns at once. False when there is
    // no output that can play it.
    virtual bool play(int frequencyHz, int durationMs) = 0;
};

// The module's one entry point: extern "C" SineOutput *lanvorCreateSineOutput().
inline constexpr char SineOutputEntry[] = "lanvorCreateSineOutput";
using CreateSineOutput = SineOutput *(*)();

} // namespace lanvor
