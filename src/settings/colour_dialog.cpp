/*
 * Dialog for editing a table of 0x00BBGGRR colours: one list entry per pen, or a single background
 * entry. It edits a working copy and writes it back to the caller's span only on OK. Three
 * vertical scroll bars set red, green and blue, with the top of each bar at full intensity, and
 * four swatches show the single components and the mixed colour. For pen tables, a group locates a
 * kvn-cad installation's "sydat" file and hands it to the caller's take-over hook. The free
 * functions at the end wire Qt message boxes and this dialog into PenColourHooks for the pen
 * colour routines.
 */
#include "colour_dialog.h"

#include "message_box_layout.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace planora {

namespace {

// The dialog is laid out in dialog units of an 8-point font, as it was designed.
QRect dialogUnits(int x, int y, int w, int h) {
    // Example: the dialog's 184x206 units become 276x334 pixels (184*3/2, and 206*13/8 truncated).
    auto px = [](int v) { return v * 3 / 2; };
    auto py = [](int v) { return v * 13 / 8; };
    return QRect(px(x), py(y), px(w), py(h));
}

// The low byte is red. For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor qColour(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Bar 0 is red, bar 1 green and bar 2 blue, matching the byte order of qColour.
int component(std::uint32_t colour, int bar) {
    return static_cast<int>((colour >> (8 * bar)) & 0xFF);
}

// A 3-D frame 2 pixels outside `r`: left and top edges in a third of the frame colour, right
// and bottom edges in the frame colour itself.
void drawFrame(QPainter& painter, const QRect& r, const QColor& colour) {
    // QRect::right() is left+width-1, so right()-1 and bottom()-1 give 2-pixel strips inside the
    // outer rect. For pure red, the dark edge is (85,0,0).
    const QRect outer = r.adjusted(-2, -2, 2, 2);
    const QColor dark(colour.red() / 3, colour.green() / 3, colour.blue() / 3);
    painter.fillRect(QRect(outer.left(), outer.top(), 2, outer.height()), dark);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 2), dark);
    painter.fillRect(QRect(outer.right() - 1, outer.top(), 2, outer.height()), colour);
    painter.fillRect(QRect(outer.left(), outer.bottom() - 1, outer.width(), 2), colour);
}

void showMessageBox(MessageIcon icon, const QString& caption, const QString& text) {
    // Any icon other than Information shows as a warning.
    QMessageBox box(
        icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::Warning, caption,
        text, QMessageBox::Ok);
    keepLineBreaks(box);
    box.exec();
}

}  // namespace

// A plain coloured rectangle.
class ColourSwatch : public QWidget {
  public:
    using QWidget::QWidget;
    void setColour(const QColor& colour) {
        // Repaints only when the colour really changes.
        if (colour != colour_) {
            colour_ = colour;
            update();
        }
    }
    QColor colour() const { return colour_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
    }

  private:
    QColor colour_;
};

ColourDialog::ColourDialog(QWidget* parent, const QString& title, std::span<std::uint32_t> colours,
                           PenColourHooks::TakeOver takeOver, MessageFunction message)
    : QDialog(parent),
      callerColours_(colours),
      working_(colours.begin(), colours.end()),
      takeOver_(std::move(takeOver)),
      message_(std::move(message)),
      folderBrowser_([](QWidget* owner) {
          return QFileDialog::getExistingDirectory(
              owner, QStringLiteral("Suchen nach kvn-cad-Installation"), QString(),
              QFileDialog::ShowDirsOnly);
      }) {
    setWindowTitle(QStringLiteral("Einstellungen %1").arg(title));
    setFixedSize(dialogUnits(0, 0, 184, 206).size());

    buildEntryList();
    buildColourBars();
    buildInstallationGroup();
    buildButtons();
    connect(list_, &QListWidget::currentRowChanged, this, &ColourDialog::selectEntry);
    // selectEntry is also called directly, so the bars and swatches show entry 0 whether or not
    // setCurrentRow emitted the row signal.
    list_->setCurrentRow(0);
    selectEntry(0);
}

ColourDialog::~ColourDialog() = default;

void ColourDialog::buildEntryList() {
    auto* pensLabel = new QLabel(QStringLiteral("Stifte"), this);
    pensLabel->setGeometry(dialogUnits(18, 11, 56, 10));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("colourList"));
    list_->setGeometry(dialogUnits(16, 28, 75, 106));
    // A one-entry table is the background colour. Every longer table is numbered from "Stift 1".
    if (working_.size() == 1) {
        list_->addItem(QStringLiteral("Hintergrund"));
    } else {
        for (std::size_t i = 0; i < working_.size(); ++i) {
            list_->addItem(QStringLiteral("Stift %1").arg(i + 1));
        }
    }
}

