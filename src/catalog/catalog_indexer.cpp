/*
 * Brings the catalogue up to date with the drawings under the given folders: loose .akt files, the
 * entries of .zip files and the drawings that .ad archives list. The folder walk runs on the
 * calling thread and fills `jobs_`, skipping paths whose size and mtime match the catalogue.
 * Worker threads then hash each job and read only contents the catalogue lacks, passing results
 * through `results_` under `mutex_`, while the calling thread writes them in batched transactions.
 * Last, files and zips under the roots that were not met this run are deleted, along with contents
 * that no file refers to any more.
 */
#include "catalog_indexer.h"
#include "element_intake.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "archive_file.h"
#include "catalog_query.h"
#include "catalog_thumbnail.h"
#include "catalog_writer.h"
#include "drawing_facts.h"
#include "open_drawing.h"
#include "text_encoding.h"
#include "zip_io.h"

namespace planora {

namespace {

using Clock = std::chrono::steady_clock;
// `writeLoop` writes once this many results have gathered, or sooner after a second without a
// write.
constexpr std::size_t kBatchSize = 64;

// What stat reports about one path; size and mtime are compared with the stored pair to decide
// whether a file needs checking at all.
struct Stamp {
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds since 1970
    bool regular = false;
    bool folder = false;
    bool link = false;
};

// `followLinks` picks stat or lstat; with lstat a symbolic link reports `link` true and neither
// `regular` nor `folder`. Returns nullopt when the call fails, for instance on a missing file.
std::optional<Stamp> stampOf(const std::string& path, bool followLinks) {
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        return std::nullopt;
    }
    Stamp s;
    s.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are combined into one number so that two changes within the same
    // second still differ: tv_sec 2 and tv_nsec 5 give 2000000005.
    s.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.regular = S_ISREG(st.st_mode);
    s.folder = S_ISDIR(st.st_mode);
    s.link = S_ISLNK(st.st_mode);
    return s;
}

// Takes the part from the last dot on, dot included, in lower case: "Plan.AKT" gives ".akt",
// "a.tar.ZIP" gives ".zip", and a name without a dot gives an empty string.
std::string lowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// One file to check. `jobs_` is complete before the workers start and never changes afterwards, so
// a `Result` can point at its job for the whole run.
struct Job {
    std::string readPath;  // local file name
    std::string path;      // stored form, for zips and archives with the entry in brackets
    Stamp stamp;
    std::string knownHash;  // the content this path had, if any
};

// A non-empty `problem` means the file is skipped; a `row` means a new content to add; a hash
// alone means the file only links to a content that already exists.
struct Result {
    const Job* job = nullptr;
    std::string hash;
    std::optional<ContentRow> row;  // read: a new content
    std::string problem;  // German; the file was skipped
};

// The catalogue's record of one stored path, as `loadKnown` reads it.
struct KnownFile {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::string hash;
};

class Indexer {
  public:
    Indexer(CatalogDatabase& db, const IndexOptions& options, IndexSummary& summary,
            std::ostream& err)
        : db_(db), options_(options), summary_(summary), err_(err) {}

    bool run();

  private:
    // With no stop flag given, the run is never stopped.
    bool stopped() const { return options_.stop && options_.stop->load(); }
    bool loadKnown();
    void visitFolder(const std::string& folder, int depth);
    void addDrawing(const std::string& local, const Stamp& stamp);
    void addEntry(Job job);
    void addZip(const std::string& local, const Stamp& stamp);
    void addArchive(const std::string& local);
    void work();
    Result process(const Job& job);
    bool writeLoop();
    bool writeBatch(std::vector<Result>& batch);
    // `written` is false when the content the file refers to is not (or no longer) there.
    bool writeResult(CatalogWriter& writer, const Result& r, bool& written, std::string& error);
    bool removeVanished();
    void showProgress(bool last);
    // On a terminal, "\r\033[K" first clears the progress line so that the message does not run
    // into it.
    void problem(const std::string& text) {
        err_ << (tty_ ? "\r\033[K" : "") << text << "\n";
        ++summary_.problems;
    }

