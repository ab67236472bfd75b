/*
 * Reads and writes archive files: compound files holding a "pstream" stream with an image list of
 * thumbnails and an "lvItems" stream of document records. Reading goes readArchiveFile,
 * readArchiveBytes, readArchiveInputs, readArchiveStreams, each handing bytes down and returning
 * an ArchiveContents whose status names the first missing or unreadable stream. decodeImageList
 * parses a header, a colour bitmap and an optional 1-bit mask and cuts them into equal tiles four
 * to a row; decodeItems turns records into ArchiveItem entries ordered by image index. Writing
 * runs the other way: encodeImageList and encodeItems build the stream bytes, buildArchiveBytes
 * wraps them in a compound file with libgsf, and writeFileAtomically puts it on disk.
 */
#include "archive_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "safe_output.h"

namespace planora {

namespace {

// Read and written as little-endian 16-bit values at offsets 0 and 2; decodeImageList rejects any
// other pair of magic and version.
constexpr std::uint16_t kImageListMagic = 0x4C49;  // "IL"
constexpr std::uint16_t kImageListVersion = 0x0101;
// Bit 0 of the flags word at offset 18: when set, a 1-bit mask bitmap follows the colour bitmap.
// encodeImageList writes 0x0018, which leaves it clear.
constexpr std::uint16_t kFlagMask = 0x0001;
// The bitmap file header and the smallest accepted info header; encodeImageList writes exactly
// these, so its pixels start 54 bytes into the bitmap.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr char kImagesStream[] = "pstream";
constexpr char kItemsStream[] = "lvItems";

// --- Little-endian fields ---

std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    // No bounds check here or in get32: callers make sure at + 1 (or at + 3) lies inside b, for
    // example by checking a header size first.
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::int32_t getI32(std::span<const std::uint8_t> b, std::size_t at) {
    // The same four bytes as two's complement, so 0xFFFFFFFF reads as -1; decodeItems relies on
    // this to spot negative lengths.
    return static_cast<std::int32_t>(get32(b, at));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Appends the low 16 bits of v, low byte first; higher bits are dropped, so put16(out,
    // 0x12345) stores 0x2345.
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    // Overwrites four bytes already in out instead of appending, so a record header can be filled
    // in after its space is reserved; at + 3 must be below out.size().
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    }
}

// The text at the start of `bytes` up to its first NUL (all of it when there is none).
std::string textUpToNul(std::span<const std::uint8_t> bytes) {
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    // Bytes after the first NUL are dropped, so a slot stored as "abc\0xyz" decodes as "abc".
    return std::string(bytes.begin(), nul);
}

// A text as it is stored: up to its first NUL, which is where a reader would stop anyway.
std::string_view storedText(const std::string& s) {
    // strlen stops at an embedded NUL, so "ab\0cd" (size 5) is stored as "ab"; the minimum with
    // size() keeps the view inside the string. The view borrows s and must not outlive it.
    return std::string_view(s.data(), std::min(s.size(), std::strlen(s.c_str())));
}

// --- Bitmaps inside the image-list stream ---

struct Dib {
    // After readDib, width is at least 1, bits is 1, 4, 8, 24 or 32, and rows spans exactly stride
    // * height bytes, so any x below width and y below height stays inside it.
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, always positive
    bool topDown = false;
    int bits = 0;
    // Filled only for 1, 4 and 8 bits; every entry is made opaque.
    std::vector<std::uint32_t> palette;  // 0xFFRRGGBB
    // A view into the bytes passed to readDib; the Dib is only usable while those bytes live.
    std::span<const std::uint8_t> rows;  // stride * height bytes
    // Bytes per row, padded to a multiple of four.
    std::size_t stride = 0;

