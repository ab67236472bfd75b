/*
 * Packs files into zip archives and unpacks zips from disk or from memory through minizip, with
 * one process-wide error log that each pack or unpack clears at its start and that callers read
 * afterwards. Packing streams every readable regular file in fixed blocks into a temporary file
 * handled by SafeOutput. Each entry records the Unix host, its mode and, where it applies, the
 * UTF-8 flag, and the temporary file is synced and then committed under the target name. Unpacking
 * walks the entries once to plan them, checking names, links, encryption, duplicates and packing
 * ratios and summing sizes, then checks the sums against the limits and the free space. Only after
 * that does a second walk write the accepted entries below a directory descriptor without
 * following links. The plan keeps every entry in walk order, so the second walk pairs entries with
 * their plans by index.
 */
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
namespace {

// Block size for reading files while packing; also passed as the step unit with the Range of the
// overall and file bars.
constexpr std::size_t kPackBufferSize = 16384;
// Block size for decompressed data while unpacking; also the step unit of both bars' ranges.
constexpr std::size_t kUnpackBufferSize = 8192;

// The single log shared by every function here; it grows until clearZipErrorLog empties it and is
// read through zipErrorLog.
std::string& errorLog() {
    static std::string log;
    return log;
}

// printf-style formatting of one log line.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Measures the length first with a null buffer, then formats into a string of exactly that length;
// the copied argument list is needed because the first vsnprintf consumes args. A negative length
// yields an empty string.
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        // size()+1 leaves room for the terminating NUL that vsnprintf writes after the text.
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    }
    va_end(again);
    return text;
}


using Fd = UniqueFd;

// stat follows symbolic links, so a link to a regular file counts as one; size is written only on
// success.
bool isRegularFile(const std::string& path, std::uint64_t* size = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (size != nullptr) {
        *size = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
}


// Loops until all bytes are out, resuming after partial writes and EINTR; a zero return counts as
// failure so the loop cannot spin forever.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// ---- packing -------------------------------------------------------------------------------

struct ZipWriterCloser {
    // Deleter for a minizip writer handle; closes it without a global comment.
    void operator()(void* zip) const {
        if (zip != nullptr) {
            zipClose(zip, nullptr);
        }
    }
};

// With bareNames the folders are dropped, so "/a/b/c.akt" becomes "c.akt" and a path without a
// slash is kept whole; otherwise the full path is the entry name.
std::string nameInZip(const std::string& path, bool bareNames) {
    if (!bareNames) {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True for empty text as well; pure ASCII names get no UTF-8 flag.
bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Declared ahead so that addFile can check names before the definition further down.
bool validUtf8(const std::string& text);

// Adds one file as an entry; false after an error (logged).
bool addFile(zipFile zip, const std::string& path, const PackOptions& options,
             std::vector<unsigned char>& buffer, Progress& progress) {
    const ProgressFields& f = progress.fields();
    struct stat st {};
    zip_fileinfo info{};
    // Used when stat fails; then dosDate stays 0, and because st stays zeroed the entry is not
    // made zip64 either.
    mode_t permissions = 0644;
    if (::stat(path.c_str(), &st) == 0) {
        info.dosDate = dosDateTimeOf(static_cast<std::int64_t>(st.st_mtime));
        permissions = st.st_mode & 0777;
    }
    // Written on a Unix system, with the file's mode: Debian's unzip reads the names of entries
    // made on a DOS system as code page 437, even when they are flagged as UTF-8.
    info.external_fa = static_cast<uLong>(S_IFREG | permissions) << 16;
    // The upper byte 3 is the host value that planEntry reads back as Unix (version >> 8 == 3),
    // and the mode in the upper 16 bits of external_fa is what planEntry reads with >> 16.
    constexpr int kMadeOnUnix = (3 << 8) | 20;
    const std::string name = nameInZip(path, options.bareNames);
    // Files of 0xFFFFFFFF bytes or more need zip64 fields, which the last argument of the call
    // below requests.
    const bool large = static_cast<std::uint64_t>(st.st_size) >= 0xFFFFFFFFull;
    // The flag tells unpackers that a name is UTF-8; a Latin-1 name from an old share is not.
    const unsigned long flags = !isAscii(name) && validUtf8(name) ? (1ul << 11) : 0;
    // Level 0 stores the data (method 0), any other level deflates it; -MAX_WBITS asks for raw
    // deflate data as zip entries hold it. No password is passed, so entries are not encrypted.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                options.level != 0 ? Z_DEFLATED : 0, options.level, 0, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeOnUnix, flags,
                                large ? 1 : 0) != ZIP_OK) {
        appendZipError(
            format("Fehler beim Öffnen der zipinternen Datei %s\n", shown(name).c_str()));
        return false;
    }
    // The entry is opened before the file, so when the file cannot be opened the entry is closed
    // again and the zip can take the next one.
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        appendZipError(
            format("Fehler beim Öffnen der Datei %s zum Einlesen\n", shown(path).c_str()));
        zipCloseFileInZip(zip);
        return false;
    }
    bool ok = true;
    // Reads in buffer-sized blocks and retries on EINTR; each block steps both bars by its byte
    // count, so their ranges must be the byte sizes the callers set.
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            appendZipError(format("Fehler beim Lesen von %s\n", shown(path).c_str()));
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(got)) < 0) {
            appendZipError(
                format("Fehler beim Schreiben von %s in der Zipdatei\n", shown(name).c_str()));
            ok = false;
            break;
        }
        progress.setProgressBar(f.overallBar, ProgressBarOp::Step, static_cast<std::uint64_t>(got));
        progress.setProgressBar(f.fileBar, ProgressBarOp::Step, static_cast<std::uint64_t>(got));
    }
    in.reset();
    // The entry is closed whatever happened so the zip handle stays usable; a close error is
    // logged only when nothing failed before, keeping the first error as the reported one.
    if (zipCloseFileInZip(zip) != ZIP_OK && ok) {
        appendZipError(
            format("Fehler beim Schließen von %s in der Zipdatei\n", shown(name).c_str()));
        ok = false;
    }
    return ok;
}

