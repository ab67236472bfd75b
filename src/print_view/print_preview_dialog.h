// "Drucken mit Maßstab": the print preview window. Printer, paper, orientation and copies; the
// scale (the standard scales, as drawn, a typed 1:n, fit to the page) with the scale printed
// always shown; what to print (the whole drawing, the current view or a window dragged in the
// preview); colours; overlap, marks, key line and title strip. The preview shows the sheets over
// the drawing; a drag moves the drawing on the paper, a click leaves a sheet out or takes it
// back. Prints and writes PDF files through the scaled print output, and remembers the choices
// and calibration per printer.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "preview_geometry.h"
#include "scaled_print.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace planora {

class DrawingModel;
class PreviewCanvas;
class PreviewPictureWorker;
class Renderer;

// What the preview prints from.
struct PrintPreviewSource {
    const DrawingModel* model = nullptr;
    const Renderer* renderer = nullptr;  // pens, palette and element boxes of the view
    int drawingDenominator = 100;        // the scale chosen for the drawing (1:n)
    GeometryBox wholeDrawing;            // the drawing's extents
    std::optional<GeometryBox> currentView;
    QString fileName;  // as shown in key lines and titles
    QString filePath;  // the drawing file itself, never written over
};

// The outside world of the window, replaceable so that tests run without printers or people.
struct PrintPreviewServices {
    std::function<std::vector<PrintQueue>()> queues;
    std::function<ScaledPrintResult(const ScaledPrintOptions&, const QString& queue,
                                    const PrintProgress&)>
        print;
    std::function<ScaledPrintResult(const ScaledPrintOptions&, const QString& path,
                                    const PrintProgress&)>
        writePdf;
    std::function<ScaledPrintResult(const QString& queue, double widthMm, double heightMm)>
        printCross;
    // The PDF file to write (empty: cancelled), proposing `proposed`.
    std::function<QString(QWidget* parent, const QString& proposed)> askPdfPath;
    // What the ruler shows for the test cross's 100 mm in X and in Y; none: cancelled.
    std::function<std::optional<std::pair<double, double>>(QWidget* parent, const QString& queue)>
        askMeasured;
    // A message for the user; `error` for a failure.
    std::function<void(QWidget* parent, const QString& text, bool error)> tell;

    // The printers, print output of `model` as `renderer` shows it, file dialog and message
    // boxes of the desktop.
    static PrintPreviewServices desktop(const DrawingModel& model, const Renderer& renderer);
};

class PrintPreviewDialog final : public QDialog {
    Q_OBJECT

  public:
    PrintPreviewDialog(const PrintPreviewSource& source, PrintPreviewServices services,
                       QWidget* parent = nullptr);
    ~PrintPreviewDialog() override;

    // The options a print would use now; none (with the German reason in statusText()) when
    // the choices give no print.
    std::optional<ScaledPrintOptions> currentOptions() const;
    QString currentQueue() const;
    QString statusText() const;
    PreviewCanvas* canvas() const { return canvas_; }
    // Waits until the preview's drawing picture is there (tests, benchmarks).
    void finishPicture();

  signals:
    // After a successful print or PDF: the line for the main window's status.
    void printed(const QString& message);

  public slots:
    void print();
    void saveAsPdf();
    void calibrate();

  protected:
    void done(int result) override;

  private:
    void buildControls();
    QWidget* buildPaperBox();
    QWidget* buildScaleBox();
    QWidget* buildMarksBox();
    QLayout* buildButtons();
    void fillQueues();
    void queueChosen();
    void fillPapers(const PrintQueue& queue, const QString& wanted);
    void applyMemory(const QueueMemory& memory);
    QueueMemory memoryFromChoices() const;
    void rememberChoices();
    void areaChosen(int index);
    void scaleEdited();
    std::optional<PrintScale> chosenScale(QString* error) const;
    PrintColourMode colourMode() const;
    // Lays out anew and shows it; `shapeChanged` drops the sheets left out (their keys would
    // name other sheets).
    void relayout(bool shapeChanged);
    void sheetClicked(const QString& key);
    void drawingDragged(double dx, double dy, bool finished);
    void windowChosen(const PreviewRect& pixels);
    PrintProgress progressFor(const QString& text);
    void showCalibration();

    PrintPreviewSource source_;
    PrintPreviewServices services_;
    std::vector<PrintQueue> queues_;
    QString shownQueue_;  // the queue whose choices the controls hold
    QueueMemory memory_;  // of shownQueue_ (calibration factors included)

    GeometryBox area_;
    double offsetXMm_ = 0.0, offsetYMm_ = 0.0;
    double dragStartX_ = 0.0, dragStartY_ = 0.0;
    bool dragStarted_ = false;
    std::set<std::string> leftOut_;
    std::optional<PrintLayout> layout_;
    QString status_;
    bool filling_ = false;  // controls are being filled: no relayout per control

    QComboBox* printer_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QComboBox* scale_ = nullptr;
    QLabel* effective_ = nullptr;
    QComboBox* area_box_ = nullptr;
    QComboBox* colours_ = nullptr;
    QDoubleSpinBox* overlap_ = nullptr;
    QCheckBox* cropMarks_ = nullptr;
    QCheckBox* glueMarks_ = nullptr;
    QCheckBox* keyLine_ = nullptr;
    QCheckBox* titleStrip_ = nullptr;
    QLabel* sheets_ = nullptr;
    QLabel* calibration_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;
    QPushButton* calibrateButton_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    std::unique_ptr<PreviewPictureWorker> worker_;
};

}  // namespace planora
