// "Eigenschaften": what the clicked element is — kind, layer (number and name), pen and colour,
// line style — and its measures in the chosen unit at the drawing's scale.
#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>

#include "drawing_model.h"
#include "element_measures.h"

class QFormLayout;
class QLabel;

namespace planora {

class ElementInfoPanel : public QWidget {
    Q_OBJECT

  public:
    explicit ElementInfoPanel(QWidget* parent = nullptr);

    // Shows element `index` of the model. `colour` is the pen's colour as drawn (0x00BBGGRR);
    // `place` and `count` say which of the elements under the click this is ("2 von 3").
    void showElement(const DrawingModel& model, std::size_t index, int scaleDenominator,
                     LengthUnit unit, std::uint32_t colour, std::size_t place = 0,
                     std::size_t count = 1);
    // Shows that nothing lies under the click.
    void showNothing();

    // The value shown for a row ("Länge", "Fläche", ...); empty when the row is not shown.
    QString value(const QString& row) const;

  private:
    void addRow(const QString& label, const QString& value);

    QLabel* heading_;
    QFormLayout* form_;
};

}  // namespace planora