// ---- unpacking -----------------------------------------------------------------------------

// minizip reading from bytes in memory.
struct MemoryStream {
    // Not owned: the bytes must outlive the minizip handle that reads them.
    std::span<const unsigned char> bytes;
    // Kept within bytes.size() by memoryRead, which clamps, and memorySeek, which refuses
    // positions past the end.
    std::uint64_t position = 0;
};

// opaque points to the caller's span (memory in openForReading); the span, not the bytes, is
// copied into a new stream that memoryClose deletes. Null is returned if allocation fails.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int) {
    auto* stream =
        new (std::nothrow) MemoryStream{*static_cast<std::span<const unsigned char>*>(opaque)};
    return stream;
}
// Copies min(left, size) bytes: with 100 bytes and position 90, a request of 16 returns 10 and the
// next read returns 0.
uLong ZCALLBACK memoryRead(voidpf, voidpf handle, void* buffer, uLong size) {
    auto* s = static_cast<MemoryStream*>(handle);
    const std::uint64_t left =
        s->bytes.size() - std::min<std::uint64_t>(s->position, s->bytes.size());
    const std::uint64_t n = std::min<std::uint64_t>(left, size);
    if (n > 0) {
        std::memcpy(buffer, s->bytes.data() + s->position, n);
    }
    s->position += n;
    return static_cast<uLong>(n);
}
// Writing is not supported; these streams are only read.
uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf handle) {
    return static_cast<MemoryStream*>(handle)->position;
}
// Positions relative to the start, the current position or the end. With 100 bytes, SEEK_END with
// 0 gives 100, while SEEK_CUR with +20 from 90 returns -1 and leaves position unchanged. The test
// is written as base > size - offset so that the sum cannot overflow.
long ZCALLBACK memorySeek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MemoryStream*>(handle);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = s->position;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = s->bytes.size();
    }
    if (offset > s->bytes.size() || base > s->bytes.size() - offset) {
        return -1;
    }
    s->position = base + offset;
    return 0;
}
int ZCALLBACK memoryClose(voidpf, voidpf handle) {
    delete static_cast<MemoryStream*>(handle);
    return 0;
}
// Always reports that no error occurred.
int ZCALLBACK memoryError(voidpf, voidpf) {
    return 0;
}

// Deleter for UnzipPtr; closes a reader opened by unzOpen64 or unzOpen2_64.
struct UnzipCloser {
    void operator()(void* zip) const {
        if (zip != nullptr) {
            unzClose(zip);
        }
    }
};
using UnzipPtr = std::unique_ptr<void, UnzipCloser>;

// Whether the bytes are a zip without entries: only the end record, at the very start. minizip
// does not find an end record at offset 0, so such a zip (which packing an empty list writes) is
// recognised here.
bool isEmptyZip(std::span<const unsigned char> head, std::uint64_t size) {
    // 22 bytes is the length of an end record without a comment, and 65535 is the longest comment
    // one can carry; all twelve compared bytes must be present in head.
    static const unsigned char kEnd[] = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    return size >= 22 && size <= 22 + 65535 && head.size() >= sizeof kEnd &&
           std::equal(std::begin(kEnd), std::end(kEnd), head.begin());
}

// A source that has bytes, or has no path, is judged by its bytes. Otherwise the first candidate
// that is a regular file decides, and ".zip" is tried only when the path itself is not a regular
// file.
bool isEmptyZipSource(const ZipSource& source) {
    if (!source.bytes.empty() || source.path.empty()) {
        return isEmptyZip(source.bytes, source.bytes.size());
    }
    for (const std::string& candidate : {source.path, source.path + ".zip"}) {
        std::uint64_t size = 0;
        if (isRegularFile(candidate, &size)) {
            Fd fd(::open(candidate.c_str(), O_RDONLY | O_CLOEXEC));
            unsigned char head[12] = {};
            // A read shorter than twelve bytes counts as not empty.
            return fd.valid() && ::read(fd.get(), head, sizeof head) == sizeof head &&
                   isEmptyZip(head, size);
        }
    }
    return false;
}