    CatalogDatabase& db_;
    const IndexOptions& options_;
    IndexSummary& summary_;
    std::ostream& err_;
    // Whether stderr is a terminal decides how often and in which form progress is shown.
    bool tty_ = ::isatty(2) == 1;

    // Stored path to its recorded stamp and content hash.
    std::unordered_map<std::string, KnownFile> knownFiles_;
    // Every content hash in the catalogue, so that copies of known drawings are never read again.
    std::unordered_set<std::string> knownHashes_;
    // Zip path to its recorded size and mtime.
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> knownContainers_;
    std::vector<std::string> roots_;       // stored form, each ending in "/"
    std::vector<std::string> localRoots_;  // the same folders as local names
    // Stored paths met this run; `removeVanished` deletes the known ones under a root that are
    // missing from it.
    std::unordered_set<std::string> seen_;
    std::vector<std::pair<std::string, Stamp>> containers_;  // zips read this run
    std::deque<Job> jobs_;
    ZipTempFolders zipFolders_;

    std::mutex claimMutex_;
    std::unordered_set<std::string> claimed_;  // contents read in this run
    // Index of the next job a worker takes.
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Result> results_;
    // Counted down by each worker as it exits, under `mutex_`; `writeLoop` ends once this is zero
    // and `results_` is empty.
    std::size_t workersLeft_ = 0;
    std::size_t done_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_ = start_;
};

// Three reads before the walk: files joined with their contents (a file without a content row is
// left out), all content hashes, and the recorded zips. The query is reused, and on any failure
// the error is printed and false returned.
bool Indexer::loadKnown() {
    std::string error;
    QSqlQuery q(db_.db());
    q.setForwardOnly(true);
    if (!db_.run(q,
                 QStringLiteral("SELECT f.path, f.size, f.mtime, c.hash FROM catalog_files f"
                                " JOIN catalog_contents c ON c.id = f.content_id"),
                 {}, error)) {
        err_ << error << "\n";
        return false;
    }
    while (q.next()) {
        knownFiles_[q.value(0).toString().toStdString()] =
            KnownFile{q.value(1).toLongLong(), q.value(2).toLongLong(),
                      q.value(3).toString().toStdString()};
    }
    if (!db_.run(q, QStringLiteral("SELECT hash FROM catalog_contents"), {}, error)) {
        err_ << error << "\n";
        return false;
    }
    while (q.next()) {
        knownHashes_.insert(q.value(0).toString().toStdString());
    }
    if (!db_.run(q, QStringLiteral("SELECT path, size, mtime FROM catalog_containers"), {},
                 error)) {
        err_ << error << "\n";
        return false;
    }
    while (q.next()) {
        knownContainers_[q.value(0).toString().toStdString()] = {q.value(1).toLongLong(),
                                                                 q.value(2).toLongLong()};
    }
    return true;
}

// The depth limit of 256 ends runaway nesting. Names are sorted so that jobs come in the same
// order on every run. An unreadable folder counts as a problem, but the walk goes on.
void Indexer::visitFolder(const std::string& folder, int depth) {
    if (stopped() || depth > 256) {
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        problem("Ordner kann nicht gelesen werden: " + printableFileName(folder));
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string local = folder + "/" + name;
        const auto stamp = stampOf(local, false);
        if (!stamp || stamp->link) {
            continue;  // links are not followed, out of the tree or within it
        }
        if (stamp->folder) {
            visitFolder(local, depth + 1);
            continue;
        }
        // Sockets, devices and other special files are passed over.
        if (!stamp->regular) {
            continue;
        }
        const std::string ext = lowerExtension(name);
        if (ext == ".akt") {
            addDrawing(local, *stamp);
        } else if (ext == ".zip") {
            addZip(local, *stamp);
        } else if (ext == ".ad") {
            addArchive(local);
        }
    }
}

// A stored path counts only once. An unchanged size and mtime counts as unchanged without hashing.
// A changed file carries its old hash, so that if its content turns out the same, `writeBatch`
// still counts it as unchanged.
void Indexer::addEntry(Job job) {
    if (!seen_.insert(job.path).second) {
        return;  // listed twice (an archive naming a drawing twice)
    }
    const auto known = knownFiles_.find(job.path);
    if (known != knownFiles_.end()) {
        if (known->second.size == job.stamp.size && known->second.mtime == job.stamp.mtime) {
            ++summary_.unchanged;
            return;
        }
        job.knownHash = known->second.hash;
    }
    jobs_.push_back(std::move(job));
}

void Indexer::addDrawing(const std::string& local, const Stamp& stamp) {
    addEntry(Job{local, storedPath(local), stamp, {}});
}

// When the zip's size and mtime match the record, it is not unpacked: each known path starting
// with "zip[", such as "/p/a.zip[x.akt]" for "/p/a.zip", is marked seen and unchanged. Otherwise
// every regular unpacked entry becomes a job stored as "zip[entry]".
void Indexer::addZip(const std::string& local, const Stamp& stamp) {
    const std::string zipPath = storedPath(local);
    const auto known = knownContainers_.find(zipPath);
    if (known != knownContainers_.end() && known->second.first == stamp.size &&
        known->second.second == stamp.mtime) {
        const std::string prefix = zipPath + "[";
        for (const auto& [path, file] : knownFiles_) {
            if (path.compare(0, prefix.size(), prefix) == 0) {
                seen_.insert(path);
                ++summary_.unchanged;
            }
        }
        containers_.emplace_back(zipPath, stamp);
        return;
    }
    Progress progress;
    const auto drawings = openZipFile(zipFolders_, local, progress);
    if (!drawings) {
        problem("Zip-Datei übersprungen: " + printableFileName(local) + "\n" + zipErrorLog());
        return;
    }
    for (const UnpackedDrawing& d : *drawings) {
        const auto entry = stampOf(d.path, false);
        if (!entry || !entry->regular) {
            continue;
        }
        Stamp s = *entry;
        // The entry takes the zip's mtime, so its stamp changes only with the zip's mtime and the
        // entry's own size.
        s.mtime = stamp.mtime;
        addEntry(Job{d.path, zipPath + "[" + d.entryName + "]", s, {}});
    }
    // Kept so that `removeVanished` keeps the zip's record and stores its current stamp.
    containers_.emplace_back(zipPath, stamp);
}

// Each listed drawing is looked for at its stored path, then by its name beside the archive. A
// drawing found in neither place gets a note but is not counted as a problem. Jobs are stored as
// "archive[name]".
void Indexer::addArchive(const std::string& local) {
    const ArchiveContents archive = readArchiveFile(local);
    if (archive.status != ArchiveLoadStatus::Ok) {
        problem("Archiv übersprungen: " + printableFileName(local) + ": " + archive.message +
                (archive.detail.empty() ? "" : " (" + archive.detail + ")"));
        return;
    }
    const std::string folder = std::filesystem::path(local).parent_path().string();
    for (const ArchiveItem& item : archive.items.items) {
        const std::string& stored = item.entry.path();
        const std::string name = shownFileName(stored);
        std::string target = stored;
        // Unlike the folder walk, this follows links.
        auto stamp = stampOf(target, true);
        if (!stamp || !stamp->regular) {
            target = folder + "/" + name;  // an archive from another machine: beside it
            stamp = stampOf(target, true);
        }
        if (!stamp || !stamp->regular) {
            err_ << (tty_ ? "\r\033[K" : "") << "Hinweis: " << printableFileName(name)
                 << " aus dem Archiv " << printableFileName(local) << " ist nicht vorhanden.\n";
            continue;
        }
        addEntry(Job{target, storedPath(local) + "[" + storedPath(name) + "]", *stamp, {}});
    }
}

// Runs on worker threads. The whole file is hashed, and a hash equal to this path's old content or
// to any known content needs no reading. `claimed_` lets only one of several identical files in
// this run be read. The others carry just the hash and are linked once the read content has been
// written. Running out of memory turns the job into a problem instead of ending the run.
Result Indexer::process(const Job& job) {
    Result r;
    r.job = &job;
    try {
        QFile file(QFile::decodeName(QByteArray::fromStdString(job.readPath)));
        // Stat is taken again, since the file may have changed or gone after it was listed.
        const auto stamp = stampOf(job.readPath, true);
        if (!stamp || !stamp->regular || !file.open(QIODevice::ReadOnly)) {
            r.problem = "Einlesefehler: Datei kann nicht gelesen werden";
            return r;
        }
        QCryptographicHash hash(QCryptographicHash::Blake2b_256);
        if (!hash.addData(&file)) {
            r.problem = "Einlesefehler: Datei kann nicht gelesen werden";
            return r;
        }
        r.hash = hash.result().toHex().toStdString();
        if (r.hash == job.knownHash || knownHashes_.count(r.hash) != 0) {
            return r;  // content known: recorded without reading it
        }
        {
            std::lock_guard lock(claimMutex_);
            if (!claimed_.insert(r.hash).second) {
                return r;  // an identical file is being read by the other thread
            }
        }
        OpenOptions open = figureOpenOptions();
        // Switched-off layers are not hidden, so the model read here includes them.
        open.hideSwitchedOffLayers = false;
        const OpenResult opened = openDrawing(job.readPath, open);
        if (!opened.ok()) {
            r.problem = "Einlesefehler: " +
                        (opened.error.empty() ? std::string("unbekannter Fehler") : opened.error);
            return r;
        }
        r.row = makeContentRow(r.hash, collectDrawingFacts(*opened.model),
                               catalogThumbnailPng(opened.model->store, options_.thumbnailSize));
    } catch (const std::bad_alloc&) {
        r.row.reset();
        r.problem = "Einlesefehler: Nicht genug Arbeitsspeicher";
    }
    return r;
}

// Each worker takes the next index from the atomic counter, so every job is processed at most once
// without a lock. After a stop, the remaining jobs are left undone.
void Indexer::work() {
    for (;;) {
        const std::size_t i = next_++;
        if (stopped() || i >= jobs_.size()) {
            break;
        }
        Result r = process(jobs_[i]);
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(r));
        ready_.notify_one();
    }
    std::lock_guard lock(mutex_);
    --workersLeft_;
    ready_.notify_one();
}

