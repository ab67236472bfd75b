// Zip files: packing drawings into one zip file and unpacking a zip file into a temporary folder
// of its own, over minizip. Standard library and minizip only, so that the command line tool,
// the sanitizer and the fuzzing builds use the same code as the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "progress.h"

namespace planora {

// The zip error log, one text for the whole program: packing and unpacking clear it when they
// start, the callers read it afterwards.
void appendZipError(const std::string& message);
void clearZipErrorLog();
const std::string& zipErrorLog();

// The name a zip file is written under: ".zip" is appended unless the name already ends in
// ".zip" (in any case).
std::string zipTargetName(const std::string& name);

// DOS date (high 16 bits) and time (low 16 bits) of a time in local time; 0 for times the DOS
// format cannot hold.
std::uint32_t dosDateTimeOf(std::int64_t unixSeconds);

struct PackOptions {
    int level = -1;         // zlib level; 0 stores the entries
    bool bareNames = true;  // the file name part only, otherwise the path as given
    // Asked when the zip file exists already; empty replaces it without asking.
    std::function<bool(const std::string& zipName)> confirmOverwrite;
};

// Packs the files into zipName (after zipTargetName). Missing files are logged and skipped; the
// first file that fails stops the run. The zip is written beside the target under a temporary
// name and takes the target's name only when it was closed without an error, so a failed run
// leaves an existing zip untouched. Returns 0, or -104 when the zip name is empty. Everything
// that went wrong is in the zip error log.
int packZip(const std::string& zipName, const std::vector<std::string>& paths,
            const PackOptions& options, Progress& progress);

// How many of the files' names (the part after the last "/") hold a German umlaut or "ß", which
// other zip programs may not read back correctly. Names are UTF-8; a name that is not valid
// UTF-8 is taken as Windows-1252 (a file from an old Windows share).
int countUmlautNames(const std::vector<std::string>& paths);

// One drawing found in an unpacked zip file.
struct UnpackedDrawing {
    std::string path;       // the unpacked file
    std::string entryName;  // its name inside the zip, with "/" between folders
};

// The temporary folders zip files were unpacked into. Each folder "zpt…" has a lock file
// "zpt….lock" beside it, locked with flock for as long as the folder is in use, so that a later
// start can tell the folders of ended processes from those of running ones. Each folder is
// deleted with its whole tree when the owner ends (or deleteAll is called).
class ZipTempFolders {
  public:
    ZipTempFolders() = default;
    ZipTempFolders(const ZipTempFolders&) = delete;
    ZipTempFolders& operator=(const ZipTempFolders&) = delete;
    // Deletes the folders; a folder that cannot be removed is reported on standard error.
    ~ZipTempFolders();

    // A new, empty, unique folder "zpt…" below the system's temporary folder, with its lock
    // held; none when it cannot be made.
    std::optional<std::string> makeZipTempFolder(const std::string& zipPath);
    bool isInZipTempFolder(const std::string& path) const;
    std::optional<std::string> zipOfTempPath(const std::string& path) const;
    // Where a file unpacked into one of the folders comes from, as "ZIP[ENTRY]" with the zip's
    // absolute path and the entry's name inside it; none for other paths.
    std::optional<std::string> originOf(const std::string& path) const;
    std::vector<std::string> folders() const;
    // Deletes every folder and its lock file. Returns what could not be removed (German, one
    // line each), empty when all went.
    std::string deleteAll();

  private:
    struct Record {
        std::string folder;
        std::string zipPath;
        int lock = -1;  // the lock file, open and locked
    };
    const Record* recordOf(const std::string& path) const;
    std::vector<Record> records_;
};

// Removes the "zpt…" folders below base (the system's temporary folder when empty) whose lock
// file is no longer held by anyone: their process has ended. Folders of running processes and
// folders without a lock file are left alone. Returns what could not be removed (German).
std::string clearStaleZipTempFolders(const std::string& base = {});

// Removes a folder with its whole tree without following links, holding a bounded number of
// descriptors however deep it is. Returns the reason (German) when something stays.
std::string removeFolderTree(const std::string& folder);

// "plans.zip[EG/Wand.akt]" from a zip's path and an entry's name, and back. Parsing splits at
// the first ".zip[" (any case) and needs the closing "]".
struct ZipEntryReference {
    std::string zipPath;
    std::string entryName;
};
std::string zipEntryReferenceText(const ZipEntryReference& reference);
std::optional<ZipEntryReference> parseZipEntryReference(const std::string& text);

// Where unpacking reads the zip file from: a path, or bytes in memory.
struct ZipSource {
    std::string path;                           // shown in messages; read when bytes is empty
    std::span<const unsigned char> bytes = {};  // when set, read from here instead
};

// How far unpacking goes. Drawings deflate to between a quarter and a seventh of their size
// (the examples 3.9:1 to 6.9:1, a generated million elements 2.3:1, a million hatch lines in
// order 13.9:1, with zip -9 and zlib alike); even a million copies of one line reach only
// 295:1, while zeros pack 1029:1. An entry packed more densely than maxRatio, or a zip that
// would grow beyond maxRatio times its own size as a whole, is a zip bomb; entries up to
// ratioFloor bytes are too small to matter one by one.
struct UnpackLimits {
    // Free bytes of the target folder's file system; empty asks the file system.
    std::optional<std::uint64_t> freeSpace;
    std::uint64_t maxRatio = 100;
    std::uint64_t ratioFloor = std::uint64_t{1} << 20;
    // No zip file is unpacked to more than this in all.
    std::uint64_t maxTotal = std::uint64_t{4} << 30;
};

// Entries lying deeper than this many levels (folders and the name) are refused: no drawing
// archive nests so deep, and removing such a tree again must not run out of anything.
inline constexpr std::size_t kMaxEntryDepth = 64;

// Unpacks every entry of the zip file into the existing folder target, with the entries'
// folders. Names that would leave the folder (absolute, "..", drive letters, backslashes used as
// separators), symbolic links, encrypted entries, duplicate names, names that are not valid
// UTF-8 or hold control characters, and names nested deeper than kMaxEntryDepth or too long for
// a path are refused; a zip bomb (see UnpackLimits) and a zip whose entries would not fit into
// the free space are refused as a whole before anything is written; entries with more data than
// declared or a wrong checksum are reported and their files removed. Returns the drawings (".akt")
// unpacked without error, in zip order; every problem is in the zip error log.
std::vector<UnpackedDrawing> unpackZip(const ZipSource& source, const std::string& target,
                                       Progress& progress, const UnpackLimits& limits = {});

// The names inside a zip file ("/" between folders); none when it cannot be read.
std::optional<std::vector<std::string>> listZipEntries(const ZipSource& source);

// Unpacks zipPath into a new temporary folder of folders. Returns the drawings, or none when the
// zip error log is not empty afterwards (or no folder could be made: the log says so).
std::optional<std::vector<UnpackedDrawing>> openZipFile(ZipTempFolders& folders,
                                                        const std::string& zipPath,
                                                        Progress& progress);

// Whether path names a zip file: ending ".zip" in any case and beginning with "PK".
bool looksLikeZipFile(const std::string& path);

}  // namespace planora