// Opens the zip for reading: the path, or the path with ".zip" appended; logged when neither
// can be opened (a zip without entries is not an error: empty is set). Only regular files are
// opened.
UnzipPtr openForReading(const ZipSource& source, std::span<const unsigned char>& memory,
                        bool& empty, std::uint64_t* size = nullptr) {
    // An empty zip returns no handle with empty set and nothing logged, which callers tell apart
    // from a failure.
    empty = isEmptyZipSource(source);
    if (empty) {
        return {};
    }
    if (!source.bytes.empty() || source.path.empty()) {
        // memory is an out-parameter, so the span that the callbacks' opaque pointer refers to
        // lives in the caller's frame while the handle is open; memoryOpen ignores the "" name.
        memory = source.bytes;
        if (size != nullptr) {
            *size = memory.size();
        }
        zlib_filefunc64_def functions{memoryOpen, memoryRead,  memoryWrite, memoryTell,
                                      memorySeek, memoryClose, memoryError, &memory};
        UnzipPtr zip(unzOpen2_64("", &functions));
        if (!zip) {
            // The message names source.path even when the bytes were in memory.
            appendZipError(format("Cannot open %s or %s.zip\n", shown(source.path).c_str(),
                                  shown(source.path).c_str()));
        }
        return zip;
    }
    // Unlike isEmptyZipSource, a regular file that minizip cannot open falls through to the ".zip"
    // candidate; size holds the size of the last candidate that was a regular file.
    for (const std::string& candidate : {source.path, source.path + ".zip"}) {
        if (isRegularFile(candidate, size)) {
            if (UnzipPtr zip{unzOpen64(candidate.c_str())}) {
                return zip;
            }
        }
    }
    appendZipError(format("Cannot open %s or %s.zip\n", shown(source.path).c_str(),
                          shown(source.path).c_str()));
    return {};
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool validUtf8(const std::string& text) {
    // Lead bytes 0xC2..0xDF start two-byte forms, 0xE0..0xEF three-byte forms and 0xF0..0xF4
    // four-byte forms. Stray continuation bytes, 0xC0, 0xC1 and 0xF5..0xFF are refused outright,
    // which excludes overlong two-byte forms.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        // The last continuation byte sits at i + more, so that index must be below size; a lead
        // byte at the very end is refused.
        if (i + more >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Catches what the lead ranges let through: E0 80 80 decodes to 0, below 0x800, and F4 90
        // 80 80 gives 0x110000, above 0x10FFFF. Two-byte forms need no check because a lead of at
        // least 0xC2 already yields 0x80 or more.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

// One entry as planned by the first walk.
struct PlannedEntry {
    std::vector<std::string> parts;  // folders and name below the target
    // Set when the raw name ends in '/' or '\\'.
    bool folder = false;
    // Refused entries stay in the plan so that indices match the second walk.
    bool refused = false;
    // The declared uncompressed size, which the copy must match exactly.
    std::uint64_t size = 0;
    // The raw DOS date and time of the entry; 0 means none is set.
    std::uint32_t dosDate = 0;
};

// What the first walk found: every entry, and the sums of the files that are to be written.
struct UnpackPlan {
    // One per entry in walk order, refused ones included.
    std::vector<PlannedEntry> entries;
    std::uint64_t total = 0;   // declared sizes, saturating
    std::uint64_t packed = 0;  // their compressed sizes, saturating
    bool bomb = false;         // an entry packed beyond what drawings reach: nothing is written
};

// Example: a = UINT64_MAX - 5 and b = 10 give UINT64_MAX instead of wrapping round to 4.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Bytes 0x00..0x1F and 0x7F; bytes of 0x80 and above pass here and are left to validUtf8.
bool hasControlCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// The folders and name of an entry below the target, or the reason it is refused.
std::optional<std::vector<std::string>> safeParts(std::string name, std::string& why) {
    // Backslashes count as separators, so "a\\..\\b" is refused like "a/../b".
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) {
        why = "leerer Name";
        return std::nullopt;
    }
    if (name.front() == '/') {
        why = "absoluter Pfad";
        return std::nullopt;
    }
    // "C:x" is refused for any ASCII letter before the colon.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        why = "Laufwerksbuchstabe";
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each slash and drops empty and "." parts, so "./x//y/" gives {"x", "y"}. After the
    // last slash the loop runs once more, then stops when start passes size.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            why = "\"..\" im Pfad";
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // A name made only of separators and dots, such as "./", leaves nothing to write.
    if (parts.empty()) {
        why = "leerer Name";
        return std::nullopt;
    }
    return parts;
}

// Joins the first count parts with slashes; count 0 gives "". Partial joins name the failing
// folder in messages.
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += '/';
        }
        text += parts[i];
    }
    return text;
}

// Walks every entry, calling visit(info, name) for each; false after a logged error.
template <typename Visit>
bool walkEntries(unzFile zip, Visit visit) {
    // The global info is read only to find out whether the central directory can be read before
    // walking it.
    unz_global_info64 global{};
    const int globalError = unzGetGlobalInfo64(zip, &global);
    if (globalError != UNZ_OK) {
        appendZipError(format("error %d with zipfile in unzGetGlobalInfo \n", globalError));
        return false;
    }
    // An archive without entries ends the walk at once as a success.
    int error = unzGoToFirstFile(zip);
    if (error == UNZ_END_OF_LIST_OF_FILE) {
        return true;
    }
    // An entry's name length field has 16 bits, so 65536 bytes hold any name plus its terminator;
    // the length passed on to visit is capped at 65535.
    std::vector<char> name(65536);
    while (error == UNZ_OK) {
        unz_file_info64 info{};
        error =
            unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
        if (error != UNZ_OK) {
            appendZipError(format("error %d with zipfile in unzGetCurrentFileInfo\n", error));
            return false;
        }
        // When visit returns false the walk ends with false and nothing is logged here; the
        // visitor logs as it needs.
        if (!visit(info, std::string(name.data(),
                                     std::min<std::size_t>(info.size_filename, name.size() - 1)))) {
            return false;
        }
        error = unzGoToNextFile(zip);
        if (error == UNZ_END_OF_LIST_OF_FILE) {
            return true;
        }
        if (error != UNZ_OK) {
            appendZipError(format("error %d with zipfile in unzGoToNextFile\n", error));
            return false;
        }
    }
    // Reached only when unzGoToFirstFile failed with something other than end of list, because
    // every other exit returns inside the loop.
    appendZipError(format("error %d with zipfile in unzGoToFirstFile\n", error));
    return false;
}

// Opens (creating as needed) the folders of parts[0..count) below root without following links.
Fd openFolders(const Fd& root, const std::vector<std::string>& parts, std::size_t count,
               const std::string& target) {
    // Works on a duplicate of root, so the caller's descriptor is untouched and count 0 returns
    // that duplicate. If dup fails the loop does not run and the invalid Fd is returned without a
    // log entry.
    Fd current(::dup(root.get()));
    for (std::size_t i = 0; i < count && current.valid(); ++i) {
        // An existing entry is accepted here; the openat below then fails unless it is a real
        // directory, since O_NOFOLLOW with O_DIRECTORY refuses a symbolic link or a file.
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            appendZipError(format("couldn't create directory %s\n",
                                  shown(target + "/" + joined(parts, i + 1)).c_str()));
            return Fd();
        }
        Fd next(::openat(current.get(), parts[i].c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            appendZipError(format("couldn't create directory %s\n",
                                  shown(target + "/" + joined(parts, i + 1)).c_str()));
            return Fd();
        }
        current = std::move(next);
    }
    return current;
}