// A newly read content is added before the file row that refers to its hash.
bool Indexer::writeResult(CatalogWriter& writer, const Result& r, bool& written,
                          std::string& error) {
    if (r.row && !writer.addContent(*r.row, error)) {
        return false;
    }
    const Job& job = *r.job;
    return writer.addFile(job.path, job.stamp.size, job.stamp.mtime, r.hash, written, error);
}

bool Indexer::writeBatch(std::vector<Result>& batch) {
    // One order for every writer (contents by hash, files by path), so that two indexers on one
    // server never wait for each other in a circle.
    std::sort(batch.begin(), batch.end(), [](const Result& a, const Result& b) {
        return std::tie(a.hash, a.job->path) < std::tie(b.hash, b.job->path);
    });
    std::string error;
    std::vector<std::size_t> waiting;
    const bool ok = db_.inTransaction(
        [&] {
            CatalogWriter writer(db_);
            if (!writer.prepare(error)) {
                return false;
            }
            // New contents first, then the files that only refer to one.
            waiting.clear();
            // The first pass writes the results with a read content, the second the files that
            // only link to a hash; results with a problem are skipped in both.
            for (const bool reading : {true, false}) {
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    const Result& r = batch[i];
                    bool written = true;
                    if (r.problem.empty() && r.row.has_value() == reading &&
                        !writeResult(writer, r, written, error)) {
                        return false;
                    }
                    if (!written) {
                        waiting.push_back(i);
                    }
                }
            }
            return true;
        },
        error);
    if (!ok) {
        err_ << (tty_ ? "\r\033[K" : "") << error << "\n";
        return false;
    }
    // Only reached after a commit; after a failed transaction the batch is left whole, so the
    // retry writes all of it again.
    std::vector<Result> later;
    for (std::size_t i : waiting) {
        later.push_back(std::move(batch[i]));
        batch[i].job = nullptr;
    }
    for (const Result& r : batch) {
        if (!r.job) {
            continue;  // moved to the waiting list
        }
        if (!r.problem.empty()) {
            problem(r.problem + " (" + printableFileName(r.job->path) + ")");
        } else if (r.row) {
            ++summary_.read;
        } else if (r.hash == r.job->knownHash) {
            ++summary_.unchanged;
        } else {
            ++summary_.linked;
        }
    }
    // With 64 results of which 3 are waiting, `done_` grows by 61 and those 3 join the next batch.
    done_ += batch.size() - later.size();
    batch = std::move(later);
    return true;
}

