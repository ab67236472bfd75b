// Finding, inspecting and measuring in the main window: the find bar over the drawing, the
// inspect mode with its panel, the measuring tools (angle, areas, lengths) with their labels, the
// room table, and the cursor position in the status line. The logic lives in src/find and
// src/measure; this file wires it to the window.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QLocale>

#include "element_cache.h"
#include "element_info_panel.h"
#include "find_bar.h"
#include "graphics_window.h"
#include "main_window.h"
#include "rooms_dialog.h"
#include "status_texts.h"

namespace planora {

namespace {

// The elements near a box, from the element boxes the window's renderer keeps; every element
// when it keeps none or the box covers most of the drawing.
class CacheLocator final : public ElementLocator {
  public:
    // The locator holds a reference to the store, so it must not outlive it; toolClick builds a
    // fresh one on the stack for each click.
    CacheLocator(std::shared_ptr<const ElementCache> cache, const ElementStore& store)
        : cache_(std::move(cache)), store_(store) {}
    void elementsIn(const GeometryBox& box, std::vector<std::uint32_t>& out) const override {
        // The cache answers only when it matches this store and its query accepts the box;
        // otherwise every element index is returned as a candidate.
        if (cache_ && cache_->matches(store_) && cache_->query(WorldBox{box.xmin, box.ymin, box.xmax, box.ymax}, out)) {
            return;
        }
        // out is cleared so that each index appears exactly once, whatever it held before.
        out.clear();
        for (std::uint32_t i = 0; i < store_.elementCount(); ++i) {
            out.push_back(i);
        }
    }

  private:
    std::shared_ptr<const ElementCache> cache_;
    const ElementStore& store_;
};

// Pixels around a click within which an element counts as clicked.
constexpr double kPickPixels = 5.0;

}  // namespace

// Uses graphics_, so it must run after the graphics window exists; it builds the find bar, the
// rooms dialog and the hidden info dock, and routes cursor moves to the status line.
void MainWindow::createFindAndMeasure() {
    findBar_ = new FindBar(client_);
    findBar_->hide();
    connect(findBar_, &FindBar::hitChosen, this, [this](const TextHit& hit) {
        findMark_ = hit.box;
        // The margin passed grows with the hit's height, so small text is framed as closely as
        // large text.
        graphics_->zoomToBox(hit.box, 20.0 * (hit.box.ymax - hit.box.ymin));
        refreshOverlay();
    });
    connect(findBar_, &FindBar::heightChanged, this, &MainWindow::layoutChildren);
    // Closing drops the mark and lays the children out again, since the bar no longer takes
    // height.
    connect(findBar_, &FindBar::closed, this, [this] {
        findMark_.reset();
        refreshOverlay();
        layoutChildren();
    });
    roomsDialog_ = new RoomsDialog(this);
    connect(roomsDialog_, &RoomsDialog::roomChosen, this,
            [this](const GeometryBox& box) { graphics_->zoomToBox(box); });
    connect(roomsDialog_, &RoomsDialog::finished, this, &MainWindow::refreshOverlay);
    connect(roomsDialog_, &QDialog::finished, this, [this](int) { refreshOverlay(); });
    auto* dock = new QDockWidget(QStringLiteral("Eigenschaften"), this);
    dock->setObjectName(QStringLiteral("Eigenschaften"));
    infoPanel_ = new ElementInfoPanel(dock);
    dock->setWidget(infoPanel_);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    // Hiding the dock, for example with its close button, ends the inspect tool so clicks stop
    // picking elements.
    connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible && tool_ == Tool::Inspect) {
            endTool();
        }
    });
    infoDock_ = dock;
    connect(graphics_, &GraphicsWindow::cursorMoved, this, &MainWindow::showCursorPosition);
}

void MainWindow::openFindBar() {
    findBar_->open();
    // With nothing loaded, the bar gets a null drawing instead of the empty model.
    findBar_->setDrawing(state_.drawing.loaded ? &state_.drawing : nullptr);
    layoutChildren();
}