// Reverses the layout that dosDateTimeOf writes: 7 bits of years since 1980, 4 bits of month and 5
// of day, then 5 bits of hour, 6 of minute and 5 of halved seconds.
void setFileTime(int folder, const std::string& name, std::uint32_t dosDate) {
    if (dosDate == 0) {
        return;
    }
    std::tm t{};
    t.tm_year = static_cast<int>((dosDate >> 25) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((dosDate >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((dosDate >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((dosDate >> 11) & 0x1F);
    t.tm_min = static_cast<int>((dosDate >> 5) & 0x3F);
    t.tm_sec = static_cast<int>(dosDate & 0x1F) * 2;
    // Lets mktime decide daylight saving, because the value was made from local time.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) {
        return;
    }
    // UTIME_OMIT keeps the access time; only the modification time is set, and with
    // AT_SYMLINK_NOFOLLOW it is set on the entry itself.
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    ::utimensat(folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The test ignores case, so "PLAN.AKT" counts too.
bool isDrawingName(const std::string& name) {
    return endsWithNoCase(name, ".akt");
}

}  // namespace

// A message lacking a trailing newline is ended before the next one is added, so messages stay on
// separate lines.
void appendZipError(const std::string& message) {
    std::string& log = errorLog();
    if (!log.empty() && log.back() != '\n') {
        log += '\n';
    }
    log += message;
}

void clearZipErrorLog() {
    errorLog().clear();
}

// A reference to the shared log, whose contents change with the next pack or unpack.
const std::string& zipErrorLog() {
    return errorLog();
}

// "plan" becomes "plan.zip" and "A.ZIP" is kept; an empty name stays empty, which packZip treats
// as a failure.
std::string zipTargetName(const std::string& name) {
    if (name.empty() || endsWithNoCase(name, ".zip")) {
        return name;
    }
    return name + ".zip";
}

// Looks only at the last path component. A name that is valid UTF-8 is searched for the seven
// sequences of kUtf8, and any other name for any single byte of kWindows1252. Each path counts at
// most once.
int countUmlautNames(const std::vector<std::string>& paths) {
    static constexpr const char* kUtf8[] = {"\xC3\xA4", "\xC3\x84", "\xC3\xB6", "\xC3\x96",
                                            "\xC3\xBC", "\xC3\x9C", "\xC3\x9F"};
    static constexpr std::string_view kWindows1252 = "\xE4\xC4\xF6\xD6\xFC\xDC\xDF";
    int count = 0;
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        bool found = false;
        if (validUtf8(name)) {
            found = std::any_of(std::begin(kUtf8), std::end(kUtf8), [&](const char* umlaut) {
                return name.find(umlaut) != std::string::npos;
            });
        } else {
            found = name.find_first_of(kWindows1252) != std::string::npos;
        }
        count += found ? 1 : 0;
    }
    return count;
}

// Packs local time into DOS layout: the date in the upper 16 bits as (years since 1980) << 9 |
// month << 5 | day, the time in the lower as hour << 11 | minute << 5 | seconds / 2. 13:05:59
// gives (13 << 11) | (5 << 5) | 29 = 26813, so odd seconds round down.
std::uint32_t dosDateTimeOf(std::int64_t unixSeconds) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // The year field holds 7 bits, so only tm_year 80..207 fits; outside that range, or when
    // localtime_r fails, 0 is returned, which setFileTime reads as no time.
    if (::localtime_r(&seconds, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) {
        return 0;
    }
    const auto date = static_cast<std::uint32_t>(((local.tm_year - 80) << 9) |
                                                 ((local.tm_mon + 1) << 5) | local.tm_mday);
    const auto time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                 (local.tm_sec / 2));
    return (date << 16) | time;
}

namespace {

// Packs every file of `paths` into a zip file written to `file`; false after a logged error
// that spoils the zip (a file that is missing is logged and left out).
bool packEntries(const std::string& file, const std::string& zipName,
                 const std::vector<std::string>& paths, const PackOptions& options,
                 std::vector<unsigned char>& buffer, Progress& progress) {
    const ProgressFields& f = progress.fields();
    // APPEND_STATUS_CREATE makes a new archive rather than adding to an existing one.
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        appendZipError(format("Fehler beim Öffnen der Zipdatei %s\n", shown(zipName).c_str()));
        return false;
    }
    bool failed = false;
    // A failing file stops the loop, but zipClose below still runs to finish the archive.
    for (const std::string& path : paths) {
        if (failed) {
            break;
        }
        std::uint64_t size = 0;
        // Files that are missing, not regular or not readable are logged and skipped without
        // spoiling the zip; the counter still advances for them, matching the count packZip set
        // from paths.size().
        if (isRegularFile(path, &size) && ::access(path.c_str(), R_OK) == 0) {
            // The file bar's range is the file's size, matching the byte steps that addFile makes.
            progress.setProgressBar(f.fileBar, ProgressBarOp::Range, size, kPackBufferSize);
            progress.setProgressText(f.file, path);
            failed = !addFile(zip, path, options, buffer, progress);
        } else {
            appendZipError(
                format("Datei %s fehlte und wurde nicht gezipped!\n", shown(path).c_str()));
        }
        progress.advanceProgressCounter();
    }
    if (zipClose(zip, nullptr) != ZIP_OK) {
        appendZipError(format("Fehler beim Schließen von %s\n", shown(zipName).c_str()));
        failed = true;
    }
    return !failed;
}

}  // namespace

// Returns -104 only for an empty name. Success, a declined overwrite and a failure all return 0,
// and only the error log tells them apart.
int packZip(const std::string& requestedName, const std::vector<std::string>& paths,
            const PackOptions& options, Progress& progress) {
    clearZipErrorLog();
    const std::string zipName = zipTargetName(requestedName);
    if (zipName.empty()) {
        appendZipError("Fehler bei der Anforderung von Speicherblöcken\n");
        return -104;
    }
    std::vector<unsigned char> buffer(kPackBufferSize);
    const ProgressFields& f = progress.fields();

    // Sums the sizes of the regular files for the overall bar, without the readability check that
    // packEntries adds.
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        std::uint64_t size = 0;
        if (isRegularFile(path, &size)) {
            total += size;
        }
    }
    progress.setProgressText(f.caption, zipName, 1);
    progress.setProgressText(f.archive, zipName);
    progress.setProgressCounter(0, static_cast<unsigned>(paths.size()));
    progress.setProgressText(f.file, " ");
    progress.setProgressText(f.folder, ".\\");
    progress.setProgressText(f.percent, " ");
    progress.setProgressBar(f.overallBar, ProgressBarOp::Range, total, kPackBufferSize);

    // When confirmOverwrite is set and the target exists, a refusal returns without writing or
    // logging anything.
    if (options.confirmOverwrite && ::access(zipName.c_str(), F_OK) == 0 &&
        !options.confirmOverwrite(zipName)) {
        return 0;
    }

    // The zip is written beside the target and renamed once it is complete.
    SafeOutput output(zipName);
    // Failing to set up the temporary file is logged like a failed open of the zip.
    if (!output.begin()) {
        appendZipError(format("Fehler beim Öffnen der Zipdatei %s\n", shown(zipName).c_str()));
        return 0;
    }
    if (!packEntries(output.temporaryPath(), zipName, paths, options, buffer, progress)) {
        return 0;  // the temporary file goes with `output`
    }
    // The data must be on disk before the name points to it.
    if (!output.sync()) {
        // A failed sync is logged like a failed close, and commit is attempted only after a
        // successful sync.
        appendZipError(format("Fehler beim Schließen von %s\n", shown(zipName).c_str()));
    } else if (!output.commit()) {
        appendZipError(format("Die Zipdatei %s konnte nicht angelegt werden: %s\n",
                              shown(zipName).c_str(), std::strerror(output.error())));
    }
    return 0;
}

// For example "plans.zip[a/b.akt]"; parseZipEntryReference reverses it.
std::string zipEntryReferenceText(const ZipEntryReference& reference) {
    return reference.zipPath + "[" + reference.entryName + "]";
}

// Needs a trailing ']'. Each '[' is tried from the left, and the first prefix that ends in ".zip",
// is longer than ".zip" alone and leaves a non-empty entry name wins. "b[c].zip[d]" tries "b"
// first, then "b[c].zip" with entry "d"; "a.zip[]" gives none because at + 2 equals the size.
std::optional<ZipEntryReference> parseZipEntryReference(const std::string& text) {
    if (text.empty() || text.back() != ']') {
        return std::nullopt;
    }
    for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        const std::string zip = text.substr(0, at);
        if (endsWithNoCase(zip, ".zip") && zip.size() > 4 && at + 2 < text.size()) {
            return ZipEntryReference{zip, text.substr(at + 1, text.size() - at - 2)};
        }
    }
    return std::nullopt;
}

