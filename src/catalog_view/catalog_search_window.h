// "Katalog > Suchen ...": a window with a query field whose results appear as the user types,
// each with its preview, its path ("schule.zip[EG/turnhalle.akt]") and the texts that matched,
// the match marked. Enter or a double click asks the main window to open the drawing.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "catalog_results.h"
#include "catalog_searcher.h"

class QLabel;
class QLineEdit;
class QListView;

namespace planora {

class CatalogSearchWindow : public QWidget {
    Q_OBJECT
  public:
    // Waiting time after a key before the search starts: a fast typist's word is one search.
    static constexpr int kTypingPauseMs = 150;

    explicit CatalogSearchWindow(QWidget* parent = nullptr);
    ~CatalogSearchWindow() override;

    // The catalogue searched (as the setting holds it); searches again, as the catalogue may
    // have changed meanwhile.
    void setDatabase(const QString& location);
    // Shows the window with the query selected for typing over it.
    void open();

    QLineEdit* queryField() const { return query_; }
    QListView* resultList() const { return list_; }
    QLabel* statusLabel() const { return status_; }
    const CatalogResultModel& model() const { return model_; }
    // Whether an answer is still awaited.
    bool searching() const { return awaited_ != 0; }

  signals:
    // The drawing to open; `zoomText` is the matched drawing text to zoom to (empty: none).
    void openRequested(const QString& path, const QString& zoomText);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void startSearch();
    void takeAnswer(quint64 number, const std::shared_ptr<const CatalogAnswer>& answer);
    void openRow(int row);
    void showStatus(const QString& text, bool problem);

    QLineEdit* query_;
    QLabel* status_;
    QListView* list_;
    CatalogResultModel model_;
    SearchSequence sequence_;
    std::uint64_t awaited_ = 0;
    // Enter was pressed before the answer to what was typed came: it opens that answer's best.
    bool openOnAnswer_ = false;
    std::unique_ptr<CatalogSearcher> searcher_;
    QTimer typingPause_;
    QTimer busyHint_;
};

}  // namespace planora
