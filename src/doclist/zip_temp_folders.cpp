// The "zpt" folders that opened zip files are unpacked into: made with a lock that tells a
// living owner from an ended one, removed one descriptor at a time, and cleared at start when
// their owner has ended.
#include "zip_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "safe_output.h"
#include "text_encoding.h"
#include "unique_fd.h"
#include "zip_names.h"

namespace planora {

using zipnames::endsWithNoCase;
using zipnames::isDirectory;
using zipnames::shown;
using Fd = UniqueFd;

// ---- temporary folders ---------------------------------------------------------------------

namespace {

// The lock file's name is the folder's name with this suffix appended; clearStaleZipTempFolders
// strips it off again to find the folder a lock belongs to.
constexpr char kLockSuffix[] = ".lock";

// Device and inode together identify a folder whatever its name, which lets removeFolderTree tell
// whether ".." is still the folder it walked down from.
struct Identity {
    dev_t device;
    ino_t inode;
};

// None when fstat fails; every caller treats that as the walk failing.
std::optional<Identity> identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

// Empties the folder open as dir of everything but folders: unlinks the files and returns the
// name of the first folder found, or none when none is left. problem is set when something
// cannot be removed.
std::optional<std::string> removeFilesAndFindFolder(int dir, std::string& problem) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and dir stays open for the caller's unlinkat and openat.
    const int copy = ::dup(dir);
    DIR* stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (stream == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> folder;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Entries not reported as folders are unlinked at once; an entry whose type the file
        // system leaves unknown is tried as a file, and if it is a folder the failure lands in the
        // next check.
        if (entry->d_type != DT_DIR && ::unlinkat(dir, name.c_str(), 0) == 0) {
            continue;
        }
        if (entry->d_type == DT_DIR || errno == EISDIR) {
            // The scan stops at the first folder, because the caller walks into it; the stream is
            // opened anew on each call, so the files removed meanwhile never disturb a running
            // readdir.
            folder = name;
            break;
        }
        // Any other failure stops the scan with no folder returned, and the caller gives up on the
        // whole tree.
        problem = name + ": " + std::strerror(errno);
        break;
    }
    ::closedir(stream);
    return folder;
}

}  // namespace

// Walks down into the first folder left, then back up through "..", checked against the
// identity of the folder it came from, so that one descriptor is open at a time.
std::string removeFolderTree(const std::string& folder) {
    const std::string failed =
        "Der temporäre Ordner " + shown(folder) + " konnte nicht entfernt werden: ";
    // O_NOFOLLOW makes the open fail when folder is a symbolic link, so a link's target is never
    // emptied; a folder that is already gone (ENOENT) counts as removed and gives no message.
    Fd current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!current.valid()) {
        return errno == ENOENT ? std::string() : failed + std::strerror(errno);
    }
    struct Level {
        Identity parent;
        std::string name;
    };
    // For each step down, the identity of the folder stepped out of and the name stepped into, so
    // the emptied child can later be removed by name from a parent that is verified. Example:
    // folder/a/b/f unlinks nothing in folder and walks into a, then b; unlinks f; goes up to a and
    // removes b; goes up to folder and removes a; with levels empty the loop ends and folder
    // itself is removed.
    std::vector<Level> levels;  // the folders walked into below folder
    for (;;) {
        std::string problem;
        const std::optional<std::string> sub = removeFilesAndFindFolder(current.get(), problem);
        if (!problem.empty()) {
            return failed + problem;
        }
        if (sub) {
            Fd next(::openat(current.get(), sub->c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // The identity is taken before current is replaced, since it is what ".." must match
            // when the walk comes back up.
            const std::optional<Identity> here = identityOf(current.get());
            if (!next.valid() || !here) {
                return failed + *sub + ": " + std::strerror(errno);
            }
            levels.push_back({*here, *sub});
            current = std::move(next);
            continue;
        }
        if (levels.empty()) {
            break;
        }
        // ".." cannot be a link, so no O_NOFOLLOW; the identity check catches a subtree that was
        // moved elsewhere while being removed.
        Fd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::optional<Identity> up = parent.valid() ? identityOf(parent.get()) : std::nullopt;
        if (!up || up->device != levels.back().parent.device ||
            up->inode != levels.back().parent.inode) {
            return failed + "der Ordnerbaum wurde während des Löschens verändert";
        }
        // Removing by name relative to the verified parent; it fails if anything was created in
        // the child after it was emptied.
        if (::unlinkat(parent.get(), levels.back().name.c_str(), AT_REMOVEDIR) != 0) {
            return failed + levels.back().name + ": " + std::strerror(errno);
        }
        levels.pop_back();
        current = std::move(parent);
    }
    // The descriptor on folder is closed before folder itself is removed.
    current.reset();
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) {
        return failed + std::strerror(errno);
    }
    return {};
}

