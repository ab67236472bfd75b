/*
 * Copies one regular file to another path and returns a German message naming the file on any
 * failure, or nothing on success. It opens the source without blocking and checks through fstat
 * that it is a regular file. It asks targetRefusal whether the existing target may be replaced. It
 * then streams 64 KiB chunks into an OutputFile, which is begun, written and committed in that
 * order, and finally gives the target the source's modification time.
 */
#include "file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "local_file_names.h"
#include "output_file.h"
#include "unique_fd.h"

namespace planora {

namespace {

// Every message shows paths in the form fileNameFromLocal makes from the local bytes, not the raw
// std::string.
QString shown(const std::string& path) {
    return fileNameFromLocal(QByteArray::fromStdString(path));
}

// Why `target` must not be written for a source of status `from`, or nothing.
std::optional<QString> targetRefusal(const struct stat& from, const std::string& target) {
    // A target that stat cannot describe, such as one that does not exist yet, is not refused; the
    // copy then creates it.
    struct stat to {};
    if (::stat(target.c_str(), &to) != 0) {
        return std::nullopt;
    }
    // Equal device and inode means the same file, also when the target is another name or a
    // symbolic link for it, since stat follows links.
    if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        return QStringLiteral("%1 ist die Zeichnung selbst und wird nicht überschrieben.")
            .arg(shown(target));
    }
    if (!S_ISREG(to.st_mode)) {
        return QStringLiteral("%1 ist keine reguläre Datei.").arg(shown(target));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> copyRegularFile(const std::string& source, const std::string& target) {
    const QString unreadable =
        QStringLiteral("Die Zeichnung %1 kann nicht gelesen werden.").arg(shown(source));
    // O_NONBLOCK keeps open from hanging on a FIFO before fstat can reject it, and O_NOCTTY keeps
    // a terminal device from becoming the controlling terminal.
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.valid()) {
        return unreadable;
    }
    struct stat from {};
    // The type is checked on the opened descriptor, so the file checked is the one that gets read.
    if (::fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode)) {
        return QStringLiteral("Die Zeichnung %1 ist keine reguläre Datei.").arg(shown(source));
    }
    if (auto refused = targetRefusal(from, target)) {
        return refused;
    }
    OutputFile out(target);
    if (!out.begin()) {
        return QStringLiteral("%1 kann nicht angelegt werden.").arg(shown(target));
    }
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        // An interrupted read is retried rather than taken as an error or as the end of the file.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // The partly written output is dropped before the read error is reported.
            out.discard();
            return unreadable;
        }
        if (got == 0 || out.write(buffer.data(), got) != got) {
            break;  // a failed write is reported by commit
        }
    }
    if (!out.commit()) {
        return QStringLiteral("%1 konnte nicht vollständig geschrieben werden.").arg(shown(target));
    }
    // UTIME_OMIT leaves the access time as it is, and the second entry copies the source's
    // modification time with its nanoseconds; the result of utimensat is not checked, so the copy
    // counts as done even when the time could not be set.
    const timespec times[2] = {{0, UTIME_OMIT}, from.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    return std::nullopt;
}

}  // namespace planora
