// Zip files for the tests, written with minizip straight from memory: large entries are made in
// pieces, so that a zip bomb costs the test no more than its own small size on disk.
#pragma once

#include <minizip/zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace planora::test {

struct ZipMakerEntry {
    // The data from offset on, len bytes at a time; zeros when empty.
    using Fill = std::function<void(std::uint64_t offset, unsigned char* out, std::size_t len)>;
    ZipMakerEntry(std::string n, std::uint64_t s, Fill f = {}, int l = 9)
        : name(std::move(n)), size(s), fill(std::move(f)), level(l) {}

    std::string name;
    std::uint64_t size = 0;  // bytes of data
    Fill fill;
    int level = 9;  // 0 stores
};

inline bool makeZip(const std::string& path, const std::vector<ZipMakerEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    std::vector<unsigned char> buffer(1 << 16);
    bool ok = true;
    for (const ZipMakerEntry& entry : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, entry.level != 0 ? Z_DEFLATED : 0, entry.level,
                                         entry.size >= 0xFFFFFFFFull) == ZIP_OK;
        for (std::uint64_t at = 0; ok && at < entry.size; at += buffer.size()) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry.size - at));
            if (entry.fill) {
                entry.fill(at, buffer.data(), n);
            } else {
                std::fill_n(buffer.begin(), n, 0);
            }
            ok = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(n)) == ZIP_OK;
        }
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Bytes that deflate about as well as a drawing's records do: numbers with some noise.
inline void drawingLikeBytes(std::uint64_t offset, unsigned char* out, std::size_t len) {
    std::uint32_t seed = static_cast<std::uint32_t>(offset * 2654435761u);
    for (std::size_t i = 0; i < len; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<unsigned char>((i % 8 < 4) ? (seed >> 16) : (offset + i) % 64);
    }
}

}  // namespace planora::test
