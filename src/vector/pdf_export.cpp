// The PDF writer: the drawing in drawing coordinates on one page of its own size or on paper,
// layers as optional content groups, texts in the standard font, compressed as it is written.
#include <QString>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "buffered_output.h"
#include "drawing_surface.h"
#include "export_plan.h"
#include "figures.h"
#include "huffman_deflate.h"
#include "text_encoding.h"
#include "vector_export.h"

namespace planora {

namespace {

constexpr double kPointsPerUnit = 72.0 / 2.54;  // one drawing unit is one centimetre on paper
constexpr double kMillimetre = 72.0 / 25.4;
// More pages than this are refused before anything is planned or written.
constexpr double kMostPages = 1000;

// The content stream, compressed as it is written. The text is formatted into blocks on the
// calling thread while a second thread Huffman-codes the previous blocks (the text is mostly
// digits, which that packs to about half) and writes them out, so the two halves of the work
// overlap. At most a few blocks are in flight, which keeps memory small.
class DeflatedStream {
  public:
    explicit DeflatedStream(BufferedOutput& out) : out_(out), deflater_(packed_) {
        text_.reserve(kBlockSize + 4096);
        worker_ = std::thread([this] { run(); });
    }
    ~DeflatedStream() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    DeflatedStream(const DeflatedStream&) = delete;
    DeflatedStream& operator=(const DeflatedStream&) = delete;

    DeflatedStream& operator<<(std::string_view s) {
        text_.append(s);
        if (text_.size() >= kBlockSize) {
            handOver(false);
        }
        return *this;
    }
    DeflatedStream& operator<<(char c) {
        text_.push_back(c);
        return *this;
    }
    DeflatedStream& number(double v) {
        char text[400];
        const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
        return *this << (r.ec == std::errc()
                             ? std::string_view(text, static_cast<std::size_t>(r.ptr - text))
                             : std::string_view("0"));
    }
    DeflatedStream& point(double x, double y) {
        number(x) << ' ';
        return number(y) << ' ';
    }
    // A colour channel of 0..255 as the shortest decimal that maps back to the same byte.
    DeflatedStream& channel(unsigned value) {
        if (value == 0 || value == 255) {
            return *this << (value == 0 ? "0" : "1");
        }
        // Three decimals are within 0.13 of a step of 1/255; fewer where they are enough.
        unsigned thousandths = (value * 1000 + 127) / 255;
        char text[8] = {'.'};
        std::size_t n = 1;
        for (unsigned digits = 3, div = 100; digits > 0; --digits, div /= 10) {
            text[n++] = static_cast<char>('0' + thousandths / div % 10);
        }
        while (n > 2 && text[n - 1] == '0') {
            --n;
        }
        return *this << std::string_view(text, n);
    }
    // True once compressing or writing failed; what is formatted after that is dropped.
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

    // Ends the stream; returns the compressed length, or none when compression failed.
    std::optional<std::size_t> finish() {
        handOver(true);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        if (failed()) {
            return std::nullopt;
        }
        return compressed_;
    }

  private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 18;
    static constexpr std::size_t kBlocksInFlight = 8;  // rides out a thread kept waiting

