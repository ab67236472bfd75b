// The window "Vergleich": two revisions of a drawing in one view, with the zoom, pan and
// measuring of the main view. Elements only in the new revision show green, only in the old red,
// changed ones yellow and unchanged ones grey; each group can be hidden. The change sets are
// listed ("Änderung 3 von 12: geändert, Folie 4, bei x … y …"); "Nächste" and "Vorherige"
// (F3 / Shift+F3, Page Down / Page Up) zoom to each and frame it. The tolerance and the options
// to pass over text-only and pen-only changes compare again. Loading and comparing run on a
// thread of their own with their progress in the status line; Esc cancels. The comparison is
// printed and exported (PNG, SVG, PDF) in its colours with a legend. Closing the window returns
// to the main window.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "comparison_drawing.h"
#include "drawing_compare.h"
#include "viewer_state.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPrinter;
class QProgressBar;
class QPushButton;

namespace planora {

class GraphicsWindow;

// The parts of the window that ask the user; tests replace them so that nothing blocks.
struct CompareWindowHooks {
    std::function<void(const QString& caption, const QString& text)> message;
    // The file to export to; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& startFolder)> exportTarget;
    // The print dialog; true when accepted.
    std::function<bool(QPrinter& printer, QWidget* parent)> printDialog;
};

class CompareWindow : public QWidget {
    Q_OBJECT
  public:
    // Compares the drawing at `oldPath` with the one at `newPath` (local file names); the view
    // has `background` (0x00BBGGRR) behind the drawing. Call start() once shown.
    CompareWindow(QString oldPath, QString newPath, std::uint32_t background,
                  QWidget* parent = nullptr);
    ~CompareWindow() override;

    void setHooks(CompareWindowHooks hooks);
    // Reads both drawings and compares them on a thread of its own.
    void start();
    // Whether a read or comparison is under way.
    bool busy() const;
    // Ends the work under way; what was shown before stays.
    void cancel();

    // The last comparison; null before the first one ended.
    const CompareResult* result() const { return result_.get(); }
    std::optional<std::size_t> currentChange() const { return current_; }
    // "Änderung 3 von 12", or what stands in its place before and without changes.
    QString changeTitle() const;
    void nextChange();
    void previousChange();
    void goToChange(std::size_t index);
    void setGroupShown(CompareGroup group, bool shown);
    const GroupVisibility& visibility() const { return visibility_; }
    void setTolerance(double tolerance);
    void setIgnoreText(bool on);
    void setIgnorePens(bool on);
    // Exchanges the old and the new revision and compares again.
    void swapRevisions();
    GraphicsWindow* graphicsWindow() const { return graphics_; }
    const ViewerState& viewerState() const { return state_; }
    // Writes the comparison with its legend; the format follows the extension.
    bool exportTo(const QString& path);
    bool printTo(QPrinter& printer);

  signals:
    // A comparison ended and is shown (or failed: its message was given).
    void comparisonDone(bool ok);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Worker;
    struct Outcome;
    void buildWidgets();
    void addKeys(const QList<QKeySequence>& keys, void (CompareWindow::*command)());
    void escape();
    QWidget* buildSidePanel();
    QWidget* buildGroupBox();
    QWidget* buildOptionsBox();
    void runComparison(bool load);
    void finished(std::uint64_t generation, std::shared_ptr<Outcome> outcome);
    void showOutcome(Outcome& outcome);
    void fillChangeList();
    // "Vergleich: alt.akt → neu.akt – Änderung 3 von 12"
    QString caption() const;
    void showCurrent();
    void updateToleranceHint();
    void scheduleComparison();
    void exportCommand();
    void printCommand();
    void showBusy(const QString& text, int percent);
    void message(const QString& text);

    QString oldPath_;
    QString newPath_;
    CompareWindowHooks hooks_;
    ViewerState state_;
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<const DrawingModel> oldDrawing_;
    std::shared_ptr<const DrawingModel> newDrawing_;
    std::shared_ptr<const CompareResult> result_;
    ComparisonDrawing shown_;  // the ranges of the groups in state_.drawing (its model moved out)
    CompareOptions options_;
    GroupVisibility visibility_;
    std::optional<std::size_t> current_;
    bool viewFitted_ = false;

    GraphicsWindow* graphics_ = nullptr;
    QLabel* files_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* layersOnlyInOne_ = nullptr;
    QLabel* toleranceHint_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* changes_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QCheckBox* ignoreText_ = nullptr;
    QCheckBox* ignorePens_ = nullptr;
    std::array<QCheckBox*, kCompareGroups> groupBoxes_{};
    QPushButton* measure_ = nullptr;
    class QTimer* rerun_ = nullptr;
};

}  // namespace planora
