// Ctrl+C (SIGINT) and SIGTERM while sheets stream into a job on a print queue. Ended by the
// signal, the program would leave the job it created, empty, at the server until the server
// expires it. While a PrintStopOnSignals lives, the handler only notes the signal; the job sees
// the note before its next write or before it ends the document, stops and is cancelled at the
// server. A second signal ends the program at once, as without the guard. One guard at a time.
#pragma once

namespace planora {

class PrintStopOnSignals {
  public:
    // Leaves a signal alone that the program ignores (nohup, a background job of a script).
    PrintStopOnSignals();
    ~PrintStopOnSignals();  // the previous handlers again; a noted signal is forgotten
    PrintStopOnSignals(const PrintStopOnSignals&) = delete;
    PrintStopOnSignals& operator=(const PrintStopOnSignals&) = delete;
};

// Whether SIGINT or SIGTERM came since the living PrintStopOnSignals was made.
bool printStopRequested();

}  // namespace planora