    // Pixels x to x + n - 1 of row y (counted from the top) into `out`; see pixel().
    void row(std::int64_t x, std::int64_t y, int n, std::uint32_t* out) const {
        // Bottom-up bitmaps store the last row first: with height 32, y = 0 maps to file row 31.
        const std::size_t fileRow = static_cast<std::size_t>(topDown ? y : height - 1 - y);
        const std::uint8_t* p = rows.data() + fileRow * stride;
        // 24- and 32-bit rows are converted in one pass; lower depths fall back to pixel() for
        // each pixel. Callers keep x + n within width.
        if (bits == 24) {
            const std::uint8_t* q = p + static_cast<std::size_t>(x) * 3;
            for (int i = 0; i < n; ++i, q += 3) {
                // Stored order is blue, green, red, so q[0] is the blue byte.
                out[i] =
                    0xFF000000u | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
            }
        } else if (bits == 32) {
            const std::uint8_t* q = p + static_cast<std::size_t>(x) * 4;
            for (int i = 0; i < n; ++i, q += 4) {
                out[i] = (std::uint32_t{q[3]} << 24) | (std::uint32_t{q[2]} << 16) |
                         (std::uint32_t{q[1]} << 8) | q[0];
            }
        } else {
            for (int i = 0; i < n; ++i) {
                out[i] = pixel(x + i, y);
            }
        }
    }

    // Pixel (x, y), y counted from the top, as 0xAARRGGBB; 32-bit pixels keep their alpha byte.
    std::uint32_t pixel(std::int64_t x, std::int64_t y) const {
        const std::size_t row = static_cast<std::size_t>(topDown ? y : height - 1 - y);
        const std::uint8_t* p = rows.data() + row * stride;
        const auto ux = static_cast<std::size_t>(x);
        switch (bits) {
            case 24: {
                const std::uint8_t* q = p + ux * 3;
                return 0xFF000000u | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) |
                       q[0];
            }
            case 32: {
                const std::uint8_t* q = p + ux * 4;
                return (std::uint32_t{q[3]} << 24) | (std::uint32_t{q[2]} << 16) |
                       (std::uint32_t{q[1]} << 8) | q[0];
            }
            default: {
                const std::size_t bit = ux * static_cast<std::size_t>(bits);
                // Pixels are packed from the most significant bit. With 4 bits and x = 3, bit is
                // 12, the byte is p[1] and shift is 0 (low nibble); x = 2 gives shift 4, the high
                // nibble.
                const unsigned shift = static_cast<unsigned>(8 - bits - static_cast<int>(bit % 8));
                const unsigned index = (p[bit / 8] >> shift) & ((1u << bits) - 1u);
                // An index past a short palette yields opaque black instead of reading beyond the
                // palette.
                return index < palette.size() ? palette[index] : 0xFF000000u;
            }
        }
    }
};

// Reads one bitmap (file header, info header, palette, rows) at `pos` and advances past it.
std::optional<Dib> readDib(std::span<const std::uint8_t> b, std::size_t& pos, std::string& why) {
    const std::size_t start = pos;
    // A bitmap needs both headers, 54 bytes, before any field is read.
    if (b.size() - start < kFileHeaderSize + kInfoHeaderSize) {
        why = "Bildliste: Bitmap abgeschnitten";
        return std::nullopt;
    }
    if (b[start] != 'B' || b[start + 1] != 'M') {
        why = "Bildliste: keine Bitmap (\"BM\" fehlt)";
        return std::nullopt;
    }
    const std::size_t info = start + kFileHeaderSize;
    const std::uint32_t infoSize = get32(b, info);
    // Info headers of 40 to 124 bytes are accepted; only fields within the first 40 bytes are
    // read, and the palette starts right after the whole header.
    if (infoSize < kInfoHeaderSize || infoSize > 124) {
        why = "Bildliste: unbekannter Bitmap-Kopf";
        return std::nullopt;
    }
    Dib dib;
    const std::int32_t width = getI32(b, info + 4);
    const std::int32_t height = getI32(b, info + 8);
    dib.bits = get16(b, info + 14);
    const std::uint32_t compression = get32(b, info + 16);
    const std::uint32_t coloursUsed = get32(b, info + 32);
    // Width must be positive; height may be negative (top-down rows) but not zero, and the most
    // negative 32-bit value is turned away.
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) {
        why = "Bildliste: ungültige Bitmap-Größe";
        return std::nullopt;
    }
    if (dib.bits != 1 && dib.bits != 4 && dib.bits != 8 && dib.bits != 24 && dib.bits != 32) {
        why = "Bildliste: Farbtiefe " + std::to_string(dib.bits) + " Bit wird nicht unterstützt";
        return std::nullopt;
    }
    if (compression != 0) {
        why = "Bildliste: komprimierte Bitmaps werden nicht unterstützt";
        return std::nullopt;
    }
    dib.width = width;
    // The sign only gives the row order; height itself is kept positive in 64 bits.
    dib.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    dib.topDown = height < 0;
    std::size_t at = info + infoSize;
    if (at > b.size()) {
        why = "Bildliste: Bitmap abgeschnitten";
        return std::nullopt;
    }
    if (dib.bits <= 8) {
        // A colours-used field of zero means the full palette: 16 entries for 4 bits, read as 64
        // bytes.
        const std::uint32_t full = 1u << dib.bits;
        if (coloursUsed > full) {
            why = "Bildliste: zu viele Palettenfarben";
            return std::nullopt;
        }
        const std::uint32_t n = coloursUsed != 0 ? coloursUsed : full;
        // Dividing the remaining bytes instead of multiplying n keeps the comparison free of
        // overflow.
        if ((b.size() - at) / 4 < n) {
            why = "Bildliste: Palette abgeschnitten";
            return std::nullopt;
        }
        dib.palette.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i, at += 4) {
            // Palette entries are blue, green, red, reserved; the reserved byte is not read.
            dib.palette.push_back(0xFF000000u | (std::uint32_t{b[at + 2]} << 16) |
                                  (std::uint32_t{b[at + 1]} << 8) | b[at]);
        }
    }
    // Sizes in 64 bits: width and height come from the file and may be anything up to 2^31.
    const std::uint64_t strideBits = static_cast<std::uint64_t>(dib.width) * dib.bits;
    // Rows are padded to whole 32-bit words: width 48 at 24 bits gives 1152 bits, (1152 + 31) / 32
    // * 4 = 144 bytes; width 10 at 1 bit gives 4. stride is never 0, since width and bits are at
    // least 1.
    const std::uint64_t stride = (strideBits + 31) / 32 * 4;
    const std::uint64_t available = b.size() - at;
    // Comparing height with available / stride avoids computing stride * height before it is known
    // to fit.
    if (stride > available || static_cast<std::uint64_t>(dib.height) > available / stride) {
        why = "Bildliste: Bitmap abgeschnitten";
        return std::nullopt;
    }
    dib.stride = static_cast<std::size_t>(stride);
    const std::size_t size = dib.stride * static_cast<std::size_t>(dib.height);
    dib.rows = b.subspan(at, size);
    // pos moves past this bitmap so that a mask bitmap, if any, is read right after it.
    pos = at + size;
    return dib;
}

}  // namespace

