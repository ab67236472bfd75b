/*
 * Turns command-line arguments into a list of drawings to open. Any argument that is not a zip
 * file passes through as it is. Each zip file is unpacked into a temporary folder made by
 * `folders_`, and each drawing found in it becomes an entry of its own. The path of each folder is
 * also copied into fixed global storage, so that a handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE
 * can remove the folders and their lock files if a signal ends the program. The constructor
 * installs that handler and keeps the previous ones. The destructor blocks the signals, deletes
 * the folders itself, then restores the old handlers and the signal mask.
 */
#include "zip_input.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "text_encoding.h"

namespace planora {
namespace {

// The folders to remove when a signal ends the program, kept in fixed storage so that the
// handler needs no allocation.
constexpr int kMaxFolders = 64;
// Each stored path must fit with its terminating NUL, so `expand` rejects any folder path of this
// length or longer.
constexpr std::size_t kMaxPath = 4096;
// Its sizeof counts the NUL, so the copy at the end of the handler also terminates the lock path.
constexpr char kLockSuffix[] = ".lock";
char gFolders[kMaxFolders][kMaxPath];
// Raised only after a path is fully copied in, so the handler never reads a half-written row.
volatile std::sig_atomic_t gFolderCount = 0;
// The dispositions in place before the constructor, which the destructor puts back.
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousHup {};
struct sigaction gPreviousPipe {};

// Removes the folders with async-signal-safe calls only (fork, execve, waitpid), then ends the
// program by the same signal.
void removeFoldersAndReraise(int signal) {
    for (int i = 0; i < gFolderCount; ++i) {
        // If fork fails, the folder stays in place, but its lock file is still unlinked below.
        const pid_t child = ::fork();
        if (child == 0) {
            char rm[] = "rm";
            char flags[] = "-rf";
            char end[] = "--";
            char* const argv[] = {rm, flags, end, gFolders[i], nullptr};
            char* const envp[] = {nullptr};
            ::execve("/bin/rm", argv, envp);
            ::_exit(127);
        }
        if (child > 0) {
            int status = 0;
            // Waits for rm to finish, retrying after interruption, so that the program does not
            // end while the removal is still running.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // The lock file beside the folder ("zpt….lock").
        char lock[kMaxPath + sizeof kLockSuffix];
        // The path is built by hand because the handler cannot allocate: a path shorter than
        // kMaxPath plus the suffix fits the buffer.
        const std::size_t length = std::strlen(gFolders[i]);
        std::memcpy(lock, gFolders[i], length);
        std::memcpy(lock + length, kLockSuffix, sizeof kLockSuffix);
        ::unlink(lock);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

CliZipInputs::CliZipInputs() {
    struct sigaction action {};
    action.sa_handler = removeFoldersAndReraise;
    sigemptyset(&action.sa_mask);
    // All four signals are masked during the handler, so one of them cannot start a second removal
    // run over the same folders.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGPIPE);
    ::sigaction(SIGINT, &action, &gPreviousInt);
    ::sigaction(SIGTERM, &action, &gPreviousTerm);
    ::sigaction(SIGHUP, &action, &gPreviousHup);
    ::sigaction(SIGPIPE, &action, &gPreviousPipe);
}

CliZipInputs::~CliZipInputs() {
    // Block the signals while the folders go, so that the handler does not run half way.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGPIPE);
    ::sigprocmask(SIG_BLOCK, &block, &previous);
    // An empty string means every folder went without a problem.
    const std::string problems = folders_.deleteAll();
    if (!problems.empty()) {
        std::cerr << "planora-cli: " << problems;
    }
    // Cleared while the signals are still blocked, so no handler can run over folders that are
    // already deleted.
    gFolderCount = 0;
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGHUP, &gPreviousHup, nullptr);
    ::sigaction(SIGPIPE, &gPreviousPipe, nullptr);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Stops at the first zip that fails and returns none, after writing one message to `err`. A plain
// argument gets false as its third field; each drawing from a zip gets true and its path inside
// the unpacked folder.
std::optional<std::vector<CliDrawing>> CliZipInputs::expand(const std::vector<std::string>& args,
                                                            std::ostream& err) {
    std::vector<CliDrawing> drawings;
    for (const std::string& arg : args) {
        if (!looksLikeZipFile(arg)) {
            drawings.push_back({arg, printableFileName(arg), false});
            continue;
        }
        const std::string zipName = printableFileName(arg);
        // Checked before a folder is made, so the fixed array is never overrun. The count is reset
        // only by the destructor, so the limit covers every call to expand on this object.
        if (gFolderCount >= kMaxFolders) {
            err << "Zu viele Zip-Dateien auf einmal (höchstens " << kMaxFolders << "): " << zipName
                << "\n";
            return std::nullopt;
        }
        const std::optional<std::string> folder = folders_.makeZipTempFolder(arg);
        if (!folder || folder->size() >= kMaxPath) {
            err << "Zip-Datei konnte nicht ausgepackt werden! (" << zipName << ")\n";
            return std::nullopt;
        }
        // Registered for the signal handler before anything is written into it.
        std::strcpy(gFolders[gFolderCount], folder->c_str());
        gFolderCount = gFolderCount + 1;

        Progress progress;
        std::vector<UnpackedDrawing> unpacked = unpackZip(ZipSource{arg}, *folder, progress);
        // Any entry in the zip error log fails the whole call, even when some drawings were
        // unpacked.
        if (!zipErrorLog().empty()) {
            err << "Zip-Fehler in " << zipName << ":\n" << zipErrorLog();
            if (zipErrorLog().back() != '\n') {
                err << "\n";
            }
            return std::nullopt;
        }
        if (unpacked.empty()) {
            err << "Die Zip-Datei " << zipName << " enthält keine Zeichnung (.akt).\n";
            return std::nullopt;
        }
        for (UnpackedDrawing& drawing : unpacked) {
            // The name shown for a drawing is the zip argument followed by the entry name in
            // brackets.
            drawings.push_back({std::move(drawing.path),
                                printableFileName(arg + "[" + drawing.entryName + "]"), true});
        }
    }
    return drawings;
}

}  // namespace planora