// Runs after every drawing install; the guards let it run before createFindAndMeasure has built
// the bar and the panel.
void MainWindow::drawingReplaced() {
    // Hits, picks and measured labels belong to the drawing that was shown.
    if (findBar_) {
        findBar_->setDrawing(state_.drawing.loaded ? &state_.drawing : nullptr);
    }
    findMark_.reset();
    pickMark_.reset();
    picked_.clear();
    measureTool_.clear();
    if (infoPanel_) {
        infoPanel_->showNothing();
    }
    refreshOverlay();
}

// For example, a factor of 0.01 gives metres, 1.0 gives centimetres, and 10 gives millimetres.
LengthUnit MainWindow::lengthUnit() const {
    return unitFactor_ < 0.1 ? LengthUnit::Metre
                             : unitFactor_ < 5.0 ? LengthUnit::Centimetre : LengthUnit::Millimetre;
}

void MainWindow::startInspecting() {
    // Ending the previous tool first clears its pick mark and finishes a running measurement
    // before the new tool starts.
    endTool();
    tool_ = Tool::Inspect;
    infoDock_->show();
    graphics_->setToolClick([this](const WorldPoint& at, bool dbl) { toolClick(at, dbl); });
    setStatusText(StatusMessagePart,
                  QStringLiteral("Eigenschaften: ein Element anklicken; wiederholte Klicks "
                                 "zeigen die Elemente darunter."));
}

void MainWindow::startMeasureTool(int id) {
    endTool();
    tool_ = Tool::Measure;
    // Any id not listed falls to area by click.
    const MeasureToolKind kind = id == CmdMeasureAngle          ? MeasureToolKind::Angle
                                 : id == CmdMeasureAngleOfLines ? MeasureToolKind::AngleOfLines
                                 : id == CmdMeasureAreaByPoints ? MeasureToolKind::AreaByPoints
                                 : id == CmdMeasureLength       ? MeasureToolKind::Length
                                                                : MeasureToolKind::AreaByClick;
    measureTool_.setKind(kind);
    graphics_->setToolClick([this](const WorldPoint& at, bool dbl) { toolClick(at, dbl); });
    const char* hint =
        kind == MeasureToolKind::Angle ? "Winkel: ersten Punkt klicken."
        : kind == MeasureToolKind::AngleOfLines ? "Winkel zwischen Linien: erste Linie klicken."
        : kind == MeasureToolKind::AreaByPoints
            ? "Fläche: Eckpunkte klicken, Doppelklick schließt die Fläche."
        : kind == MeasureToolKind::Length
            ? "Länge: Punkte klicken, Doppelklick beendet den Weg."
            : "Fläche: in eine geschlossene Umrandung klicken; \"+\" fügt hinzu, \"−\" zieht ab, "
              "Doppelklick beendet die Summe.";
    setStatusText(StatusMessagePart, QString::fromUtf8(hint));
}

void MainWindow::endTool() {
    tool_ = Tool::None;
    graphics_->setToolClick(nullptr);
    pickMark_.reset();
    measureTool_.finish();
    refreshOverlay();
}

void MainWindow::toolClick(const WorldPoint& at, bool doubleClick) {
    const ElementStore& store = state_.drawing.store;
    const CacheLocator locator(state_.renderer.elementCache(), store);
    if (tool_ == Tool::Inspect) {
        // Repeated clicks on one spot walk through the elements lying on top of each other.
        const double reach = kPickPixels * graphics_->unitsPerPixel();
        // A click counts as the same spot within half the reach in each axis: with reach 1, an
        // offset of 0.4 cycles the list, and 0.6 picks again.
        const bool sameSpot = !picked_.empty() && std::abs(at.x - pickedAt_.x) <= reach / 2 &&
                              std::abs(at.y - pickedAt_.y) <= reach / 2;
        if (sameSpot) {
            // The index wraps, so with three elements the fourth click shows the first again.
            pickedShown_ = (pickedShown_ + 1) % picked_.size();
        } else {
            picked_ = pickElements(store, {at.x, at.y}, reach, &locator);
            pickedAt_ = at;
            pickedShown_ = 0;
        }
        if (picked_.empty()) {
            infoPanel_->showNothing();
            pickMark_.reset();
            setStatusText(StatusMessagePart, QStringLiteral("Hier liegt kein Element."));
        } else {
            const std::size_t index = picked_[pickedShown_].element;
            const Element& e = store.elements()[index];
            infoPanel_->showElement(state_.drawing, index, scaleDenominator_, lengthUnit(),
                                    state_.renderer.penColour(e.penField), pickedShown_,
                                    picked_.size());
            const auto m = measureElement(store, e);
            // The mark shows only when measureElement yields a box for the element.
            pickMark_ = m ? std::optional(m->box) : std::nullopt;
        }
        refreshOverlay();
        return;
    }
    if (tool_ != Tool::Measure) {
        return;
    }
    // Scale, unit and decimals are handed over on every click, so changes made since the last
    // click apply to the next value.
    measureTool_.setUnits(scaleDenominator_, lengthUnit(), decimals_);
    measureTool_.setPickReach(kPickPixels * graphics_->unitsPerPixel());
    // A double click closes the current measurement and reports its result; a single click adds a
    // point or picks a line or outline.
    const std::string text = doubleClick ? measureTool_.finish()
                                         : measureTool_.click(store, {at.x, at.y}, &locator);
    setStatusText(StatusMessagePart, QString::fromStdString(text));
    refreshOverlay();
}

