// The graphics window: shows the current drawing through the renderer and turns mouse input into
// view operations (zoom window with its rubber band, wheel zoom about the cursor, panning with
// the middle button, Shift and Ctrl clicks). The main window carries out its menu commands on it.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "drawing_overlay.h"
#include "measuring.h"
#include "snap_geometry.h"
#include "view_colours.h"
#include "viewer_state.h"

namespace planora {

class GraphicsWindow : public QWidget {
    Q_OBJECT
  public:
    explicit GraphicsWindow(ViewerState& state, QWidget* parent = nullptr);
    ~GraphicsWindow() override;

    // Commands of the main window.
    void zoomAll();          // "&Alles"
    void startZoomWindow();  // "&Fenster": cancels a zoom window in progress, then starts one
    void zoomPrevious();     // "&Vorher"
    void redraw();           // "&Bild neuzeichnen": repaint everything
    // Wheel zoom about a point given in global (screen) coordinates; factor 0.8 or 1.25.
    void zoomAtGlobalPoint(const QPoint& globalPos, double factor);
    // Keyboard zoom: the factor of a wheel step (1.25 or 0.8) about the window's centre.
    void zoomAtCentre(double factor);
    // Keyboard pan: shows what lies in the arrow's direction (Left moves the drawing right), by
    // the step of a Ctrl + click at the middle of the opposite edge.
    void panTowards(Qt::ArrowType edge);
    // Esc: ends a zoom window in progress; false when there was none.
    bool cancelZoomWindow();
    // After a successful load: forget what belonged to the previous drawing and zoom to all.
    void drawingLoaded();
    // After colours or layers changed: repaint with the new state.
    void drawingChanged();
    // The view colours of the window's picture (the other outputs keep the configured ones).
    void setViewColours(ViewColours scheme);
    ViewColours viewColours() const;

    // Whole pictures of large drawings are drawn on a worker thread; meanwhile the previous
    // picture shows moved and scaled to the new view. finishPictures() waits until the worker
    // no longer reads the drawing: call it before the drawing is changed or replaced.
    void finishPictures();
    // Whether the picture on screen is the exact one for the current view.
    bool pictureExact() const;
    // On by default; off draws every picture on the window's thread.
    void setPictureWorkerEnabled(bool enabled);

    bool zoomWindowActive() const;
    // The drawing point of the last plain left click (nothing before the first).
    std::optional<WorldPoint> lastClickWorld() const;

    // Measuring commands of the main window: "Endpunkt" to "Schnittpunkt", "Texte zeigen",
    // "Meßmodus abschalten"; the refresh of the snap list after colour or layer changes.
    void startMeasuring();
    void startShowingTexts();
    void endMeasuring();
    void refreshSnapList();
    // Units, decimals and scale of the measured values, the anchor and the current hit.
    MeasureSession& measureSession();

    // What is drawn over the drawing (the find bar's hit, measured figures, rooms); repaints.
    void setOverlay(DrawingOverlay overlay);
    const DrawingOverlay& overlay() const { return overlay_; }
    // Shows the box with a margin of a tenth of its size (at least `minimumSize` drawing units
    // across), as "Zoom > Fenster" would; "Zoom > Vorher" goes back.
    void zoomToBox(const GeometryBox& box, double minimumSize = 0.0);
    // A tool that takes left clicks (the inspect mode, the measuring tools): while one is set,
    // a plain left click goes to it with the drawing point under the mouse instead of to the
    // view; `doubleClick` tells a double click. None: clicks are the view's again.
    using ToolClick = std::function<void(const WorldPoint& at, bool doubleClick)>;
    void setToolClick(ToolClick tool);
    bool toolActive() const { return static_cast<bool>(toolClick_); }
    // Snapping while the mouse moves (the snap points the "Werkzeuge" menu switches on): asked
    // with the drawing point under the mouse and the drawing units per pixel, it answers the
    // point to snap to, or none. The point shows with the marker of its kind; a tool's click
    // takes it, and the measuring mode measures to it when it beats the mode's own point.
    using HoverSnap =
        std::function<std::optional<SnapResult>(const WorldPoint& at, double unitsPerPixel)>;
    void setHoverSnap(HoverSnap snap);
    // The snap point whose marker is shown, if one is.
    std::optional<SnapResult> shownSnap() const { return shownSnap_; }
    // Drawing units per pixel at the current zoom.
    double unitsPerPixel() const;

    // The cursor stack of ten saved cursors.
    void pushCursor(const QCursor& cursor);
    void popCursor();
    // The default cursor, at the bottom of the stack.
    const QCursor& frameCursor() const;

  signals:
    // A text for a part of the main window's status line ("Fenster zoomen: 1. Punkt", ...).
    void statusTextRequested(int part, const QString& text);
    // A right click: the main window shows the context menu "drittes" there and routes its
    // commands.
    void contextMenuRequested(const QPoint& globalPos);
    // A left click hands the keyboard focus to the main window.
    void focusToMainWindowRequested();
    // The measured text for the tooltip next to the cursor (empty: hide the tooltip).
    void measureTextChanged(const QString& text);
    // The drawing point under the mouse, as it moves.
    void cursorMoved(const planora::WorldPoint& at);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;  // the snap marker goes with the mouse

  private:
    struct Private;
    std::unique_ptr<Private> d;
    const ViewTransform& displayedView() const;
    bool drawingShown() const;
    std::optional<SnapResult> askSnap(int x, int y) const;
    std::optional<OtherSnap> otherSnap(const std::optional<SnapResult>& snap) const;
    void showSnap(const std::optional<SnapResult>& snap);

    DrawingOverlay overlay_;
    ToolClick toolClick_;
    HoverSnap hoverSnap_;
    std::optional<SnapResult> shownSnap_;
};

}  // namespace planora
