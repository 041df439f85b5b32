#pragma once

namespace lanvor {

class TfrmMain;

// SIGTERM (the desktop session ending, kill) ends the program in every state: an action stops
// after its line in flight, open boxes go without a word, nothing is saved, and the event loop
// ends at once.
void endOnTerminationSignal(TfrmMain &window);

} // namespace lanvor
