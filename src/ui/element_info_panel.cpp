/*
 * Fills a form with the kind, layer, pen and measures of one element. showElement clears the panel
 * through showNothing, measures the element, and adds one selectable label per row through addRow.
 * Each row's label is also its field's object name, which is how value() finds a row's text again.
 * Rows for measures the element lacks are never added, so their value comes back empty.
 */
#include "element_info_panel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "drawing_search.h"
#include "element_measures.h"
#include "text_encoding.h"

namespace planora {

namespace {

// Fixed-point with the German decimal comma: 2.5 with 3 decimals gives "2,500".
QString number(double v, int decimals) {
    return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', decimals);
}

// The low byte is written first, so a 0x00BBGGRR colour comes out as #RRGGBB in lower-case hex:
// 0x000000FF gives "#ff0000".
QString colourName(std::uint32_t c) {
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

}  // namespace

ElementInfoPanel::ElementInfoPanel(QWidget* parent) : QWidget(parent) {
    heading_ = new QLabel(this);
    heading_->setWordWrap(true);
    form_ = new QFormLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(form_);
    layout->addStretch(1);
    // The panel starts with the prompt heading and no rows.
    showNothing();
}

void ElementInfoPanel::addRow(const QString& label, const QString& value) {
    auto* field = new QLabel(value, this);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // value() looks the field up by this name, so the label doubles as the row's key.
    field->setObjectName(label);
    form_->addRow(label + QStringLiteral(":"), field);
}

QString ElementInfoPanel::value(const QString& row) const {
    const auto* field = findChild<QLabel*>(row);
    return field ? field->text() : QString();
}

void ElementInfoPanel::showNothing() {
    // QFormLayout::removeRow deletes the row's widgets, so old fields no longer answer value().
    while (form_->rowCount() > 0) {
        form_->removeRow(0);
    }
    heading_->setText(QStringLiteral("Ein Klick auf ein Element zeigt seine Eigenschaften."));
}

void ElementInfoPanel::showElement(const DrawingModel& model, std::size_t index,
                                   int scaleDenominator, LengthUnit unit, std::uint32_t colour,
                                   std::size_t place, std::size_t count) {
    // Every call starts from an empty form; an index past the store's end leaves only the prompt.
    showNothing();
    const ElementStore& store = model.store;
    if (index >= store.elementCount()) {
        return;
    }
    const Element& e = store.elements()[index];
    const std::optional<ElementMeasures> m = measureElement(store, e);
    if (!m) {
        heading_->setText(QStringLiteral("Dieses Element zeichnet nichts (beschädigte Werte)."));
        return;
    }
    // place is zero-based: place 1 of count 3 shows "(2 von 3 an dieser Stelle)"; a single element
    // gets no suffix.
    heading_->setText(QString::fromStdString(m->kindLabel) +
                      (count > 1 ? QStringLiteral(" (%1 von %2 an dieser Stelle)")
                                       .arg(place + 1)
                                       .arg(count)
                                 : QString()));
    // f turns drawing units into the chosen unit at the given scale; lengths are multiplied by f,
    // the area below by f squared.
    const double f = unitsPerDrawingUnit(unit, scaleDenominator);
    const QString lengthUnit = QString::fromLatin1(unitName(unit));
    auto length = [&](const QString& label, const std::optional<double>& v) {
        if (v) {
            addRow(label, number(*v * f, 3) + QStringLiteral(" ") + lengthUnit);
        }
    };
    // Layer names are held as CP1252 bytes. The row reads as the layer number, then the name when
    // there is one, then " (aus)" when the element is not visible.
    const QString layerLabel = QString::fromStdString(toUtf8FromCp1252(layerName(model, e.layer())));
    addRow(QStringLiteral("Folie"), QString::number(e.layer()) +
                                        (layerLabel.isEmpty() ? QString() : QStringLiteral(" ") + layerLabel) +
                                        (e.visible() ? QString() : QStringLiteral(" (aus)")));
    addRow(QStringLiteral("Stift"), QStringLiteral("%1, Farbe %2").arg(e.penField).arg(colourName(colour)));
    addRow(QStringLiteral("Linienart"), QString::number(e.lineStyle));
    length(QStringLiteral("Länge"), m->length);
    length(QStringLiteral("Radius"), m->radius);
    // A diameter row appears only when the measures give both a radius and a circumference; a
    // radius without a circumference shows no diameter.
    if (m->radius && m->circumference) {
        length(QStringLiteral("Durchmesser"), 2.0 * *m->radius);
    }
    // One "Umfang" row: the circumference when there is one, else the perimeter.
    length(QStringLiteral("Umfang"), m->circumference ? m->circumference : m->perimeter);
    length(QStringLiteral("Bogenlänge"), m->arcLength);
    if (m->startAngle) {
        addRow(QStringLiteral("Winkel"), number(*m->startAngle, 2) + QStringLiteral("° bis ") +
                                             number(*m->endAngle, 2) + QStringLiteral("°"));
    }
    if (m->corners) {
        addRow(QStringLiteral("Ecken"), QString::number(*m->corners));
    }
    if (m->area) {
        addRow(QStringLiteral("Fläche"), number(*m->area * f * f, 2) + QStringLiteral(" ") +
                                             lengthUnit + QStringLiteral("²"));
    }
    if (m->text) {
        addRow(QStringLiteral("Text"), QString::fromStdString(toUtf8FromCp1252(*m->text)));
        length(QStringLiteral("Texthöhe"), m->textHeight);
        addRow(QStringLiteral("Textwinkel"), number(*m->textAngle, 1) + QStringLiteral("°"));
    }
}

}  // namespace planora