ZipTempFolders::~ZipTempFolders() {
    const std::string problems = deleteAll();
    if (!problems.empty()) {
        std::fputs(problems.c_str(), stderr);
    }
}

// mkdtemp fills in the six X in place, hence data(); O_EXCL keeps an existing lock file from being
// taken over. After the lock is held, the lock file by name must still be the file held and folder
// must still be a folder; otherwise a cleaner got between the steps and up to 8 names are tried.
std::optional<std::string> ZipTempFolders::makeZipTempFolder(const std::string& zipPath) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return std::nullopt;
    }
    // The folder comes first and its lock second; a cleaner that takes the lock in between
    // removes the new folder, which is seen below and tried again under another name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string folder = (base / "zptXXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            return std::nullopt;
        }
        const std::string lockName = folder + kLockSuffix;
        Fd lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat byName {};
        struct stat held {};
        if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstat(lock.get(), &held) == 0 && ::lstat(lockName.c_str(), &byName) == 0 &&
            held.st_ino == byName.st_ino && held.st_dev == byName.st_dev && isDirectory(folder)) {
            // release hands the descriptor to the record; deleteAll closes it.
            records_.push_back({folder, zipPath, lock.release()});
            return folder;
        }
        ::rmdir(folder.c_str());
        if (lock.valid()) {
            ::unlink(lockName.c_str());
        }
    }
    return std::nullopt;
}

// The prefix must be followed by "/": "/tmp/zptAB" matches "/tmp/zptAB/x", but neither
// "/tmp/zptABC/x" nor the folder's own path.
const ZipTempFolders::Record* ZipTempFolders::recordOf(const std::string& path) const {
    for (const Record& record : records_) {
        if (path.size() > record.folder.size() &&
            path.compare(0, record.folder.size(), record.folder) == 0 &&
            path[record.folder.size()] == '/') {
            return &record;
        }
    }
    return nullptr;
}

bool ZipTempFolders::isInZipTempFolder(const std::string& path) const {
    return recordOf(path) != nullptr;
}

std::optional<std::string> ZipTempFolders::zipOfTempPath(const std::string& path) const {
    const Record* record = recordOf(path);
    return record != nullptr ? std::optional<std::string>(record->zipPath) : std::nullopt;
}

std::optional<std::string> ZipTempFolders::originOf(const std::string& path) const {
    const Record* record = recordOf(path);
    if (record == nullptr) {
        return std::nullopt;
    }
    std::error_code ec;
    const std::filesystem::path zip = std::filesystem::absolute(record->zipPath, ec);
    // The entry name is the path below the folder, past its "/"; if the zip path cannot be made
    // absolute, it is used as stored.
    return zipEntryReferenceText({ec ? record->zipPath : zip.lexically_normal().string(),
                                  path.substr(record->folder.size() + 1)});
}

std::vector<std::string> ZipTempFolders::folders() const {
    std::vector<std::string> list;
    for (const Record& record : records_) {
        list.push_back(record.folder);
    }
    return list;
}

std::string ZipTempFolders::deleteAll() {
    std::string problems;
    for (const Record& record : records_) {
        const std::string problem = removeFolderTree(record.folder);
        if (problem.empty()) {
            // The lock goes last: a folder that stays keeps it for the next start to clear.
            ::unlink((record.folder + kLockSuffix).c_str());
        } else {
            problems += problem + "\n";
        }
        ::close(record.lock);
    }
    records_.clear();
    return problems;
}

std::string clearStaleZipTempFolders(const std::string& base) {
    std::error_code ec;
    const std::filesystem::path folder =
        base.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(base);
    std::string problems;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than "zpt" plus ".lock" (8 characters), start with "zpt" and end
        // in ".lock" in any case, as in "zptAb12Cd.lock".
        if (name.size() <= 3 + std::strlen(kLockSuffix) || name.compare(0, 3, "zpt") != 0 ||
            !endsWithNoCase(name, kLockSuffix)) {
            continue;
        }
        const std::string lockName = it->path().string();
        struct stat st {};
        // Only regular files of this effective user are considered; links and other users' locks
        // are skipped.
        if (::lstat(lockName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        Fd lock(::open(lockName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        // The non-blocking lock fails at once while any process holds its lock; a flock lock ends
        // when its holder's descriptors close, which includes the process ending.
        if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;  // held: its process is running
        }
        const std::string stale = lockName.substr(0, lockName.size() - std::strlen(kLockSuffix));
        struct stat dir {};
        std::string problem;
        // The folder is removed only when lstat shows a real folder of this user; a missing folder
        // leaves only the lock file to delete.
        if (::lstat(stale.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
            dir.st_uid == ::geteuid()) {
            problem = removeFolderTree(stale);
        }
        // The lock file is unlinked while this loop still holds it; the descriptor closes at the
        // end of the iteration.
        if (problem.empty()) {
            ::unlink(lockName.c_str());
        } else {
            problems += problem + "\n";
        }
    }
    return problems;
}

}  // namespace planora