void MainWindow::copyMeasurements() {
    const QString text = QString::fromStdString(measureTool_.clipboardText());
    if (text.isEmpty()) {
        setStatusText(StatusMessagePart, QStringLiteral("Es gibt keine Messwerte zu kopieren."));
        return;
    }
    QApplication::clipboard()->setText(text);
    setStatusText(StatusMessagePart, QStringLiteral("Messwerte in die Zwischenablage kopiert."));
}

void MainWindow::clearMeasurements() {
    measureTool_.clear();
    refreshOverlay();
    setStatusText(StatusMessagePart, QString());
}

void MainWindow::showRooms() {
    if (!state_.drawing.loaded) {
        return;
    }
    // A scale denominator that is not positive is replaced by 100.
    roomsDialog_->start(state_.drawing, scaleDenominator_ > 0 ? scaleDenominator_ : 100);
    roomsDialog_->show();
    roomsDialog_->raise();
}

void MainWindow::refreshOverlay() {
    DrawingOverlay overlay;
    // A find hit takes precedence over the inspect pick; only one box is marked at a time.
    overlay.marked = findMark_ ? findMark_ : pickMark_;
    for (const MeasureLabel& label : measureTool_.labels()) {
        overlay.labels.push_back({label.at, QString::fromStdString(label.text)});
        overlay.outlines.insert(overlay.outlines.end(), label.outline.begin(),
                                label.outline.end());
    }
    overlay.pending = measureTool_.pendingPoints();
    // Rooms are tinted only while the dialog is visible, which is why its finished signal
    // refreshes the overlay.
    if (roomsDialog_ && roomsDialog_->isVisible()) {
        for (const Room& room : roomsDialog_->rooms()) {
            overlay.tinted.push_back(room.region.outer);
            overlay.tinted.insert(overlay.tinted.end(), room.region.holes.begin(),
                                  room.region.holes.end());
        }
    }
    graphics_->setOverlay(std::move(overlay));
}

void MainWindow::showCursorPosition(const WorldPoint& at) {
    // The measuring mode has part 0 for its own texts.
    if (!state_.drawing.loaded || graphics_->measureSession().measuring()) {
        return;
    }
    // The position shows in part 0 while nothing else is said there.
    const QString current = statusText(StatusMessagePart);
    // The position overwrites only an empty part or its own earlier text, so hints and warnings
    // stay until something clears them.
    if (!current.isEmpty() && current != coordinatesText_) {
        return;
    }
    const LengthUnit unit = lengthUnit();
    const double f = unitsPerDrawingUnit(unit, scaleDenominator_ > 0 ? scaleDenominator_ : 100);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString name = QString::fromLatin1(unitName(unit));
    // German number format: with two decimals, x = 1234.5 units shows as "1.234,50".
    coordinatesText_ = QStringLiteral("x = %1 %3   y = %2 %3")
                           .arg(german.toString(at.x * f, 'f', decimals_),
                                german.toString(at.y * f, 'f', decimals_), name);
    setStatusText(StatusMessagePart, coordinatesText_);
}

}  // namespace planora
