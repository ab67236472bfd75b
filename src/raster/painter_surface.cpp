/*
 * Drives a QPainter for the renderer, and where it can, writes pixels straight into the painter's
 * image. The constructor saves the painter's state and allows direct writes only for a 32-bit
 * QImage on the raster engine with an identity transform, SourceOver and full opacity, clipped to
 * at most one rectangle. Once setDirectPixels turns it on, lines, circles and arcs that fit inside
 * that rectangle are plotted from pixel stamps, and everything else goes through QPainter. setPen
 * only records the pen, and applyPen builds the QPen just before QPainter draws. bandSurface and
 * blankCopy give other threads a surface over some rows of the same memory, or over a zeroed twin
 * image.
 */
#include "painter_surface.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPolygon>
#include <QTransform>
#include <QVector>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace planora {

// The lowest byte is red, the next green, the next blue, and the top byte is ignored: 0x0000FF
// gives red 255 and 0xFF0000 gives blue 255.
QColor colourFromColorref(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

PainterSurface::PainterSurface(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {
    // Paired with the restore in the destructor, so the hints, brush and background mode set here
    // do not outlive the surface.
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setBrush(Qt::NoBrush);
    painter_.setBackgroundMode(Qt::TransparentMode);
    // Until the first element pen: solid black, one pixel.
    setPen(0x000000, DashStyle::Solid);
    applyPen();
    lineBuffer_.reserve(1);

    // Pixels can be written directly only where QPainter itself would write an opaque pen
    // colour unchanged into a 32-bit pixel at the same device position.
    QPaintDevice* device = painter_.device();
    if (device != nullptr && device->devType() == QInternal::Image &&
        painter_.paintEngine() != nullptr &&
        painter_.paintEngine()->type() == QPaintEngine::Raster) {
        auto* image = static_cast<QImage*>(device);
        const QImage::Format f = image->format();
        if ((f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
             f == QImage::Format_ARGB32_Premultiplied) &&
            painter_.deviceTransform().isIdentity() &&
            painter_.compositionMode() == QPainter::CompositionMode_SourceOver &&
            painter_.opacity() == 1.0) {
            // Pixels may be written where the painter could write them: the image, or the one
            // rectangle it is clipped to (a window strip drawn anew). Other clips are left to
            // QPainter.
            QRect limit = image->rect();
            bool clipUsable = true;
            // A clipped surface keeps direct writes inside its clip, but it refuses bands and
            // blank copies.
            clipped_ = painter_.hasClipping();
            if (clipped_) {
                const QRegion clip = painter_.clipRegion();
                // A clip of several rectangles disables direct writes, since its bounding
                // rectangle would cover pixels the painter may not touch.
                clipUsable = clip.rectCount() == 1;
                limit = limit.intersected(clip.boundingRect());
            }
            // The painter writes into this very buffer (it is not detached while painted).
            bits_ = const_cast<uchar*>(static_cast<const QImage*>(image)->constBits());
            bytesPerLine_ = image->bytesPerLine();
            imageWidth_ = image->width();
            imageHeight_ = image->height();
            imageFormat_ = f;
            directLeft_ = limit.left();
            directTop_ = limit.top();
            // Right and bottom are exclusive: a 640-pixel-wide image has QRect right() 639, so
            // directRight_ is 640.
            directRight_ = limit.right() + 1;
            directBottom_ = limit.bottom() + 1;
            // This only permits direct writes; direct_ stays false until setDirectPixels(true).
            directPossible_ = bits_ != nullptr && clipUsable && !limit.isEmpty();
        }
    }
}

PainterSurface::~PainterSurface() {
    painter_.restore();
}

namespace {

// One band of a PainterSurface's image: a second image over the same pixel memory with a
// painter of its own, clipped to the band's rows, so that two threads can draw on the picture
// at once without either writing into the other's rows. Or a blank image of its own of the
// same size and format, for a part of the elements drawn on another thread.
class PainterBand final : public DrawingSurface {
  public:
    // The QImage is made over the caller's buffer, so the band draws into the parent's pixels, and
    // that buffer must outlive the band.
    PainterBand(uchar* bits, int imageWidth, int imageHeight, qsizetype bytesPerLine,
                QImage::Format format, const QRect& rows, int width, int height)
        : image_(bits, imageWidth, imageHeight, bytesPerLine, format), painter_(&image_) {
        // The clip is set before the inner PainterSurface is made, so that surface sees it and
        // limits its direct writes to these rows.
        painter_.setClipRect(rows);
        surface_ = std::make_unique<PainterSurface>(painter_, width, height);
    }
    PainterBand(QImage blank, int width, int height) : image_(std::move(blank)), painter_(&image_) {
        surface_ = std::make_unique<PainterSurface>(painter_, width, height);
    }

    int width() const override { return surface_->width(); }
    int height() const override { return surface_->height(); }
    void setPen(std::uint32_t colour, DashStyle style) override { surface_->setPen(colour, style); }
    void moveTo(int x, int y) override { surface_->moveTo(x, y); }
    void lineTo(int x, int y) override { surface_->lineTo(x, y); }
    void drawLines(std::span<const DeviceLine> lines) override { surface_->drawLines(lines); }
    void drawEllipse(int left, int top, int right, int bottom) override {
        surface_->drawEllipse(left, top, right, bottom);
    }
    void drawArc(int left, int top, int right, int bottom, int xs, int ys, int xe,
                 int ye) override {
        surface_->drawArc(left, top, right, bottom, xs, ys, xe, ye);
    }
    void drawText(int x, int y, std::string_view utf8, int pixelHeight, int escapement) override {
        surface_->drawText(x, y, utf8, pixelHeight, escapement);
    }
    void fillPolygon(std::span<const DevicePoint> points, std::uint32_t colour) override {
        surface_->fillPolygon(points, colour);
    }
    bool beginDirectPixels() override { return surface_->beginDirectPixels(); }
    void endDirectPixels() override { surface_->endDirectPixels(); }
    std::optional<DirectRaster> directRaster() override { return surface_->directRaster(); }

  private:
    QImage image_;
    // Declared after image_, so the painter is made on the finished image and ended before the
    // image is destroyed.
    QPainter painter_;
    std::unique_ptr<PainterSurface> surface_;  // destroyed first: it restores the painter
};

}  // namespace

std::unique_ptr<DrawingSurface> PainterSurface::bandSurface(int top, int bottom) {
    // Also refuses an empty or out-of-range row span: top 5 with bottom 5, or bottom above the
    // image height, gives null.
    if (!directPossible_ || clipped_ || top < 0 || bottom > imageHeight_ || top >= bottom) {
        return nullptr;
    }
    // The band spans the full image width and keeps this surface's logical width and height, so
    // callers use the same coordinates as on the whole picture.
    return std::make_unique<PainterBand>(bits_, imageWidth_, imageHeight_, bytesPerLine_,
                                         imageFormat_, QRect(0, top, imageWidth_, bottom - top),
                                         width_, height_);
}

std::unique_ptr<DrawingSurface> PainterSurface::blankCopy() {
    if (!directPossible_ || clipped_) {
        return nullptr;
    }
    QImage blank(imageWidth_, imageHeight_, imageFormat_);
    // A null image means the allocation failed; the caller then gets null, as when direct writes
    // are impossible.
    if (blank.isNull()) {
        return nullptr;
    }
    // Every byte 0: fill() would make the pixels of an RGB32 image opaque black.
    std::memset(blank.bits(), 0, static_cast<std::size_t>(blank.sizeInBytes()));
    return std::make_unique<PainterBand>(std::move(blank), width_, height_);
}

bool PainterSurface::setDirectPixels(bool on) {
    // Turning direct writes on fails whenever the constructor or setLineWidth ruled them out.
    direct_ = on && directPossible_;
    return direct_;
}

std::optional<DirectRaster> PainterSurface::directRaster() {
    if (!direct_) {
        return std::nullopt;
    }
    DirectRaster raster;
    raster.pixels = reinterpret_cast<std::uint32_t*>(bits_);
    // The stride is counted in 32-bit pixels: 2560 bytes per line gives 640.
    raster.stride = static_cast<std::ptrdiff_t>(bytesPerLine_ / 4);
    raster.left = directLeft_;
    raster.top = directTop_;
    raster.right = directRight_;
    raster.bottom = directBottom_;
    raster.imageWidth = imageWidth_;
    raster.imageHeight = imageHeight_;
    raster.stamps = &pixelStamps();
    return raster;
}

void PainterSurface::setPen(std::uint32_t colour, DashStyle style) {
    // An unchanged pen keeps penApplied_, so QPainter is not given the same pen again.
    if (colour == penColour_ && style == penStyle_) {
        return;
    }
    penColour_ = colour;
    penStyle_ = style;
    penApplied_ = false;
    // Computed here because direct plots never go through applyPen.
    penPixel_ = rasterPixel(colour);
}

void PainterSurface::setLineWidth(int pixels) {
    lineWidth_ = std::max(1, pixels);
    // Only the constructor sets directPossible_ to true, so after a width above 1, direct writes
    // stay off even if the width later returns to 1.
    if (lineWidth_ > 1) {
        directPossible_ = false;
        direct_ = false;
    }
    penApplied_ = false;
}

void PainterSurface::applyPen() {
    if (!penApplied_) {
        pen_ = elementPen(penColour_, penStyle_);
        if (lineWidth_ > 1) {
            pen_.setWidth(lineWidth_);
        }
        painter_.setPen(pen_);
        penApplied_ = true;
    }
}

bool PainterSurface::directFits(int left, int top, int right, int bottom) const {
    // The box must lie at least m pixels inside the writable rectangle on every side. With
    // directRight_ 640, the box's right edge may reach at most 639 - m.
    constexpr int m = PixelStamps::kMargin;
    return left - m >= directLeft_ && top - m >= directTop_ && right + m < directRight_ &&
           bottom + m < directBottom_;
}

void PainterSurface::plot(int x, int y, std::span<const StampPixel> pixels) {
    const std::uint32_t value = penPixel_;
    for (const StampPixel& p : pixels) {
        // Each stamp pixel is an offset from (x, y), and its row is found by the byte stride. This
        // relies on the caller having checked directFits for the shape's box.
        auto* row = reinterpret_cast<std::uint32_t*>(bits_ + (y + p.dy) * bytesPerLine_);
        row[x + p.dx] = value;
    }
}

void PainterSurface::drawOneLine(int x1, int y1, int x2, int y2) {
    if (direct_ &&
        directFits(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) {
        std::span<const StampPixel> pixels;
        // When no stamp exists for this style and offset, the line falls through to QPainter.
        if (pixelStamps().line(penStyle_, x2 - x1, y2 - y1, pixels)) {
            plot(x1, y1, pixels);
            return;
        }
    }
    // The pen is built only on this path, so runs of direct lines never touch QPainter's pen.
    applyPen();
    painter_.drawLine(x1, y1, x2, y2);
}

void PainterSurface::moveTo(int x, int y) {
    current_ = QPoint(x, y);
}

void PainterSurface::lineTo(int x, int y) {
    drawOneLine(current_.x(), current_.y(), x, y);
    // Keeps chained lineTo calls joined end to end.
    current_ = QPoint(x, y);
}

void PainterSurface::drawLines(std::span<const DeviceLine> lines) {
    if (lines.empty()) {
        return;
    }
    // Lines are drawn one by one here, so each can use a stamp and only the ones that do not fit
    // fall back to QPainter.
    if (direct_) {
        for (const DeviceLine& l : lines) {
            drawOneLine(l.x1, l.y1, l.x2, l.y2);
        }
    } else {
        // Each line of the call starts its dash pattern afresh, as a line of its own would.
        lineBuffer_.resize(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lineBuffer_[i] = QLine(lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2);
        }
        applyPen();
        painter_.drawLines(lineBuffer_.data(), static_cast<int>(lineBuffer_.size()));
    }
    // Leaves the current point where a final lineTo would have left it.
    current_ = QPoint(lines.back().x2, lines.back().y2);
}

void PainterSurface::drawEllipse(int left, int top, int right, int bottom) {
    const QRect box = normalisedBox(left, top, right, bottom);
    // Stamps exist only for circles, so the direct path requires a square box.
    if (direct_ && box.width() == box.height() &&
        directFits(box.left(), box.top(), box.left() + box.width(), box.top() + box.height())) {
        std::span<const StampPixel> pixels;
        if (pixelStamps().circle(penStyle_, box.width(), pixels)) {
            plot(box.left(), box.top(), pixels);
            return;
        }
    }
    applyPen();
    painter_.drawEllipse(box);
}

void PainterSurface::drawArc(int left, int top, int right, int bottom, int xs, int ys, int xe,
                             int ye) {
    const QRect box = normalisedBox(left, top, right, bottom);
    if (direct_ && box.width() == box.height() &&
        directFits(box.left(), box.top(), box.left() + box.width(), box.top() + box.height())) {
        std::span<const StampPixel> pixels;
        // The arc's end points are passed relative to the box's top-left corner, the same origin
        // plot uses.
        if (pixelStamps().arc(penStyle_, box.width(), xs - box.left(), ys - box.top(),
                              xe - box.left(), ye - box.top(), pixels)) {
            plot(box.left(), box.top(), pixels);
            return;
        }
    }
    applyPen();
    paintArc(painter_, box, xs, ys, xe, ye);
}

const QFont& PainterSurface::fontForHeight(int pixelHeight) {
    // One font is kept per pixel height and never dropped, so texts that repeat a height reuse it.
    auto it = fonts_.find(pixelHeight);
    if (it == fonts_.end()) {
        // Variable pitch, Swiss family, default weight: "Arial" or a metric twin of it.
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(pixelHeight);
        font.setKerning(false);
        font.setStyleStrategy(QFont::NoAntialias);
        it = fonts_.insert(pixelHeight, font);
    }
    return it.value();
}

void PainterSurface::drawText(int x, int y, std::string_view utf8, int pixelHeight,
                              int escapement) {
    if (pixelHeight == 0 || utf8.empty()) {
        return;
    }
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // One line as it stands: control characters (tabs, line breaks) show as blanks.
    for (QChar& ch : text) {
        // Characters below 0x20 become spaces, so a tab or line break never splits or skips text.
        if (ch.unicode() < 0x20) {
            ch = QLatin1Char(' ');
        }
    }
    applyPen();
    // Through long: the absolute value of INT_MIN does not fit an int.
    const int height = static_cast<int>(
        std::min(std::abs(static_cast<long long>(pixelHeight)), static_cast<long long>(INT_MAX)));
    // The font is set again only when the height changes from the last text drawn.
    if (height != selectedFontHeight_) {
        painter_.setFont(fontForHeight(height));
        selectedFontHeight_ = height;
    }
    // The anchor y is the top of the text, while QPainter's point form of drawText takes the
    // baseline, so the ascent is added.
    const int ascent = painter_.fontMetrics().ascent();
    // The escapement is in tenths of a degree, and any multiple of 3600 is a whole turn. 900
    // rotates by -90 degrees, so on the y-down device the text runs upward.
    if (escapement % 3600 == 0) {
        painter_.drawText(QPoint(x, y + ascent), text);
        return;
    }
    const QTransform base = painter_.worldTransform();
    QTransform t = base;
    t.translate(x, y);
    t.rotate(-(escapement / 10.0));  // negating the int would overflow for INT_MIN
    painter_.setWorldTransform(t);
    painter_.drawText(QPoint(0, ascent), text);
    // Restores the saved transform so that later figures are not rotated.
    painter_.setWorldTransform(base);
}

void PainterSurface::fillPolygon(std::span<const DevicePoint> points, std::uint32_t colour) {
    if (points.empty()) {
        return;
    }
    QPolygon polygon(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        polygon[static_cast<int>(i)] = QPoint(points[i].x, points[i].y);
    }
    // The outline pen is removed for the fill, and penApplied_ is cleared so the next applyPen
    // restores the element's pen. The brush goes back to NoBrush so that later ellipses and arcs
    // stay unfilled.
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colourFromColorref(colour));
    // With odd-even filling, areas where the polygon overlaps itself alternate between filled and
    // empty.
    painter_.drawPolygon(polygon, Qt::OddEvenFill);
    painter_.setBrush(Qt::NoBrush);
    penApplied_ = false;
}

}  // namespace planora