const std::string& DocumentEntry::label() const {
    // A missing slot returns a function-local static empty string, so callers always get a
    // reference that stays valid.
    static const std::string none;
    return texts[kLabel] ? *texts[kLabel] : none;
}

const std::string& DocumentEntry::path() const {
    static const std::string none;
    return texts[kPath] ? *texts[kPath] : none;
}

// --- "lvItems" ---

std::vector<std::uint8_t> encodeItems(std::span<const ArchiveItem> items) {
    std::vector<std::uint8_t> out;
    for (const ArchiveItem& item : items) {
        // Each item becomes one record: a header of kItemHeaderSize bytes with the total text
        // length at offset 0, the lengths of slots 0 to 20 at offsets 4 to 84 and the image index
        // at 88, then each present text followed by a NUL.
        std::array<std::optional<std::string_view>, DocumentEntry::kSlots> texts;
        bool any = false;
        for (std::size_t i = 0; i < DocumentEntry::kSlots; ++i) {
            if (item.entry.texts[i]) {
                texts[i] = storedText(*item.entry.texts[i]);
                any = true;
            }
        }
        // A record of no text at all would have the length 0, which ends the stream for a
        // reader and would lose every item after it; such an entry is stored with an empty label.
        if (!any) {
            texts[DocumentEntry::kLabel] = std::string_view();
        }
        const std::size_t headerAt = out.size();
        out.resize(headerAt + kItemHeaderSize, 0);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < DocumentEntry::kSlots; ++i) {
            // A present text counts its NUL and an absent one counts 0, so an empty label has
            // length 1 and keeps total above 0.
            const std::uint64_t length = texts[i] ? texts[i]->size() + 1 : 0;
            total += length;
            // Only slots below 21 get a length field; text in later slots is written without one
            // and is read back as whatever follows slot 20.
            if (i < 21) {
                set32(out, headerAt + 4 + 4 * i, static_cast<std::uint32_t>(length));
            }
        }
        // total counts only the text bytes, not the header; the reader uses it to find the next
        // record.
        set32(out, headerAt, static_cast<std::uint32_t>(total));
        set32(out, headerAt + 88, static_cast<std::uint32_t>(item.imageIndex));
        for (const auto& text : texts) {
            if (text) {
                out.insert(out.end(), text->begin(), text->end());
                out.push_back(0);
            }
        }
    }
    return out;
}