    // Queues the current block for the worker and takes a spare one to fill next.
    void handOver(bool last) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < kBlocksInFlight || done_; });
        queue_.push_back(std::move(text_));
        last_ = last_ || last;
        if (!spare_.empty()) {
            text_ = std::move(spare_.back());
            spare_.pop_back();
        } else {
            text_ = std::string();
            text_.reserve(kBlockSize + 4096);
        }
        lock.unlock();
        changed_.notify_all();
    }

    void run() {
        for (;;) {
            std::string block;
            bool last = false;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
                if (queue_.empty()) {
                    return;  // given up before the end
                }
                block = std::move(queue_.front());
                queue_.pop_front();
                last = last_ && queue_.empty();
            }
            if (!failed()) {
                try {
                    compress(block, last);
                } catch (const std::bad_alloc&) {
                    failed_ = true;
                }
            }
            block.clear();
            {
                std::lock_guard lock(mutex_);
                spare_.push_back(std::move(block));
                done_ = last;
            }
            changed_.notify_all();
            if (last) {
                return;
            }
        }
    }

    void compress(const std::string& block, bool last) {
        deflater_.block(block);
        if (last) {
            deflater_.finish();
        }
        out_.write(packed_.data(), packed_.size());
        compressed_ += packed_.size();
        packed_.clear();
        if (out_.failed()) {
            failed_ = true;
        }
    }

    // Touched only by the worker until finish() has seen it done.
    BufferedOutput& out_;
    std::string packed_;
    HuffmanDeflater deflater_;
    std::size_t compressed_ = 0;
    std::atomic<bool> failed_ = false;
    // Touched only by the formatting thread.
    std::string text_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::vector<std::string> spare_;
    bool last_ = false;
    bool done_ = false;
    bool stop_ = false;
    std::thread worker_;
};

// A PDF text string: plain when printable ASCII, else UTF-16 with a byte order mark.
std::string pdfTextString(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && c != '(' && c != ')' && c != '\\';
    });
    if (ascii) {
        return "(" + utf8 + ")";
    }
    std::string out = "<FEFF";
    char hex[8];
    for (const QChar u : QString::fromStdString(utf8)) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u.unicode()));
        out += hex;
    }
    return out + ">";
}

// A string in the font's encoding (Windows code page 1252 is the standard font's WinAnsi).
std::string pdfLiteral(std::string_view cp1252) {
    std::string out = "(";
    for (char c : cp1252) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + ")";
}

void pdfColour(DeflatedStream& s, std::uint32_t colour, const char* op) {
    s.channel(colour & 0xFF) << ' ';
    s.channel((colour >> 8) & 0xFF) << ' ';
    s.channel((colour >> 16) & 0xFF) << op;
}

// Bezier segments of at most 90 degrees along the circle from `start` for `sweep` degrees.
void pdfArcPath(DeflatedStream& s, double cx, double cy, double r, double start, double sweep,
                bool moveFirst) {
    const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / 90.0)));
    const double step = figureRadians(sweep / pieces);
    const double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    double a = figureRadians(start);
    if (moveFirst) {
        s.point(cx + r * std::cos(a), cy + r * std::sin(a)) << "m\n";
    }
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        s.point(cx + r * std::cos(a) - k * std::sin(a), cy + r * std::sin(a) + k * std::cos(a));
        s.point(cx + r * std::cos(b) + k * std::sin(b), cy + r * std::sin(b) - k * std::cos(b));
        s.point(cx + r * std::cos(b), cy + r * std::sin(b)) << "c\n";
        a = b;
    }
}

// One element's figure as PDF content; the pen (colour, dash) is set only when it changes.
class PdfFigureWriter final : public FigureSink {
  public:
    PdfFigureWriter(DeflatedStream& s, double unitsPerPoint)
        : s_(s), unitsPerPoint_(unitsPerPoint) {}

