/*
 * A side panel lists a drawing's layers with an on/off picture per row. panel_ holds the rows and
 * their pending switch states, and the tree only mirrors them. Clicks, double clicks and the space
 * bar flip a row in panel_ and repaint its picture. The drawing changes only in applyChanges,
 * which emits aboutToChangeLayers, writes panel_ into the drawing and emits layersChanged.
 * openPanel hides a given widget while the panel shows and closePanel brings it back. Escape
 * closes without applying, whereas the two all-switch buttons apply at once.
 */
#include "layer_panel_widget.h"

#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "text_encoding.h"

// The pictures live in a resource file of a static library; register them once.
static void initLayerResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this file-level
    // function.
    Q_INIT_RESOURCE(layers);
}

namespace planora {

namespace {

// Both pictures load on first use, which comes after the constructor has registered the resources.
const QPixmap& layerPicture(bool on) {
    static const QPixmap off(QStringLiteral(":/layers/LayerAus.png"));
    static const QPixmap an(QStringLiteral(":/layers/LayerAn.png"));
    return on ? an : off;
}

// The list keeps its horizontal position when a row becomes current: the name column is wider
// than the panel, and scrolling it into view would push the pictures and numbers out of sight
// with every click on a name. The space bar switches the current row, as a click on it does.
class LayerListView : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;

    std::function<void(int)> switchRow;

    // Only the horizontal position is restored, so the current row is still scrolled into view
    // vertically.
    void scrollTo(const QModelIndex& index, ScrollHint hint) override {
        const int x = horizontalScrollBar()->value();
        QTreeWidget::scrollTo(index, hint);
        horizontalScrollBar()->setValue(x);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only an unmodified space switches a row; it is accepted even without a current row so
        // the base class does not act on it as well.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            if (currentIndex().isValid() && switchRow) {
                switchRow(currentIndex().row());
            }
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};

}  // namespace

LayerPanelWidget::LayerPanelWidget(DrawingModel& drawing, QWidget* parent)
    : QWidget(parent), drawing_(drawing) {
    // The static's initialiser runs once, in the first panel constructed.
    static const bool resourcesReady = (initLayerResources(), true);
    (void)resourcesReady;

    setObjectName(QStringLiteral("LayerStrg"));
    setFixedWidth(kWidth);

    auto* view = new LayerListView(this);
    view->switchRow = [this](int row) { switchRow(row); };
    list_ = view;
    list_->setObjectName(QStringLiteral("layerList"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Folienname")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(false);  // LayerPanel sorts
    list_->setIconSize(layerPicture(false).size());
    list_->header()->setSectionsClickable(true);
    list_->header()->setStretchLastSection(false);
    list_->setColumnWidth(0, 50);
    list_->setColumnWidth(1, 300);

    auto* allOn = new QPushButton(QStringLiteral("alle anschalten"), this);
    auto* allOff = new QPushButton(QStringLiteral("alle ausschalten"), this);
    auto* apply = new QPushButton(QStringLiteral("übernehmen"), this);
    closeButton_ = new QPushButton(QStringLiteral("Schließen"), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(list_, 1);
    for (QPushButton* button : {allOn, allOff, apply, closeButton_}) {
        layout->addWidget(button);
    }

    // Every click on a row switches it, also on the row that is selected already; a double
    // click is two clicks. Moving the selection with the keys switches nothing.
    connect(list_, &QTreeWidget::clicked, this,
            [this](const QModelIndex& index) { switchRow(index.row()); });
    connect(list_, &QTreeWidget::doubleClicked, this,
            [this](const QModelIndex& index) { switchRow(index.row()); });
    connect(list_->header(), &QHeaderView::sectionClicked, this, &LayerPanelWidget::headerClicked);
    connect(allOn, &QPushButton::clicked, this, [this] { switchAll(true); });
    connect(allOff, &QPushButton::clicked, this, [this] { switchAll(false); });
    connect(apply, &QPushButton::clicked, this, &LayerPanelWidget::applyChanges);
    connect(closeButton_, &QPushButton::clicked, this, &LayerPanelWidget::applyAndClose);
    // Escape works only while the focus is inside the panel.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &LayerPanelWidget::cancel);

    hide();
}

LayerPanelWidget::~LayerPanelWidget() = default;

void LayerPanelWidget::openPanel(QWidget* toHide) {
    // A second open while the panel is open is ignored, so the widget hidden first is the one
    // shown again.
    if (open_) {
        return;
    }
    open_ = true;
    hidden_ = toHide;
    fillRows();
    if (hidden_) {
        hidden_->hide();
    }
    show();
    list_->setFocus();
}

void LayerPanelWidget::refresh() {
    if (open_) {
        fillRows();
    }
}

void LayerPanelWidget::fillRows() {
    // Refilling rereads the states from the drawing, so flips that were never applied are lost; -1
    // selects no row.
    panel_.fill(drawing_);
    showRows(-1);
}

void LayerPanelWidget::showRows(int selectedRow) {
    // Rebuilding the list must not flip anything.
    const QSignalBlocker block(list_->selectionModel());
    list_->clear();
    const auto& rows = panel_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdString(LayerPanel::numberText(rows[i].number)));
        item->setText(1, QString::fromStdString(toUtf8FromCp1252(rows[i].name)));
        item->setIcon(0, QIcon(layerPicture(rows[i].on)));
    }
    // An out-of-range row, such as -1, leaves nothing selected.
    if (selectedRow >= 0 && selectedRow < list_->topLevelItemCount()) {
        QTreeWidgetItem* item = list_->topLevelItem(selectedRow);
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
    // The view did not hear of the new selection behind the blocked signals: repaint it.
    list_->viewport()->update();
}

void LayerPanelWidget::updatePicture(int row) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        // List row and panel row share an index, because showRows builds the list in the panel's
        // order.
        item->setIcon(0, QIcon(layerPicture(panel_.rows()[static_cast<std::size_t>(row)].on)));
    }
}

