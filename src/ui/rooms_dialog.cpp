/*
 * Shows the rooms of a drawing in a sortable table while they are worked out off the GUI thread.
 * start() launches findRooms through std::async with a shared stop flag. A 50 ms timer calls
 * poll(), which collects the result without blocking and hands it to fill(). fill() turns the
 * rooms into rows_ with roomRows and puts them in the table. Each name cell keeps its index into
 * rows_, so clicks and the CSV export still find the right room after the user sorts.
 */
#include "rooms_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace planora {

namespace {

// A table cell that sorts by its number, not its text.
class NumberItem : public QTableWidgetItem {
  public:
    // The text is German-formatted, so 1234.5 with two decimals shows as "1.234,50"; the raw value
    // goes into Qt::UserRole for sorting.
    NumberItem(double value, int decimals)
        : QTableWidgetItem(QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', decimals)) {
        setData(Qt::UserRole, value);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Comparing texts would put "10,00" before "9,00"; comparing the stored doubles keeps numeric
    // order, since every cell in columns 1 to 3 is a NumberItem.
    bool operator<(const QTableWidgetItem& other) const override {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

}  // namespace

RoomsDialog::RoomsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Räume"));
    status_ = new QLabel(this);
    table_ = new QTableWidget(0, 4, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Raum"), QStringLiteral("Fläche (m²)"),
                                       QStringLiteral("Umfang (m)"), QStringLiteral("Folie")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("Als CSV speichern ..."), QDialogButtonBox::ActionRole);
    cancel_ = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    auto* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::AcceptRole);
    save_->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(520, 420);

    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &RoomsDialog::poll);
    connect(save_, &QPushButton::clicked, this, &RoomsDialog::chooseCsvFile);
    // This only raises the flag; the worker's predicate then returns false, and poll() still
    // collects whatever the future yields.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (stop_) {
            stop_->store(true);
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        // row is the row as currently sorted, so the original position comes from the name cell's
        // UserRole set in fill().
        const int index = table_->item(row, 0)->data(Qt::UserRole).toInt();
        if (index >= 0 && static_cast<std::size_t>(index) < rows_.size()) {
            emit roomChosen(rows_[static_cast<std::size_t>(index)].room->region.box);
        }
    });
}

// The worker reads the model's store through a raw pointer, so it is told to stop and waited for
// before the dialog's members go away.
RoomsDialog::~RoomsDialog() {
    if (stop_) {
        stop_->store(true);
    }
    if (work_.valid()) {
        work_.wait();
    }
}

// A run still going is stopped and awaited first, so it cannot outlive the reset below or deliver
// into the new result.
void RoomsDialog::start(const DrawingModel& model, int denominator) {
    if (stop_) {
        stop_->store(true);
    }
    if (work_.valid()) {
        work_.wait();
    }
    model_ = &model;
    // A denominator of zero or less falls back to 1:100.
    denominator_ = denominator > 0 ? denominator : 100;
    rows_.clear();
    result_ = {};
    table_->setRowCount(0);
    save_->setEnabled(false);
    cancel_->setEnabled(true);
    status_->setText(QStringLiteral("Die Räume werden bestimmt …"));
    // Each run gets a fresh flag, and the lambda holds its own shared_ptr copy, so the flag
    // outlives a later start() replacing stop_.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    const ElementStore* store = &model.store;
    work_ = std::async(std::launch::async, [store, stop] {
        return findRooms(*store, [stop] { return !stop->load(); });
    });
    poll_.start();
}

void RoomsDialog::poll() {
    // wait_for with zero time only checks readiness, so the GUI thread never blocks here.
    if (!work_.valid() ||
        work_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    poll_.stop();
    // get() leaves work_ invalid, which makes running() return false from here on.
    result_ = work_.get();
    cancel_->setEnabled(false);
    fill();
    emit finished();
}

void RoomsDialog::fill() {
    // On a problem only the message is shown; the table stays empty and saving stays disabled.
    if (result_.problem != RegionProblem::None) {
        status_->setText(QString::fromStdString(regionProblemText(result_.problem)));
        return;
    }
    rows_ = roomRows(model_->store, result_.rooms, denominator_);
    // With sorting on, each setItem could move its row while the loop is still filling it, so
    // sorting stays off until every cell is set.
    table_->setSortingEnabled(false);
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int r = static_cast<int>(i);
        auto* name = new QTableWidgetItem(QString::fromStdString(rows_[i].name));
        name->setData(Qt::UserRole, r);
        name->setToolTip(QString::fromStdString(rows_[i].texts));
        table_->setItem(r, 0, name);
        table_->setItem(r, 1, new NumberItem(rows_[i].areaSquareMetres, 2));
        table_->setItem(r, 2, new NumberItem(rows_[i].perimeterMetres, 2));
        table_->setItem(r, 3, new NumberItem(rows_[i].layer, 0));
    }
    table_->setSortingEnabled(true);
    table_->sortItems(0, Qt::AscendingOrder);
    save_->setEnabled(!rows_.empty());
    status_->setText(rows_.empty()
                         ? QStringLiteral("Keine geschlossene Fläche enthält einen Text.")
                         : QStringLiteral("%1 Räume, Maßstab 1:%2")
                               .arg(rows_.size())
                               .arg(denominator_));
}

QString RoomsDialog::saveCsv(const QString& path) const {
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(roomsCsv(rows_));
    // QSaveFile writes to a temporary file, and commit() replaces the target only when everything
    // was written; an empty return means success.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
            .arg(path, file.errorString());
    }
    return {};
}

void RoomsDialog::chooseCsvFile() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Räume speichern"),
                                                QStringLiteral("raeume.csv"),
                                                QStringLiteral("CSV-Dateien (*.csv)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    // "plan.CSV" is kept as it is; "plan" becomes "plan.csv".
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".csv");
    }
    const QString error = saveCsv(path);
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Räume"), error);
    }
}

}  // namespace planora
