/*
 * Runs FcInit on its own thread where Fontconfig is built in; otherwise no thread starts and
 * wait() returns at once.
 */
#include "app/fontpreload.h"

#if LANVOR_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace lanvor {

FontConfigPreload::FontConfigPreload()
{
#if LANVOR_HAVE_FONTCONFIG
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontConfigPreload::~FontConfigPreload()
{
    wait();
}

void FontConfigPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace lanvor