    void setPen(std::uint32_t colour, DashStyle dash,
                std::uint32_t areaFill = FigureColours::area()) {
        colour_ = colour;
        dash_ = dash;
        fill_ = areaFill;
    }
    void line(double x1, double y1, double x2, double y2) override {
        usePen();
        s_.point(x1, y1) << "m ";
        s_.point(x2, y2) << "l S\n";
    }
    void outline(const OutlineFigure& o) override {
        usePen();
        bool first = true;
        o.forEachCorner([&](double x, double y) {
            s_.point(x, y) << (first ? "m\n" : "l\n");
            first = false;
        });
        s_ << "h S\n";
    }
    void circle(const CircleFigure& c) override {
        usePen();
        pdfArcPath(s_, c.centreX, c.centreY, std::abs(c.radius), 0.0, 360.0, true);
        s_ << "h S\n";
    }
    void arc(const ArcFigure& a) override {
        const double span = arcSpan(a.startAngle, a.endAngle);
        if (span == 0.0) {
            return;
        }
        usePen();
        // A negative radius puts both ends on the opposite side of the centre.
        const double start = a.radius < 0 ? a.startAngle + 180.0 : a.startAngle;
        pdfArcPath(s_, a.centreX, a.centreY, std::abs(a.radius), start, span, true);
        s_ << "S\n";
    }
    void text(const TextFigure& t) override {
        const GeometryPoint base = textBasePoint(t);
        const double a = figureRadians(t.angle), size = std::abs(t.fontHeight);
        s_ << "BT ";
        pdfColour(s_, colour_, " rg ");
        s_ << "/F1 1 Tf ";
        s_.number(size * std::cos(a)) << " ";
        s_.number(size * std::sin(a)) << " ";
        s_.number(-size * std::sin(a)) << " ";
        s_.number(size * std::cos(a)) << " ";
        s_.point(base.x, base.y) << "Tm " << pdfLiteral(t.bytes) << " Tj ET\n";
    }
    void area(const AreaFigure& area) override {
        const PolygonPoints& p = area.points;
        pdfColour(s_, fill_, " rg\n");
        for (std::size_t k = 0; k < p.size(); ++k) {
            s_.point(p.x[k], p.y[k]) << (k == 0 ? "m\n" : "l\n");
        }
        s_ << "h f*\n";  // the even-odd rule, as the screen fills
    }

  private:
    void usePen() {
        if (!strokeSet_ || colour_ != stroke_) {
            pdfColour(s_, colour_, " RG\n");
            stroke_ = colour_;
            strokeSet_ = true;
        }
        if (!dashSet_ || dash_ != dashNow_) {
            s_ << "[";
            for (double d : dashPattern(dash_)) {
                s_.number(d * unitsPerPoint_) << " ";
            }
            s_ << "] 0 d\n";
            dashNow_ = dash_;
            dashSet_ = true;
        }
    }

    DeflatedStream& s_;
    double unitsPerPoint_;
    std::uint32_t colour_ = 0;
    DashStyle dash_ = DashStyle::Solid;
    std::uint32_t fill_ = FigureColours::area();
    std::uint32_t stroke_ = 0;
    DashStyle dashNow_ = DashStyle::Solid;
    bool strokeSet_ = false;
    bool dashSet_ = false;
};

// Where one page shows the drawing: points per unit and the page position of drawing (0, 0),
// the clip rectangle in points when the page is one tile of several, and the page key.
struct PdfPage {
    double width = 0;
    double height = 0;
    double scale = kPointsPerUnit;
    double tx = 0;
    double ty = 0;
    bool tiled = false;
    GeometryBox clip;     // in points
    GeometryBox visible;  // in drawing units: what the page can show
    std::string key;      // "Blatt 2/6, Spalte 2, Reihe 1"
};

PdfPage centredPage(const GeometryBox& b, double pageW, double pageH, double scale) {
    PdfPage page;
    page.width = pageW;
    page.height = pageH;
    page.scale = scale;
    page.tx = pageW / 2 - scale * (b.xmin + b.xmax) / 2;
    page.ty = pageH / 2 - scale * (b.ymin + b.ymax) / 2;
    page.visible = b;
    return page;
}

// The tiles of a drawing too large for one sheet, from its top-left corner on, each overlapping
// the next by 1 cm.
struct TileGrid {
    double pageW, pageH, areaW, areaH;
    double columns, rows;  // as doubles: a huge drawing must not overflow a count
    double count() const { return columns * rows; }
};

