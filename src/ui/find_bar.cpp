/*
 * Drives a FindSession from the widget. Each change of the pattern restarts the search, and a
 * zero-interval timer calls searchStep again and again while the session reports more, so a large
 * drawing is searched in slices between the event loop's other work. Hits leave through hitChosen,
 * and the status label mirrors the session's text after every step and move. The optional list is
 * filled incrementally with row i holding hit i, so a clicked row picks its hit by row number.
 */
#include "find_bar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "text_encoding.h"

namespace planora {

namespace {

// Texts and layer names are held as CP1252 bytes.
QString fromCp1252(const std::string& bytes) {
    return QString::fromStdString(toUtf8FromCp1252(bytes));
}

// Gives a hit's base point with two decimals and the German comma: "12,50 / 3,00".
QString place(const GeometryPoint& p) {
    const QLocale german(QLocale::German, QLocale::Germany);
    return german.toString(p.x, 'f', 2) + QStringLiteral(" / ") + german.toString(p.y, 'f', 2);
}

}  // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    // It lies over the drawing: its own background keeps its texts readable.
    setAutoFillBackground(true);
    pattern_ = new QLineEdit(this);
    pattern_->setPlaceholderText(QStringLiteral("Text suchen (* und ? als Platzhalter)"));
    pattern_->setClearButtonEnabled(true);
    status_ = new QLabel(this);
    previousButton_ = new QPushButton(QStringLiteral("Zurück"), this);
    previousButton_->setToolTip(QStringLiteral("Voriger Treffer (Umschalt+Eingabe, Umschalt+F3)"));
    nextButton_ = new QPushButton(QStringLiteral("Weiter"), this);
    nextButton_->setToolTip(QStringLiteral("Nächster Treffer (Eingabe, F3)"));
    allButton_ = new QPushButton(QStringLiteral("Alle"), this);
    allButton_->setCheckable(true);
    allButton_->setToolTip(QStringLiteral("Alle Treffer auflisten"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Suche schließen (Esc)"));
    list_ = new QTreeWidget(this);
    list_->setHeaderLabels({QStringLiteral("Text"), QStringLiteral("Folie"), QStringLiteral("Lage")});
    list_->setRootIsDecorated(false);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Suchen:"), this));
    row->addWidget(pattern_, 1);
    row->addWidget(status_);
    row->addWidget(previousButton_);
    row->addWidget(nextButton_);
    row->addWidget(allButton_);
    row->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(list_);

    // With interval 0 the timer fires as soon as the event loop is idle, so the search runs
    // between other events.
    stepper_.setInterval(0);
    connect(&stepper_, &QTimer::timeout, this, &FindBar::searchStep);
    // Every keystroke in the field starts the search anew.
    connect(pattern_, &QLineEdit::textChanged, this, &FindBar::restart);
    // Enter and Shift+Enter in the field reach keyPressEvent: the field passes them on.
    connect(nextButton_, &QPushButton::clicked, this, [this] { showCurrent(session_.next()); });
    connect(previousButton_, &QPushButton::clicked, this,
            [this] { showCurrent(session_.previous()); });
    connect(allButton_, &QPushButton::toggled, this, &FindBar::toggleList);
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Rows are appended in hit order, so the row number is the hit's index.
        showCurrent(session_.choose(static_cast<std::size_t>(list_->indexOfTopLevelItem(item))));
    });
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        showCurrent(session_.choose(static_cast<std::size_t>(list_->indexOfTopLevelItem(item))));
    });
}

void FindBar::setDrawing(const DrawingModel* model) {
    model_ = model;
    restart();
}

void FindBar::open() {
    show();
    pattern_->setFocus(Qt::ShortcutFocusReason);
    pattern_->selectAll();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Shift reverses the direction for F3 as it does for Enter.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
            hide();
            emit closed();
            return;
        case Qt::Key_F3:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            showCurrent(shift ? session_.previous() : session_.next());
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void FindBar::restart() {
    stepper_.stop();
    // The list and its count go back to zero, so refreshList fills the list for the new session.
    list_->clear();
    listed_ = 0;
    const std::string text = pattern_->text().toStdString();
    // A hidden bar searches nothing: a drawing loaded meanwhile is searched when the bar opens.
    if (!model_ || text.empty() || !isVisible()) {
        session_.clear();
        status_->setText(QString());
        return;
    }
    // The first slice runs at once; the timer carries on if there is more.
    session_.start(*model_, text);
    searchStep();
}

void FindBar::searchStep() {
    // Only the step that finds the first hit jumps to it; later steps leave the shown hit alone.
    const bool hadHit = session_.current().has_value();
    const bool more = session_.step();
    if (!hadHit && session_.current()) {
        showCurrent(session_.current());  // the first hit, at once
    }
    status_->setText(QString::fromStdString(session_.statusText()));
    if (list_->isVisible()) {
        refreshList();
    }
    if (more) {
        stepper_.start();
    } else {
        stepper_.stop();
    }
}

void FindBar::showCurrent(std::optional<std::size_t> index) {
    status_->setText(QString::fromStdString(session_.statusText()));
    if (!index) {
        return;
    }
    // A hit found but not yet listed only gets the signal, with no row selected.
    if (list_->isVisible() && *index < static_cast<std::size_t>(list_->topLevelItemCount())) {
        list_->setCurrentItem(list_->topLevelItem(static_cast<int>(*index)));
    }
    emit hitChosen(session_.hits()[*index]);
}

void FindBar::refreshList() {
    const auto& hits = session_.hits();
    // Only the hits from listed_ on are appended, so repeated calls during a search add rows
    // without rebuilding the list.
    for (; listed_ < hits.size(); ++listed_) {
        const TextHit& hit = hits[listed_];
        QString layer = QString::number(hit.layer);
        if (model_) {
            const QString name = fromCp1252(layerName(*model_, hit.layer));
            layer += name.isEmpty() ? QString() : QStringLiteral(" ") + name;
        }
        auto* item = new QTreeWidgetItem(list_, {fromCp1252(hit.text), layer, place(hit.base)});
        // Hits on switched-off layers are greyed in all three columns, with a tooltip and "(aus)"
        // after the layer.
        if (!hit.layerVisible) {
            for (int c = 0; c < 3; ++c) {
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
                item->setToolTip(c, QStringLiteral("Die Folie ist ausgeschaltet."));
            }
            item->setText(1, layer + QStringLiteral(" (aus)"));
        }
    }
}

void FindBar::toggleList(bool on) {
    list_->setVisible(on);
    if (on) {
        // Hits found while the list was hidden are added now.
        refreshList();
    }
    // Lets the parent give the bar its new height.
    emit heightChanged();
}

}  // namespace planora
