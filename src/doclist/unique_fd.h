// A file descriptor that closes itself. The one place that closes descriptors: on Linux close()
// is not repeated after EINTR, the descriptor is gone whatever it returns.
#pragma once

#include <unistd.h>

#include <utility>

namespace planora {

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes and reports whether the close succeeded (a write may only fail there).
    bool close() { return valid() && ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

}  // namespace planora