TileGrid tileGrid(const GeometryBox& b, double pageW, double pageH) {
    const double margin = 10 * kMillimetre, overlap = 10 * kMillimetre;
    const double areaW = pageW - 2 * margin, areaH = pageH - 2 * margin;
    const double drawnW = (b.xmax - b.xmin) * kPointsPerUnit;
    const double drawnH = (b.ymax - b.ymin) * kPointsPerUnit;
    return {pageW, pageH, areaW, areaH,
            std::max(1.0, std::ceil((drawnW - overlap) / (areaW - overlap))),
            std::max(1.0, std::ceil((drawnH - overlap) / (areaH - overlap)))};
}

std::vector<PdfPage> tiledPages(const GeometryBox& b, const TileGrid& grid) {
    const double margin = 10 * kMillimetre, overlap = 10 * kMillimetre;
    const int columns = static_cast<int>(grid.columns), rows = static_cast<int>(grid.rows);
    const int count = columns * rows;
    std::vector<PdfPage> pages;
    pages.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            PdfPage page;
            page.width = grid.pageW;
            page.height = grid.pageH;
            page.tiled = true;
            const double x0 = b.xmin + column * (grid.areaW - overlap) / kPointsPerUnit;
            const double y1 = b.ymax - row * (grid.areaH - overlap) / kPointsPerUnit;
            page.tx = margin - kPointsPerUnit * x0;
            page.ty = margin + grid.areaH - kPointsPerUnit * y1;
            page.clip = {margin, margin, margin + grid.areaW, margin + grid.areaH};
            page.visible = {x0, y1 - grid.areaH / kPointsPerUnit,
                            x0 + grid.areaW / kPointsPerUnit, y1};
            page.key = "Blatt " + std::to_string(pages.size() + 1) + "/" + std::to_string(count) +
                       ", Spalte " + std::to_string(column + 1) + ", Reihe " +
                       std::to_string(row + 1);
            pages.push_back(page);
        }
    }
    return pages;
}

// The drawing at 1 unit = 1 cm on sheets of this paper: one sheet in the orientation it fits
// (within the margins, else on the sheet itself), or the fewest tiles.
std::vector<PdfPage> trueScalePages(const GeometryBox& b, double shortSide, double longSide,
                                    std::string& error) {
    const double drawnW = (b.xmax - b.xmin) * kPointsPerUnit;
    const double drawnH = (b.ymax - b.ymin) * kPointsPerUnit;
    const double margin = 10 * kMillimetre;
    for (double inset : {margin, 0.0}) {
        for (const auto& [w, h] :
             {std::pair{shortSide, longSide}, std::pair{longSide, shortSide}}) {
            if (drawnW <= w - 2 * inset && drawnH <= h - 2 * inset) {
                return {centredPage(b, w, h, kPointsPerUnit)};
            }
        }
    }
    const TileGrid portrait = tileGrid(b, shortSide, longSide);
    const TileGrid landscape = tileGrid(b, longSide, shortSide);
    const TileGrid& grid = landscape.count() < portrait.count() ? landscape : portrait;
    if (!(grid.count() <= kMostPages)) {
        char count[32];
        std::snprintf(count, sizeof count, "%.0f", grid.count());
        error = std::string("Die Zeichnung bräuchte maßstabsgetreu ") + count +
                " Blätter; höchstens 1000 sind möglich. Bitte ein größeres Papier oder "
                "„eingepasst“ wählen.";
        return {};
    }
    return tiledPages(b, grid);
}

