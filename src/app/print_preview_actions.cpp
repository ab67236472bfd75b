// "Drucken mit Maßstab ...": opens the print preview (src/print_view) on the drawing shown, with
// the view's layers, pens and colours, the scale chosen in the measuring menu and the part of
// the drawing the window frames.
#include <QFileInfo>

#include "graphics_window.h"
#include "local_file_names.h"
#include "main_window.h"
#include "print_preview_dialog.h"
#include "status_texts.h"
#include "view_transform.h"

namespace planora {

void MainWindow::openPrintPreview() {
    if (!state_.drawing.loaded) {
        return;
    }
    PrintPreviewSource source;
    source.model = &state_.drawing;
    source.renderer = &state_.renderer;
    source.drawingDenominator = scaleDenominator_ > 0 ? scaleDenominator_ : 100;
    drawingExtents(state_.drawing.store, source.wholeDrawing);
    const ViewTransform& view = state_.view.displayedView();
    const WorldPoint a = deviceToWorld(view, 0, graphics_->height());
    const WorldPoint b = deviceToWorld(view, graphics_->width(), 0);
    if (b.x > a.x && b.y > a.y) {
        source.currentView = GeometryBox{a.x, a.y, b.x, b.y};
    }
    const QString path =
        fileNameFromLocal(QByteArray::fromStdString(state_.drawing.currentDrawingPath));
    source.filePath = path;
    source.fileName = QFileInfo(path).fileName();
    PrintPreviewDialog dialog(source,
                              PrintPreviewServices::desktop(state_.drawing, state_.renderer), this);
    connect(&dialog, &PrintPreviewDialog::printed, this,
            [this](const QString& message) { setStatusText(StatusMessagePart, message); });
    dialog.exec();
}

}  // namespace planora
