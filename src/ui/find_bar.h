// The find bar over the drawing (Ctrl+F, "&Suchen ..."): type to search every text of the drawing,
// Enter / Shift+Enter (F3 / Shift+F3) go to the next / previous hit, "Alle" lists every hit with
// its layer and place (hits on layers that are off greyed), Esc closes. The widget only shows and
// forwards; the search is a FindSession.
#pragma once

#include <QTimer>
#include <QWidget>

#include "find_session.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace planora {

class FindBar : public QWidget {
    Q_OBJECT

  public:
    explicit FindBar(QWidget* parent = nullptr);

    // The drawing searched; null when none is shown. A new drawing starts the search again while
    // the bar is shown.
    void setDrawing(const DrawingModel* model);
    // Shows the bar with the pattern selected for typing over it.
    void open();

    const FindSession& session() const { return session_; }
    QLineEdit* patternField() const { return pattern_; }
    QTreeWidget* hitList() const { return list_; }
    QLabel* statusLabel() const { return status_; }

  signals:
    // The hit to show: zoom to its box with a margin and mark it until the next action.
    void hitChosen(const planora::TextHit& hit);
    // The bar was closed (the mark goes with it).
    void closed();
    // The list of all hits was shown or hidden: the bar wants another height.
    void heightChanged();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void restart();
    void searchStep();
    void showCurrent(std::optional<std::size_t> index);
    void refreshList();
    void toggleList(bool on);

    const DrawingModel* model_ = nullptr;
    FindSession session_;
    QTimer stepper_;
    QLineEdit* pattern_;
    QLabel* status_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    QPushButton* allButton_;
    QTreeWidget* list_;
    std::size_t listed_ = 0;
};

}  // namespace planora

Q_DECLARE_METATYPE(planora::TextHit)