std::vector<PdfPage> pdfPages(const GeometryBox& b, const ExportOptions& options,
                              std::string& error) {
    const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    if (options.pageFromSize && options.width > 0 && options.height > 0) {
        // The long side of the page is 297 mm; the other keeps the aspect of the picture.
        const double longSide = 297.0 * kMillimetre;
        const double pw = options.width >= options.height
                              ? longSide
                              : longSide * options.width / options.height;
        const double ph = options.width >= options.height
                              ? longSide * options.height / options.width
                              : longSide;
        const double fill = 0.96;  // the margin of the SVG's frame: 2 % on each side
        return {centredPage(b, pw, ph, fill * std::min(pw / w, ph / h))};
    }
    const double margin = 10 * kMillimetre;
    if (!options.pageWidthMm || !options.pageHeightMm) {
        // The drawing's own size at 1 unit = 1 cm, with 1 cm around it.
        return {centredPage(b, w * kPointsPerUnit + 2 * margin, h * kPointsPerUnit + 2 * margin,
                            kPointsPerUnit)};
    }
    const double shortSide = std::min(*options.pageWidthMm, *options.pageHeightMm) * kMillimetre;
    const double longSide = std::max(*options.pageWidthMm, *options.pageHeightMm) * kMillimetre;
    if (options.trueScale) {
        return trueScalePages(b, shortSide, longSide, error);
    }
    // Fitted: the orientation in which the drawing comes out larger, centred in the printable
    // area.
    const double areaS = shortSide - 2 * margin, areaL = longSide - 2 * margin;
    const double portrait = std::min(areaS / w, areaL / h);
    const double landscape = std::min(areaL / w, areaS / h);
    return {landscape > portrait ? centredPage(b, longSide, shortSide, landscape)
                                 : centredPage(b, shortSide, longSide, portrait)};
}

bool overlaps(const GeometryBox& a, const GeometryBox& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Short lines at the corners of the printable area, outside it, to cut the tiles along.
void cropMarks(DeflatedStream& s, const GeometryBox& c) {
    const double gap = 2 * kMillimetre, len = 6 * kMillimetre;
    s << "0 0 0 RG 0.3 w [] 0 d\n";
    for (double x : {c.xmin, c.xmax}) {
        for (double y : {c.ymin, c.ymax}) {
            const double dx = x == c.xmin ? -1 : 1, dy = y == c.ymin ? -1 : 1;
            s.point(x + dx * gap, y) << "m ";
            s.point(x + dx * (gap + len), y) << "l S\n";
            s.point(x, y + dy * gap) << "m ";
            s.point(x, y + dy * (gap + len)) << "l S\n";
        }
    }
}

// The objects of the file: 1 catalog, 2 page tree, 3 font, the layers, then page, content and
// its length for every page. `offsets` holds each object's place, by number - 1.
class PdfObjects {
  public:
    PdfObjects(BufferedOutput& out, std::size_t layerCount) : out_(out), layers_(layerCount) {}

    static std::string ref(std::size_t n) { return std::to_string(n) + " 0 R"; }
    std::size_t layer(std::size_t i) const { return 4 + i; }
    std::size_t page(std::size_t i) const { return 4 + layers_ + 3 * i; }

    void begin(std::size_t number) {
        if (offsets_.size() < number) {
            offsets_.resize(number);
        }
        offsets_[number - 1] = out_.offset();
        out_ << std::to_string(number) << " 0 obj\n";
    }
    void writeTable() {
        const std::size_t xref = out_.offset();
        out_ << "xref\n0 " << std::to_string(offsets_.size() + 1) << "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets_) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out_ << line;
        }
        out_ << "trailer\n<< /Size " << std::to_string(offsets_.size() + 1)
             << " /Root 1 0 R >>\nstartxref\n"
             << std::to_string(xref) << "\n%%EOF\n";
    }

  private:
    BufferedOutput& out_;
    std::size_t layers_;
    std::vector<std::size_t> offsets_;
};

