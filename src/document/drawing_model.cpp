/*
 * Holds the elements, side pools and small tables of an open drawing. ElementStore appends
 * elements to a vector whose capacity is set by createElementStore or growCapacity. Each add first
 * checks full(), then fills kind, layer and geometry, and then tells the observer through added().
 * Texts and polygon points sit in separate pools, which an element reaches through its data index.
 * Polygons are taken from a point run, either directly or through the three-step polygonBuilder. A
 * layer's visibility is the sign of layerField, which setLayerVisible and applyLayerFlags flip in
 * place.
 */
#include "drawing_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace planora {

std::size_t ElementStore::createElementStore(std::size_t capacity) {
    // The old contents are released first, so a failed reserve leaves an empty store with capacity
    // 0, and every later add is then refused.
    releaseElementStore();
    try {
        elements_.reserve(capacity);
        capacity_ = capacity;
    } catch (const std::bad_alloc&) {
        elements_ = {};
        capacity_ = 0;
    } catch (const std::length_error&) {
        elements_ = {};
        capacity_ = 0;
    }
    return capacity_;
}

bool ElementStore::growCapacity(std::size_t capacity) {
    // Capacity never shrinks; a request at or below the current capacity succeeds without touching
    // memory.
    if (capacity <= capacity_) {
        return true;
    }
    try {
        elements_.reserve(capacity);
    } catch (const std::exception&) {
        return false;
    }
    // capacity_ is set only after reserve succeeds, so a failure leaves the recorded capacity as
    // it was.
    capacity_ = capacity;
    return true;
}

void ElementStore::releaseElementStore() {
    elements_ = {};
    texts_ = {};
    polygons_ = {};
    pointX_ = {};
    pointY_ = {};
    runStart_ = 0;
    runOpen_ = false;
    polygonUnderConstruction_.reset();
    polygonRoom_ = 0;
    capacity_ = 0;
    // A fresh observer replaces the old one, so state it gathered from the previous drawing (such
    // as extents) does not carry over.
    if (observer_) {
        observer_ = observer_->fresh();
    }
}

Element& ElementStore::append(ElementKind kind, int layer, int pen, int lineStyle) {
    Element& e = elements_.emplace_back();
    e.kind = kind;
    // With the +1, layer 0 is stored as 1 and can still be hidden as -1; a stored 0 could not
    // carry a sign.
    e.layerField = layer + 1;
    e.penField = pen;
    e.lineStyle = lineStyle;
    return e;
}

std::size_t ElementStore::addLine(double x1, double y1, double x2, double y2, int layer, int pen,
                                  int lineStyle) {
    // When full, nothing is appended and the unchanged count is returned.
    if (!full()) {
        Element& e = append(ElementKind::Line, layer, pen, lineStyle);
        e.g[0] = x1;
        e.g[1] = y1;
        e.g[2] = x2;
        e.g[3] = y2;
        // The observer is told only after every geometry field is written, so it sees the complete
        // element.
        added(e);
    }
    return elements_.size();
}

std::size_t ElementStore::addCircle(double cx, double cy, double r, int layer, int pen,
                                    int lineStyle) {
    if (!full()) {
        Element& e = append(ElementKind::Circle, layer, pen, lineStyle);
        e.g[0] = cx;
        e.g[1] = cy;
        e.g[2] = r;
        added(e);
    }
    return elements_.size();
}

std::size_t ElementStore::addArc(double cx, double cy, double r, double start, double end,
                                 int layer, int pen, int lineStyle) {
    if (!full()) {
        Element& e = append(ElementKind::Arc, layer, pen, lineStyle);
        e.g[0] = cx;
        e.g[1] = cy;
        e.g[2] = r;
        e.g[3] = start;
        e.g[4] = end;
        added(e);
    }
    return elements_.size();
}

std::size_t ElementStore::addRectangle(double cx, double cy, double w, double h, double angle,
                                       int layer, int pen, int lineStyle) {
    if (!full()) {
        Element& e = append(ElementKind::Rectangle, layer, pen, lineStyle);
        e.g[0] = cx;
        e.g[1] = cy;
        e.g[2] = w;
        e.g[3] = h;
        e.g[4] = angle;
        added(e);
    }
    return elements_.size();
}

