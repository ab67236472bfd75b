#include "document_list_widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "local_file_names.h"

namespace planora {

DocumentListWidget::DocumentListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("ImListWin"));
    setViewMode(QListView::IconMode);
    // Free movement keeps the places given to the items; dragging them is not offered.
    setMovement(QListView::Free);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setResizeMode(QListView::Fixed);
    setWrapping(false);
    setFlow(QListView::TopToBottom);
    setSpacing(0);
    setUniformItemSizes(true);
    // More than one for "Vergleichen mit ..."; a plain click still selects one.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(list_.thumbnailSize());
    setTextElideMode(Qt::ElideRight);
    followPalette();
    // The current item follows the selection only; clicks elsewhere do not clear it.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!rebuilding_ && row >= 0) {
            current_ = row;
        }
    });
}

std::vector<int> DocumentListWidget::selectedEntryIndexes() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

const DocumentEntry* DocumentListWidget::currentEntry() const {
    if (current_ < 0 || static_cast<std::size_t>(current_) >= list_.items().size()) {
        return nullptr;
    }
    return &list_.items()[static_cast<std::size_t>(current_)].entry;
}

QListWidgetItem* DocumentListWidget::makeItem(const DocumentList::Item& item) const {
    auto* widgetItem = new QListWidgetItem;
    widgetItem->setText(fileNameFromLocal(QByteArray::fromStdString(item.entry.label())).left(63));
    widgetItem->setToolTip(fileNameFromLocal(QByteArray::fromStdString(item.entry.path())));
    widgetItem->setIcon(iconFor(item));
    widgetItem->setSizeHint(
        QSize(list_.thumbnailSize().width() + 10, list_.thumbnailSize().height() + 25));
    return widgetItem;
}

QIcon DocumentListWidget::iconFor(const DocumentList::Item& item) const {
    const QImage image = list_.thumbnailOf(item);
    if (image.isNull()) {
        return QIcon();
    }
    QPixmap pixmap;
    const qreal ratio = devicePixelRatioF();
    if (const auto sharp = sharp_.find(image.cacheKey()); sharp != sharp_.end()) {
        pixmap = sharp->second;
    } else if (ratio <= 1.0) {
        pixmap = QPixmap::fromImage(image);
    } else {
        // Enlarged by the window system pixel by pixel it would show blocks.
        pixmap = QPixmap::fromImage(
            image.scaled(QSize(static_cast<int>(std::ceil(image.width() * ratio)),
                               static_cast<int>(std::ceil(image.height() * ratio))),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
    }
    // The selected entry shows its drawing in its own colours; its name shows the selection.
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

void DocumentListWidget::renderSharpCopy(int index, const DrawingModel& model, Renderer& renderer) {
    const qreal ratio = devicePixelRatioF();
    const auto& items = list_.items();
    if (ratio <= 1.0 || index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        return;
    }
    const QImage stored = list_.thumbnailOf(items[static_cast<std::size_t>(index)]);
    if (stored.isNull()) {
        return;
    }
    const QSize size(static_cast<int>(std::ceil(stored.width() * ratio)),
                     static_cast<int>(std::ceil(stored.height() * ratio)));
    QPixmap sharp =
        QPixmap::fromImage(renderThumbnail(model, renderer, size, list_.thumbnailBackground()));
    sharp.setDevicePixelRatio(ratio);
    sharp_[stored.cacheKey()] = std::move(sharp);
}

int DocumentListWidget::addDrawing(const std::string& path, const DrawingModel& model,
                                   Renderer& renderer) {
    const int index = list_.addDrawing(path, model, renderer);
    renderSharpCopy(index, model, renderer);
    itemAdded(index);
    selectEntry(index);
    return index;
}

bool DocumentListWidget::refreshThumbnail(int index, const DrawingModel& model,
                                          Renderer& renderer) {
    if (!list_.refreshThumbnail(index, model, renderer)) {
        return false;
    }
    renderSharpCopy(index, model, renderer);
    updateThumbnail(index);
    return true;
}

void DocumentListWidget::selectEntry(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);  // the one shown alone
    current_ = index;
    scrollToItem(item(index));
}

void DocumentListWidget::rebuild() {
    // Sharp copies of thumbnails the list no longer has are dropped.
    std::unordered_set<qint64> kept;
    for (const QImage& image : list_.thumbnails()) {
        kept.insert(image.cacheKey());
    }
    std::erase_if(sharp_, [&kept](const auto& entry) { return !kept.contains(entry.first); });
    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    current_ = -1;
    setIconSize(list_.thumbnailSize());
    for (const DocumentList::Item& item : list_.items()) {
        addItem(makeItem(item));  // the list takes the item
    }
    setUpdatesEnabled(true);
    rebuilding_ = false;
    applyPositions();
}

void DocumentListWidget::itemAdded(int index) {
    const auto& items = list_.items();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size() || index > count() ||
        items.size() != static_cast<std::size_t>(count()) + 1) {
        rebuild();
        return;
    }
    rebuilding_ = true;
    insertItem(index, makeItem(items[static_cast<std::size_t>(index)]));
    rebuilding_ = false;
    if (current_ >= index) {
        ++current_;  // the current item moved down by one
    }
    applyPositions();
}

void DocumentListWidget::updateThumbnail(int index) {
    if (index < 0 || index >= count() || static_cast<std::size_t>(index) >= list_.items().size()) {
        return;
    }
    item(index)->setIcon(iconFor(list_.items()[static_cast<std::size_t>(index)]));
}

bool DocumentListWidget::removeCurrent() {
    const int index = current_;
    if (index < 0 || !list_.removeItem(index)) {
        return false;
    }
    rebuilding_ = true;
    delete takeItem(index);
    clearSelection();
    rebuilding_ = false;
    current_ = -1;
    applyPositions();
    return true;
}

void DocumentListWidget::doItemsLayout() {
    QListWidget::doItemsLayout();
    applyPositions();
}

void DocumentListWidget::applyPositions() {
    // The list decides where each item goes (one column from (10, 10), a gap where an item was
    // deleted until the list is arranged again); the view only follows.
    const auto& items = list_.items();
    const int n = std::min<int>(count(), static_cast<int>(items.size()));
    for (int i = 0; i < n; ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        setPositionForIndex(QPoint(item.x, item.y), model()->index(i, 0));
    }
}

void DocumentListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && current_ >= 0) {
        emit showRequested(current_);
    }
}

void DocumentListWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (current_ >= 0) {
        emit menuRequested(event->globalPos());
    }
}

void DocumentListWidget::wheelEvent(QWheelEvent* event) {
    QListWidget::wheelEvent(event);
    // At either end of the column, or with nothing to scroll, the turn still belongs to the
    // column: passed on, it would reach the main window, whose wheel zooms the drawing.
    event->accept();
}

void DocumentListWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current_ >= 0) {
                emit showRequested(current_);
            }
            event->accept();
            return;
        case Qt::Key_Delete:
            removeCurrent();
            event->accept();
            return;
        default:
            QListWidget::keyPressEvent(event);
    }
}

void DocumentListWidget::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        followPalette();  // the desktop's colours changed
    }
}

void DocumentListWidget::followPalette() {
    // The column has the colour of buttons, in whatever palette the desktop gives.
    QPalette p = palette();
    const QColor button = p.color(QPalette::Button);
    if (p.color(QPalette::Base) != button) {
        p.setColor(QPalette::Base, button);
        setPalette(p);
    }
}

}  // namespace planora