void writePdfHead(BufferedOutput& out, PdfObjects& objects, const DrawingPlan& plan,
                  std::size_t pageCount) {
    const std::size_t layerCount = plan.layers.size();
    out << "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    objects.begin(1);
    out << "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [";
    for (std::size_t i = 0; i < layerCount; ++i) {
        out << PdfObjects::ref(objects.layer(i)) << " ";
    }
    out << "] /D << /Order [";
    for (std::size_t i = 0; i < layerCount; ++i) {
        out << PdfObjects::ref(objects.layer(i)) << " ";
    }
    out << "] /OFF [";
    for (std::size_t i = 0; i < layerCount; ++i) {
        if (!plan.layers[i].on) {
            out << PdfObjects::ref(objects.layer(i)) << " ";
        }
    }
    out << "] >> >> >>\nendobj\n";
    objects.begin(2);
    out << "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < pageCount; ++i) {
        out << PdfObjects::ref(objects.page(i)) << " ";
    }
    out << "] /Count " << std::to_string(pageCount) << " >>\nendobj\n";
    objects.begin(3);
    out << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\n"
           "endobj\n";
    for (std::size_t i = 0; i < layerCount; ++i) {
        objects.begin(objects.layer(i));
        out << "<< /Type /OCG /Name " << pdfTextString(plan.layers[i].label) << " >>\nendobj\n";
    }
}

// The figures of one page in array order, a marked-content sequence for each run of one layer.
void writePageFigures(DeflatedStream& s, const DrawingModel& model, const DrawingPlan& plan,
                      const PdfPage& page, const FigureColours& colours) {
    const ElementStore& store = model.store;
    const auto& elements = store.elements();
    PdfFigureWriter writer(s, 1.0 / page.scale);
    std::uint32_t open = UINT32_MAX;
    for (std::size_t k = 0; k < plan.elements.size(); ++k) {
        const Element& e = elements[plan.elements[k]];
        if (page.tiled) {
            const auto box = cullingBox(store, e);
            if (!box || !overlaps(*box, page.visible)) {
                continue;
            }
        }
        if (plan.layerOf[k] != open) {
            s << (open == UINT32_MAX ? "" : "EMC\n") << "/OC /L"
              << std::to_string(plan.layerOf[k]) << " BDC\n";
            open = plan.layerOf[k];
            if (s.failed()) {
                break;
            }
        }
        writer.setPen(colours.stroke(e), dashStyleForCode(e.lineStyle), colours.areaFill(e));
        emitFigures(store, e, writer);
    }
    if (open != UINT32_MAX) {
        s << "EMC\n";
    }
}

std::optional<std::size_t> writePageContent(BufferedOutput& out, const DrawingModel& model,
                                            const DrawingPlan& plan, const PdfPage& page,
                                            const ExportOptions& options,
                                            const FigureColours& colours) {
    DeflatedStream s(out);
    if (options.background) {
        pdfColour(s, *options.background, " rg\n");
        s << "0 0 ";
        s.point(page.width, page.height) << "re f\n";
    }
    s << "q\n";
    if (page.tiled) {
        s.point(page.clip.xmin, page.clip.ymin);
        s.point(page.clip.xmax - page.clip.xmin, page.clip.ymax - page.clip.ymin) << "re W n\n";
    }
    s.number(page.scale) << " 0 0 ";
    s.number(page.scale) << " ";
    s.point(page.tx, page.ty) << "cm\n";
    s.number(0.5 / page.scale) << " w 1 J 1 j\n";
    writePageFigures(s, model, plan, page, colours);
    s << "Q\n";
    if (page.tiled) {
        cropMarks(s, page.clip);
        s << "BT 0 0 0 rg /F1 8 Tf ";
        s.point(page.clip.xmin, 4 * kMillimetre) << "Td " << pdfLiteral(page.key) << " Tj ET\n";
    }
    return s.finish();
}

// The grey of a colour (0x00BBGGRR) by its luminance.
std::uint32_t greyOf(std::uint32_t colour) {
    const double r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const auto v = static_cast<std::uint32_t>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
    return v | v << 8 | v << 16;
}