DecodedItems decodeItems(std::span<const std::uint8_t> bytes) {
    DecodedItems result;
    std::size_t pos = 0;
    // Records follow one another until the bytes run out or a total of 0 is met; each total gives
    // the start of the next record.
    while (pos < bytes.size()) {
        const std::size_t left = bytes.size() - pos;
        // Leftover bytes shorter than a header mark the stream truncated; items read so far are
        // kept.
        if (left < kItemHeaderSize) {
            result.truncated = true;
            break;
        }
        const auto header = bytes.subspan(pos, kItemHeaderSize);
        const std::int32_t total = getI32(header, 0);
        if (total == 0) {
            break;
        }
        if (total < 0) {
            // Nothing tells where the next record starts.
            ++result.skipped;
            break;
        }
        // A record running past the end marks truncation; left - kItemHeaderSize cannot underflow
        // because left holds at least a header here.
        if (static_cast<std::size_t>(total) > left - kItemHeaderSize) {
            result.truncated = true;
            break;
        }
        const auto data = bytes.subspan(pos + kItemHeaderSize, static_cast<std::size_t>(total));
        // pos advances before the slot lengths are checked, so a record with bad lengths is
        // skipped while later records are still read.
        pos += kItemHeaderSize + static_cast<std::size_t>(total);

        ArchiveItem item;
        std::size_t at = 0;
        bool readable = true;
        for (std::size_t i = 0; i < 21 && readable; ++i) {
            const std::int32_t length = getI32(header, 4 + 4 * i);
            // A negative length or one beyond the record's remaining data makes the record
            // unreadable; zero-length slots stay absent.
            if (length < 0 || static_cast<std::size_t>(length) > data.size() - at) {
                readable = false;
            } else if (length > 0) {
                item.entry.texts[i] =
                    textUpToNul(data.subspan(at, static_cast<std::size_t>(length)));
                at += static_cast<std::size_t>(length);
            }
        }
        if (!readable) {
            ++result.skipped;
            continue;
        }
        if (at < data.size()) {
            // Data left after slot 20 becomes slot 21, cut at its first NUL; no data left leaves
            // slot 21 absent.
            item.entry.texts[21] = textUpToNul(data.subspan(at));
        }
        // Taken as signed; negative or out-of-range indexes are counted later by
        // readArchiveStreams.
        item.imageIndex = getI32(header, 88);
        result.items.push_back(std::move(item));
    }
    // Appended first and ordered once: inserting each record at its index would move every
    // record after it, which for many records at one index takes quadratic time.
    std::stable_sort(
        result.items.begin(), result.items.end(),
        [](const ArchiveItem& a, const ArchiveItem& b) { return a.imageIndex < b.imageIndex; });
    // Items with the same image index keep their file order because the sort is stable; skipped
    // and truncated tell what was lost.
    return result;
}

// --- "pstream" ---

