/*
 * Keeps one lock-free flag that the SIGINT/SIGTERM handler sets and printStopRequested() reads.
 * The guard's constructor saves each signal's previous action and installs the handler only where
 * that action is not "ignore". The destructor restores just the actions it replaced and clears the
 * flag.
 */
#include "print_stop.h"

#include <signal.h>

#include <atomic>

namespace planora {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction gPrevious[2];
bool gInstalled[2] = {false, false};

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

// No I/O here: the flag only, read between the job's writes.
void noteStop(int signal) {
    // exchange() returns the signal noted before, so only a second signal finds it non-zero; that
    // one gets its default action back and is raised again, ending the program.
    if (gStopSignal.exchange(signal) != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
}

}  // namespace

PrintStopOnSignals::PrintStopOnSignals() {
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int k = 0; k < 2; ++k) {
        gInstalled[k] = false;
        if (::sigaction(kSignals[k], nullptr, &gPrevious[k]) == 0 &&
            gPrevious[k].sa_handler != SIG_IGN) {
            gInstalled[k] = ::sigaction(kSignals[k], &action, nullptr) == 0;
        }
    }
}

PrintStopOnSignals::~PrintStopOnSignals() {
    for (int k = 0; k < 2; ++k) {
        if (gInstalled[k]) {
            ::sigaction(kSignals[k], &gPrevious[k], nullptr);
            gInstalled[k] = false;
        }
    }
    gStopSignal = 0;
}

bool printStopRequested() {
    return gStopSignal.load() != 0;
}

}  // namespace planora
