/*
 * Builds the general options dialog from three title-mode radio buttons, one radio button per view
 * colour scheme, two check boxes and a catalogue group, and lets the caller read each choice back
 * through getters once the dialog has run. setCatalogDatabase fills the catalogue field and also
 * records its start value and a checker. OK is routed through acceptIfCatalogueWorks, which runs
 * the checker only when the trimmed text differs from that start value, and keeps the dialog open
 * while the checker reports a reason. For the check to happen at all, setCatalogDatabase has to be
 * called before the dialog is shown.
 */
#include "general_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace planora {

GeneralOptionsDialog::GeneralOptionsDialog(int titleMode, bool printToChecked, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OptionenAllgemein"));
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    auto* group = new QGroupBox(QStringLiteral("Information in Titelzeile"), this);
    auto* groupLayout = new QVBoxLayout(group);
    // The index of each text is the title mode it stands for, and chosenTitleMode returns that
    // same index.
    const char* texts[] = {"nur Programmname", "Programmname und Dateiname",
                           "Programmname und Dateiname mit Pfad"};
    for (int i = 0; i < 3; ++i) {
        titleButtons_[i] = new QRadioButton(QString::fromUtf8(texts[i]), group);
        titleButtons_[i]->setObjectName(QString::number(400 + i));
        groupLayout->addWidget(titleButtons_[i]);
    }
    // Radio buttons of one group exclude each other only once one of them is checked, so a
    // stored mode outside 0..2 shows all three unchecked.
    if (titleMode >= 0 && titleMode <= 2) {
        titleButtons_[titleMode]->setChecked(true);
    }

    auto* colours = new QGroupBox(QStringLiteral("Ansichtsfarben"), this);
    colours->setObjectName(QStringLiteral("Ansichtsfarben"));
    auto* coloursLayout = new QVBoxLayout(colours);
    // Each scheme's button is stored at the index of its enum value, which is how
    // viewColoursButton finds it again; its .at lookup throws for a value outside the array.
    for (ViewColours scheme : kAllViewColours) {
        auto* button = new QRadioButton(QString::fromUtf8(viewColoursLabel(scheme)), colours);
        button->setObjectName(QString::fromLatin1(viewColoursKey(scheme)));
        colourButtons_[static_cast<std::size_t>(scheme)] = button;
        coloursLayout->addWidget(button);
    }
    // Every dialog starts on "Wie eingestellt"; the caller moves the check with setViewColours
    // after construction.
    setViewColours(ViewColours::AsConfigured);

    printTo_ =
        new QCheckBox(QStringLiteral("   Drucken mittels Drag und Drop ist aktiviert"), this);
    printTo_->setObjectName(QStringLiteral("403"));
    printTo_->setChecked(printToChecked);
    shortcut_ = new QCheckBox(QStringLiteral("   Verknüpfung auf dem Desktop einrichten"), this);
    // Unlike the print box, the shortcut box always starts unchecked, so it only asks for an
    // action and shows no stored state.
    shortcut_->setObjectName(QStringLiteral("404"));

    QGroupBox* catalog = makeCatalogGroup();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    // OK does not accept directly; the catalogue check decides whether the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this,
            &GeneralOptionsDialog::acceptIfCatalogueWorks);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(colours);
    layout->addWidget(printTo_);
    layout->addWidget(shortcut_);
    layout->addWidget(catalog);
    layout->addWidget(buttons);
}

// The catalogue database: a field and, below it, the reason a location was refused.
QGroupBox* GeneralOptionsDialog::makeCatalogGroup() {
    auto* catalog = new QGroupBox(QStringLiteral("Katalogdatenbank"), this);
    catalog->setObjectName(QStringLiteral("Katalogdatenbank"));
    auto* catalogLayout = new QVBoxLayout(catalog);
    catalogDatabase_ = new QLineEdit(catalog);
    catalogDatabase_->setPlaceholderText(
        QStringLiteral("leer: eigene Datei katalog.sqlite; für ein Büro "
                       "postgresql://BENUTZER@RECHNER:PORT/DATENBANK"));
    catalogDatabase_->setToolTip(catalogDatabase_->placeholderText());
    // Room for a server address without scrolling.
    catalogDatabase_->setMinimumWidth(catalogDatabase_->fontMetrics().averageCharWidth() * 52);
    catalogProblem_ = new QLabel(catalog);
    catalogProblem_->setWordWrap(true);
    catalogProblem_->setStyleSheet(QStringLiteral("color: #b00020"));
    catalogProblem_->hide();
    catalogLayout->addWidget(catalogDatabase_);
    catalogLayout->addWidget(catalogProblem_);
    return catalog;
}

void GeneralOptionsDialog::acceptIfCatalogueWorks() {
    // A changed catalogue is tried before the dialog closes: a typing error shows here.
    if (catalogCheck_ && catalogDatabase() != catalogStart_) {
        // The checker runs synchronously on this thread, so the wait cursor covers its whole run
        // and is restored before any result is shown.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString problem = catalogCheck_(catalogDatabase());
        QApplication::restoreOverrideCursor();
        catalogProblem_->setText(problem);
        // An empty result hides a reason left over from an earlier refused attempt.
        catalogProblem_->setVisible(!problem.isEmpty());
        if (!problem.isEmpty()) {
            adjustSize();  // the reason is shown whole
            catalogDatabase_->setFocus();
            return;
        }
    }
    accept();
}

// Returns the first checked button; nothing comes back only when the stored mode was out of range
// and the user picked no button.
std::optional<int> GeneralOptionsDialog::chosenTitleMode() const {
    for (int i = 0; i < 3; ++i) {
        if (titleButtons_[i]->isChecked()) {
            return i;
        }
    }
    return std::nullopt;
}

void GeneralOptionsDialog::setViewColours(ViewColours scheme) {
    viewColoursButton(scheme)->setChecked(true);
}

ViewColours GeneralOptionsDialog::chosenViewColours() const {
    for (ViewColours scheme : kAllViewColours) {
        if (viewColoursButton(scheme)->isChecked()) {
            return scheme;
        }
    }
    // Fallback for the case that no scheme button is checked.
    return ViewColours::AsConfigured;
}

void GeneralOptionsDialog::setCatalogDatabase(const QString& location,
                                              std::function<QString(const QString&)> check) {
    catalogDatabase_->setText(location);
    // The start value is taken after trimming, so acceptIfCatalogueWorks compares trimmed text
    // with trimmed text.
    catalogStart_ = catalogDatabase();
    catalogCheck_ = std::move(check);
}

QString GeneralOptionsDialog::catalogDatabase() const {
    return catalogDatabase_->text().trimmed();
}

bool GeneralOptionsDialog::printToChecked() const {
    return printTo_->isChecked();
}

bool GeneralOptionsDialog::shortcutChecked() const {
    return shortcut_->isChecked();
}

}  // namespace planora