std::optional<std::vector<std::uint8_t>> encodeImageList(const ImageListData& list) {
    const std::size_t count = list.images.size();
    // cx up to 0x3FFF keeps the four-image bitmap width, cx * 4, at most 0xFFFC; count, cx and cy
    // must fit the header's 16-bit fields.
    if (list.cx < 1 || list.cy < 1 || list.cx > 0x3FFF || list.cy > 0xFFFF || count > 0xFFF0) {
        return std::nullopt;
    }
    for (const RawImage& image : list.images) {
        // Every image must be exactly cx by cy with one pixel per element; any mismatch refuses
        // the whole list.
        if (image.width != list.cx || image.height != list.cy ||
            image.pixels.size() != static_cast<std::size_t>(list.cx) * list.cy) {
            return std::nullopt;
        }
    }
    // Capacity rounds count up to whole rows of four, at least one row: 5 images give 8, none give
    // 4.
    const std::size_t capacity = std::max<std::size_t>(4, (count + 3) / 4 * 4);
    const std::size_t width = static_cast<std::size_t>(list.cx) * 4;
    // With cx = cy = 16 and 5 images: width 64 pixels, height 2 * 16 = 32 rows.
    const std::size_t height = capacity / 4 * static_cast<std::size_t>(list.cy);
    if (height > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    // Three bytes a pixel, padded to four: 64 pixels give 192 bytes a row, so imageSize is 192 *
    // 32 = 6144.
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    const std::size_t imageSize = stride * height;
    const std::size_t offBits = kFileHeaderSize + kInfoHeaderSize;

    std::vector<std::uint8_t> out;
    out.reserve(kImageListHeaderSize + offBits + imageSize);
    // Magic, version, count, capacity, grow, cx, cy, background colour, flags at offset 18 and
    // four overlay slots: the layout decodeImageList reads back.
    put16(out, kImageListMagic);
    put16(out, kImageListVersion);
    put16(out, static_cast<std::uint32_t>(count));
    put16(out, static_cast<std::uint32_t>(capacity));
    put16(out, 4);  // grow
    put16(out, static_cast<std::uint32_t>(list.cx));
    put16(out, static_cast<std::uint32_t>(list.cy));
    put32(out, 0xFFFFFFFFu);  // no background colour
    put16(out, 0x0018);       // 24-bit colour, no mask
    for (int i = 0; i < 4; ++i) {
        put16(out, 0xFFFF);  // no overlay images
    }

    // A bitmap file header and a 40-byte info header follow, describing one uncompressed 24-bit
    // bitmap that holds every image.
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(offBits));  // the size field holds the pixel offset
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offBits));
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));  // positive: rows from the bottom
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<std::uint32_t>(imageSize));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    const std::size_t pixelsAt = out.size();
    // Row padding and unused tiles stay zero (black) because the buffer is zero-filled before the
    // images are drawn.
    out.resize(pixelsAt + imageSize, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const RawImage& image = list.images[i];
        // Image i sits in column i % 4 and tile row i / 4, the same layout cutImage reads.
        const std::size_t left = (i % 4) * static_cast<std::size_t>(list.cx);
        const std::size_t top = (i / 4) * static_cast<std::size_t>(list.cy);
        for (int y = 0; y < list.cy; ++y) {
            // Rows are stored bottom-up: with height 32, image 5 (top = 16) has its first row at
            // file row 15.
            const std::size_t fileRow = height - 1 - (top + static_cast<std::size_t>(y));
            std::uint8_t* p = out.data() + pixelsAt + fileRow * stride + left * 3;
            const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(y) * list.cx;
            for (int x = 0; x < list.cx; ++x, p += 3) {
                // Writes blue, green, red from 0xAARRGGBB; alpha is not stored.
                p[0] = static_cast<std::uint8_t>(src[x] & 0xFF);
                p[1] = static_cast<std::uint8_t>((src[x] >> 8) & 0xFF);
                p[2] = static_cast<std::uint8_t>((src[x] >> 16) & 0xFF);
            }
        }
    }
    return out;
}

