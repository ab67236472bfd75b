// The column of thumbnails at the left of the main window: one icon per list item with its file
// name, at the places the document list gives them. The widget shows a DocumentList; it keeps
// its own current item, which only a selection changes. The wheel scrolls the column, Enter asks
// to show the current item and Delete removes it; every other action is left to its owner.
//
// On a screen with more than one device pixel per window pixel the thumbnails are shown drawn at
// that resolution: the widget renders a copy of its own for every drawing it adds or refreshes.
// The list keeps its thumbnails at their size (the size stored in archives); a thumbnail that
// came out of an archive has no sharper copy and is shown smoothly enlarged.
#pragma once

#include <QListWidget>
#include <QPixmap>

#include <unordered_map>
#include <vector>

#include "document_list.h"

namespace planora {

class DrawingModel;
class Renderer;

class DocumentListWidget : public QListWidget {
    Q_OBJECT
  public:
    explicit DocumentListWidget(QWidget* parent = nullptr);

    DocumentList& list() { return list_; }
    const DocumentList& list() const { return list_; }

    // Adds the drawing just loaded from `path` to the list, shows it, makes it the current item
    // and scrolls it into view. Returns the new item's index.
    int addDrawing(const std::string& path, const DrawingModel& model, Renderer& renderer);
    // Renders the thumbnail of item `index` anew from `model` and shows it. False for an index
    // that names no item.
    bool refreshThumbnail(int index, const DrawingModel& model, Renderer& renderer);
    // Makes item `index` the current one and scrolls it into view.
    void selectEntry(int index);

    // Shows the list's items anew (after adding, loading, clearing, compacting).
    void rebuild();
    // Shows the item the list has just added at `index` and places the items anew.
    void itemAdded(int index);
    // Replaces the shown thumbnail of item `index` after it was rendered again.
    void updateThumbnail(int index);
    // Removes the current item from the list and the view; the other items keep their places.
    // The current item is none afterwards.
    bool removeCurrent();

    // The item the commands act on: the last one selected, -1 when there is none.
    int currentEntryIndex() const { return current_; }
    // The items selected (Ctrl and Shift + click select more than one), in list order.
    std::vector<int> selectedEntryIndexes() const;
    const DocumentEntry* currentEntry() const;

    void doItemsLayout() override;

  signals:
    // A double click while there is a current item: show it.
    void showRequested(int index);
    // A right click while there is a current item: the popup menu at a screen position.
    void menuRequested(const QPoint& globalPos);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QListWidgetItem* makeItem(const DocumentList::Item& item) const;
    QIcon iconFor(const DocumentList::Item& item) const;
    void renderSharpCopy(int index, const DrawingModel& model, Renderer& renderer);
    void applyPositions();
    void followPalette();

    DocumentList list_;
    // Thumbnails drawn at the screen's resolution, by the cache key of the list's own thumbnail
    // they stand for.
    std::unordered_map<qint64, QPixmap> sharp_;
    int current_ = -1;
    bool rebuilding_ = false;
};

}  // namespace planora