namespace {

// Truncation towards zero of a double into int32 without undefined behaviour for values out of
// range (they are clamped) or NaN (0).
std::int32_t truncToInt32(double v) {
    // NaN is the only value that compares unequal to itself.
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::size_t ElementStore::addRegularPolygon(double cx, double cy, double r, double angle,
                                            double corners, int layer, int pen, int lineStyle) {
    if (!full()) {
        Element& e = append(ElementKind::RegularPolygon, layer, pen, lineStyle);
        e.g[0] = cx;
        e.g[1] = cy;
        e.g[2] = r;
        e.g[3] = angle;
        // The corner count is truncated towards zero: 5.9 becomes 5, -3.7 becomes -3 and NaN
        // becomes 0.
        e.g[4] = truncToInt32(corners);
        added(e);
    }
    return elements_.size();
}

std::optional<ElementStore::TextId> ElementStore::keepText(std::string_view text) {
    // Ids are uint32, so the pool is refused once its size reaches the largest id.
    if (texts_.size() >= std::numeric_limits<TextId>::max()) {
        return std::nullopt;
    }
    try {
        texts_.emplace_back(text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The id is the index of the text just appended.
    return static_cast<TextId>(texts_.size() - 1);
}

std::size_t ElementStore::addSharedText(double x, double y, TextId text, double angle,
                                        double height, double widthFactor, int layer, int pen,
                                        int lineStyle) {
    // An unknown text id is refused as well, so that every text element refers to a stored text.
    if (full() || text >= texts_.size()) {
        return elements_.size();
    }
    constexpr double kDegree = 3.141592653589793 / 180.0;
    Element& e = append(ElementKind::Text, layer, pen, lineStyle);
    // The anchor lies 1.2 letter heights above the base point, in the text's upward direction. For
    // example, angle 0 and height 2.5 at (10, 20) give the anchor (10, 23) and a font height of
    // 3.333.
    e.g[0] = x - std::sin(angle * kDegree) * 1.2 * height;
    e.g[1] = y + std::cos(angle * kDegree) * 1.2 * height;
    e.g[2] = angle;
    e.g[3] = height / 0.75;
    e.g[4] = widthFactor;
    e.data = text;
    added(e);
    return elements_.size();
}

std::size_t ElementStore::addText(double x, double y, std::string_view text, double angle,
                                  double height, double widthFactor, int layer, int pen,
                                  int lineStyle) {
    if (full()) {
        return elements_.size();
    }
    // The text is stored only when the store has room, because fullness is checked first.
    const std::optional<TextId> id = keepText(text);
    if (!id) {
        return elements_.size();
    }
    return addSharedText(x, y, *id, angle, height, widthFactor, layer, pen, lineStyle);
}

void ElementStore::beginPointRun() {
    // The run starts at the current end of the pool; earlier points stay in place for polygons
    // already taken.
    runStart_ = pointX_.size();
    runOpen_ = true;
}

void ElementStore::addRunPoint(double x, double y) {
    // Points given while no run is open are dropped.
    if (!runOpen_) {
        return;
    }
    pointX_.push_back(x);
    pointY_.push_back(y);
}

std::size_t ElementStore::addPolygonOfRun(int layer, int pen, int lineStyle) {
    // A polygon index must fit into the uint32 data field.
    if (full() || !runOpen_ || polygons_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return elements_.size();
    }
    // The span runs from the run start to the pool's end. Two polygons taken from one run
    // therefore share their first points, and the later one holds every point of the earlier.
    polygons_.push_back({runStart_, runLength()});
    Element& e = append(ElementKind::Polygon, layer, pen, lineStyle);
    // The point count is stored in g[2] as well, so it can be read without fetching the points.
    e.g[2] = static_cast<double>(runLength());
    e.data = static_cast<std::uint32_t>(polygons_.size() - 1);
    added(e);
    return elements_.size();
}

std::size_t ElementStore::addCopy(const ElementStore& from, const Element& e, int pen) {
    // A copy from this store is refused: appending to its pools could reallocate the memory that
    // `e` or the polygon views point into.
    if (full() || &from == this) {
        return elements_.size();
    }
    Element copy = e;
    // layerField is rebuilt as a positive value, so the copy is shown even when the source element
    // was hidden.
    copy.layerField = e.layer() + 1;
    copy.penField = pen;
    if (e.kind == ElementKind::Text) {
        const auto id = keepText(from.text(e));
        if (!id) {
            return elements_.size();
        }
        copy.data = *id;
    } else if (e.kind == ElementKind::Polygon) {
        const PolygonPoints p = from.polygon(e);
        // Any open run is closed, since the points appended below would otherwise join it.
        runOpen_ = false;
        polygons_.push_back({pointX_.size(), p.size()});
        pointX_.insert(pointX_.end(), p.x.begin(), p.x.end());
        pointY_.insert(pointY_.end(), p.y.begin(), p.y.end());
        copy.data = static_cast<std::uint32_t>(polygons_.size() - 1);
    }
    elements_.push_back(copy);
    added(elements_.back());
    return elements_.size();
}

std::size_t ElementStore::polygonBuilder(PolygonStep step, double countOrX, double y, int layer,
                                         int pen, int lineStyle) {
    if (full()) {
        return elements_.size();
    }
    switch (step) {
        case PolygonStep::Begin: {
            // This element is only kept until Finish; append() creates the stored one then.
            Element e;
            e.kind = ElementKind::Polygon;
            e.layerField = layer + 1;
            e.penField = pen;
            e.lineStyle = lineStyle;
            // A negative or NaN count becomes 0, so every Point step is then dropped; 3.9 becomes
            // 3.
            polygonRoom_ =
                static_cast<std::size_t>(std::max<std::int32_t>(0, truncToInt32(countOrX)));
            polygonUnderConstruction_ = e;
            // Starting a new run also abandons a polygon that was begun but not finished.
            beginPointRun();
            break;
        }
        case PolygonStep::Point:
            // Points beyond the count given at Begin are dropped.
            if (polygonUnderConstruction_ && runLength() < polygonRoom_) {
                addRunPoint(countOrX, y);
            }
            break;
        case PolygonStep::Finish:
            if (polygonUnderConstruction_) {
                const Element& e = *polygonUnderConstruction_;
                // One is subtracted from layerField because append() adds one again.
                addPolygonOfRun(e.layerField - 1, e.penField, e.lineStyle);
                // The builder state is cleared whether or not addPolygonOfRun accepted the
                // polygon.
                polygonUnderConstruction_.reset();
                runOpen_ = false;
            }
            break;
    }
    return elements_.size();
}

PolygonPoints ElementStore::polygon(const Element& e) const {
    // A non-polygon element or an unknown index yields empty columns.
    if (e.kind != ElementKind::Polygon || e.data >= polygons_.size()) {
        return {};
    }
    const PolygonSpan& span = polygons_[e.data];
    // The columns point into the pools, so any later point append can invalidate them.
    return {PointColumn(pointX_.data() + span.offset, span.count),
            PointColumn(pointY_.data() + span.offset, span.count)};
}

void DrawingInfoTexts::clear() {
    for (auto& s : slots_) {
        s.clear();
    }
}

void DrawingInfoTexts::set(std::size_t slot, std::string text) {
    // Slots out of range are ignored.
    if (slot < kSlots) {
        slots_[slot] = std::move(text);
    }
}

std::optional<std::string> DrawingInfoTexts::text(std::size_t slot) const {
    if (slot >= kSlots) {
        return std::nullopt;
    }
    const std::string& s = slots_[slot];
    // A slot holding "*" counts as absent, just like an empty slot.
    if (s.empty() || s == "*") {
        return std::nullopt;
    }
    return s;
}

std::array<std::optional<std::string>, DrawingInfoTexts::kSlots> DrawingInfoTexts::copyAll() const {
    std::array<std::optional<std::string>, kSlots> out;
    for (std::size_t i = 0; i < kSlots; ++i) {
        out[i] = text(i);
    }
    return out;
}

void ScaleStatistics::recordScale(std::int32_t key) {
    // Linear search, bounded by the 15 entries at most.
    for (Entry& e : entries_) {
        if (e.denominator == key) {
            ++e.count;
            return;
        }
    }
    // Once 15 denominators are held, new ones are dropped, while the counts of those already held
    // still grow.
    if (entries_.size() < kMaxEntries) {
        entries_.push_back({key, 1});
    }
}

std::size_t ScaleStatistics::listScales(std::int32_t* out, std::size_t max) const {
    if (out == nullptr) {
        // A null output makes this a size query.
        return entries_.size();
    }
    const std::size_t n = std::min(max, entries_.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = entries_[i].denominator;
    }
    return n;
}

double letterHeightForSizeCode(std::int32_t code) {
    static constexpr double kTable[7] = {0.1, 0.18, 0.25, 0.35, 0.5, 0.7, 1.0};
    // Code 8 gives 0.008 and code 250 gives 0.25.
    if (code >= 8) {
        return code * 0.001;
    }
    if (code >= 1) {
        return kTable[code - 1];
    }
    // Codes of 0 or below take code 1's height of 0.1.
    return kTable[0];
}

void DrawingModel::setLayerVisible(int layer, bool on) {
    // int64 keeps layer + 1 from overflowing for the largest int.
    const std::int64_t field = static_cast<std::int64_t>(layer) + 1;
    Element* elements = store.mutableElementArray();
    const std::size_t n = store.elementCount();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t f = elements[i].layerField;
        // Magnitudes are compared, so elements of the layer are matched whether shown or hidden;
        // for layer 3, 4 and -4 both match.
        if ((f < 0 ? -f : f) == field) {
            elements[i].layerField = static_cast<std::int32_t>(on ? field : -field);
        }
    }
    for (LayerEntry& entry : layers) {
        // Every entry with the number is updated, because layer numbers can repeat.
        if (entry.number == layer) {
            entry.visible = on ? 1 : 0;
        }
    }
}

const LayerEntry* DrawingModel::nextLayer(bool restart) {
    if (restart) {
        layerCursor_ = 0;
    }
    // Past the end, nullptr is returned until a call with restart.
    if (layerCursor_ >= layers.size()) {
        return nullptr;
    }
    return &layers[layerCursor_++];
}

std::size_t DrawingModel::visibleLayerCount() const {
    return static_cast<std::size_t>(
        std::count_if(layers.begin(), layers.end(), [](const LayerEntry& l) { return l.visible; }));
}

void applyLayerFlags(DrawingModel& model) {
    // One pass over the layers: a number is hidden when no entry with it is on.
    std::unordered_map<std::int64_t, bool> anyOn;
    for (const LayerEntry& entry : model.layers) {
        // operator[] inserts false on the first sight of a number, and any entry that is on turns
        // it true.
        bool& on = anyOn[entry.number];
        on = on || entry.visible != 0;
    }
    // Elements carry layer number + 1; numbers below 0 have no elements that could be hidden.
    // Layer numbers have three digits in the file, so a table serves; a set takes the rest.
    constexpr std::int64_t kTableSize = 4096;
    // The table is indexed by number + 1, the magnitude of layerField.
    std::vector<char> hiddenSmall(kTableSize, 0);
    std::unordered_set<std::int64_t> hiddenLarge;
    bool anyHidden = false;
    for (const auto& [number, on] : anyOn) {
        // Negative numbers are skipped because no element carries their field.
        if (!on && number >= 0) {
            anyHidden = true;
            if (number + 1 < kTableSize) {
                hiddenSmall[static_cast<std::size_t>(number + 1)] = 1;
            } else {
                hiddenLarge.insert(number + 1);
            }
        }
    }
    // Nothing is hidden, so the elements are left as they are; this function only ever hides and
    // never shows.
    if (!anyHidden) {
        return;
    }
    // One pass over the elements.
    Element* elements = model.store.mutableElementArray();
    const std::size_t n = model.store.elementCount();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t f = elements[i].layerField;
        const std::int64_t field = f < 0 ? -f : f;
        const bool hide = field < kTableSize ? hiddenSmall[static_cast<std::size_t>(field)] != 0
                                             : hiddenLarge.count(field) != 0;
        if (hide) {
            // For example, layer 5 off in all its entries turns field 6 into -6.
            elements[i].layerField = static_cast<std::int32_t>(-field);
        }
    }
}

}  // namespace planora
