#include "safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace planora {

namespace {

// The process's file creation mask. Read from /proc, because asking umask() means setting it,
// which for a moment lets files made by other threads be created without the mask.
mode_t processUmask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(f);
        if (found) {
            return static_cast<mode_t>(mask);
        }
    }
    static std::mutex guard;  // without /proc: at least never two of ours at once
    const std::lock_guard lock(guard);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The temporary files the signal handlers remove, in fixed storage so that the handler needs
// no allocation. A slot is free (0), being filled (1) or holds a name to remove (2).
constexpr int kSlots = 64;
constexpr std::size_t kMaxPath = 4096;
char gNames[kSlots][kMaxPath];
std::atomic<int> gState[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

void removeTemporariesAndPassOn(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (gState[i].load() == 2) {
            ::unlink(gNames[i]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (kSignals[k] == signal) {
            ::sigaction(signal, &gPrevious[k], nullptr);
        }
    }
    // Delivered once this handler returns, to the handler before it (or the default: the end).
    ::raise(signal);
}

void installHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndPassOn;
        sigemptyset(&action.sa_mask);
        for (int s : kSignals) {
            sigaddset(&action.sa_mask, s);
        }
        for (int k = 0; k < 3; ++k) {
            struct sigaction previous {};
            ::sigaction(kSignals[k], nullptr, &previous);
            gPrevious[k] = previous;
            // A signal the program ignores (nohup) does not end it: nothing to clean up then.
            if (previous.sa_handler != SIG_IGN) {
                ::sigaction(kSignals[k], &action, nullptr);
            }
        }
    });
}

int registerTemporary(const std::string& name) {
    if (name.size() >= kMaxPath) {
        return -1;
    }
    installHandlersOnce();
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (gState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(gNames[i], name.c_str(), name.size() + 1);
            gState[i].store(2);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int& slot) {
    if (slot >= 0) {
        gState[slot].store(0);
        slot = -1;
    }
}

// Holds SIGINT, SIGTERM and SIGHUP back while the file and its entry for the handlers change
// together.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t block;
        sigemptyset(&block);
        for (int s : kSignals) {
            sigaddset(&block, s);
        }
        ::pthread_sigmask(SIG_BLOCK, &block, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

SafeOutput::SafeOutput(std::string target) : target_(std::move(target)) {}

void SafeOutput::fail(int error) {
    failed_ = true;
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
}

SafeOutput::~SafeOutput() {
    discard();
}

bool SafeOutput::begin() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
        const fs::path real = fs::canonical(target_, ec);
        if (!ec) {
            target_ = real.string();
        }
    }
    const fs::path target(target_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int created = 0;
    {
        // The handlers know the name before a signal can find the file on disk without it.
        const SignalsHeld held;
        fd_ = ::mkstemp(name.data());
        created = errno;
        if (fd_ >= 0) {
            temporary_ = name.data();
            slot_ = registerTemporary(temporary_);
        }
    }
    if (fd_ < 0) {
        fail(created);
        return false;
    }
    // mkstemp makes the file for the owner only; an output is an ordinary file.
    struct stat existing {};
    if (keepMode_ && ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd_, existing.st_mode & 07777);
    } else {
        ::fchmod(fd_, 0666 & ~processUmask());
    }
    failed_ = false;
    error_ = 0;
    return true;
}

bool SafeOutput::write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_) {
        fail(EBADF);
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SafeOutput::sync() {
    if (fd_ < 0 || failed_) {
        fail(EBADF);
        return false;
    }
    if (::fsync(fd_) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool SafeOutput::commit() {
    if (fd_ < 0) {
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(errno);
    }
    const SignalsHeld held;
    if (!failed_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
    }
    if (failed_) {
        ::unlink(temporary_.c_str());
        releaseSlot(slot_);
        temporary_.clear();
        return false;
    }
    releaseSlot(slot_);
    temporary_.clear();
    return true;
}

void SafeOutput::discard() {
    const SignalsHeld held;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    releaseSlot(slot_);
}

}  // namespace planora