namespace {

// Image `i` of an image list: its place in the colour bitmap (four images a row), opaque where
// 32-bit pixels carry no alpha, transparent where the mask says so.
RawImage cutImage(const Dib& colour, const Dib* mask, std::size_t i, int cx, int cy) {
    // Relies on decodeImageList having checked that the colour bitmap and mask cover four tiles a
    // row and enough rows for image i.
    RawImage image;
    image.width = cx;
    image.height = cy;
    image.pixels.resize(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
    const std::int64_t left = static_cast<std::int64_t>(i % 4) * cx;
    const std::int64_t top = static_cast<std::int64_t>(i / 4) * cy;
    for (int y = 0; y < cy; ++y) {
        colour.row(left, top + y, cx, image.pixels.data() + static_cast<std::size_t>(y) * cx);
    }
    // 32-bit images whose alpha bytes are all zero carry no alpha: they are opaque.
    if (colour.bits == 32 && std::none_of(image.pixels.begin(), image.pixels.end(),
                                           [](std::uint32_t p) { return (p >> 24) != 0; })) {
        // Reached only when every alpha byte of this tile is zero; a single nonzero alpha keeps
        // the tile's alpha bytes as stored.
        for (std::uint32_t& p : image.pixels) {
            p |= 0xFF000000u;
        }
    }
    if (mask != nullptr) {
        for (int y = 0; y < cy; ++y) {
            for (int x = 0; x < cx; ++x) {
                // A set mask bit (the palette's second colour) marks a transparent pixel.
                if ((mask->pixel(left + x, top + y) & 0x00FFFFFFu) != 0) {
                    // Clearing alpha makes the pixel fully transparent while keeping its colour.
                    image.pixels[static_cast<std::size_t>(y) * cx + x] &= 0x00FFFFFFu;
                }
            }
        }
    }
    return image;
}

}  // namespace

std::optional<ImageListData> decodeImageList(std::span<const std::uint8_t> bytes,
                                             std::string* why) {
    // Collects readDib's message; why is optional and, when given, receives the reason of the
    // first failed check.
    std::string reason;
    auto fail = [&](std::string text) -> std::optional<ImageListData> {
        if (why != nullptr) {
            *why = std::move(text);
        }
        return std::nullopt;
    };
    // The whole fixed header must be present before any field, including the flags at offset 18,
    // is read.
    if (bytes.size() < kImageListHeaderSize) {
        return fail("Bildliste: Kopf abgeschnitten");
    }
    if (get16(bytes, 0) != kImageListMagic || get16(bytes, 2) != kImageListVersion) {
        return fail("Bildliste: unbekannte Kennung oder Version");
    }
    const std::size_t count = get16(bytes, 4);
    const std::size_t capacity = get16(bytes, 6);
    const int cx = get16(bytes, 10);
    const int cy = get16(bytes, 12);
    const std::uint16_t flags = get16(bytes, 18);
    if (cx < 1 || cy < 1) {
        return fail("Bildliste: Bildgröße 0");
    }
    // Capacity serves only this check; tiles are located by count alone.
    if (count > capacity) {
        return fail("Bildliste: mehr Bilder als Platz");
    }

    std::size_t pos = kImageListHeaderSize;
    const auto colour = readDib(bytes, pos, reason);
    if (!colour) {
        return fail(reason);
    }
    // Tile rows needed for count images: 5 images need 2, so with cy = 16 the bitmap must be at
    // least 32 rows high and 4 * cx wide.
    const std::int64_t rowsNeeded = static_cast<std::int64_t>((count + 3) / 4);
    if (colour->width < std::int64_t{4} * cx || colour->height < rowsNeeded * cy) {
        return fail("Bildliste: Bitmap kleiner als die Bilder");
    }
    std::optional<Dib> mask;
    // A flagged mask directly follows the colour bitmap; its failure reason is prefixed with
    // "Maske: ".
    if ((flags & kFlagMask) != 0) {
        mask = readDib(bytes, pos, reason);
        if (!mask) {
            return fail("Maske: " + reason);
        }
        // The mask must be 1-bit and cover the same tile area, so cutImage can read it at every
        // tile pixel.
        if (mask->bits != 1 || mask->width < std::int64_t{4} * cx ||
            mask->height < rowsNeeded * cy) {
            return fail("Bildliste: Maske passt nicht zu den Bildern");
        }
    }

    ImageListData list;
    list.cx = cx;
    list.cy = cy;
    list.images.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        list.images.push_back(cutImage(*colour, mask ? &*mask : nullptr, i, cx, cy));
    }
    return list;
}

// --- The compound file ---

