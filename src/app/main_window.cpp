/*
 * The desktop viewer's main window: it builds a client area holding the graphics window, document
 * list, status line, progress bar and layer panel, and lays them out again on every resize of the
 * window or the client area. Messages, questions, dialogs, pen-colour and print output go through
 * replaceable handlers, and most setters install a default built on Qt dialogs when given an empty
 * one. Keys, wheel turns, context clicks and dropped files become zoom, pan, measuring and file
 * commands, while the measuring tooltip is held back by pointer position, activation and minimised
 * state. Closing is refused while zip work runs, and the first accepted close clears unpacked zip
 * folders and stores recent files, window position and settings.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "colour_dialog.h"
#include "command_line.h"
#include "document_list_widget.h"
#include "drawing_info_dialog.h"
#include "general_options_dialog.h"
#include "graphics_window.h"
#include "layer_panel_widget.h"
#include "local_file_names.h"
#include "logo_window.h"
#include "message_box_layout.h"
#include "status_line.h"
#include "status_texts.h"
#include "tooltip_window.h"

namespace planora {

namespace {

// The client area below the menu bar; lays out its children whenever its size changes.
class ClientArea : public QWidget {
  public:
    explicit ClientArea(std::function<void()> onResize) : onResize_(std::move(onResize)) {}

  protected:
    // The base handler runs first, so the callback lays the children out against the size that has
    // already been set.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        onResize_();
    }

  private:
    std::function<void()> onResize_;
};

// The model keeps paths as local byte strings; fileNameFromLocal turns them into a QString without
// losing bytes that are not UTF-8.
QString pathFromModel(const std::string& path) {
    return fileNameFromLocal(QByteArray::fromStdString(path));
}

// The local file of a dropped URL with every byte of its name, also those that are not UTF-8.
QString localFileFromUrl(const QUrl& url) {
    // The fully encoded path keeps the percent escapes, which are plain ASCII and so pass toLatin1
    // unchanged; decoding them yields the raw name bytes, whereas converting through UTF-8 would
    // alter invalid bytes.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return fileNameFromLocal(bytes);
}

// Returns an empty icon when the SVG resource cannot be read, so the window falls back to the
// platform's default icon.
QIcon programIcon() {
    QSvgRenderer svg(QStringLiteral(":/icons/GIcon.svg"));
    if (!svg.isValid()) {
        return {};
    }
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // Each pixmap starts transparent, so whatever the SVG leaves unpainted stays see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        // Painting is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

void showMessageBox(const MessageRequest& request) {
    QMessageBox box(request.icon, request.caption, request.text, QMessageBox::Ok);
    keepLineBreaks(box);
    box.exec();
}

// True only for Yes; No, or Escape on a Yes/No box, gives false.
bool askQuestionBox(const MessageRequest& request) {
    QMessageBox box(request.icon, request.caption, request.text,
                    QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool featureAvailable(Feature feature) {
    // Every listed feature currently yields true; the final false is reached only for a value
    // outside the enumeration.
    switch (feature) {
        case Feature::Shell:
        case Feature::Options:
        case Feature::DrawingProgram:
            return true;
        case Feature::Printing:
        case Feature::Clipboard:
        case Feature::Layers:
        case Feature::Colours:
        case Feature::Measuring:
            return true;
        // Areas whose work is not wired into the main window yet; each is switched on here when
        // it is.
        case Feature::DocumentList:
        case Feature::Zip:
        case Feature::Catalog:
            return true;
    }
    return false;
}

MainWindow::MainWindow(SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      dialogMemory_(settings),
      messageHandler_(showMessageBox),
      questionHandler_(askQuestionBox),
      outputFolders_(settings) {
    initProgramResources();
    setObjectName(QStringLiteral("ContainerClass"));
    setWindowTitle(QString::fromUtf8(kProgramName));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    createChildren();

    // Messages of the colour configuration and the print commands go through the message
    // handler like the window's own.
    PenColourHooks colourHooks = widgetPenColourHooks(this);
    // Clearing the message hook makes setPenColourHooks install its own, which goes through
    // showMessage and so through whatever message handler is set later.
    colourHooks.message = nullptr;
    setPenColourHooks(std::move(colourHooks));
    // The empty hooks and null runners here make each setter install its default.
    setPrintHooks({});
    setOptionsDialogRunner(nullptr);
    setInfoDialogRunner(nullptr);
    setSaveDialogRunner(nullptr);

    connect(graphics_, &GraphicsWindow::statusTextRequested, this, &MainWindow::setStatusText);
    connect(graphics_, &GraphicsWindow::contextMenuRequested, this,
            &MainWindow::showGraphicsContextMenu);
    connect(graphics_, &GraphicsWindow::focusToMainWindowRequested, this, [this] {
        activateWindow();
        setFocus(Qt::MouseFocusReason);
    });
    setFocusPolicy(Qt::StrongFocus);

    // The menus exist before the recent-file list is loaded into its menu.
    buildMenus();
    recent_.loadRecentFiles(settings_);
    buildRecentMenu();
    setUpMeasureMenu();
    setUpSnapping();
    restoreWindowPosition();
}

void MainWindow::createChildren() {
    // Children: graphics window, document list column, status line.
    client_ = new ClientArea([this] { layoutChildren(); });
    setCentralWidget(client_);
    graphics_ = new GraphicsWindow(state_, client_);
    graphics_->setObjectName(QStringLiteral("GrafikWin"));
    graphics_->setViewColours(settings_.viewColours());
    documentList_ = new DocumentListWidget(client_);
    connect(documentList_, &DocumentListWidget::showRequested, this,
            [this](int index) { showListEntry(index); });
    connect(documentList_, &DocumentListWidget::menuRequested, this, [this](const QPoint& pos) {
        refreshCommandStates();  // "Zip-Datei entpacken" follows the current item
        listContextMenu_->popup(pos);
    });
    statusLine_ = new StatusLine(client_);
    statusLine_->setText(StatusMessagePart, QString());
    // Takes the status line's place while a zip file is packed or unpacked.
    progressBar_ = new QProgressBar(client_);
    progressBar_->setObjectName(QStringLiteral("msctls_progress32"));
    progressBar_->setTextVisible(false);
    progressBar_->hide();
    // The layer panel takes the document list's place while it is open.
    layerPanel_ = new LayerPanelWidget(state_.drawing, client_);
    // The graphics window stops reading the drawing before the layer panel switches its layers,
    // and repaints with the new layer count once they are switched.
    connect(layerPanel_, &LayerPanelWidget::aboutToChangeLayers, graphics_,
            &GraphicsWindow::finishPictures);
    connect(layerPanel_, &LayerPanelWidget::layersChanged, this, &MainWindow::coloursChanged);
    // The measured value next to the cursor; a window of its own that never takes the focus.
    tooltip_ = new TooltipWindow(this);
    // An empty text leaves the remembered measured value as it was but is still passed on to the
    // tooltip.
    connect(graphics_, &GraphicsWindow::measureTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) {
            measureStatusText_ = text;
        }
        tooltip_->showTextAtCursor(text);
    });
    // Lets eventFilter see the pointer entering and leaving the graphics window for the tooltip.
    graphics_->installEventFilter(this);
    createFindAndMeasure();
}

MainWindow::~MainWindow() {
    // The drawing goes before the child windows: the graphics window stops reading it first.
    graphics_->finishPictures();
}

void MainWindow::setLogoWindow(LogoWindow* logo) {
    logo_ = logo;
}

void MainWindow::setMessageHandler(MessageHandler handler) {
    messageHandler_ = std::move(handler);
}

void MainWindow::setQuestionHandler(QuestionHandler handler) {
    // Unlike the message handler, an empty question handler falls back to the Yes/No box, so
    // callers always get an answer.
    questionHandler_ = handler ? std::move(handler) : QuestionHandler(askQuestionBox);
}

QWidget* MainWindow::documentListArea() const {
    return documentList_;
}

void MainWindow::setPenColourHooks(PenColourHooks hooks) {
    colourHooks_ = std::move(hooks);
    // The default sends the thumbnail background colour to the document list, so thumbnails follow
    // the colour configuration.
    if (!colourHooks_.thumbnailBackground) {
        colourHooks_.thumbnailBackground = [this](std::uint32_t colour) {
            documentList_->list().setThumbnailBackground(colour);
        };
    }
    if (!colourHooks_.message) {
        colourHooks_.message = [this](MessageIcon icon, const QString& caption,
                                      const QString& text) {
            // Only Exclamation becomes a warning; every other icon is shown as information.
            showMessage(
                icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information,
                caption, text);
        };
    }
}

void MainWindow::setPrintHooks(PrintHooks hooks) {
    printHooks_ = std::move(hooks);
    if (!printHooks_.showMessage) {
        printHooks_.showMessage = [this](const QString& text, const QString& caption) {
            showMessage(QMessageBox::NoIcon, caption, text);
        };
    }
}

void MainWindow::setOptionsDialogRunner(OptionsDialogRunner runner) {
    optionsRunner_ = std::move(runner);
    if (!optionsRunner_) {
        optionsRunner_ = [](GeneralOptionsDialog& dialog) {
            return dialog.exec() == QDialog::Accepted;
        };
    }
}

void MainWindow::setInfoDialogRunner(InfoDialogRunner runner) {
    infoRunner_ = std::move(runner);
    if (!infoRunner_) {
        infoRunner_ = [](DrawingInfoDialog& dialog) { dialog.exec(); };
    }
}

void MainWindow::setSaveDialogRunner(SaveDialogRunner runner) {
    saveRunner_ = std::move(runner);
    if (!saveRunner_) {
        saveRunner_ = [this](const DialogSetup& setup) {
            // The filter is copied because the dialog writes the chosen one back into it; that
            // choice is not used afterwards.
            QString selected = setup.selectedFilter;
            return QFileDialog::getSaveFileName(this, QString(), proposedOutputPath(setup),
                                                setup.filters, &selected);
        };
    }
}

void MainWindow::setExportHooks(ExportHooks hooks) {
    exportHooks_ = std::move(hooks);
}

void MainWindow::initPenColours(std::function<bool()> stopRequested) {
    PenColourHooks hooks = colourHooks_;
    // The stop test lets a termination signal end the first-start question; the window's own hooks
    // are not changed by it.
    hooks.stopRequested = std::move(stopRequested);
    planora::initPenColours(state_, settings_, hooks);
    graphics_->drawingChanged();
}

void MainWindow::coloursChanged() {
    // Shared by the layer panel and the colour commands: the drawing, the frame and the layer
    // count in the status line are all brought up to date.
    graphics_->drawingChanged();  // repaints and refreshes the snap list
    update();
    updateLayerCount();
}

void MainWindow::showGraphicsContextMenu(const QPoint& globalPos) {
    graphicsContextMenu_->popup(globalPos);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The graphics window shows its own menu for a right click; everywhere else in the window
    // (the left column, the status line, the frame) the menu "zweites" opens.
    const QPoint inGraphics = graphics_->mapFromGlobal(event->globalPos());
    // Inside the graphics window the event is only accepted: that window emits its own request,
    // which opens the graphics menu.
    if (graphics_->rect().contains(inGraphics)) {
        event->accept();
        return;
    }
    frameContextMenu_->popup(event->globalPos());
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // While regions are measured by clicks, "+" adds the next one and "−" takes it off.
    if (tool_ == Tool::Measure && measureTool_.kind() == MeasureToolKind::AreaByClick &&
        (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
        // In click-by-click area measuring these keys choose whether the next area is added or
        // subtracted instead of zooming.
        const bool off = event->key() == Qt::Key_Minus;
        measureTool_.setSubtracting(off);
        setStatusText(StatusMessagePart, off ? QStringLiteral("Nächste Fläche wird abgezogen.")
                                             : QStringLiteral("Nächste Fläche wird addiert."));
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Plus:
            // 1.25 and 0.8 are reciprocal: one "+" followed by one "−" returns to the same scale,
            // since 1.25 × 0.8 = 1.
            graphics_->zoomAtCentre(1.25);
            break;
        case Qt::Key_Minus:
            graphics_->zoomAtCentre(0.8);
            break;
        case Qt::Key_Left:
            graphics_->panTowards(Qt::LeftArrow);
            break;
        case Qt::Key_Right:
            graphics_->panTowards(Qt::RightArrow);
            break;
        case Qt::Key_Up:
            graphics_->panTowards(Qt::UpArrow);
            break;
        case Qt::Key_Down:
            graphics_->panTowards(Qt::DownArrow);
            break;
        case Qt::Key_Escape:
            // While a drawing loads, Escape only cancels the load and touches no mode.
            if (loading_) {
                cancelLoad();
                break;
            }
            // One mode per key press: a zoom window in progress first, then the measuring tool
            // or inspect mode, then the measuring mode.
            if (graphics_->cancelZoomWindow()) {
                break;
            }
            if (tool_ != Tool::None) {
                endTool();
                setStatusText(StatusMessagePart, QString());
            } else if (measureMarks_.offEnabled) {
                executeCommand(CmdMeasureOff);
            }
            break;
        default:
            // Unhandled keys go to the base class unaccepted, so they keep propagating.
            QMainWindow::keyPressEvent(event);
            return;
    }
    event->accept();
}

void MainWindow::showAboutBox() {
    showMessage(QMessageBox::Information, QString::fromUtf8(kAboutCaption),
                aboutText(programVersion()));
}

void MainWindow::showMessage(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    // With no handler set, messages are dropped silently.
    if (messageHandler_) {
        messageHandler_({icon, caption, text});
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
        // One local file among the URLs is enough to accept the drag; the drop then takes only the
        // local ones.
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    if (const QMimeData* mime = event->mimeData()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                paths << localFileFromUrl(url);
            }
        }
    }
    // A drop of only non-local URLs is ignored, so the source can treat it as refused.
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    handleDroppedFiles(paths);
}

// ---- Status line and title ----

void MainWindow::setStatusText(int part, const QString& text) {
    statusLine_->setText(part, text);
}

QString MainWindow::statusText(int part) const {
    return statusLine_->text(part);
}

void MainWindow::updateStatusFields() {
    const QString path = pathFromModel(state_.drawing.currentDrawingPath);
    // Without a current drawing nothing changes; with one, the four file fields, layer count and
    // title are renewed and measuring marks are switched off.
    if (path.isEmpty()) {
        return;
    }
    const auto fields = statusFieldsForFile(path);
    if (!fields) {
        return;  // the file cannot be read now: keep what is shown
    }
    setStatusText(StatusFileNamePart, fields->fileName);
    setStatusText(StatusFormatPart, fields->formatCode);
    setStatusText(StatusDatePart, fields->date);
    setStatusText(StatusSizePart, fields->size);
    updateLayerCount();
    updateTitle();
    executeCommand(CmdMeasureOff);
}

void MainWindow::updateLayerCount() {
    setStatusText(StatusLayerPart, layerCountText(state_.drawing));
}

void MainWindow::updateTitle() {
    const QString path = pathFromModel(state_.drawing.currentDrawingPath);
    if (path.isEmpty()) {
        return;
    }
    // A drawing unpacked from a zip file is described by its zip archive in the title, when the
    // temporary folder can still be matched to one.
    ZipOrigin origin;
    const std::string& local = state_.drawing.currentDrawingPath;
    if (zipFolders_.isInZipTempFolder(local)) {
        origin.inZipTempFolder = true;
        if (const auto zip = zipFolders_.zipOfTempPath(local)) {
            origin.zipPath = fileNameFromLocal(QByteArray::fromStdString(*zip));
        }
    }
    // When no title is produced for the mode, the current title stays.
    if (const auto title = planora::windowTitle(settings_.titleMode(), path, origin)) {
        setWindowTitle(*title);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutChildren();
}

// ---- Wheel, position and shutdown ----

void MainWindow::wheelEvent(QWheelEvent* event) {
    // Wheel turns over the rest of the window zoom the drawing about the cursor too.
    const int delta = event->angleDelta().y();
    // Wheels that turn only sideways give 0 here and do not zoom; the event is still accepted so
    // it goes no further.
    if (delta != 0) {
        graphics_->zoomAtGlobalPoint(event->globalPosition().toPoint(), delta < 0 ? 0.8 : 1.25);
    }
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The fit runs on the first show only, then once more after 200 ms to take the late-reported
    // frame decorations into account.
    if (!fittedOnScreen_) {
        fittedOnScreen_ = true;
        fitFrameOnScreen();
        // A window manager reports its decorations a moment after the window is mapped.
        QTimer::singleShot(200, this, &MainWindow::fitFrameOnScreen);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == graphics_) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::MouseMove:
                // A move also counts as entering, so the pointer is known to be inside even
                // without an Enter; the flag check keeps moves from updating the tooltip each
                // time.
                if (!pointerInGraphics_) {
                    pointerInGraphics_ = true;
                    updateTooltipHold();
                }
                break;
            case QEvent::Leave:
                pointerInGraphics_ = false;
                updateTooltipHold();
                break;
            default:
                break;
        }
    }
    // The filter only observes: every event still reaches the graphics window.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        windowInactive_ = !isActiveWindow();
        updateTooltipHold();
    } else if (event->type() == QEvent::WindowStateChange) {
        updateTooltipHold();
    }
}

void MainWindow::updateTooltipHold() {
    if (tooltip_) {
        // The tooltip is held back when the pointer is outside the graphics window, another window
        // is active, or this one is minimised.
        tooltip_->setHeldBack(!pointerInGraphics_ || windowInactive_ || isMinimized());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring keeps the window open; the close has to be requested again once zip work is over.
    if (zipRunning_) {
        // A zip file is being written or unpacked: it finishes first.
        event->ignore();
        return;
    }
    cancelLoad();
    // Guarded so that the folder removal and the storing of settings happen once even if several
    // close events are accepted.
    if (!shutDown_) {
        shutDown_ = true;
        zipFolders_.deleteAll();
        recent_.saveRecentFiles(settings_);
        saveWindowPosition();
        settings_.sync();
        setAcceptDrops(false);
    }
    // The logo window is closed with the main window in case it is still showing.
    if (logo_) {
        logo_->close();
    }
    event->accept();
}

}  // namespace planora
