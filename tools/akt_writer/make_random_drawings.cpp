// Writes random drawings for the output baselines: every element kind the files can hold (lines,
// circles, arcs, texts with umlauts, text frames that become circles, rectangles and regular
// polygons, data boxes, filled outlines), layers switched off, pens beyond the pen table, every
// line style code, sub-pixel and far-away elements, in several format generations.
//
//   make_random_drawings SEED COUNT FOLDER
//
// writes FOLDER/random-SEED-NNNN.akt for NNNN = 0 .. COUNT-1. The output depends on SEED and
// the drawing's number only: the random numbers come from a fixed generator (splitmix64) and
// plain arithmetic, never from the standard library's distributions, whose results may differ
// between library versions. A few drawings of every run hold more than 40,000 elements, enough
// for the renderer's banded drawing and the split thumbnail path.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "akt_writer.h"

namespace {

using planora::akt::Attributes;
using planora::akt::Drawing;
using planora::akt::TextPlacement;
using Points = std::vector<std::pair<double, double>>;

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 <= n < count.
    int below(int count) { return static_cast<int>(next() % static_cast<std::uint64_t>(count)); }
    // Uniform in [lo, hi), from 53 random bits.
    double between(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
    }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

// The generations the drawings are written in; the outline and data box codes exist from 1200.
constexpr int kVersions[] = {510, 700, 1100, 1800, 2500};

// Windows-1252 words with umlauts and the sharp s.
const char* const kWords[] = {
    "K\xFC"
    "che",
    "Stra\xDF"
    "e",
    "\xC4"
    "rger",
    "\xD6"
    "l",
    "\xDC"
    "bergang",
    "Ma\xDF",
    "T\xFCr",
    "B\xF6"
    "den",
    "Gr\xF6\xDF"
    "e",
    "Wohnen",
    "Flur 12,5 m\xB2",
    "\xE4\xF6\xFC\xDF"};

class RandomDrawing {
  public:
    RandomDrawing(std::uint64_t seed, int index, bool large) : r_(seed * 1000003ULL + index) {
        d_.version = kVersions[r_.below(5)];
        if (large && d_.version < 1100) {
            d_.version = 1100 + 1400 * r_.below(2);  // 510 counts elements in 16 bits
        }
        v12_ = d_.version >= 1200;
        maxPen_ = v12_ ? 40 : 9;
        target_ = large ? 42000 + r_.below(8000) : 200 + r_.below(2800);
        size_ = r_.between(5.0, 200.0);
    }

    Drawing build() {
        layers();
        // Counted as the viewer counts them: an arc's two records and an outline's records make
        // one element each; text frames come on top.
        for (std::size_t elements = 0; elements < target_; ++elements) {
            const int pick = r_.below(v12_ ? 100 : 84);
            if (pick < 40) {
                line();
            } else if (pick < 55) {
                circle();
            } else if (pick < 70) {
                arc();
            } else if (pick < 84) {
                text();
            } else if (pick < 92) {
                outline();
            } else {
                dataBox();
            }
        }
        extremes();
        return std::move(d_);
    }

  private:
    void layers() {
        const int count = 1 + r_.below(12);
        for (int i = 0; i < count; ++i) {
            const int number = i == 0 ? 0 : 1 + r_.below(v12_ ? 999 : 300);
            planora::akt::addLayer(d_, number, std::string("Folie ") + kWords[r_.below(12)],
                                   i == 0 || !r_.chance(25));  // one at least on
            layerNumbers_.push_back(number);
        }
    }

    Attributes attributes() {
        Attributes at;
        at.layer = layerNumbers_[static_cast<std::size_t>(
            r_.below(static_cast<int>(layerNumbers_.size())))];
        at.pen = r_.below(maxPen_ + 1);
        at.style = r_.below(13);  // 0..10 are the known codes, above them solid
        at.scale = 1 + r_.below(500);
        return at;
    }

    double x() { return r_.between(-size_, size_); }
    // A length: mostly a part of the drawing, sometimes below a pixel.
    double length() {
        return r_.chance(8) ? r_.between(1e-7, 1e-4) * size_ : r_.between(0.001, 0.3) * size_;
    }

    void line() {
        const double x0 = x(), y0 = x(), a = r_.between(0, 6.283185307179586), l = length();
        const double x1 = r_.chance(10) ? x0 : x0 + l * std::cos(a);  // some axis-parallel
        const double y1 = r_.chance(10) ? y0 : y0 + l * std::sin(a);
        const std::uint32_t codes[] = {10, 11, 12, 19, 50, 51, 55, 58};
        d_.elements.push_back(
            planora::akt::lineRecord(d_.version, x0, y0, x1, y1, attributes(), codes[r_.below(8)]));
    }