namespace {

struct GObjectUnref {
    // Deleter for GPtr: drops one GObject reference when the owner goes out of scope; null is
    // ignored.
    void operator()(void* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// The whole of one stream, or nullopt when it cannot be read. A stream can hold no more than the
// container it lives in, which bounds the allocation.
std::optional<std::vector<std::uint8_t>> readWholeStream(GsfInput* input, std::size_t limit) {
    const gsf_off_t size = gsf_input_size(input);
    // A negative size or one above limit is refused before any allocation.
    if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    // gsf_input_read returns null on failure; an empty stream needs no read and yields an empty
    // vector.
    if (!data.empty() && gsf_input_read(input, data.size(), data.data()) == nullptr) {
        return std::nullopt;
    }
    return data;
}

}  // namespace

ArchiveContents readArchiveStreams(const std::vector<std::uint8_t>* pstream,
                                   const std::vector<std::uint8_t>* lvItems) {
    // Status names the first missing or bad stream: no image list gives NoImages, an undecodable
    // one BadImages with the decoder's reason, a missing item stream NoItems with the thumbnails
    // kept.
    ArchiveContents result;
    if (pstream == nullptr) {
        result.status = ArchiveLoadStatus::NoImages;
        result.message = kArchiveLoadNoImages;
        return result;
    }
    std::string why;
    auto images = decodeImageList(*pstream, &why);
    if (!images) {
        result.status = ArchiveLoadStatus::BadImages;
        result.message = kArchiveLoadBadImages;
        result.detail = why;
        return result;
    }
    result.thumbnails = std::move(*images);
    if (lvItems == nullptr) {
        result.status = ArchiveLoadStatus::NoItems;
        result.message = kArchiveLoadNoItems;
        return result;
    }
    result.items = decodeItems(*lvItems);
    for (const ArchiveItem& item : result.items.items) {
        // Such items are kept but counted: with 3 thumbnails, indexes 3 and -1 both count.
        if (item.imageIndex < 0 ||
            static_cast<std::size_t>(item.imageIndex) >= result.thumbnails.images.size()) {
            ++result.itemsWithoutThumbnail;
        }
    }
    return result;
}

ArchiveContents readArchiveBytes(std::span<const std::uint8_t> file) {
    ArchiveContents notCompound;
    notCompound.status = ArchiveLoadStatus::NotCompound;
    notCompound.message = kArchiveLoadNotCompound;
    // An empty span is refused before libgsf sees it.
    if (file.empty()) {
        notCompound.detail = "leere Datei";
        return notCompound;
    }
    GPtr<GsfInput> source(
        gsf_input_memory_new(file.data(), static_cast<gsf_off_t>(file.size()), FALSE));
    GError* error = nullptr;
    GPtr<GsfInfile> root(source ? gsf_infile_msole_new(source.get(), &error) : nullptr);
    // The error text becomes the detail even if a root came back; only a null root ends the read.
    if (error != nullptr) {
        notCompound.detail = error->message != nullptr ? error->message : "";
        g_error_free(error);
    }
    if (!root) {
        return notCompound;
    }
    GPtr<GsfInput> images(gsf_infile_child_by_name(root.get(), kImagesStream));
    GPtr<GsfInput> items(gsf_infile_child_by_name(root.get(), kItemsStream));
    // The file's size bounds each stream's allocation in readWholeStream.
    return readArchiveInputs(images.get(), items.get(), file.size());
}

ArchiveContents readArchiveInputs(GsfInput* pstream, GsfInput* lvItems, std::size_t limit) {
    std::optional<std::vector<std::uint8_t>> images;
    std::optional<std::vector<std::uint8_t>> items;
    if (pstream != nullptr) {
        images = readWholeStream(pstream, limit);
        // An unreadable image stream is reported as BadImages, while an unreadable item stream is
        // treated as absent and ends up as NoItems.
        if (!images) {
            ArchiveContents bad;
            bad.status = ArchiveLoadStatus::BadImages;
            bad.message = kArchiveLoadBadImages;
            bad.detail = "Datenstrom \"pstream\" nicht lesbar";
            return bad;
        }
    }
    if (lvItems != nullptr) {
        items = readWholeStream(lvItems, limit);
    }
    return readArchiveStreams(images ? &*images : nullptr, items ? &*items : nullptr);
}

ArchiveContents readArchiveFile(const std::string& path) {
    ArchiveContents failed;
    failed.status = ArchiveLoadStatus::NotCompound;
    failed.message = kArchiveLoadNotCompound;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        failed.detail = "keine lesbare Datei: " + path;
        return failed;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size >= 0) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(reinterpret_cast<char*>(bytes.data()), size);
        }
    }
    // Checked after reading, so a read that delivered fewer than size bytes, which sets failbit,
    // is also reported.
    if (!in) {
        failed.detail = "Datei kann nicht gelesen werden: " + path;
        return failed;
    }
    return readArchiveBytes(bytes);
}