// ---- unpacking -----------------------------------------------------------------------------

std::optional<std::vector<std::string>> listZipEntries(const ZipSource& source) {
    // Names come back raw and unchecked, in walk order; a zip without entries yields an empty
    // list, and one that cannot be read yields none (logged).
    std::span<const unsigned char> memory;
    bool empty = false;
    UnzipPtr zip = openForReading(source, memory, empty);
    if (!zip) {
        return empty ? std::optional<std::vector<std::string>>(std::vector<std::string>())
                     : std::nullopt;
    }
    std::vector<std::string> names;
    if (!walkEntries(zip.get(), [&](const unz_file_info64&, std::string name) {
            names.push_back(std::move(name));
            return true;
        })) {
        return std::nullopt;
    }
    return names;
}

namespace {

// Why a name is refused, as a whole log line; empty when it may be unpacked. parts receives the
// folders and name below the target.
std::string nameRefusal(const std::string& name, std::size_t targetLength,
                        std::vector<std::string>& parts) {
    // The checks run in order and the first failure is reported: UTF-8, control characters,
    // leaving the target, depth, then length. parts is filled only once safeParts accepts the
    // name.
    const std::string printable = shown(name);
    if (!validUtf8(name)) {
        return format("Eintrag %s: der Name ist kein gültiges UTF-8 und wurde nicht ausgepackt\n",
                      printable.c_str());
    }
    // A NUL would cut the name short ("ok\\0.akt" would become "ok"); other control characters
    // have no place in a file name either.
    if (hasControlCharacter(name)) {
        return format("Eintrag %s: der Name enthält Steuerzeichen und wurde nicht ausgepackt\n",
                      printable.c_str());
    }
    std::string why;
    auto safe = safeParts(name, why);
    if (!safe) {
        return format(
            "Eintrag %s führt aus dem Zielordner heraus (%s) und wurde nicht "
            "ausgepackt\n",
            printable.c_str(), why.c_str());
    }
    parts = std::move(*safe);
    // kMaxEntryDepth counts the file name too, so the message reports the folders as size - 1
    // against kMaxEntryDepth - 1.
    if (parts.size() > kMaxEntryDepth) {
        return format(
            "Eintrag %s liegt %zu Ordner tief (höchstens %zu) und wurde nicht "
            "ausgepackt\n",
            printable.c_str(), parts.size() - 1, kMaxEntryDepth - 1);
    }
    // The length of target + "/" + joined parts; a 20-character target with "a/b.akt" gives 28.
    // The whole must stay below PATH_MAX so the terminator fits, and each part at most NAME_MAX.
    const std::size_t length = targetLength + 1 + joined(parts, parts.size()).size();
    const bool longPart = std::any_of(parts.begin(), parts.end(),
                                      [](const std::string& p) { return p.size() > NAME_MAX; });
    if (longPart || length >= PATH_MAX) {
        return format(
            "Eintrag %s: der Name ist zu lang für einen Pfad (höchstens %d Zeichen je "
            "Ordner oder Datei, %d im Ganzen) und wurde nicht ausgepackt\n",
            printable.c_str(), NAME_MAX, PATH_MAX - 1);
    }
    return {};
}

// Whether an entry is packed more tightly than any drawing, which only a zip bomb is; logged.
bool packedLikeBomb(const unz_file_info64& info, const std::string& name,
                    const UnpackLimits& limits) {
    const std::uint64_t size = info.uncompressed_size;
    const std::uint64_t packed = info.compressed_size;
    // Entries at or below ratioFloor pass whatever their ratio. Above it, size may be at most
    // packed * maxRatio: with maxRatio 100, 5,000 packed bytes allow 500,000, so 600,000 counts as
    // a bomb, and so does any size above the floor with packed 0.
    if (size <= limits.ratioFloor || (packed != 0 && packed <= UINT64_MAX / limits.maxRatio &&
                                      size <= packed * limits.maxRatio)) {
        return false;
    }
    appendZipError(
        format("Eintrag %s würde ausgepackt %llu Bytes groß aus %llu gepackten Bytes "
               "(%llu:1); so dicht lassen sich Zeichnungen nicht packen (höchstens "
               "%llu:1). Die Zip-Datei sieht nach einer Zip-Bombe aus, es wurde "
               "nichts ausgepackt.\n",
               shown(name).c_str(), static_cast<unsigned long long>(size),
               static_cast<unsigned long long>(packed),
               static_cast<unsigned long long>(packed != 0 ? size / packed : size),
               static_cast<unsigned long long>(limits.maxRatio)));
    return true;
}

// Plans one entry: refused (logged) or accepted, its size added to the plan's sums.
void planEntry(const unz_file_info64& info, const std::string& name, std::size_t targetLength,
               const UnpackLimits& limits, UnpackPlan& plan, std::set<std::string>& files,
               std::set<std::string>& folders) {
    PlannedEntry entry;
    entry.size = info.uncompressed_size;
    entry.dosDate = static_cast<std::uint32_t>(info.dosDate);
    const std::string printable = shown(name);
    // Only entries made on Unix carry a mode in the upper half of external_fa, so other entries
    // are not checked for links.
    const bool unixHost = (info.version >> 8) == 3;
    const auto mode = static_cast<mode_t>(info.external_fa >> 16);
    const std::string refusal = nameRefusal(name, targetLength, entry.parts);
    // Taken from the raw name's trailing separator, before the name is split.
    entry.folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    // Starts as refused; only the two accepting branches clear it, so every refusal leaves it set.
    entry.refused = true;
    if (!refusal.empty()) {
        appendZipError(refusal);
    } else if (unixHost && S_ISLNK(mode)) {
        appendZipError(format("Eintrag %s ist ein symbolischer Link und wurde nicht ausgepackt\n",
                              printable.c_str()));
    } else if ((info.flag & 1u) != 0 && !entry.folder) {
        appendZipError(
            format("Eintrag %s ist verschlüsselt und wurde nicht ausgepackt\n", printable.c_str()));
    } else if (const std::string key = joined(entry.parts, entry.parts.size());
               files.count(key) != 0 || (!entry.folder && folders.count(key) != 0)) {
        appendZipError(format("Eintrag %s kommt doppelt vor und wurde nur einmal ausgepackt\n",
                              printable.c_str()));
        // A folder refused for clashing with a file is still recorded, so a later file of that
        // path is refused too.
        if (entry.folder) {
            folders.insert(key);
        }
    } else if (entry.folder) {
        folders.insert(key);
        entry.refused = false;
    } else {
        files.insert(key);
        entry.refused = false;
        // The first such entry is named; the zip is refused with it.
        plan.bomb = plan.bomb || packedLikeBomb(info, name, limits);
        // Saturating: declared zip64 sizes must not wrap the sums below the limits.
        plan.total = saturatingSum(plan.total, entry.size);
        plan.packed = saturatingSum(plan.packed, info.compressed_size);
    }
    // Refused entries are pushed as well, keeping plan.entries aligned with the walk order that
    // writePlannedEntries relies on.
    plan.entries.push_back(std::move(entry));
}

// The first walk: every name checked and the sizes summed before anything is written. None
// after an error reading the zip (logged).
std::optional<UnpackPlan> planUnpack(unzFile zip, const std::string& target,
                                     const UnpackLimits& limits, Progress& progress) {
    UnpackPlan plan;
    std::set<std::string> files;
    std::set<std::string> folders;
    // The visitor always returns true, so only read errors end the walk early; refusals are logged
    // and the walk goes on.
    const bool walked = walkEntries(zip, [&](const unz_file_info64& info, const std::string& name) {
        progress.tick();
        planEntry(info, name, target.size(), limits, plan, files, folders);
        return true;
    });
    if (!walked) {
        return std::nullopt;
    }
    return plan;
}

// Whether the sums of the plan are within the limits: the free space, the cap on the whole, and
// what drawings packed into a zip of this size can amount to. Logged when not.
bool withinLimits(const UnpackPlan& plan, const std::string& zipName, std::uint64_t zipSize,
                  const std::string& target, const UnpackLimits& limits) {
    const auto bytes = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
    const std::string name = shown(zipName);
    // The checks run in order: a bomb entry, a packed sum larger than the zip, the overall ratio,
    // the cap, then free space; the first that fails is logged and ends the check.
    if (plan.bomb) {
        return false;  // logged with the entry
    }
    // Entries that do not overlap must have their packed data fit inside the zip, so a larger sum
    // means they share data.
    if (plan.packed > zipSize) {
        // Entries that share their packed data (overlapping entries) are a known zip bomb.
        appendZipError(
            format("Die Einträge der Zip-Datei %s belegen gepackt %llu Bytes, die Datei "
                   "ist aber nur %llu Bytes groß: die Einträge teilen sich ihre Daten "
                   "(Zip-Bombe). Es wurde nichts ausgepackt.\n",
                   name.c_str(), bytes(plan.packed), bytes(zipSize)));
        return false;
    }
    // A zipSize beyond UINT64_MAX / maxRatio skips this test rather than overflowing the product.
    if (plan.total > limits.ratioFloor && zipSize <= UINT64_MAX / limits.maxRatio &&
        plan.total > zipSize * limits.maxRatio) {
        appendZipError(
            format("Die Zip-Datei %s würde ausgepackt %llu Bytes groß, mehr als das "
                   "%llu-fache ihrer eigenen %llu Bytes; so dicht lassen sich "
                   "Zeichnungen nicht packen (Zip-Bombe). Es wurde nichts ausgepackt.\n",
                   name.c_str(), bytes(plan.total), bytes(limits.maxRatio), bytes(zipSize)));
        return false;
    }
    if (plan.total > limits.maxTotal) {
        appendZipError(
            format("Die Zip-Datei %s würde ausgepackt %llu Bytes groß, mehr als die "
                   "Obergrenze von %llu Bytes. Es wurde nichts ausgepackt.\n",
                   name.c_str(), bytes(plan.total), bytes(limits.maxTotal)));
        return false;
    }
    // limits.freeSpace overrides the measured value. If statvfs fails, freeSpace stays 0 and any
    // plan with bytes to write is refused, while a plan of folders only (total 0) passes.
    std::uint64_t freeSpace = 0;
    if (limits.freeSpace) {
        freeSpace = *limits.freeSpace;
    } else if (struct statvfs fs{}; ::statvfs(target.c_str(), &fs) == 0) {
        // f_bavail counts the blocks available to unprivileged processes, in units of f_frsize.
        freeSpace = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    }
    if (plan.total > freeSpace) {
        appendZipError(
            format("Die Zip-Datei %s wird ausgepackt %llu Bytes groß, im temporären "
                   "Ordner sind aber nur %llu Bytes frei. Es wurde nichts ausgepackt.\n",
                   name.c_str(), bytes(plan.total), bytes(freeSpace)));
        return false;
    }
    return true;
}

// Copies the current entry's data into out, stopping at the first byte beyond its declared
// size. False after an error (logged).
bool copyEntryData(unzFile zip, int out, const PlannedEntry& entry, const std::string& entryName,
                   std::vector<unsigned char>& buffer, Progress& progress) {
    const ProgressFields& f = progress.fields();
    std::uint64_t written = 0;
    for (;;) {
        // Returns the bytes decompressed into the buffer, 0 at the end of the entry and a negative
        // code on error.
        const int got =
            unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            appendZipError(format("error %d with zipfile in unzReadCurrentFile\n", got));
            return false;
        }
        if (got == 0) {
            break;
        }
        // Checked after each block, so at most one block beyond the declared size is read and none
        // of it is written.
        written += static_cast<std::uint64_t>(got);
        if (written > entry.size) {
            appendZipError(
                format("Eintrag %s enthält mehr Daten als angegeben und wurde nicht "
                       "ausgepackt\n",
                       shown(entryName).c_str()));
            return false;
        }
        progress.setProgressBar(f.overallBar, ProgressBarOp::Step, static_cast<std::uint64_t>(got));
        progress.setProgressBar(f.fileBar, ProgressBarOp::Step, static_cast<std::uint64_t>(got));
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            appendZipError("error in writing extracted file\n");
            return false;
        }
    }
    // A stream shorter than declared fails too, so a kept file always has exactly the planned
    // size.
    if (written != entry.size) {
        appendZipError(
            format("Eintrag %s enthält weniger Daten als angegeben\n", shown(entryName).c_str()));
        return false;
    }
    return true;
}