// A print sheet's marks, as figures in millimetres of paper through the same figure writer as
// the drawing: black, solid, each line in its width.
void writeSheetMarks(DeflatedStream& s, const std::vector<SheetMark>& marks) {
    s << "q ";
    s.number(kMillimetre) << " 0 0 ";
    s.number(kMillimetre) << " 0 0 cm 0 J\n";
    PdfFigureWriter writer(s, 1.0 / kMillimetre);
    writer.setPen(0u, DashStyle::Solid);
    double width = -1.0;
    for (const SheetMark& m : marks) {
        if (m.kind == SheetMark::Kind::Line) {
            if (m.widthMm != width) {
                width = m.widthMm;
                s.number(width) << " w\n";
            }
            writer.line(m.x1, m.y1, m.x2, m.y2);
        } else {
            const std::string bytes = toCp1252FromUtf8(m.text);
            // The text cell's top-left corner lies 0.9 heights above the base point.
            writer.text(TextFigure{m.x1, m.y1 + 0.9 * m.widthMm, 0.0, m.widthMm, 1.0, bytes});
        }
    }
    s << "Q\n";
}

// The visible, writable elements that reach any of the sheets, in array order, with their
// boxes: worked out once, so that each sheet looks only at these and a large drawing printed on
// a few sheets costs one pass over its elements.
struct SheetCandidates {
    std::vector<std::uint32_t> elements;
    std::vector<GeometryBox> boxes;
    std::size_t skipped = 0;
};

SheetCandidates sheetCandidates(const ElementStore& store, const std::vector<PdfSheet>& sheets) {
    SheetCandidates c;
    if (sheets.empty()) {
        return c;
    }
    GeometryBox any = sheets.front().shows;
    for (const PdfSheet& sheet : sheets) {
        uniteBoxes(any, sheet.shows);
    }
    const auto& elements = store.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const auto box = e.visible() ? cullingBox(store, e) : std::nullopt;
        if (!box || !overlaps(*box, any)) {
            continue;
        }
        if (!exportableGeometry(store, e)) {
            ++c.skipped;
            continue;
        }
        c.elements.push_back(static_cast<std::uint32_t>(i));
        c.boxes.push_back(*box);
    }
    return c;
}

// One sheet's content: the candidates that reach it through its transform, clipped to its
// printable area, then its marks.
std::optional<std::size_t> writeSheetContent(BufferedOutput& out, const ElementStore& store,
                                             const SheetCandidates& candidates,
                                             const PdfSheet& sheet, InkMode ink,
                                             const FigureColours& colours) {
    DeflatedStream s(out);
    const auto& elements = store.elements();
    const GeometryBox& c = sheet.clipMm;
    s << "q\n";
    s.point(c.xmin * kMillimetre, c.ymin * kMillimetre);
    s.point((c.xmax - c.xmin) * kMillimetre, (c.ymax - c.ymin) * kMillimetre) << "re W n\n";
    s.number(sheet.scaleX * kMillimetre) << " 0 0 ";
    s.number(sheet.scaleY * kMillimetre) << " ";
    s.point(sheet.offsetX * kMillimetre, sheet.offsetY * kMillimetre) << "cm\n0 w 1 J 1 j\n";
    PdfFigureWriter writer(s, 1.0 / (sheet.scaleX * kMillimetre));
    for (std::size_t k = 0; k < candidates.elements.size() && !s.failed(); ++k) {
        if (!overlaps(candidates.boxes[k], sheet.shows)) {
            continue;
        }
        const Element& e = elements[candidates.elements[k]];
        const std::uint32_t pen = colours.stroke(e), fill = colours.areaFill(e);
        writer.setPen(ink == InkMode::Black  ? 0u
                      : ink == InkMode::Grey ? greyOf(pen)
                                             : pen,
                      dashStyleForCode(e.lineStyle), ink == InkMode::Colour ? fill : greyOf(fill));
        emitFigures(store, e, writer);
    }
    s << "Q\n";
    writeSheetMarks(s, sheet.marks);
    return s.finish();
}

