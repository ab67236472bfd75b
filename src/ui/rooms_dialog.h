// "Räume ...": every closed region of the drawing that holds a text, as a table (name, area,
// perimeter, layer) that can be sorted, clicked (the window zooms to the room) and saved as CSV.
// The rooms are worked out on a thread of their own; the dialog stays usable and can stop it.
#pragma once

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>

#include "regions.h"
#include "rooms_table.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace planora {

class RoomsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit RoomsDialog(QWidget* parent = nullptr);
    ~RoomsDialog() override;

    // Works out the rooms of the drawing's visible elements at the scale 1:denominator. The
    // model must stay unchanged until finished() or the dialog closes.
    void start(const DrawingModel& model, int denominator);
    bool running() const { return work_.valid(); }

    QTableWidget* table() const { return table_; }
    QLabel* statusLabel() const { return status_; }
    const std::vector<RoomRow>& rows() const { return rows_; }
    // The regions of the rooms shown, to tint them in the window while the dialog is open.
    const std::vector<Room>& rooms() const { return result_.rooms; }

    // Writes the table as CSV to `path` (through a temporary file); a German message on failure.
    QString saveCsv(const QString& path) const;

  signals:
    void roomChosen(const planora::GeometryBox& box);
    void finished();

  private:
    void poll();
    void fill();
    void chooseCsvFile();

    const DrawingModel* model_ = nullptr;
    int denominator_ = 100;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::future<RoomsResult> work_;
    QTimer poll_;
    RoomsResult result_;
    std::vector<RoomRow> rows_;
    QLabel* status_;
    QTableWidget* table_;
    QPushButton* save_;
    QPushButton* cancel_;
};

}  // namespace planora

Q_DECLARE_METATYPE(planora::GeometryBox)
