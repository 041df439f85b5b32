#pragma once

// The font configuration read on a thread of its own while the display connection is made.

#include <thread>

namespace lanvor {

// Reading the font configuration (its files and caches) takes as long as a third of the window's
// build, and the connection to the display that comes before the window mostly waits: begun
// first, the reading is done by the time the window needs its first font. The library reads it
// once for the whole process and is safe to call from any thread.
class FontConfigPreload
{
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload &) = delete;
    FontConfigPreload &operator=(const FontConfigPreload &) = delete;

    // Before the first font: a second reader on the main thread would read it all again.
    void wait();

private:
    std::thread m_thread;
};

} // namespace lanvor