std::optional<std::vector<std::uint8_t>> buildArchiveBytes(
    const std::vector<std::uint8_t>* pstream, const std::vector<std::uint8_t>& lvItems) {
    GPtr<GsfOutput> sink(gsf_output_memory_new());
    if (!sink) {
        return std::nullopt;
    }
    bool ok = true;
    {
        // Closing root writes the compound file's structure into sink; the enclosing block ends
        // root's lifetime before the sink is inspected.
        GPtr<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
        if (!root) {
            return std::nullopt;
        }
        auto writeStream = [&](const char* name, const std::vector<std::uint8_t>& data) {
            GPtr<GsfOutput> child(gsf_outfile_new_child(root.get(), name, FALSE));
            if (!child) {
                return false;
            }
            bool written = data.empty() || gsf_output_write(child.get(), data.size(), data.data());
            // The close comes first in the && expression, so the child is closed even when its
            // write failed.
            written = gsf_output_close(child.get()) && written;
            return written;
        };
        if (pstream != nullptr) {
            ok = writeStream(kImagesStream, *pstream);
        }
        // writeStream runs before ok is tested, so the item stream is written even after the image
        // stream failed.
        ok = writeStream(kItemsStream, lvItems) && ok;
        ok = gsf_output_close(GSF_OUTPUT(root.get())) && ok;
    }
    // The sink is closed only if closing root did not already close it.
    if (!gsf_output_is_closed(sink.get())) {
        ok = gsf_output_close(sink.get()) && ok;
    }
    if (!ok) {
        return std::nullopt;
    }
    const gsf_off_t size = gsf_output_size(sink.get());
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    // A zero size or missing buffer counts as failure; the bytes are copied out before sink's
    // reference is dropped.
    if (size <= 0 || data == nullptr) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(data, data + size);
}

std::string writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    // An empty result means success; otherwise the message names the target path.
    const std::string cannot = "Die Datei kann nicht geschrieben werden: " + path;
    std::error_code ec;
    const fs::path target(path);
    // An existing directory or other non-regular file at path is refused before anything is
    // written; a path that does not exist yet is allowed.
    if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) {
        return cannot + " (keine gewöhnliche Datei)";
    }
    SafeOutput output(path);
    // The four steps run in order and stop at the first that returns false; output.error() is then
    // read as an errno value for strerror.
    if (output.begin() &&
        output.write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) &&
        output.sync() && output.commit()) {
        return {};
    }
    return cannot + " (" + std::strerror(output.error()) + ")";
}

std::string writeArchiveFile(const std::string& path, const ImageListData* thumbnails,
                             std::span<const ArchiveItem> items) {
    std::optional<std::vector<std::uint8_t>> pstream;
    // Without thumbnails the archive gets no "pstream" stream, which readArchiveStreams later
    // reports as NoImages.
    if (thumbnails != nullptr) {
        pstream = encodeImageList(*thumbnails);
        if (!pstream) {
            return std::string(kArchiveSaveFailed) +
                   " Die Vorschaubilder passen nicht in das "
                   "Archiv.";
        }
    }
    // An empty item list still creates an "lvItems" stream, with no bytes.
    const auto file = buildArchiveBytes(pstream ? &*pstream : nullptr, encodeItems(items));
    if (!file) {
        return std::string(kArchiveSaveFailed) + " Die Archivdatei kann nicht aufgebaut werden.";
    }
    const std::string problem = writeFileAtomically(path, *file);
    if (!problem.empty()) {
        return std::string(kArchiveSaveFailed) + " " + problem;
    }
    // Empty means saved; every failure message starts with kArchiveSaveFailed.
    return {};
}

}  // namespace planora