void LayerPanelWidget::switchRow(int row) {
    if (row < 0 || row >= list_->topLevelItemCount()) {
        return;
    }
    panel_.flip(static_cast<std::size_t>(row));
    updatePicture(row);
}

void LayerPanelWidget::headerClicked(int column) {
    // value(0) yields null when nothing is selected, which gives -1.
    QTreeWidgetItem* current = list_->selectedItems().value(0);
    const int selectedBefore = current ? list_->indexOfTopLevelItem(current) : -1;
    // order[i] is the row that was at order[i] before and is now at i; for example, with order {2,
    // 0, 1}, a selected row 0 is found at i = 1 and stays selected there.
    const auto order =
        panel_.sortByColumn(column == 0 ? LayerPanel::Column::Number : LayerPanel::Column::Name);
    int selectedAfter = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (static_cast<int>(order[i]) == selectedBefore) {
            selectedAfter = static_cast<int>(i);
        }
    }
    showRows(selectedAfter);
}

void LayerPanelWidget::switchAll(bool on) {
    // Unlike single-row flips, switching all rows is applied to the drawing immediately.
    panel_.setAll(on);
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        updatePicture(row);
    }
    applyChanges();
}

void LayerPanelWidget::applyChanges() {
    emit aboutToChangeLayers();
    panel_.apply(drawing_);
    emit layersChanged();
}

void LayerPanelWidget::applyAndClose() {
    applyChanges();
    closePanel();
}

// Only closes: flips that were not applied stay in panel_ until the next open refills it from the
// drawing.
void LayerPanelWidget::cancel() {
    closePanel();
}

void LayerPanelWidget::closePanel() {
    if (!open_) {
        return;
    }
    open_ = false;
    hide();
    if (hidden_) {
        hidden_->show();
    }
    // Clearing drops the reference, so a later open without a widget to hide shows nothing else on
    // close.
    hidden_.clear();
    emit closed();
}

void LayerPanelWidget::keyPressEvent(QKeyEvent* event) {
    // Return presses the focused button, elsewhere "Schließen", as in a dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Without a focused button, Return triggers "Schließen", which applies the changes and
        // closes the panel.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            closeButton_->click();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace planora
