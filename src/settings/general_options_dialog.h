// The dialog "Allgemeine Einstellungen": what the title bar shows, the screen's view colours
// ("Ansichtsfarben"), printing drawings from the file manager, and a one-shot request for a
// launcher on the desktop. The dialog only collects the
// choices; the main window carries them out when it was confirmed.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <iterator>
#include <optional>

#include "view_colours.h"

class QCheckBox;
class QLabel;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace planora {

class GeneralOptionsDialog : public QDialog {
    Q_OBJECT
  public:
    // `titleMode` 0, 1 or 2 checks its radio button; any other value checks none.
    GeneralOptionsDialog(int titleMode, bool printToChecked, QWidget* parent = nullptr);

    // The title mode of the checked radio button, or nothing when none is checked.
    std::optional<int> chosenTitleMode() const;
    bool printToChecked() const;
    bool shortcutChecked() const;

    // The view colours: the scheme's radio button is checked (all start at "Wie eingestellt").
    void setViewColours(ViewColours scheme);
    ViewColours chosenViewColours() const;

    QRadioButton* titleButton(int mode) const { return titleButtons_.at(mode); }
    QRadioButton* viewColoursButton(ViewColours scheme) const {
        return colourButtons_.at(static_cast<std::size_t>(scheme));
    }
    // The catalogue's database: empty for the user's own SQLite file, else a postgresql://
    // address (or an SQLite file's path). A changed value is checked with `check` when OK is
    // pressed; a reason it gives (German) keeps the dialog open and is shown below the field.
    void setCatalogDatabase(const QString& location,
                            std::function<QString(const QString&)> check);
    QString catalogDatabase() const;
    QLineEdit* catalogDatabaseField() const { return catalogDatabase_; }
    QLabel* catalogProblemLabel() const { return catalogProblem_; }

    QCheckBox* printToBox() const { return printTo_; }
    QCheckBox* shortcutBox() const { return shortcut_; }

  private:
    QGroupBox* makeCatalogGroup();
    void acceptIfCatalogueWorks();

    std::array<QRadioButton*, 3> titleButtons_{};
    std::array<QRadioButton*, std::size(kAllViewColours)> colourButtons_{};
    QCheckBox* printTo_ = nullptr;
    QCheckBox* shortcut_ = nullptr;
    QLineEdit* catalogDatabase_ = nullptr;
    QLabel* catalogProblem_ = nullptr;
    QString catalogStart_;
    std::function<QString(const QString&)> catalogCheck_;
};

}  // namespace planora
