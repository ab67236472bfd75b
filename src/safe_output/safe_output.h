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

    // The new file takes the permissions of the file it replaces, when there is one, instead of
    // the usual ones of a new file (read and write for all, less the umask). Before begin().
    void keepExistingMode() { keepMode_ = true; }

    // Creates the temporary file (a link as the target: the file it points to is replaced, the
    // link stays). False when it cannot be made.
    bool begin();
    // Writes all of `size` bytes; false (and failed() from then on) when any of it failed.
    bool write(const char* data, std::size_t size);
    // Writes what was written so far through to the disk, so that the target never names a file
    // whose data a crash lost; false (and failed()) when that failed.
    bool sync();
    // Closes the temporary file and renames it to the target. False (and the temporary file
    // removed) when any write, the close or the rename failed.
    bool commit();
    // Gives up: removes the temporary file.
    void discard();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return failed_; }
    // The system's error number of the first step that failed, 0 when none did.
    int error() const { return error_; }
    const std::string& target() const { return target_; }
    // The temporary file's name while it is open, else empty.
    const std::string& temporaryPath() const { return temporary_; }

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;  // where the signal handlers find the temporary name
    bool failed_ = false;
    bool keepMode_ = false;
    int error_ = 0;

    void fail(int error);
};

}  // namespace planora
