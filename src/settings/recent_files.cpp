/*
 * Keeps the recent-file list as a vector ordered newest first, admitting only paths that a stat
 * shows to be readable regular files. Loading feeds each stored path through addRecentFile by
 * time, and saving writes the front entries back. buildRecentMenu stamps menu identifiers on the
 * shown entries, which recentPath later looks up. Its count also limits how many entries
 * saveRecentFiles writes, so the menu build decides what is kept.
 */
#include "recent_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "local_file_names.h"
#include "settings_store.h"

namespace planora {

namespace {

// The file's last-write time, or nothing when it is not a readable regular file. Looked up with
// a stat only: opening an entry that names a pipe would block the start.
std::optional<std::int64_t> lastWriteTime(const QString& path) {
    const auto status = localFileStatus(path);
    if (!status || !status->regular || !status->readable) {
        return std::nullopt;
    }
    return status->lastWriteMs;
}

}  // namespace

QString recentValueName(int n) {
    return QString::asprintf("recent%02d", n);
}

QString shortenPath(const QString& path, int limit) {
    const qsizetype L = limit;
    // A path of exactly `limit` characters is already shortened; a path without any '/' is
    // returned whole, however long.
    if (path.size() < L) {
        return path;
    }
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (lastSlash < 0) {
        return path;
    }
    qsizetype tailStart = lastSlash;
    const qsizetype nameLength = path.size() - lastSlash - 1;
    // A file name longer than limit - 6 keeps only its last limit - 6 characters; the walk below
    // then never finds a short enough prefix, so the result is "/..." plus that tail.
    if (nameLength > L - 6) {
        tailStart = path.size() - (L - 6);
    }
    // Walk back over whole folders until the part in front is short enough to leave room for
    // "/..." and the file name.
    qsizetype cut = tailStart;
    qsizetype prefixLength = 0;
    for (;;) {
        const qsizetype slash = cut > 0 ? path.lastIndexOf(u'/', cut - 1) : -1;
        if (slash < 0) {
            prefixLength = 0;
            break;
        }
        cut = slash;
        // Example, limit 32, "/aa/bbbbbbbbbb/cccccccccc/dddddddddd/x.dwg" (name 5 long, last slash
        // at 36): the slashes at 25 and 14 are tried, 14 < 22 holds, and the text becomes
        // "/aa/bbbbbbbbbb/.../x.dwg".
        if (cut < L - nameLength - 5) {
            prefixLength = cut;
            break;
        }
    }
    return path.left(prefixLength) + QStringLiteral("/...") + path.mid(tailStart);
}

bool RecentFiles::addRecentFile(const QString& path, Placement placement) {
    const auto time = lastWriteTime(path);
    if (!time) {
        return false;
    }
    RecentEntry entry{path, *time, 0};
    std::size_t at = 0;
    // By time, a file at least as new as the front entry goes to the front; otherwise it goes
    // before the first strictly older entry, or at the end, so equal times stay behind existing
    // ones. With times [5, 3], adding 4 gives index 1.
    if (placement == Placement::ByTime && !entries_.empty() &&
        *time <= entries_.front().lastWrite) {
        at = entries_.size();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].lastWrite < *time) {
                at = i;
                break;
            }
        }
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    // Duplicates are removed after the insert, and `at` follows the new entry as earlier ones are
    // erased, so the new entry itself is never removed.
    for (std::size_t i = 0; i < entries_.size();) {
        if (i != at && entries_[i].path == path) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < at) {
                --at;
            }
        } else {
            ++i;
        }
    }
    return true;
}

void RecentFiles::loadRecentFiles(const SettingsStore& store) {
    for (int n = 0; n < kRecentMax; ++n) {
        const auto path = store.readStringSetting(recentValueName(n));
        // Files that fail the stat are skipped without ending the loop; only a missing, non-text
        // or empty value ends it.
        if (!path || path->isEmpty()) {
            break;
        }
        addRecentFile(fileNameFromStored(*path), Placement::ByTime);
    }
}

void RecentFiles::saveRecentFiles(SettingsStore& store) const {
    // recentMax_ is the count of the last menu build, or kRecentMax before any build.
    const auto count = std::min<std::size_t>(entries_.size(), static_cast<std::size_t>(recentMax_));
    for (std::size_t n = 0; n < count; ++n) {
        store.writeStringSetting(recentValueName(static_cast<int>(n)),
                                 storableFileName(entries_[n].path));
    }
}

std::vector<RecentMenuItem> RecentFiles::buildRecentMenu(int firstId, int count, int limit) {
    recentMax_ = count;
    std::vector<RecentMenuItem> items;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        RecentEntry& e = entries_[i];
        if (static_cast<int>(i) < count) {
            e.menuId = firstId + static_cast<int>(i);
            QString text = shortenPath(e.path, limit);
            text.replace(u'&', QStringLiteral("&&"));
            items.push_back({e.menuId, text});
        } else {
            // Entries beyond `count` lose any earlier identifier, so recentPath no longer finds
            // them.
            e.menuId = 0;
        }
    }
    return items;
}

std::optional<QString> RecentFiles::recentPath(int menuId) const {
    // 0 marks entries that are not shown, so it never names one.
    if (menuId == 0) {
        return std::nullopt;
    }
    for (const RecentEntry& e : entries_) {
        if (e.menuId == menuId) {
            return e.path;
        }
    }
    return std::nullopt;
}

}  // namespace planora