// A swatch and a bar for each of red, green and blue, and the swatch of the mixed colour.
void ColourDialog::buildColourBars() {
    static const char* const kBarNames[3] = {"red", "green", "blue"};
    static const char* const kSwatchTexts[3] = {"r", "g", "b"};
    for (int bar = 0; bar < 3; ++bar) {
        auto* swatch = new ColourSwatch(this);
        swatch->setObjectName(QStringLiteral("swatch_%1").arg(kSwatchTexts[bar]));
        swatch->setGeometry(dialogUnits(106 + 20 * bar, 30, 10, 10));
        swatches_[bar] = swatch;

        auto* scrollBar = new QScrollBar(Qt::Vertical, this);
        scrollBar->setObjectName(QString::fromLatin1(kBarNames[bar]));
        scrollBar->setGeometry(dialogUnits(106 + 20 * bar, 44, 10, 90));
        // The top of a bar is full intensity: position = 255 - component.
        scrollBar->setRange(0, 255);
        scrollBar->setSingleStep(1);
        scrollBar->setPageStep(25);
        // The lambda captures the bar index, so one slot serves all three bars.
        connect(scrollBar, &QScrollBar::valueChanged, this,
                [this, bar](int position) { barMoved(bar, position); });
        bars_[bar] = scrollBar;
    }
    swatches_[3] = new ColourSwatch(this);
    swatches_[3]->setObjectName(QStringLiteral("swatch_mixed"));
    swatches_[3]->setGeometry(dialogUnits(107, 12, 50, 13));
}

// Where the kvn-cad installation is whose colours "Übernehmen" takes over; not for the
// background alone.
void ColourDialog::buildInstallationGroup() {
    group_ = new QGroupBox(QStringLiteral("kvn-cad Einstellungen"), this);
    group_->setGeometry(dialogUnits(13, 139, 158, 43));
    folder_ = new QLabel(this);
    folder_->setObjectName(QStringLiteral("installationFolder"));
    folder_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    folder_->setGeometry(dialogUnits(18, 150, 148, 11));
    takeOverButton_ = new QPushButton(QStringLiteral("Übernehmen"), this);
    takeOverButton_->setGeometry(dialogUnits(18, 163, 70, 14));
    takeOverButton_->setAutoDefault(false);
    browseButton_ = new QPushButton(QStringLiteral("Suchen nach ..."), this);
    browseButton_->setGeometry(dialogUnits(97, 163, 70, 14));
    browseButton_->setAutoDefault(false);

    // The label shows the folder of the located settings file. Without one, the take-over button
    // stays disabled until browsing finds a folder.
    if (const auto sydat = locateInstallationSettings()) {
        folder_->setText(QFileInfo(*sydat).path());
    } else {
        takeOverButton_->setEnabled(false);
    }
    // The installation group is hidden for the background, since the take-over only concerns pens.
    if (working_.size() == 1) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{group_, folder_, takeOverButton_, browseButton_}) {
            w->hide();
        }
    }
}

