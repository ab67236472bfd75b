// The print preview's picture of the paper: the sheets with their keys over the drawing, the
// sheets left out crossed and greyed. A drag moves the drawing on the paper (or, while a window
// is being chosen, frames the part to print); a click on a sheet leaves it out or takes it back.
// During a drag the drawing's picture is moved as it is, never drawn again.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

#include "preview_geometry.h"
#include "preview_picture.h"

namespace planora {

class PreviewCanvas final : public QWidget {
    Q_OBJECT

  public:
    enum class Mode { MoveDrawing, ChooseWindow };

    explicit PreviewCanvas(QWidget* parent = nullptr);

    // The worker that draws the drawing's pictures (owned by the caller, outliving the canvas'
    // use of it); none shows the paper without the drawing.
    void setPictureWorker(PreviewPictureWorker* worker);
    // The layout to show. While a drag goes on the frame stays where the drag began, moved
    // with the pointer; otherwise the preview is fitted anew.
    void showLayout(const PrintSettings& settings, const PrintLayout& layout,
                    PreviewColours colours);
    // No layout: the message instead of the sheets.
    void showMessage(const QString& message);
    void setMode(Mode mode);
    Mode mode() const { return mode_; }

    // For the window and its tests.
    const std::optional<PreviewGeometry>& geometry() const { return geometry_; }
    const PreviewFrame& frame() const { return frame_; }
    bool dragging() const { return dragging_; }
    // The pixel size of the picture asked for last (it follows the fit, not the drag).
    const std::optional<PreviewPictureRequest>& pictureAskedFor() const { return asked_; }

  signals:
    void sheetClicked(const QString& key);
    // The drawing dragged by (dx, dy) pixels from where the drag began.
    void drawingDragged(double dx, double dy, bool finished);
    void windowChosen(const planora::PreviewRect& pixels);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void refit();
    void askForPicture();
    void pictureReady(const PreviewPictureRequest& request, const QImage& picture);
    void paintSheets(QPainter& painter, bool paperOnly) const;
    void endDrag();

    PreviewPictureWorker* worker_ = nullptr;
    std::optional<PrintSettings> settings_;
    std::optional<PreviewGeometry> geometry_;
    PreviewColours colours_ = PreviewColours::Colour;
    PreviewFrame frame_;
    QString message_;
    Mode mode_ = Mode::MoveDrawing;

    QImage picture_;  // the drawing's picture and what it shows
    std::optional<PreviewPictureRequest> shown_;
    std::optional<PreviewPictureRequest> asked_;

    std::optional<QPoint> pressedAt_;
    QPoint pointer_;
    bool dragging_ = false;
    PreviewFrame dragStartFrame_;
};

}  // namespace planora
