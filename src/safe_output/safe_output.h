// An output file written safely: into a temporary file in the target's folder, every write and
// the close checked, and renamed over the target only when all of it succeeded. A failed output
// leaves no half-written file behind and keeps an existing file as it was.
//
// The temporary file is also removed when SIGINT, SIGTERM or SIGHUP ends the program while it is
// being written: the handlers are installed with the first temporary file, remove every one still
// open, and then pass the signal on to whatever handled it before (by default: the program ends).
#pragma once

#include <cstddef>
#include <string>

namespace planora {

class SafeOutput {
  public:
    explicit SafeOutput(std::string target);
    ~SafeOutput();  // removes the temporary file unless committed
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Creates the temporary file (a link as the target: the file it points to is replaced, the
    // link stays). False when it cannot be made.
    bool begin();
    // Writes all of `size` bytes; false (and failed() from then on) when any of it failed.
    bool write(const char* data, std::size_t size);
    // Closes the temporary file and renames it to the target. False (and the temporary file
    // removed) when any write, the close or the rename failed.
    bool commit();
    // Gives up: removes the temporary file.
    void discard();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return failed_; }
    const std::string& target() const { return target_; }
    // The temporary file's name while it is open, else empty.
    const std::string& temporaryPath() const { return temporary_; }

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;  // where the signal handlers find the temporary name
    bool failed_ = false;
};

}  // namespace planora