// Runs on the calling thread while the workers run, waking at least every 200 ms to show progress.
// After a batch has failed twice, `ok` stays false and nothing more is written, but the loop keeps
// draining results until the workers end.
bool Indexer::writeLoop() {
    std::vector<Result> batch;
    Clock::time_point lastWrite = Clock::now();
    bool ok = true;
    for (;;) {
        bool finished = false;
        {
            std::unique_lock lock(mutex_);
            ready_.wait_for(lock, std::chrono::milliseconds(200),
                            [&] { return !results_.empty() || workersLeft_ == 0; });
            while (!results_.empty()) {
                batch.push_back(std::move(results_.front()));
                results_.pop_front();
            }
            // Finished only when no worker is left and the queue is drained, so the last results
            // are included.
            finished = workersLeft_ == 0 && results_.empty();
        }
        const bool due = batch.size() >= kBatchSize || Clock::now() - lastWrite > std::chrono::seconds(1);
        if (ok && !batch.empty() && (due || finished)) {
            // One retry: a busy server may refuse a batch once.
            ok = writeBatch(batch) || writeBatch(batch);
            lastWrite = Clock::now();
        }
        showProgress(false);
        if (finished) {
            // Files whose content was not recorded after all (it could not be read, or another
            // indexer removed it meanwhile): read again by the next run.
            for (const Result& r : batch) {
                problem("Nicht aufgenommen, der Inhalt fehlt im Katalog (" +
                        printableFileName(r.job->path) + ")");
            }
            return ok;
        }
    }
}

