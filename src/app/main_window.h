// The main window: the frame of the program with the menus "&Datei", "&Zoom", "&Bearbeiten",
// "&Optionen" and "&Messen", the column of the document list at the left, the graphics window at
// the right and the status line with its six parts at the bottom. Every command is a row of one
// table (window_commands.cpp) and runs through executeCommand(); every file enters through
// openFile(). The commands' work is spread over files of their own: the file intake, the
// document list, zip files, the menus and the window's geometry.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "command_ids.h"
#include "drawing_read.h"
#include "element_measures.h"
#include "measure_tool.h"
#include "export_dialog.h"
#include "file_filters.h"
#include "open_drawing.h"
#include "output_places.h"
#include "pen_colours.h"
#include "printing.h"
#include "recent_files.h"
#include "settings_store.h"
#include "shell_integration.h"
#include "viewer_state.h"
#include "zip_io.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

namespace planora {

class CatalogSearchWindow;
class DocumentListWidget;
class DrawingInfoDialog;
class CompareWindow;
class ElementInfoPanel;
class FindBar;
class RoomsDialog;
class GeneralOptionsDialog;
class GraphicsWindow;
class LayerPanelWidget;
class LogoWindow;
class StatusLine;
class TooltipWindow;

// One message box the window wants to show. Tests replace the showing with their own handler so
// that nothing blocks.
struct MessageRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
};
using MessageHandler = std::function<void(const MessageRequest&)>;
// A Yes/No question; true for Yes.
using QuestionHandler = std::function<bool(const MessageRequest&)>;

// Shows the request as a modal message box without owner window.
void showMessageBox(const MessageRequest& request);
// Asks the request as a modal Yes/No box without owner window.
bool askQuestionBox(const MessageRequest& request);