// Writes one accepted file entry (the zip's current one) below root. Returns whether the file
// is complete; a damaged one is removed again (logged).
bool unpackFileEntry(unzFile zip, const PlannedEntry& entry, const Fd& root,
                     const std::string& target, std::vector<unsigned char>& buffer,
                     Progress& progress) {
    const ProgressFields& f = progress.fields();
    const std::string entryName = joined(entry.parts, entry.parts.size());
    const std::string outputName = target + "/" + entryName;
    // Opens the folders of every part except the leaf, creating them as needed.
    Fd folder = openFolders(root, entry.parts, entry.parts.size() - 1, target);
    if (!folder.valid()) {
        return false;
    }
    const std::string& leaf = entry.parts.back();
    // O_EXCL refuses an existing file and O_NOFOLLOW a symbolic link at the leaf; the file gets
    // 0644 whatever mode the entry stored.
    Fd out(::openat(folder.get(), leaf.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid()) {
        appendZipError(format("error opening %s\n", shown(outputName).c_str()));
        return false;
    }
    // The file exists before the entry is opened, so a failed open removes it again.
    const int opened = unzOpenCurrentFile(zip);
    if (opened != UNZ_OK) {
        appendZipError(format("error %d with zipfile in unzOpenCurrentFile\n", opened));
        out.reset();
        ::unlinkat(folder.get(), leaf.c_str(), 0);
        return false;
    }
    progress.setProgressText(f.file, outputName);
    progress.advanceProgressCounter();
    progress.setProgressBar(f.fileBar, ProgressBarOp::Range, entry.size, kUnpackBufferSize);
    bool failed = !copyEntryData(zip, out.get(), entry, entryName, buffer, progress);
    // The result of close is checked as a last write error; an earlier failure keeps its own
    // message.
    if (!out.close() && !failed) {
        appendZipError("error in writing extracted file\n");
        failed = true;
    }
    // Always called so the entry is released; a CRC mismatch after a full read is reported by this
    // call.
    const int closed = unzCloseCurrentFile(zip);
    if (!failed && closed != UNZ_OK) {
        appendZipError(format("error %d with zipfile in unzCloseCurrentFile\n", closed));
        if (closed == UNZ_CRCERROR) {
            appendZipError(format("Prüfsummenfehler in %s\n", shown(entryName).c_str()));
        }
        failed = true;
    }
    if (failed) {
        // A damaged file is not left behind to be opened later.
        ::unlinkat(folder.get(), leaf.c_str(), 0);
        return false;
    }
    // The time is set only on complete files.
    setFileTime(folder.get(), leaf, entry.dosDate);
    return true;
}

// The second walk: writes what the first one accepted; returns the drawings among them.
std::vector<UnpackedDrawing> writePlannedEntries(unzFile zip, const UnpackPlan& plan,
                                                 const Fd& root, const std::string& target,
                                                 Progress& progress) {
    const ProgressFields& f = progress.fields();
    std::vector<UnpackedDrawing> drawings;
    std::vector<unsigned char> buffer(kUnpackBufferSize);
    std::size_t index = 0;
    // The result of walkEntries is not used; drawings written before an error are still returned.
    walkEntries(zip, [&](const unz_file_info64&, const std::string&) {
        // A zip with more entries than planned ends the walk here.
        if (index >= plan.entries.size()) {
            return false;
        }
        progress.tick();  // also between many small entries
        // index advances for every entry, refused or not, staying aligned with the plan.
        const PlannedEntry& entry = plan.entries[index++];
        if (entry.refused) {
            return true;
        }
        const std::string entryName = joined(entry.parts, entry.parts.size());
        if (entry.folder) {
            progress.setProgressText(f.folder, entryName);
            // The returned descriptor is dropped, since the call is made only to create the
            // folders; a failure is logged by openFolders and the walk continues.
            openFolders(root, entry.parts, entry.parts.size(), target);
            return true;
        }
        // Only complete files are listed, and only those whose leaf ends in ".akt".
        if (unpackFileEntry(zip, entry, root, target, buffer, progress) &&
            isDrawingName(entry.parts.back())) {
            // Holds the full path and the path relative to target.
            drawings.push_back({target + "/" + entryName, entryName});
        }
        return true;
    });
    return drawings;
}

}  // namespace