// In one transaction: deletes known files under a root that were not seen, and zips under a root
// that are no longer present. It stores the current stamp of each zip met this run, then deletes
// contents that no file refers to any more.
bool Indexer::removeVanished() {
    std::vector<QString> files, containers;
    // Each root ends in "/", so the root "/data/" matches "/data/x.akt" but not "/database/x.akt".
    auto underRoots = [&](const std::string& path) {
        return std::any_of(roots_.begin(), roots_.end(), [&](const std::string& root) {
            return path.compare(0, root.size(), root) == 0;
        });
    };
    for (const auto& [path, file] : knownFiles_) {
        if (underRoots(path) && seen_.count(path) == 0) {
            files.push_back(QString::fromStdString(path));
        }
    }
    std::unordered_set<std::string> zipsNow;
    for (const auto& c : containers_) {
        zipsNow.insert(c.first);
    }
    for (const auto& [path, stamp] : knownContainers_) {
        if (underRoots(path) && zipsNow.count(path) == 0) {
            containers.push_back(QString::fromStdString(path));
        }
    }
    std::string error;
    const bool ok = db_.inTransaction(
        [&] {
            QSqlQuery q(db_.db());
            for (const QString& path : files) {
                if (!db_.run(q, QStringLiteral("DELETE FROM catalog_files WHERE path = ?"), {path},
                             error)) {
                    return false;
                }
            }
            for (const QString& path : containers) {
                if (!db_.run(q, QStringLiteral("DELETE FROM catalog_containers WHERE path = ?"),
                             {path}, error)) {
                    return false;
                }
            }
            for (const auto& [path, stamp] : containers_) {
                if (!db_.run(q,
                             QStringLiteral("INSERT INTO catalog_containers (path, size, mtime)"
                                            " VALUES (?, ?, ?) ON CONFLICT (path) DO UPDATE SET"
                                            " size = excluded.size, mtime = excluded.mtime"),
                             {QString::fromStdString(path), static_cast<qint64>(stamp.size),
                              static_cast<qint64>(stamp.mtime)},
                             error)) {
                    return false;
                }
            }
            return db_.run(q,
                           QStringLiteral("DELETE FROM catalog_contents WHERE NOT EXISTS (SELECT 1"
                                          " FROM catalog_files f WHERE f.content_id ="
                                          " catalog_contents.id)"),
                           {}, error);
        },
        error);
    if (!ok) {
        err_ << error << "\n";
        return false;
    }
    summary_.removed = files.size();
    return true;
}