// Whether the area that carries out commands of this kind is part of this build. Menu items of
// areas that are not are shown greyed and their commands do nothing.
bool featureAvailable(Feature feature);

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Reads the title mode, the window position and the recent files from `settings`, which must
    // outlive the window.
    explicit MainWindow(SettingsStore& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the row of the command table that serves the identifier; identifiers of areas that are
    // not built, and unknown ones, are ignored.
    void executeCommand(int id);
    // The command-line files opened by the command 99.
    void setCommandLineFiles(const QStringList& files) { commandLineFiles_ = files; }
    // A read of a command-line file that began at the program's start; the first open of that
    // file takes its result instead of reading the file again.
    void setStartedRead(std::unique_ptr<DrawingRead> read);
    // The logo window shown once the main window is on screen (command 999).
    void setLogoWindow(LogoWindow* logo);
    // The pen colours at start: from the settings, or after the first-start question. When
    // `stopRequested` says so after the question, the program is ending and nothing is stored.
    void initPenColours(std::function<bool()> stopRequested = {});
    // What the colour configuration asks for after a change: repaint the drawing in the new
    // colours or layers, refresh the snap list and "Layer an: %d von %d".
    void coloursChanged();

    // The file intake. Returns the number of rejected files (0 or 1). `rebuildRecentMenu` asks for
    // the recent-file menu after unpacked drawings, `addToList` for the document list.
    int openFile(const QString& path, bool rebuildRecentMenu, bool addToList);
    // Opens each path; reports and explains rejections. Returns the number rejected.
    int openFileList(const QStringList& paths, bool rebuildRecentMenu);
    void explainRejectedFiles(int count);
    // Drawings are read on another thread; the window answers input after at most 25 ms. A load
    // that takes longer than this delay shows the wait cursor and its progress in part 0. 0
    // shows them at once, a negative delay reads on the window's thread.
    void setBackgroundLoadDelay(int milliseconds) { backgroundLoadDelayMs_ = milliseconds; }
    // Whether a drawing is being read on another thread now.
    bool loadInProgress() const { return loading_ != nullptr; }
    // Ends the load in progress; the drawing, view and status line stay as they were.
    void cancelLoad();
    // Files dropped on the window (also used by the drop event).
    void handleDroppedFiles(const QStringList& paths);

    // The status line.
    void setStatusText(int part, const QString& text);
    QString statusText(int part) const;
    void updateStatusFields();
    void updateLayerCount();
    void updateTitle();
    void buildScaleMenu();
    void buildRecentMenu();
    void markMeasureMode(int command);

    // Layout rectangles in the client area below the menu bar.
    QRect graphicsRect() const;
    QRect documentListRect() const;
    QRect statusRect() const;

    // Access for the other parts of the program and for tests.
    ViewerState& viewerState() { return state_; }
    GraphicsWindow* graphicsWindow() const { return graphics_; }
    QWidget* documentListArea() const;
    DocumentListWidget* documentListWidget() const { return documentList_; }
    QAction* commandAction(int id) const;
    QMenu* menu(const QString& title) const;
    RecentFiles& recentFiles() { return recent_; }
    const MeasureModeMarks& measureMarks() const { return measureMarks_; }
    int scaleDenominator() const { return scaleDenominator_; }
    double unitFactor() const { return unitFactor_; }
    int decimals() const { return decimals_; }
    void setMessageHandler(MessageHandler handler);
    void setQuestionHandler(QuestionHandler handler);
    // The folders zip files were unpacked into; deleted with their contents when the window
    // closes or goes.
    const ZipTempFolders& zipFolders() const { return zipFolders_; }
    // The bar shown in place of the status line while a zip file is packed or unpacked.
    QProgressBar* zipProgressBar() const { return progressBar_; }
    // The questions, messages and dialogs of the colour configuration, and the printer side of
    // the print commands; tests replace them so that nothing blocks.
    // Messages the replacements leave out still go to the message handler.
    void setPenColourHooks(PenColourHooks hooks);
    void setPrintHooks(PrintHooks hooks);
    // Runs the dialog "Allgemeine Einstellungen"; returns whether it was confirmed. Tests replace
    // it so that nothing blocks.
    using OptionsDialogRunner = std::function<bool(GeneralOptionsDialog&)>;
    void setOptionsDialogRunner(OptionsDialogRunner runner);
    // Runs the dialog "Zeichnungsinformationen"; tests replace it so that nothing blocks.
    using InfoDialogRunner = std::function<void(DrawingInfoDialog&)>;
    void setInfoDialogRunner(InfoDialogRunner runner);
    // Asks for the file name of "&Speichern" (empty when the user cancels); tests replace it.
    using SaveDialogRunner = std::function<QString(const DialogSetup&)>;
    void setSaveDialogRunner(SaveDialogRunner runner);
    // The file dialog, paper choice and messages of "&Exportieren ..."; tests replace them.
    void setExportHooks(ExportHooks hooks);
    // Shows the drawing of list item `index` without listing it again; a stored path that does
    // not exist here is looked for beside the archive the list came from. Returns whether the
    // drawing was opened.
    bool showListEntry(int index);
    LayerPanelWidget* layerPanel() const { return layerPanel_; }
    TooltipWindow* tooltip() const { return tooltip_; }

    // The context menu "drittes" of the graphics window at a screen position.
    void showGraphicsContextMenu(const QPoint& globalPos);
    // Finding, inspecting and measuring (find_measure_actions.cpp).
    FindBar* findBar() const { return findBar_; }
    RoomsDialog* roomsDialog() const { return roomsDialog_; }
    ElementInfoPanel* infoPanel() const { return infoPanel_; }
    const MeasureTool& measureTool() const { return measureTool_; }
    // A click of the inspect mode or a measuring tool at a drawing point (what the graphics
    // window passes on; tests call it directly).
    void toolClick(const WorldPoint& at, bool doubleClick);
    // "Vergleichen mit ..." (compare_actions.cpp): the window it opened last, while it is open;
    // the file dialog that chooses the drawing to compare the shown one with (tests replace it).
    CompareWindow* compareWindow() const;
    using CompareFileRunner = std::function<QString(const QString& startFolder)>;
    void setCompareFileRunner(CompareFileRunner runner) { compareFileRunner_ = std::move(runner); }

    // The drawing catalogue (catalog_actions.cpp). Opens a search result by its catalogue path,
    // also a drawing inside a zip file or an archive, through the file intake, and zooms to
    // `zoomText` when it is not empty; returns whether the drawing was opened.
    bool openCatalogHit(const QString& path, const QString& zoomText);
    CatalogSearchWindow* catalogWindow() const { return catalogWindow_; }
    // Asks for the folder of "Ordner aufnehmen ..." (empty when cancelled); tests replace it.
    using FolderDialogRunner = std::function<QString(const QString& startFolder)>;
    void setCatalogFolderRunner(FolderDialogRunner runner) {
        catalogFolderRunner_ = std::move(runner);
    }

  signals:
    // A drawing's load has gone on longer than the delay and continues on another thread.
    void backgroundLoadStarted(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    // One command of the window: the identifiers it serves (first to last), what it does, when
    // its menu items can be chosen besides its area being built (none: always), whether it
    // brings a file in (refused while a drawing is read in the background), and the keys that
    // choose it besides its menu item.
    struct CommandRow {
        int first;
        int last;
        void (*run)(MainWindow& window, int id);
        bool (*enabled)(const MainWindow& window);
        bool intake;
        std::array<QKeyCombination, 2> keys;
    };
    static const CommandRow kCommandRows[];
    static const CommandRow* commandRow(int id);
    // Whether the command's menu items can be chosen now.
    bool commandEnabled(int id) const;
    // Sets every command item's enabled state from its row; run when a menu is about to show and
    // whenever the state the rows ask about changes.
    void refreshCommandStates();
    // A menu item for the command: enabled, checkable and routed by its row.
    QAction* makeCommandAction(const QString& text, int id, QObject* parent);

    void createChildren();

    // The commands (window_commands.cpp).
    void showMainWindow();
    void newList();
    void showCurrentListEntry();
    void openRecentFile(int id);
    void chooseScale(int id);
    void chooseUnit(int id);
    void chooseDecimals(int id);
    void endMeasuring();
    void startMeasuringMode(int id);
    void editColours(int id);
    void openLayerPanel();
    void printWithDialogCommand();
    void printToDefaultCommand();
    void exportDrawing();
    void editWithDrawingProgram();
    void registerPrintToFromOptions(const XdgPlaces& places);
    // The print preview "Drucken mit Maßstab" (print_preview_actions.cpp).
    void openPrintPreview();

    // Finding, inspecting and measuring (find_measure_actions.cpp).
    void createFindAndMeasure();
    void openFindBar();
    void startInspecting();
    void startMeasureTool(int id);
    void copyMeasurements();
    void clearMeasurements();
    void showRooms();
    // Ends the inspect mode or measuring tool, if one is on.
    void endTool();
    void refreshOverlay();
    void showCursorPosition(const WorldPoint& at);
    LengthUnit lengthUnit() const;
    // Snapping while the mouse moves (snap_actions.cpp).
    void setUpSnapping();
    void toggleSnap(int id);
    void drawingReplaced();
    void compareWith();

    // The drawing catalogue (catalog_actions.cpp).
    void indexCatalogFolder();
    void openCatalogSearch();
    QString catalogLocation() const;
    void prepareCatalogOption(GeneralOptionsDialog& dialog);
    void takeCatalogOption(const GeneralOptionsDialog& dialog);

    // The menus (window_menus.cpp).
    void buildMenus();
    void addMenuItems(QMenu* menu, std::span<const MenuItem> items);
    QMenu* buildContextMenu(const char* title);
    void setUpMeasureMenu();
    void chooseRadioItem(int id);
    void removeScaleMenu();
    void removeRecentItems();

    // Layout and the window's place on screen (window_geometry.cpp).
    void layoutChildren();
    void restoreWindowPosition();
    void saveWindowPosition();
    // Shrinks and moves the window so that its frame, title bar included, lies on its screen.
    void fitFrameOnScreen();

    // The file intake (file_intake.cpp).
    void showOpenDialog();
    void openCommandLineFiles();
    // Reads and shows one drawing; returns whether it was rejected.
    bool openDrawingFile(const QString& path, bool addToList);
    void installReadDrawing(const QString& path, DrawingReadResult& read, bool addToList);
    // Reads a drawing; a load that takes longer than the delay runs on in the background while
    // the window answers input, with the wait cursor and "Lade <name> … n %" in part 0.
    DrawingReadResult readDrawing(const QString& path);
    DrawingReadResult waitForRead(std::unique_ptr<DrawingRead> read, const QString& path,
                                  std::chrono::steady_clock::time_point started);
    void keepCancelledRead(std::unique_ptr<DrawingRead> read);
    // Opens each path with the wait cursor; part 0 then shows the last damage text. Returns the
    // number rejected.
    int openEach(const QStringList& paths, bool rebuildRecentMenu);
    // Shows the damage text of the current drawing, when it has one, in part 0.
    void showLoadWarning();

    // The document list (list_actions.cpp).
    void saveList();
    void openArchive(const QString& path);
    void refreshListEntry();
    void showListInformation();

    // Zip files (zip_actions.cpp).
    void openZip(const QString& path, bool rebuildRecentMenu);
    void packListAsZip(const QString& path);
    // "Zip-Datei entpacken": copies the current item's unpacked drawing elsewhere.
    void copyListEntryOut();
    bool currentEntryFromZip() const;
    // Shows the progress bar in place of the status line for the duration of a zip run.
    class ZipRun;

    // Output dialogs: the folder they start in, and the warning for a target in a "zpt" folder
    // (output_places.h).
    QString outputStartFolder(OutputKind kind) const;
    bool confirmOutputTarget(const QString& path);

    void showAboutBox();
    void showGeneralOptions();
    void showMessage(QMessageBox::Icon icon, const QString& caption, const QString& text);
    // The measuring tooltip is only on screen while the pointer is over the graphics window and
    // this window is neither minimised nor inactive.
    void updateTooltipHold();

    SettingsStore& settings_;
    ViewerState state_;
    RecentFiles recent_;
    FileDialogMemory dialogMemory_;
    MessageHandler messageHandler_;
    QuestionHandler questionHandler_;
    PenColourHooks colourHooks_;
    PrintHooks printHooks_;
    OptionsDialogRunner optionsRunner_;
    InfoDialogRunner infoRunner_;
    SaveDialogRunner saveRunner_;
    ExportHooks exportHooks_;
    CompareFileRunner compareFileRunner_;
    QPointer<CompareWindow> compareWindow_;
    FindBar* findBar_ = nullptr;
    RoomsDialog* roomsDialog_ = nullptr;
    ElementInfoPanel* infoPanel_ = nullptr;
    QWidget* infoDock_ = nullptr;
    CatalogSearchWindow* catalogWindow_ = nullptr;
    FolderDialogRunner catalogFolderRunner_;
    enum class Tool { None, Inspect, Measure };
    Tool tool_ = Tool::None;
    MeasureTool measureTool_;
    unsigned snapKinds_ = 0;  // the snap points switched on in "&Werkzeuge", SnapKinds bits
    std::optional<GeometryBox> findMark_;
    std::optional<GeometryBox> pickMark_;
    // The elements under the last inspect click, and which of them is shown.
    std::vector<PickedElement> picked_;
    WorldPoint pickedAt_;
    std::size_t pickedShown_ = 0;
    QString coordinatesText_;
    OutputFolders outputFolders_;
    // Whether the print entry for drawings was found at an opening of the options dialog; kept
    // between openings, so that a registered entry is not written again.
    bool printToFound_ = false;
    QStringList commandLineFiles_;
    QPointer<LogoWindow> logo_;

    QWidget* client_ = nullptr;
    DocumentListWidget* documentList_ = nullptr;
    GraphicsWindow* graphics_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    LayerPanelWidget* layerPanel_ = nullptr;
    TooltipWindow* tooltip_ = nullptr;

    std::map<int, QAction*> actions_;  // the main menu's items by command
    std::map<QString, QMenu*> menus_;
    QMenu* fileMenu_ = nullptr;
    QMenu* measureMenu_ = nullptr;
    QMenu* scaleMenu_ = nullptr;
    QMenu* graphicsContextMenu_ = nullptr;
    QMenu* frameContextMenu_ = nullptr;
    QMenu* listContextMenu_ = nullptr;

    MeasureModeMarks measureMarks_;
    int scaleDenominator_ = 0;  // the chosen scale, handed to measuring
    double unitFactor_ = 0.01;
    int decimals_ = 3;
    QString loadWarning_;            // damage text of the current drawing
    QString measureStatusText_;      // the last measured text put into status part 0
    bool pointerInGraphics_ = true;  // until the pointer is seen to leave it
    bool windowInactive_ = false;    // until the window is seen to lose activation
    bool shutDown_ = false;
    bool zipRunning_ = false;  // the window cannot be closed while a zip file is worked on
    ZipTempFolders zipFolders_;
    bool fittedOnScreen_ = false;  // the first show has checked the frame against the screen

    std::unique_ptr<DrawingRead> startedRead_;
    // Cancelled reads still at work (the element boxes cannot be broken off): the window does
    // not wait for them; each is dropped once it has ended.
    std::vector<std::unique_ptr<DrawingRead>> cancelledReads_;
    QTimer* cancelledReadsPoll_ = nullptr;
    void dropEndedReads();
    struct BackgroundLoad;
    BackgroundLoad* loading_ = nullptr;  // the load running now, owned by waitForRead
    int backgroundLoadDelayMs_ = 150;
};

}  // namespace planora
