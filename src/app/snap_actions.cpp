// Snapping while the mouse moves: the "Fang ..." items of the "&Werkzeuge" menu switch the snap
// points on and off (remembered in the settings); the graphics window asks for the point under
// the mouse while the measuring mode or a measuring tool that takes points is on. The geometry
// lives in src/measure (hover_snap.h).
#include <QAction>

#include "element_cache.h"
#include "graphics_window.h"
#include "hover_snap.h"
#include "main_window.h"
#include "settings_store.h"
#include "status_texts.h"

namespace planora {

namespace {

// The settings value that keeps the snap points switched on.
const QString kSnapSetting = QStringLiteral("Fangpunkte");

SnapKind snapKindOf(int id) {
    switch (id) {
        case CmdToolSnapEndPoint:
            return SnapKind::EndPoint;
        case CmdToolSnapMidPoint:
            return SnapKind::MidPoint;
        case CmdToolSnapCentre:
            return SnapKind::Centre;
        case CmdToolSnapIntersection:
            return SnapKind::Intersection;
        default:
            return SnapKind::Nearest;
    }
}

// The tools whose clicks are points (the area by click and the angle between lines pick what
// lies under the click instead).
bool takesPoints(MeasureToolKind kind) {
    return kind == MeasureToolKind::Angle || kind == MeasureToolKind::AreaByPoints ||
           kind == MeasureToolKind::Length;
}

}  // namespace

void MainWindow::setUpSnapping() {
    if (const auto kept = settings_.readStringSetting(kSnapSetting)) {
        snapKinds_ = snapKindsFromText(kept->toStdString());
    }
    for (int id = CmdToolSnapEndPoint; id <= CmdToolSnapNearest; ++id) {
        if (QAction* a = commandAction(id)) {
            a->setCheckable(true);
            a->setChecked((snapKinds_ & snapBit(snapKindOf(id))) != 0);
        }
    }
    graphics_->setHoverSnap(
        [this](const WorldPoint& at, double unitsPerPixel) -> std::optional<SnapResult> {
            // The angle between lines shows the point of the line a click would pick.
            const bool lines =
                tool_ == Tool::Measure && measureTool_.kind() == MeasureToolKind::AngleOfLines;
            const bool wanted = (tool_ == Tool::Measure && takesPoints(measureTool_.kind())) ||
                                graphics_->measureSession().measuring();
            const SnapKinds kinds = lines ? snapBit(SnapKind::Nearest) : wanted ? snapKinds_ : 0;
            if (kinds == 0 || !state_.drawing.loaded) {
                return std::nullopt;
            }
            const std::shared_ptr<const ElementCache> cache = state_.renderer.elementCache();
            return hoverSnap(state_.drawing.store, cache.get(), {at.x, at.y},
                             kHoverSnapPixels * unitsPerPixel, kinds);
        });
}

void MainWindow::toggleSnap(int id) {
    const SnapKinds bit = snapBit(snapKindOf(id));
    snapKinds_ ^= bit;
    const bool on = (snapKinds_ & bit) != 0;
    if (QAction* a = commandAction(id)) {
        a->setChecked(on);
    }
    settings_.writeStringSetting(kSnapSetting, QString::fromStdString(snapKindsText(snapKinds_)));
    QString name = commandAction(id) ? commandAction(id)->text() : QString();
    name.remove(QLatin1Char('&'));
    setStatusText(StatusMessagePart, name + (on ? QStringLiteral(" an") : QStringLiteral(" aus")));
}

}  // namespace planora
