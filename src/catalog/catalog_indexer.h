// Fills the catalogue from folders: every drawing (".akt"), the drawings inside zip files
// (unpacked into temporary folders that are removed again) and the drawings an archive (".ad")
// lists. Symbolic links are not followed. Two threads read the drawings, the calling thread
// writes them, a transaction per batch. Only what changed is read again: a file whose size and
// time are as recorded is skipped, one whose content hash is as recorded gets its new size and
// time only, and a content already in the catalogue (an identical copy) is linked, not read.
// Files that are gone from the folders leave the catalogue.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog_database.h"

namespace planora {

struct IndexOptions {
    std::vector<std::string> folders;
    int threads = 2;
    // Pixels of the square preview. Drawing it is most of the time a drawing takes to index; at
    // 96 pixels most lines of a drawing of 10,000 elements are written straight into the image
    // (at 128 indexing takes about 40 % longer, for the longer lines), and the window scales it.
    int thumbnailSize = 96;
    // Set (by Ctrl+C) to end the run early: what was read so far is kept, and a later run goes
    // on from there.
    const std::atomic<bool>* stop = nullptr;
    // Told, on the calling thread, how many of the drawings to read are done, as the progress
    // line on standard error (a window shows it in its own way).
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct IndexSummary {
    std::size_t read = 0;       // drawings read and recorded
    std::size_t linked = 0;     // recorded without reading: content known by its hash
    std::size_t unchanged = 0;  // size and time (or content) as recorded
    std::size_t removed = 0;    // gone from the folders
    std::size_t problems = 0;   // files reported and skipped
    bool interrupted = false;
};

// Returns false when the catalogue cannot be written or a folder does not exist (said on err);
// problems with single files are said on err, counted, and the rest is indexed.
bool indexFolders(CatalogDatabase& db, const IndexOptions& options, IndexSummary& summary,
                  std::ostream& err);

// The form a local file name is stored in (UTF-8).
std::string storedPath(const std::string& localPath);

}  // namespace planora