// A page's content as a deflated stream object with its length in the object after it; the
// content writer gives the stream's length, or none when it failed.
template <typename WriteContent>
bool writeContentStream(BufferedOutput& out, PdfObjects& objects, std::size_t page,
                        WriteContent writeContent) {
    objects.begin(objects.page(page) + 1);
    out << "<< /Length " << PdfObjects::ref(objects.page(page) + 2)
        << " /Filter /FlateDecode >>\nstream\n";
    const std::optional<std::size_t> length = writeContent();
    out << "\nendstream\nendobj\n";
    objects.begin(objects.page(page) + 2);
    out << std::to_string(length.value_or(0)) << "\nendobj\n";
    return length.has_value();
}

// The cross-reference table and the last bytes; a write that failed anywhere is the result's
// error.
void finishPdf(BufferedOutput& out, PdfObjects& objects, bool compressed, ExportResult& result) {
    objects.writeTable();
    out.flush();
    if (out.failed() || !compressed) {
        result.error = "Ausgabedatei kann nicht geschrieben werden.";
    }
}

}  // namespace

ExportResult writePdfDrawing(QIODevice& device, const DrawingModel& model,
                             const Renderer& renderer, const ExportOptions& options) {
    ExportResult result;
    const DrawingPlan plan = planDrawing(model, result);
    const std::vector<PdfPage> pages = pdfPages(plan.box, options, result.error);
    if (!result.error.empty()) {
        return result;
    }
    BufferedOutput out(&device);
    PdfObjects objects(out, plan.layers.size());
    writePdfHead(out, objects, plan, pages.size());
    const FigureColours colours(renderer, paperColour(options));
    bool compressed = true;
    for (std::size_t p = 0; p < pages.size() && !out.failed(); ++p) {
        const PdfPage& page = pages[p];
        objects.begin(objects.page(p));
        out << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        out.number(page.width, true) << " ";
        out.number(page.height, true) << "] /Resources << /Font << /F1 3 0 R >> /Properties << ";
        for (std::size_t i = 0; i < plan.layers.size(); ++i) {
            out << "/L" << std::to_string(i) << " " << PdfObjects::ref(objects.layer(i)) << " ";
        }
        out << ">> >> /Contents " << PdfObjects::ref(objects.page(p) + 1) << " >>\nendobj\n";
        compressed = writeContentStream(out, objects, p, [&] {
                         return writePageContent(out, model, plan, page, options, colours);
                     }) && compressed;
    }
    finishPdf(out, objects, compressed, result);
    return result;
}

}  // namespace planora

namespace planora {

ExportResult writePdfSheets(QIODevice& device, const DrawingModel& model,
                            const Renderer& renderer, const std::vector<PdfSheet>& sheets,
                            InkMode ink, const std::function<bool(int done)>& progress) {
    ExportResult result;
    const SheetCandidates candidates = sheetCandidates(model.store, sheets);
    result.skipped = candidates.skipped;
    BufferedOutput out(&device);
    PdfObjects objects(out, 0);
    out << "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    objects.begin(1);
    out << "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    objects.begin(2);
    out << "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out << PdfObjects::ref(objects.page(i)) << " ";
    }
    out << "] /Count " << std::to_string(sheets.size()) << " >>\nendobj\n";
    objects.begin(3);
    out << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\n"
           "endobj\n";
    const FigureColours colours(renderer, 0x00FFFFFFu);
    bool compressed = true;
    for (std::size_t p = 0; p < sheets.size() && !out.failed(); ++p) {
        const PdfSheet& sheet = sheets[p];
        objects.begin(objects.page(p));
        out << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        out.number(sheet.widthMm * kMillimetre, true) << " ";
        out.number(sheet.heightMm * kMillimetre, true)
            << "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
            << PdfObjects::ref(objects.page(p) + 1) << " >>\nendobj\n";
        compressed = writeContentStream(out, objects, p, [&] {
                         return writeSheetContent(out, model.store, candidates, sheet, ink,
                                                  colours);
                     }) && compressed;
        if (progress && !progress(static_cast<int>(p + 1))) {
            result.error = "Abgebrochen.";
            return result;
        }
    }
    finishPdf(out, objects, compressed, result);
    return result;
}

}  // namespace planora