std::vector<UnpackedDrawing> unpackZip(const ZipSource& source, const std::string& target,
                                       Progress& progress, const UnpackLimits& limits) {
    // Nothing is written unless the whole plan passes withinLimits; an empty zip returns no
    // drawings and logs nothing.
    clearZipErrorLog();
    const ProgressFields& f = progress.fields();
    progress.setProgressText(f.caption, source.path, 0);
    progress.setProgressText(f.archive, source.path);
    // The counter's range is not known until the plan exists; it is set again below.
    progress.setProgressCounter(0, 0);
    progress.setProgressText(f.file, " ");
    progress.setProgressText(f.folder, ".\\");
    progress.setProgressText(f.percent, " ");

    std::span<const unsigned char> memory;
    bool empty = false;
    std::uint64_t zipSize = 0;
    // zipSize is the size of the file or of the buffer, and it feeds the overlap and ratio checks.
    UnzipPtr zip = openForReading(source, memory, empty, &zipSize);
    if (!zip) {
        return {};
    }
    const std::optional<UnpackPlan> plan = planUnpack(zip.get(), target, limits, progress);
    if (!plan || !withinLimits(*plan, source.path, zipSize, target, limits)) {
        return {};
    }
    progress.setProgressCounter(0, static_cast<unsigned>(plan->entries.size()));
    progress.setProgressBar(f.overallBar, ProgressBarOp::Range, plan->total, kUnpackBufferSize);

    // The target must already exist as a directory; it is only opened here, and every entry is
    // then created relative to this descriptor.
    Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        appendZipError(format("couldn't create directory %s\n", shown(target).c_str()));
        return {};
    }
    return writePlannedEntries(zip.get(), *plan, root, target, progress);
}

std::optional<std::vector<UnpackedDrawing>> openZipFile(ZipTempFolders& folders,
                                                        const std::string& zipPath,
                                                        Progress& progress) {
    // On failure the log is cleared first, so it holds only this one message.
    const std::optional<std::string> folder = folders.makeZipTempFolder(zipPath);
    if (!folder) {
        clearZipErrorLog();
        appendZipError("Zip-Datei konnte nicht ausgepackt werden!");
        return std::nullopt;
    }
    std::vector<UnpackedDrawing> drawings = unpackZip(ZipSource{zipPath}, *folder, progress);
    // Success is judged by the log: any logged message, such as a refused entry or a short file,
    // makes the call return none even though other files may have been unpacked.
    if (!zipErrorLog().empty()) {
        return std::nullopt;
    }
    return drawings;
}

// A quick test by name and the two leading bytes "PK"; nothing else in the file is read.
bool looksLikeZipFile(const std::string& path) {
    if (!endsWithNoCase(path, ".zip") || !isRegularFile(path)) {
        return false;
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char magic[2] = {};
    return fd.valid() && ::read(fd.get(), magic, 2) == 2 && magic[0] == 'P' && magic[1] == 'K';
}

}  // namespace planora
