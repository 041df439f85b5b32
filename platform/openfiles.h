#pragma once

// How many files this process may still open. A site run opens a connection per bus at once,
// so the limit on open descriptors, not the network, is what a large --parallel meets first.

namespace lanvor {

// Raises the soft limit on open descriptors to the hard limit, as far as the system lets it.
void raiseOpenFileLimit();

// Descriptors this process may still open under its soft limit; a large number when the limit
// or the count of open ones cannot be told.
int openFilesLeft();

} // namespace lanvor