// Rounds to whole seconds: 42.4 gives "42 s", and 59.6 gives 60, which is "1 min 0 s".
std::string duration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    if (s < 60) {
        return std::to_string(s) + " s";
    }
    return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

// The progress callback is called on every pass. The text line is shown at most every 500 ms on a
// terminal and every 10 s otherwise, unless `last` is set. On a terminal the line is rewritten in
// place and gets no newline until the end.
void Indexer::showProgress(bool last) {
    if (options_.progress) {
        options_.progress(done_, jobs_.size());
    }
    const auto now = Clock::now();
    const auto interval = tty_ ? std::chrono::milliseconds(500) : std::chrono::seconds(10);
    if (!last && now - lastShown_ < interval) {
        return;
    }
    lastShown_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string line = "Katalog: " + std::to_string(done_) + " von " +
                       std::to_string(jobs_.size()) + " Zeichnungen gelesen";
    // Remaining time is the average time per drawing times the drawings left: 30 s for 100 of 400
    // gives 90 s, that is "1 min 30 s".
    if (!last && done_ > 0 && done_ < jobs_.size()) {
        line += ", noch etwa " +
                duration(elapsed / static_cast<double>(done_) *
                         static_cast<double>(jobs_.size() - done_));
    }
    err_ << (tty_ ? "\r\033[K" : "") << line << (tty_ && !last ? "" : "\n") << std::flush;
}

// The order is: load the catalogue's records, resolve the roots, walk them, then start the workers
// and write until they finish. A missing folder ends the run before anything changes. After an
// interruption `seen_` is incomplete, so `removeVanished` is skipped; otherwise it would delete
// files that were simply not reached.
bool Indexer::run() {
    if (!loadKnown()) {
        return false;
    }
    for (const std::string& folder : options_.folders) {
        std::error_code ec;
        const auto stamp = stampOf(folder, true);
        if (!stamp || !stamp->folder) {
            err_ << "Den Ordner " << printableFileName(folder) << " gibt es nicht.\n";
            return false;
        }
        const std::string root = std::filesystem::canonical(folder, ec).string();
        // The root "/" is kept as "", so the walk builds "/name" rather than "//name"; its stored
        // form becomes "/".
        localRoots_.push_back(root == "/" ? "" : root);
        roots_.push_back(storedPath(localRoots_.back()) + "/");
    }
    for (const std::string& root : localRoots_) {
        visitFolder(root.empty() ? "/" : root, 0);
    }
    // At least one worker, even when `options_.threads` is zero or negative.
    const std::size_t threads = static_cast<std::size_t>(std::max(1, options_.threads));
    workersLeft_ = threads;
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads; ++i) {
        workers.emplace_back([this] { work(); });
    }
    const bool written = writeLoop();
    for (std::thread& t : workers) {
        t.join();
    }
    zipFolders_.deleteAll();
    if (tty_) {
        showProgress(true);
    }
    summary_.interrupted = stopped() || !written;
    if (!written) {
        return false;
    }
    return summary_.interrupted || removeVanished();
}

}  // namespace

// Decodes the local file name with Qt's file-name decoding and returns it as UTF-8; every
// catalogue path is stored in this form.
std::string storedPath(const std::string& localPath) {
    return QFile::decodeName(QByteArray::fromStdString(localPath)).toStdString();
}

bool indexFolders(CatalogDatabase& db, const IndexOptions& options, IndexSummary& summary,
                  std::ostream& err) {
    Indexer indexer(db, options, summary, err);
    return indexer.run();
}

}  // namespace planora