void ColourDialog::buildButtons() {
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dialogUnits(18, 185, 70, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setGeometry(dialogUnits(97, 185, 70, 14));
    cancel->setAutoDefault(false);

    connect(ok, &QPushButton::clicked, this, &ColourDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(takeOverButton_, &QPushButton::clicked, this, &ColourDialog::takeOverInstallation);
    connect(browseButton_, &QPushButton::clicked, this, &ColourDialog::browseForInstallation);
}

void ColourDialog::selectEntry(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= working_.size()) {
        return;
    }
    current_ = row;
    for (int bar = 0; bar < 3; ++bar) {
        // Blocking the bar's signal keeps barMoved from writing each bar's value back into the
        // colour, and from updating the swatches, while the bars are set.
        const QSignalBlocker block(bars_[bar]);
        bars_[bar]->setValue(255 - component(working_[current_], bar));
    }
    updateSwatches();
}

void ColourDialog::barMoved(int bar, int position) {
    if (working_.empty()) {
        return;
    }
    position = std::clamp(position, 0, 255);
    const int shift = 8 * bar;
    std::uint32_t& colour = working_[current_];
    // The mask also clears the top byte. Example: 0x00336699, green bar at position 55: 255-55 =
    // 200 (0xC8), so the colour becomes 0x0033C899.
    colour = (colour & ~(0xFFu << shift) & 0x00FFFFFFu) |
             (static_cast<std::uint32_t>(255 - position) << shift);
    updateSwatches();
}

void ColourDialog::updateSwatches() {
    // An empty table shows black.
    const std::uint32_t colour = working_.empty() ? 0 : working_[current_];
    swatches_[0]->setColour(QColor(component(colour, 0), 0, 0));
    swatches_[1]->setColour(QColor(0, component(colour, 1), 0));
    swatches_[2]->setColour(QColor(0, 0, component(colour, 2)));
    swatches_[3]->setColour(qColour(colour));
}

void ColourDialog::paintEvent(QPaintEvent* event) {
    // The frames are painted after the base paint, on the dialog's own surface, 2 pixels around
    // each child widget.
    QDialog::paintEvent(event);
    QPainter painter(this);
    static const QColor kBarFrames[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int bar = 0; bar < 3; ++bar) {
        drawFrame(painter, bars_[bar]->geometry(), kBarFrames[bar]);
    }
    for (ColourSwatch* swatch : swatches_) {
        drawFrame(painter, swatch->geometry(), QColor(240, 240, 240));
    }
}

void ColourDialog::confirm() {
    // Only OK writes the working copy back. Cancel leaves the caller's colours untouched.
    std::copy(working_.begin(), working_.end(), callerColours_.begin());
    accept();
}

void ColourDialog::takeOverInstallation() {
    const QString folder = folder_->text();
    if (folder.isEmpty() || !takeOver_) {
        return;
    }
    // The hook receives the caller's span, not the working copy, and the dialog closes as accepted
    // only if the hook reports success.
    if (takeOver_(QDir(folder).filePath(QStringLiteral("sydat")), callerColours_)) {
        accept();
    }
}

void ColourDialog::browseForInstallation() {
    const QString folder = folderBrowser_ ? folderBrowser_(this) : QString();
    if (folder.isEmpty()) {
        return;  // the browser was cancelled
    }
    QFile sydat(QDir(folder).filePath(QStringLiteral("sydat")));
    // A folder counts as an installation only if its "sydat" file can be opened for reading.
    if (sydat.open(QIODevice::ReadOnly)) {
        folder_->setText(QDir::toNativeSeparators(folder));
        takeOverButton_->setEnabled(true);
        return;
    }
    if (message_) {
        message_(MessageIcon::Exclamation, QStringLiteral("Planora - Achtung"),
                 QStringLiteral("Keine kvn-cad-Einstellungen in diesem Verzeichnis gefunden"));
    }
    // A rejected folder also clears one found earlier, so the take-over never uses a stale path.
    folder_->clear();
    takeOverButton_->setEnabled(false);
}

bool runColourDialog(QWidget* parent, const QString& title, std::span<std::uint32_t> colours,
                     const PenColourHooks::TakeOver& takeOver,
                     const ColourDialog::MessageFunction& message) {
    // An empty table shows the message and never opens the dialog.
    if (colours.empty()) {
        if (message) {
            message(MessageIcon::Exclamation, QStringLiteral("Achtung"),
                    QStringLiteral("Keine Farbtabelle gefunden!\nDialog wird abgebrochen!"));
        }
        return false;
    }
    ColourDialog dialog(parent, title, colours, takeOver, message);
    // Both OK and a successful take-over accept, so either gives true.
    return dialog.exec() == QDialog::Accepted;
}

PenColourHooks widgetPenColourHooks(QWidget* parent,
                                    std::function<void(std::uint32_t)> thumbnailBackground) {
    PenColourHooks hooks;
    // Only Yes counts. No, or closing the box, gives false.
    hooks.askYesNo = [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
        keepLineBreaks(box);
        return box.exec() == QMessageBox::Yes;
    };
    hooks.message = showMessageBox;
    hooks.colourDialog = [parent](const QString& title, std::span<std::uint32_t> colours,
                                  const PenColourHooks::TakeOver& takeOver) {
        return runColourDialog(parent, title, colours, takeOver, showMessageBox);
    };
    // Passed through unchanged. The other hooks are fixed to the Qt dialogs above.
    hooks.thumbnailBackground = std::move(thumbnailBackground);
    return hooks;
}

void initPenColours(QWidget* parent, ViewerState& state, SettingsStore& settings) {
    // Each of these three overloads forwards to its hook-taking counterpart with widget hooks
    // built for the given parent.
    initPenColours(state, settings, widgetPenColourHooks(parent));
}

bool editPenColours(QWidget* parent, ViewerState& state, SettingsStore& settings) {
    return editPenColours(state, settings, widgetPenColourHooks(parent));
}

bool editBackgroundColour(QWidget* parent, ViewerState& state, SettingsStore& settings) {
    return editBackgroundColour(state, settings, widgetPenColourHooks(parent));
}

}  // namespace planora