    void circle() {
        const std::uint32_t codes[] = {20, 21, 23, 24, 28};
        d_.elements.push_back(planora::akt::circleRecord(d_.version, x(), x(), length(),
                                                         attributes(), codes[r_.below(5)]));
    }

    void arc() {
        const double start = r_.chance(20) ? 90.0 * r_.below(4) : r_.between(-360, 720);
        const double end = r_.chance(10) ? start : start + r_.between(-400, 400);
        const std::uint32_t heads[] = {30, 31, 32, 34, 38};
        auto [head, tail] = planora::akt::arcRecords(d_.version, x(), x(), length(), start, end,
                                                     attributes(), heads[r_.below(5)]);
        d_.elements.push_back(head);
        d_.elements.push_back(tail);
    }

    void text() {
        TextPlacement p;
        const Attributes at = attributes();
        p.layer = at.layer;
        p.pen = at.pen;
        p.sizeCode = r_.chance(50) ? 1 + r_.below(7) : 8 + r_.below(static_cast<int>(size_ * 30));
        p.angle = r_.chance(40) ? 0.0 : r_.between(-360, 360);
        const char classes[] = {'0', '0', '0', '1', '2'};
        p.frameClass = classes[r_.below(5)];
        p.frameShape = static_cast<char>('0' + r_.below(10));
        const std::uint32_t codes[] = {40, 41, 42, 45, 49, 70, 71, 80, 85, 89};
        p.type = codes[r_.below(v12_ ? 10 : 7)];
        std::string s = kWords[r_.below(12)];
        if (r_.chance(30)) {
            s += std::string(" ") + kWords[r_.below(12)];
        }
        if (r_.chance(50)) {
            s += d_.version >= 1700 ? '\x04' : '\xFF';  // the generation's end byte
        }
        planora::akt::addText(d_, x(), x(), std::move(s), p);
    }

    void outline() {
        const double cx = x(), cy = x(), r = length();
        const int n = 3 + r_.below(r_.chance(10) ? 60 : 8);
        Points points;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n + r_.between(0, 0.3);
            const double q = r * r_.between(0.3, 1.0);
            points.emplace_back(cx + q * std::cos(a), cy + q * std::sin(a));
        }
        planora::akt::addOutline(d_, points, attributes());
    }

    void dataBox() {
        const double x0 = x(), y0 = x();
        const std::string data = "Plan=" + std::string(kWords[r_.below(12)]) + "\n";
        planora::akt::addDataBox(d_, x0, y0, x0 + length(), y0 + length(), attributes(),
                                 std::vector<std::uint8_t>(data.begin(), data.end()));
    }

    // In one drawing of four, a far-away line and a huge circle that stretch the extent.
    void extremes() {
        if (!r_.chance(25)) {
            return;
        }
        const double far = size_ * r_.between(100, 10000);
        d_.elements.push_back(
            planora::akt::lineRecord(d_.version, far, -far, far + 1, -far + 1, attributes()));
        d_.elements.push_back(
            planora::akt::circleRecord(d_.version, 0, 0, far * 0.5, attributes()));
    }

    Random r_;
    Drawing d_;
    bool v12_ = false;
    int maxPen_ = 9;
    std::size_t target_ = 0;
    double size_ = 1;
    std::vector<int> layerNumbers_;
};

// Writes to a temporary name in the folder and renames when complete.
bool writeFile(const Drawing& d, const std::string& path) {
    const std::string temporary = path + ".tmp";
    if (!planora::akt::writeDrawingFile(d, temporary)) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool parseNumber(const char* text, unsigned long long& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long seed = 0;
    unsigned long long count = 0;
    if (argc != 4 || !parseNumber(argv[1], seed) || !parseNumber(argv[2], count) || count > 9999) {
        std::fprintf(stderr, "usage: make_random_drawings SEED COUNT FOLDER (COUNT <= 9999)\n");
        return 2;
    }
    try {
        for (unsigned long long i = 0; i < count; ++i) {
            // Drawings 7, 67, 127, ... are the large ones.
            const bool large = i % 60 == 7;
            const Drawing d = RandomDrawing(seed, static_cast<int>(i), large).build();
            char name[64];
            std::snprintf(name, sizeof name, "/random-%llu-%04llu.akt", seed, i);
            const std::string path = argv[3] + std::string(name);
            if (!writeFile(d, path)) {
                std::fprintf(stderr, "make_random_drawings: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "make_random_drawings: %s\n", ex.what());
        return 1;
    }
    return 0;
}
