/*
 * Keeps the document list's items and their thumbnails in two vectors, joined by each item's
 * imageIndex into thumbnails_, and converts them to and from the archive format. addDrawing always
 * appends a thumbnail, while removeItem leaves thumbnails in place, so indexes stay valid until
 * compactThumbnails renumbers them in list order. saveArchive turns the QImages into RawImage
 * pixels and the items into records, then hands both to writeArchiveFile. loadArchive replaces the
 * state from readArchiveFile and remembers the archive's folder. locateListedDrawing and
 * unpackZipItems then use that folder to resolve stored paths that no longer exist.
 */
#include "document_list.h"

#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <map>

#include "drawing_model.h"
#include "painter_surface.h"
#include "renderer.h"
#include "text_encoding.h"
#include "view_transform.h"
#include "zip_io.h"

namespace planora {

namespace {

// Origin and gaps of the layout in arrangeItems; with 122 x 97 thumbnails one to a row, the second
// item lands at y = 10 + 97 + 25 = 132.
constexpr int kListLeft = 10;
constexpr int kListTop = 10;
constexpr int kRowGap = 25;
constexpr int kColumnGap = 10;

// Folds only the bytes A to Z, so non-ASCII bytes such as the UTF-8 bytes of umlauts must match
// exactly.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(p) == lower(q);
           });
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool isRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Whether a path leads through a temporary "zpt…" folder (as mkdtemp names them).
bool passesZipTempFolder(const std::string& path) {
    // Checks every component of the path; any component of exactly nine characters beginning with
    // "zpt" counts, whatever created it.
    for (const auto& part : std::filesystem::path(path)) {
        const std::string name = part.string();
        if (name.size() == 9 && name.compare(0, 3, "zpt") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Example: 158 - 20 - 16 = 122 wide, and 122 * 4 / 5 = 97 high by integer division; both are kept
// at least 1 for very narrow lists.
QSize thumbnailSizeForListWidth(int listWidth, int scrollBarWidth) {
    const int width = std::max(1, listWidth - 20 - scrollBarWidth);
    return QSize(width, std::max(1, width * 4 / 5));
}

QSize defaultThumbnailSize() {
    return thumbnailSizeForListWidth(158, 16);
}

QImage renderThumbnail(const DrawingModel& model, Renderer& renderer, QSize size,
                       std::uint32_t background) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colourFromColorref(background));
    // The drawing's extents were worked out as it was loaded (the element store keeps them).
    View view;
    WorldBox extents;
    // When there are no extents or the view cannot be fitted, the filled background is returned
    // unpainted.
    if (drawingExtents(model.store, extents) == 0 ||
        !view.fitInside(size.width(), size.height(), extents)) {
        return image;  // no elements: the background alone
    }
    RenderRequest request;
    request.view = view.currentView();
    request.background = background;
    request.path = Renderer::Path::Fast;
    QPainter painter(&image);
    {
        PainterSurface surface(painter, size.width(), size.height());
        renderer.render(surface, model.store, request);
    }
    painter.end();
    return image;
}

std::string fileNamePart(const std::string& path) {
    // A path ending in a separator gives an empty name, and a path without one is returned whole.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

DocumentEntry makeDocumentEntry(const std::string& path, const DrawingModel& model) {
    DocumentEntry entry;
    entry.texts[DocumentEntry::kLabel] = fileNamePart(path);
    entry.texts[DocumentEntry::kPath] = path;
    const auto info = model.drawingInfo.copyAll();
    // Information text i goes to slot 2 + i.
    for (std::size_t i = 0; i < info.size(); ++i) {
        entry.texts[DocumentEntry::kFirstInfo + i] = info[i];
    }
    return entry;
}

std::optional<std::string> locateListedDrawing(const std::string& storedPath,
                                               const std::string& archiveFolder) {
    namespace fs = std::filesystem;
    // Tries in order: the stored path itself, the exact name beside the archive, then a
    // case-insensitive scan of the archive's folder; an empty name, "." or ".." names no file
    // there.
    if (!storedPath.empty() && isRegularFile(storedPath)) {
        return storedPath;
    }
    const std::string name = fileNamePart(storedPath);
    if (name.empty() || name == "." || name == ".." || archiveFolder.empty()) {
        return std::nullopt;
    }
    const fs::path beside = fs::path(archiveFolder) / name;
    if (isRegularFile(beside)) {
        return beside.string();
    }
    // Drawings copied from Windows may differ in the case of their names.
    std::error_code ec;
    // Stops at the first iteration error or the first match; directory order is unspecified, so
    // with several case variants the one chosen is not fixed.
    for (fs::directory_iterator it(archiveFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (equalIgnoringAsciiCase(it->path().filename().string(), name) &&
            isRegularFile(it->path())) {
            return it->path().string();
        }
    }
    return std::nullopt;
}

std::string listedDrawingMissingMessage(const std::string& storedPath) {
    return "Die Zeichnung \"" + printableFileName(storedPath) +
           "\" wurde nicht gefunden, auch nicht neben der Archivdatei.";
}

RawImage rawImageFromQImage(const QImage& image) {
    // Converting to ARGB32 makes each scanline hold 32-bit 0xAARRGGBB words, which are copied row
    // by row into the row-major RawImage.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    RawImage raw;
    raw.width = argb.width();
    raw.height = argb.height();
    raw.pixels.resize(static_cast<std::size_t>(raw.width) * static_cast<std::size_t>(raw.height));
    for (int y = 0; y < raw.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        std::copy(line, line + raw.width, raw.pixels.begin() + std::ptrdiff_t(y) * raw.width);
    }
    return raw;
}

QImage qImageFromRawImage(const RawImage& raw) {
    // The image is RGB32 only when every alpha byte is 0xFF; an empty pixel vector counts as
    // opaque.
    const bool opaque = std::all_of(raw.pixels.begin(), raw.pixels.end(),
                                    [](std::uint32_t p) { return (p >> 24) == 0xFF; });
    QImage image(raw.width, raw.height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    for (int y = 0; y < raw.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::copy_n(raw.pixels.begin() + std::ptrdiff_t(y) * raw.width, raw.width, line);
    }
    return image;
}

// listThumbnailSize_ keeps the constructor's size so that clear() can restore it after loadArchive
// changed thumbnailSize_.
DocumentList::DocumentList(QSize thumbnailSize)
    : listThumbnailSize_(thumbnailSize), thumbnailSize_(thumbnailSize) {}

QImage DocumentList::thumbnailOf(const Item& item) const {
    // Any negative index, such as the default -1, or any index past the end gives a null image.
    if (item.imageIndex < 0 || static_cast<std::size_t>(item.imageIndex) >= thumbnails_.size()) {
        return {};
    }
    return thumbnails_[static_cast<std::size_t>(item.imageIndex)];
}

int DocumentList::addDrawing(const std::string& path, const DrawingModel& model, Renderer& renderer,
                             int perRow) {
    thumbnails_.push_back(renderThumbnail(model, renderer, thumbnailSize_, background_));
    Item item;
    item.entry = makeDocumentEntry(path, model);
    // The thumbnail was just appended, so the new index is always the last one.
    item.imageIndex = static_cast<int>(thumbnails_.size()) - 1;
    // The item goes to the place its thumbnail has, or to the end when items were deleted.
    const auto place =
        std::min<std::size_t>(static_cast<std::size_t>(item.imageIndex), items_.size());
    // Example: an archive with 2 thumbnails and 4 items gives the new thumbnail index 2, and the
    // item is inserted at position 2; the return value is this position, not the thumbnail index.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(place), std::move(item));
    arrangeItems(perRow);
    return static_cast<int>(place);
}

bool DocumentList::refreshThumbnail(int index, const DrawingModel& model, Renderer& renderer) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
        return false;
    }
    const int image = items_[static_cast<std::size_t>(index)].imageIndex;
    if (image < 0 || static_cast<std::size_t>(image) >= thumbnails_.size()) {
        return false;
    }
    // Rendered at the current thumbnailSize_, which after loadArchive is the archive's size.
    thumbnails_[static_cast<std::size_t>(image)] =
        renderThumbnail(model, renderer, thumbnailSize_, background_);
    return true;
}

bool DocumentList::removeItem(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
        return false;
    }
    // The thumbnails vector is untouched, and later items keep their stale x and y until
    // arrangeItems runs.
    items_.erase(items_.begin() + index);
    return true;
}

void DocumentList::arrangeItems(int perRow) {
    // Example with perRow 2 and 122 x 97: items go to (10, 10), (142, 10), then (10, 132).
    perRow = std::max(1, perRow);
    int x = kListLeft;
    int y = kListTop;
    int column = 0;
    for (Item& item : items_) {
        if (column == perRow) {
            x = kListLeft;
            y += thumbnailSize_.height() + kRowGap;
            column = 0;
        }
        item.x = x;
        item.y = y;
        x += thumbnailSize_.width() + kColumnGap;
        ++column;
    }
}

void DocumentList::compactThumbnails() {
    std::vector<QImage> kept;
    kept.reserve(items_.size());
    // Items that share an index each get their own copy, and thumbnails no item names are dropped.
    for (Item& item : items_) {
        QImage image = thumbnailOf(item);
        if (image.isNull()) {
            // An item that had no thumbnail gets an empty one, so that every thumbnail of the
            // list has the same size again.
            image = QImage(thumbnailSize_, QImage::Format_RGB32);
            // background_ is 0x00BBGGRR, so red is the low byte.
            image.fill(
                QColor(background_ & 0xFF, (background_ >> 8) & 0xFF, (background_ >> 16) & 0xFF));
        }
        kept.push_back(std::move(image));
        item.imageIndex = static_cast<int>(kept.size()) - 1;
    }
    thumbnails_ = std::move(kept);
    // Always arranges one item to a row, whatever layout was used before.
    arrangeItems(1);
}

void DocumentList::clear() {
    items_.clear();
    thumbnails_.clear();
    // The background and archiveFolder_ are kept.
    thumbnailSize_ = listThumbnailSize_;
}

std::vector<std::string> DocumentList::collectPaths() const {
    std::vector<std::string> paths;
    for (const Item& item : items_) {
        if (!item.entry.path().empty()) {
            paths.push_back(item.entry.path());
        }
    }
    return paths;
}

std::string DocumentList::saveArchive(const std::string& path,
                                      const StoredPathOf& storedPathOf) const {
    ImageListData images;
    // encodeImageList fails for images of another size than cx x cy, hence the scaling below.
    images.cx = thumbnailSize_.width();
    images.cy = thumbnailSize_.height();
    images.images.reserve(thumbnails_.size());
    for (const QImage& thumbnail : thumbnails_) {
        // Every thumbnail has the list's size; one that does not is scaled to it.
        images.images.push_back(
            rawImageFromQImage(thumbnail.size() == thumbnailSize_
                                   ? thumbnail
                                   : thumbnail.scaled(thumbnailSize_, Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation)));
    }
    std::vector<ArchiveItem> records;
    records.reserve(items_.size());
    for (const Item& item : items_) {
        // imageIndex is written as it stands, including -1 and indexes left by deletions, since
        // nothing is compacted here.
        records.push_back(ArchiveItem{item.entry, item.imageIndex});
        // storedPathOf is asked only for items whose path slot is present; nullopt keeps the real
        // path.
        if (storedPathOf && item.entry.texts[DocumentEntry::kPath]) {
            if (auto stored = storedPathOf(item.entry.path())) {
                records.back().entry.texts[DocumentEntry::kPath] = std::move(*stored);
            }
        }
    }
    return writeArchiveFile(path, &images, records);
}

DocumentList::LoadResult DocumentList::loadArchive(const std::string& path) {
    LoadResult result;
    ArchiveContents contents = readArchiveFile(path);
    result.message = contents.message;
    result.detail = contents.detail;
    // For these statuses nothing of the list has changed yet, and ok stays false.
    if (contents.status == ArchiveLoadStatus::NotCompound ||
        contents.status == ArchiveLoadStatus::NoImages ||
        contents.status == ArchiveLoadStatus::BadImages) {
        return result;
    }
    items_.clear();
    thumbnails_.clear();
    thumbnails_.reserve(contents.thumbnails.images.size());
    for (const RawImage& raw : contents.thumbnails.images) {
        thumbnails_.push_back(qImageFromRawImage(raw));
    }
    // From here on addDrawing and refreshThumbnail render at the archive's size.
    thumbnailSize_ = QSize(contents.thumbnails.cx, contents.thumbnails.cy);
    std::error_code ec;
    // If absolute() fails it returns an empty path, so archiveFolder_ becomes empty and lookups
    // beside the archive are skipped.
    archiveFolder_ = std::filesystem::absolute(path, ec).parent_path().string();
    // Here the thumbnails are already replaced, but ok stays false and the list has no items.
    if (contents.status == ArchiveLoadStatus::NoItems) {
        return result;
    }
    items_.reserve(contents.items.items.size());
    for (ArchiveItem& record : contents.items.items) {
        // Positions start at 0, 0 and are set by arrangeItems(1) below.
        items_.push_back(Item{std::move(record.entry), record.imageIndex, 0, 0});
    }
    arrangeItems(1);
    result.ok = true;
    if (contents.items.skipped > 0) {
        result.warnings.push_back(std::to_string(contents.items.skipped) +
                                  " Einträge des Archivs sind nicht lesbar und wurden übergangen.");
    }
    if (contents.items.truncated) {
        result.warnings.push_back("Das Archiv ist abgeschnitten; der letzte Eintrag fehlt.");
    }
    if (contents.itemsWithoutThumbnail > 0) {
        result.warnings.push_back(std::to_string(contents.itemsWithoutThumbnail) +
                                  " Einträge verweisen auf kein Vorschaubild.");
    }
    return result;
}

std::vector<std::string> DocumentList::unpackZipItems(ZipTempFolders& folders, Progress& progress) {
    std::vector<std::string> notes;
    // Each zip file is unpacked once, however many items come from it.
    std::map<std::string, std::optional<std::map<std::string, std::string>>> unpacked;
    for (Item& item : items_) {
        const std::string stored = item.entry.path();
        const std::optional<ZipEntryReference> reference = parseZipEntryReference(stored);
        if (!reference) {
            // Paths that are not zip references get a note only when they lead through a temporary
            // folder and cannot be found; all others pass unchanged.
            if (passesZipTempFolder(stored) && !locateListedDrawing(stored, archiveFolder_)) {
                notes.push_back("Die Zeichnung \"" + printableFileName(stored) +
                                "\" war aus einer Zip-Datei ausgepackt; das Archiv nennt nur ihre "
                                "vorübergehende Kopie, die es nicht mehr gibt. Öffnen Sie die "
                                "Zip-Datei erneut und speichern Sie die Liste noch einmal.");
            }
            continue;
        }
        // fresh is true only for the first item from a given zip path.
        auto [found, fresh] = unpacked.try_emplace(reference->zipPath);
        if (fresh) {
            const auto zip = locateListedDrawing(reference->zipPath, archiveFolder_);
            const auto drawings = zip ? openZipFile(folders, *zip, progress) : std::nullopt;
            if (drawings) {
                found->second.emplace();
                for (const UnpackedDrawing& drawing : *drawings) {
                    found->second->emplace(drawing.entryName, drawing.path);
                }
            } else {
                notes.push_back(
                    "Die Zip-Datei \"" + printableFileName(reference->zipPath) + "\" " +
                    (zip ? "lässt sich nicht auspacken:\n" + zipErrorLog()
                         : std::string("wurde nicht gefunden, auch nicht neben der Archivdatei.")));
            }
        }
        if (found->second) {
            const auto drawing = found->second->find(reference->entryName);
            if (drawing != found->second->end()) {
                // The item now names its unpacked copy; the zip reference it was loaded with is
                // replaced.
                item.entry.texts[DocumentEntry::kPath] = drawing->second;
                continue;
            }
        }
        // Reached when the zip failed or lacks the entry, so the first item of a failed zip yields
        // two notes.
        notes.push_back("Die Zeichnung \"" + printableFileName(stored) + "\" fehlt.");
    }
    return notes;
}

}  // namespace planora
