// The main window on the offscreen platform: menus and layout, the file intake with its messages,
// status fields and title, recent files and the window position across two windows, and the zoom
// commands wired to the graphics window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QWheelEvent>

#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "akt_writer.h"
#include "command_ids.h"
#include "general_options_dialog.h"
#include "graphics_window.h"
#include "local_file_names.h"
#include "main_window.h"
#include "recent_files.h"
#include "settings_store.h"
#include "status_line.h"
#include "status_texts.h"
#include "test_files.h"

using namespace planora;

namespace {

// Joins the example folder and the name by string-literal concatenation, so PLANORA_EXAMPLES_DIR
// must expand to a literal. The name is read as Latin-1, which is enough for the plain ASCII
// example names used here.
QString example(const char* name) {
    return QStringLiteral(PLANORA_EXAMPLES_DIR "/") + QString::fromLatin1(name);
}

// Opens a named pipe for writing after a few seconds, which ends a read that would block on it
// for ever; reports whether that was needed.
class PipeWatchdog {
  public:
    // The watcher thread is started from the member initialiser list. It polls done_ every 100 ms
    // for at most 50 rounds, so it acts only after about five seconds. A non-blocking open for
    // writing succeeds only while some reader holds the pipe open. Success therefore proves a read
    // was stuck, and the immediate close hands that reader end-of-file.
    explicit PipeWatchdog(std::string fifo)
        : fifo_(std::move(fifo)), thread_([this] {
              for (int i = 0; i < 50 && !done_; ++i) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
              if (done_) {
                  return;
              }
              const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) {
                  unblocked_ = true;  // someone was waiting for data
                  ::close(fd);
              }
          }) {}
    // Joining in the destructor keeps the thread from outliving fifo_, done_ and unblocked_, which
    // its lambda reads.
    ~PipeWatchdog() { finish(); }
    // Setting done_ first lets the thread leave at its next 100 ms check instead of waiting the
    // full five seconds. A second call finds the thread no longer joinable and just returns the
    // stored result. The result is true only if the thread really opened the pipe.
    bool finish() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return unblocked_;
    }

  private:
    std::string fifo_;
    std::atomic<bool> done_{false};
    std::atomic<bool> unblocked_{false};
    // Declared last on purpose: members are built in declaration order, so fifo_ and both flags
    // exist before the thread that uses them starts.
    std::thread thread_;
};

// Marking separators as "-" lets a test compare the whole layout of a menu, separators included,
// as one string list.
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return texts;
}

// Every test gets its own temporary folder holding the settings file. A second window in the same
// test reads what the first one saved, and nothing carries over to other tests.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settingsFile_ = dir_.filePath(QStringLiteral("Planora.conf"));
    }

    // A fresh window on the settings file, shown at a fixed size so the graphics window has room.
    MainWindow& makeWindow(bool show = true) {
        // The old window goes first because it holds a reference to *settings_. Assigning the new
        // store then destroys the old one, which no window uses any more.
        window_.reset();
        settings_ = std::make_unique<SettingsStore>(settingsFile_);
        window_ = std::make_unique<MainWindow>(*settings_);
        // Message requests are collected instead of shown, so no modal box blocks the test. Tests
        // can also check caption, icon and text in the order they were asked for.
        window_->setMessageHandler([this](const MessageRequest& r) { messages_.push_back(r); });
        if (show) {
            window_->resize(1000, 700);
            window_->show();
            // Running pending events lets the resize and show take effect, so the geometry checks
            // see the final layout.
            QApplication::processEvents();
        }
        return *window_;
    }

    // Closes the window as the user would; the shutdown saves its settings.
    void closeWindow() {
        // close() runs the normal close path before the objects are destroyed. The window is
        // released before the store it refers to.
        window_->close();
        window_.reset();
        settings_.reset();
    }

    // A copy of an example drawing in the temporary folder with the given last-write time.
    QString copyExample(const char* name, const QString& as, const QDateTime& time = {}) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        QFile source(example(name));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        return planora::testing::writeFile(dir_.filePath(as), source.readAll(), time);
    }

    QString file(const QString& name) const { return dir_.filePath(name); }

    // Declared first, so it is destroyed last: the window and store are gone before the folder and
    // its settings file are removed.
    QTemporaryDir dir_;
    QString settingsFile_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageRequest> messages_;
};

}  // namespace

TEST_F(MainWindowTest, MenusLayoutAndStatusLineAsTheProgramShowsThem) {
    MainWindow& w = makeWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KVN-CAD-Betrachter"));

    QStringList titles;
    for (const QAction* a : w.menuBar()->actions()) {
        titles << a->text();
    }
    // The five menus first; the tools added beside them come after.
    EXPECT_EQ(titles, (QStringList{"&Datei", "&Zoom", "&Bearbeiten", "&Optionen", "&Messen",
                                   "&Werkzeuge", "&Katalog"}));
    // Without recent files the list's separator alone stands before "E&xit".
    EXPECT_EQ(actionTexts(w.menu(QStringLiteral("&Datei"))),
              (QStringList{"&Neu", "&Öffnen", "&Speichern", "&Drucken", "&Exportieren ...", "-",
                           "&Info", "-", "E&xit"}));
    // The separator 519 is put before "Texte zeigen" at start.
    const QStringList measure = actionTexts(w.menu(QStringLiteral("&Messen")));
    // Guards the mid() below, so a menu shorter than expected fails here with a clear message.
    ASSERT_GE(measure.size(), 3);
    EXPECT_EQ(measure.mid(measure.size() - 2), (QStringList{"-", "Texte zeigen"}));

    // What works is enabled; the items of areas still to come are greyed, and "Meßmodus
    // abschalten" until measuring is on.
    for (int id : {CmdOpen, CmdInfo, CmdExit, CmdZoomAll, CmdZoomWindow, CmdZoomPrevious,
                   CmdPrintDialog, CmdCopyToClipboard, CmdPenColours, CmdLayers,
                   CmdBackgroundColour, CmdSnapEndPoint, CmdSnapMidPoint, CmdSnapCentre,
                   CmdSnapIntersection, CmdShowTexts, CmdUnitCentimetre, CmdDecimals1}) {
        // Checking for null first stops the test at a missing action instead of dereferencing
        // null. The streamed id names the failing command.
        ASSERT_NE(w.commandAction(id), nullptr) << id;
        EXPECT_TRUE(w.commandAction(id)->isEnabled()) << id;
    }
    for (int id : {CmdEditWithDrawingProgram, CmdGeneralOptions}) {
        EXPECT_TRUE(w.commandAction(id)->isEnabled()) << id;
    }
    for (int id : {CmdNew, CmdSave}) {
        ASSERT_NE(w.commandAction(id), nullptr) << id;
        EXPECT_TRUE(w.commandAction(id)->isEnabled()) << id;
    }
    ASSERT_NE(w.commandAction(CmdMeasureOff), nullptr);
    // The off command starts greyed because measuring is not yet on; the measuring test shows it
    // becoming enabled.
    EXPECT_FALSE(w.commandAction(CmdMeasureOff)->isEnabled());
    // Metre and three decimals are chosen at start.
    EXPECT_TRUE(w.commandAction(CmdUnitMetre)->isChecked());
    EXPECT_TRUE(w.commandAction(CmdDecimals3)->isChecked());
    EXPECT_FALSE(w.commandAction(CmdUnitMillimetre)->isChecked());

    // Layout: list column of 158 pixels, graphics window from x = 162, status line below both.
    const QRect client = w.centralWidget()->rect();
    // The list area's widget geometry must match the rectangle the window reports for it.
    EXPECT_EQ(w.documentListArea()->geometry(), w.documentListRect());
    EXPECT_EQ(w.documentListRect().width(), 158);
    EXPECT_EQ(w.graphicsWindow()->geometry().left(), 162);
    EXPECT_EQ(w.graphicsWindow()->geometry().right(), client.right());
    const QRect status = w.statusRect();
    EXPECT_EQ(status.bottom(), client.bottom());
    // QRect::bottom() is top + height - 1, so adding one and matching the status top proves the
    // two areas touch with neither gap nor overlap.
    EXPECT_EQ(w.graphicsWindow()->geometry().bottom() + 1, status.top());
    EXPECT_GT(status.height(), 10);

    // The status parts follow each other from the left; the messages have the most room and
    // the layer count ends at the window's edge.
    auto* line = w.findChild<StatusLine*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->partRect(0).left(), 0);
    for (int part = 1; part < StatusLine::kParts; ++part) {
        // Strictly greater means no two parts share a pixel column. Each later part must also be
        // narrower than part 0.
        EXPECT_GT(line->partRect(part).left(), line->partRect(part - 1).right()) << part;
        EXPECT_LT(line->partRect(part).width(), line->partRect(0).width()) << part;
    }
    // right() is inclusive, so for a 1000-pixel line the last part must end at x = 999.
    EXPECT_EQ(line->partRect(5).right(), line->width() - 1);
}

TEST_F(MainWindowTest, OpeningADrawingFillsStatusTitleRecentAndScaleMenus) {
    MainWindow& w = makeWindow();
    const QString path = copyExample("haus-2500.akt", "haus-2500.akt");
    // Taken before opening, so the check after it can show the open zoomed to the drawing.
    const double scaleBefore = w.viewerState().view.currentScale();

    // The return value counts rejected files, as the rejection tests show, so 0 means the drawing
    // was accepted.
    EXPECT_EQ(w.openFile(path, true, true), 0);
    EXPECT_TRUE(messages_.empty());
    // The generation starts from 1 with the first drawing loaded into this window.
    EXPECT_EQ(w.viewerState().drawingGeneration, 1u);
    EXPECT_NE(w.viewerState().view.currentScale(), scaleBefore) << "zoomed to the drawing";

    EXPECT_EQ(w.statusText(StatusFileNamePart), QStringLiteral("haus-2500.akt"));
    EXPECT_EQ(w.statusText(StatusFormatPart), statusFieldsForFile(path)->formatCode);
    const qint64 size = QFileInfo(path).size();
    // Keeping the size between 10000 and 1000000 bytes makes the expected text a realistic case.
    // For example, 12345 bytes gives 12345 / 1000.0 = "12.345 kb".
    ASSERT_GE(size, 10000);
    ASSERT_LT(size, 1000000);
    EXPECT_EQ(w.statusText(StatusSizePart),
              QString::asprintf("%.3f kb", static_cast<double>(size) / 1000.0));
    // The date field shows the file's last write in UTC, to the minute, day first.
    EXPECT_EQ(w.statusText(StatusDatePart),
              QFileInfo(path).lastModified().toUTC().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    // Eight layers, "Möblierung" switched off in the file, and its elements hidden.
    EXPECT_EQ(w.statusText(StatusLayerPart), QStringLiteral("Layer an: 7 von 8"));
    bool someHidden = false;
    // Any one invisible element is enough to show that the switched-off layer hid something.
    for (const Element& e : w.viewerState().drawing.store.elements()) {
        someHidden |= !e.visible();
    }
    EXPECT_TRUE(someHidden);
    EXPECT_TRUE(w.statusText(StatusMessagePart).isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KVN-CAD-Betrachter")) << "title mode 0";

    // The recent-file entry sits between the separators before "E&xit".
    const QStringList file = actionTexts(w.menu(QStringLiteral("&Datei")));
    EXPECT_EQ(file.mid(file.size() - 4), (QStringList{"-", shortenPath(path), "-", "E&xit"}));

    // "Maßstab setzen" lists the drawing's scales with the first one chosen.
    QMenu* scales = w.menu(QStringLiteral("Maßstab setzen"));
    ASSERT_NE(scales, nullptr);
    // A set makes the comparison ignore the order of the scale items.
    std::set<QString> texts;
    for (const QAction* a : scales->actions()) {
        texts.insert(a->text());
    }
    EXPECT_EQ(texts, (std::set<QString>{"1:100", "1:50", "1:20"}));
    EXPECT_TRUE(w.commandAction(CmdScaleFirst)->isChecked());
    // The chosen scale's denominator is taken from the data stored on the first scale action.
    EXPECT_EQ(w.scaleDenominator(), w.commandAction(CmdScaleFirst)->data().toInt());
    const QStringList measure = actionTexts(w.menu(QStringLiteral("&Messen")));
    // The submenu is inserted above the separator, so the separator still sits directly before
    // "Texte zeigen".
    EXPECT_EQ(measure.mid(measure.size() - 3),
              (QStringList{"Maßstab setzen", "-", "Texte zeigen"}));

    // A second drawing replaces the menu rather than adding another one.
    EXPECT_EQ(w.openFile(copyExample("haus-0700.akt", "haus-0700.akt"), true, true), 0);
    // Counting the title proves the old submenu was removed, not just hidden behind a new one.
    EXPECT_EQ(actionTexts(w.menu(QStringLiteral("&Messen"))).count("Maßstab setzen"), 1);
    EXPECT_EQ(w.statusText(StatusFileNamePart), QStringLiteral("haus-0700.akt"));
}

TEST_F(MainWindowTest, ViewColoursFromTheOptionsChangeTheScreenOnlyAndAreRemembered) {
    MainWindow& w = makeWindow();
    ASSERT_EQ(w.openFile(copyExample("haus-2500.akt", "haus-2500.akt"), false, true), 0);
    const std::vector<std::uint32_t> palette = w.viewerState().renderer.palette();
    const std::uint32_t background = w.viewerState().renderer.backgroundColour();
    // Grabs the widget afresh on each call, so the pixel reflects the current drawing and not a
    // cached image.
    const auto corner = [&w] { return w.graphicsWindow()->grab().toImage().pixel(1, 1); };
    // Requires a non-white corner first, so the white corner later can only come from the option
    // change.
    ASSERT_NE(corner(), qRgb(255, 255, 255));

    QStringList labels;
    bool startsConfigured = false;
    // The runner takes the place of showing the dialog. It gets the dialog, records the labels and
    // the starting choice, selects the light scheme, and returns true as if the user had
    // confirmed.
    w.setOptionsDialogRunner([&](GeneralOptionsDialog& d) {
        for (ViewColours scheme : kAllViewColours) {
            labels << d.viewColoursButton(scheme)->text();
        }
        startsConfigured = d.viewColoursButton(ViewColours::AsConfigured)->isChecked();
        d.viewColoursButton(ViewColours::Light)->setChecked(true);
        return true;
    });
    w.executeCommand(CmdGeneralOptions);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Wie eingestellt"), QStringLiteral("Hell"),
                                   QStringLiteral("Dunkel"), QStringLiteral("Hoher Kontrast"),
                                   QStringLiteral("Graustufen")}));
    EXPECT_TRUE(startsConfigured);
    EXPECT_EQ(corner(), qRgb(255, 255, 255)) << "white paper";
    // The other outputs draw with the shared colours, which stay as configured.
    EXPECT_EQ(w.viewerState().renderer.palette(), palette);
    EXPECT_EQ(w.viewerState().renderer.backgroundColour(), background);

    // The next start shows the same colours.
    closeWindow();
    // Reading a fresh store from the file proves the choice was written when the window closed.
    EXPECT_EQ(SettingsStore(settingsFile_).viewColours(), ViewColours::Light);
    MainWindow& again = makeWindow();
    // The copy from before still lies in the test folder, so it can be opened again by name.
    ASSERT_EQ(again.openFile(file(QStringLiteral("haus-2500.akt")), false, true), 0);
    EXPECT_EQ(again.graphicsWindow()->viewColours(), ViewColours::Light);
    EXPECT_EQ(again.graphicsWindow()->grab().toImage().pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(MainWindowTest, TitleModesFromTheSettings) {
    const QString path = copyExample("haus-1100.akt", "haus-1100.akt");
    // Each round writes the mode and lets the store go out of scope before a new window reads the
    // same file. "x" stands for a value that no title mode matches; the window then shows the
    // program name alone.
    for (const auto& [mode, expected] :
         std::vector<std::pair<QString, QString>>{{"1", "KVN-CAD-Betrachter - haus-1100.akt"},
                                                  {"2", "KVN-CAD-Betrachter - " + path},
                                                  {"x", "KVN-CAD-Betrachter"}}) {
        {
            SettingsStore store(settingsFile_);
            store.writeStringSetting(QString::fromLatin1(kTitleModeValue), mode);
        }
        // Built unshown because only the title is checked. Each call also replaces the window from
        // the previous round.
        MainWindow& w = makeWindow(false);
        EXPECT_EQ(w.openFile(path, true, true), 0);
        EXPECT_EQ(w.windowTitle(), expected) << mode.toStdString();
    }
}

TEST_F(MainWindowTest, RejectedFilesAreCountedReportedAndExplained) {
    MainWindow& w = makeWindow();
    const QString good = copyExample("haus-1800.akt", "gut.akt");
    const QString text = planora::testing::writeFile(file("notiz.txt"), "nur Text\n");
    // A drawing whose header announces too much text fails with a message; one cut off after
    // its magic fails without one.
    akt::Drawing tooLong;
    tooLong.version = 1100;
    // 0x20001 is one character past 0x20000 = 131072, just over the 128 kb named in the expected
    // message. The writer accepts it, but reading the file back rejects it.
    tooLong.info[0] = std::string(0x20001, 'a');
    const QString broken = file("kaputt.akt");
    ASSERT_TRUE(akt::writeDrawingFile(tooLong, QFile::encodeName(broken).toStdString()));
    const QString cut = planora::testing::writeFile(file("kurz.akt"), "KVN\x01\x02");

    // A single unknown file: counted, no box of its own.
    EXPECT_EQ(w.openFile(text, true, true), 1);
    EXPECT_TRUE(messages_.empty());

    // Three of the four are rejected. Only the over-long header produces its own box, so the three
    // messages are: that error, the count box, then the explanation.
    EXPECT_EQ(w.openFileList({good, text, broken, cut}, true), 3);
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[0].caption, QStringLiteral("Achtung"));
    EXPECT_EQ(messages_[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages_[0].text,
              QStringLiteral("Einlesefehler:\nDatenfehler im Header (mehr als 128 kb Text)"));
    EXPECT_EQ(messages_[1].caption, QStringLiteral("Achtung"));
    EXPECT_EQ(messages_[1].icon, QMessageBox::Information);
    EXPECT_EQ(messages_[1].text, QStringLiteral("3 Dateien wurden abgelehnt!"));
    EXPECT_EQ(messages_[2].caption, QStringLiteral("Planora-Information"));
    EXPECT_EQ(messages_[2].icon, QMessageBox::Warning);
    EXPECT_TRUE(messages_[2].text.startsWith(
        QStringLiteral("3 Dateien wurden abgelehnt.\nPrüfen Sie, ob die Datei eine AKT-Datei "
                       "ist.\n")));
    // The good drawing stays shown after the failed one.
    EXPECT_EQ(w.statusText(StatusFileNamePart), QStringLiteral("gut.akt"));
    // Only the accepted drawing enters the recent list; rejected files are not remembered.
    EXPECT_EQ(w.recentFiles().entries().size(), 1u);

    messages_.clear();
    // With false as the second argument, both summary boxes still come. Their wording switches to
    // the singular for a count of one.
    EXPECT_EQ(w.openFileList({text}, false), 1);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Eine Datei wurde abgelehnt!"));
    EXPECT_TRUE(messages_[1].text.startsWith(QStringLiteral("Eine Datei wurde abgelehnt.\n")));
}

TEST_F(MainWindowTest, DroppedFilesOpenWithOnlyTheExplanationForRejections) {
    MainWindow& w = makeWindow();
    const QString a = copyExample("haus-0510.akt", "a.akt");
    const QString b = copyExample("haus-2500.akt", "b.akt");
    const QString text = planora::testing::writeFile(file("liesmich.txt"), "Text");

    QMimeData mime;
    // Two local drawings with a text file between them, plus an address that is not a local file.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(text), QUrl::fromLocalFile(b),
                  QUrl(QStringLiteral("https://example.invalid/c.akt"))});
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    // Accepted because at least one URL names a local file.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);

    // The count is one although two entries are not drawings. This shows the remote address is
    // skipped rather than counted as rejected.
    ASSERT_EQ(messages_.size(), 1u) << "no \"abgelehnt!\" box for drops";
    EXPECT_EQ(messages_[0].caption, QStringLiteral("Planora-Information"));
    EXPECT_TRUE(messages_[0].text.startsWith(QStringLiteral("Eine Datei wurde abgelehnt.\n")));
    EXPECT_EQ(w.statusText(StatusFileNamePart), QStringLiteral("b.akt"));
    ASSERT_EQ(w.recentFiles().entries().size(), 2u);
    // Drawings open in drop order, so b, opened last, is shown and heads the recent list.
    EXPECT_EQ(w.recentFiles().entries()[0].path, b);

    // Only remote addresses: nothing to accept.
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.invalid/d.akt"))});
    QDragEnterEvent enterRemote(QPoint(300, 200), Qt::CopyAction, &remote, Qt::LeftButton,
                                Qt::NoModifier);
    QApplication::sendEvent(&w, &enterRemote);
    EXPECT_FALSE(enterRemote.isAccepted());
}

TEST_F(MainWindowTest, DamagedZipFileIsReportedAndNotRemembered) {
    MainWindow& w = makeWindow();
    // Four bytes with nothing after them, so the archive cannot be read.
    const QString zip = planora::testing::writeFile(file("plaene.zip"), "PK\x03\x04");
    // A one-element list, so further damaged archives can be added as more rounds of the same
    // checks.
    for (const QString& path : {zip}) {
        messages_.clear();
        // Returns 0: a damaged archive is reported in its own box but not counted among rejected
        // files.
        EXPECT_EQ(w.openFile(path, true, true), 0) << path.toStdString();
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].caption, QStringLiteral("Planora: Zip-Fehler"));
        EXPECT_TRUE(messages_[0].text.contains(path));
    }
    EXPECT_TRUE(w.recentFiles().entries().empty());
}

TEST_F(MainWindowTest, DamagedDrawingShowsItsWarningInTheFirstStatusPart) {
    akt::Drawing d;
    d.version = 700;
    akt::addLine(d, 0, 0, 10, 5, akt::Attributes{1, 2, 1, 100});
    const QString damaged = file("defekt.akt");
    ASSERT_TRUE(akt::writeDrawingFile(d, QFile::encodeName(damaged).toStdString()));

    MainWindow& w = makeWindow();
    // Accepted, so the count is 0 and no box appears; the warning goes only to the status line.
    EXPECT_EQ(w.openFileList({damaged}, true), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(w.statusText(StatusMessagePart).startsWith(QStringLiteral("Datei ist defekt: ")))
        << w.statusText(StatusMessagePart).toStdString();

    // The next sound drawing clears it.
    EXPECT_EQ(w.openFile(copyExample("haus-0700.akt", "gut.akt"), true, true), 0);
    EXPECT_TRUE(w.statusText(StatusMessagePart).isEmpty());
}

TEST_F(MainWindowTest, RecentFilesAndWindowPositionSurviveTheNextStart) {
    // Two days ago for b and one day ago for a. This makes the file times disagree with the order
    // of opening.
    const QDateTime older = QDateTime::currentDateTimeUtc().addDays(-2);
    const QDateTime newer = QDateTime::currentDateTimeUtc().addDays(-1);
    // a is opened first but was written later than b.
    const QString a = copyExample("haus-1100.akt", "zuerst.akt", newer);
    const QString b = copyExample("haus-1800.akt", "danach.akt", older);
    {
        SettingsStore store(settingsFile_);
        // Stored as left, top, right, bottom: 810 - 10 = 800 wide and 620 - 20 = 600 high, as the
        // next lines check.
        store.saveWindowPosition(WindowRect{10, 20, 810, 620});
    }

    MainWindow& first = makeWindow(false);
    EXPECT_EQ(first.pos(), QPoint(10, 20));
    EXPECT_EQ(first.size(), QSize(800, 600));
    first.show();
    first.move(30, 40);
    first.resize(700, 500);
    QApplication::processEvents();
    ASSERT_EQ(first.openFile(a, true, true), 0);
    ASSERT_EQ(first.openFile(b, true, true), 0);
    closeWindow();

    {
        SettingsStore store(settingsFile_);
        // Saved in opening order: b, opened last, is entry 0.
        EXPECT_EQ(store.readStringSetting(recentValueName(0)), b);
        EXPECT_EQ(store.readStringSetting(recentValueName(1)), a);
        const auto geometry = store.loadWindowPosition();
        ASSERT_TRUE(geometry.has_value());
        // Read back as x, y, width and height, with the values from the move and resize above.
        EXPECT_EQ(*geometry, (WindowGeometry{30, 40, 700, 500}));
    }

    // At the next start the entries are ordered by their files' times: a is newer.
    MainWindow& second = makeWindow(false);
    // The geometry saved by the first window is restored before show.
    EXPECT_EQ(second.pos(), QPoint(30, 40));
    EXPECT_EQ(second.size(), QSize(700, 500));
    const QStringList file = actionTexts(second.menu(QStringLiteral("&Datei")));
    EXPECT_EQ(file.mid(file.size() - 5),
              (QStringList{"-", shortenPath(a), shortenPath(b), "-", "E&xit"}));

    // Choosing an entry opens its drawing.
    second.commandAction(CmdRecentFirst + 1)->trigger();
    EXPECT_EQ(second.statusText(StatusFileNamePart), QStringLiteral("danach.akt"));
    EXPECT_EQ(second.recentFiles().entries().front().path, b);

    // An entry whose file has gone is explained when chosen.
    QFile::remove(a);
    messages_.clear();
    // Index 1 now names a, whose file was removed just above.
    second.executeCommand(CmdRecentFirst + 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, QStringLiteral("Planora-Information"));
}

TEST_F(MainWindowTest, MinimizedWindowKeepsTheStoredPosition) {
    {
        SettingsStore store(settingsFile_);
        store.saveWindowPosition(WindowRect{10, 20, 810, 620});
    }
    MainWindow& w = makeWindow();
    // The move would be stored if the minimized state's geometry were saved at close.
    w.move(100, 100);
    w.showMinimized();
    QApplication::processEvents();
    // Some platforms ignore minimizing; the check would then prove nothing, so the test is
    // skipped.
    if (!w.isMinimized()) {
        GTEST_SKIP() << "this platform does not minimize windows";
    }
    closeWindow();
    SettingsStore store(settingsFile_);
    EXPECT_EQ(store.loadWindowPosition(), (WindowGeometry{10, 20, 800, 600}));
}

TEST_F(MainWindowTest, ZoomCommandsAndTheWheelChangeTheView) {
    MainWindow& w = makeWindow();
    ASSERT_EQ(w.openFile(copyExample("haus-2500.akt", "haus.akt"), true, true), 0);
    const View& view = w.viewerState().view;
    const ViewTransform all = view.currentView();

    // A wheel turn away from the user over the status line zooms in about the cursor.
    const QPoint over = w.mapToGlobal(w.graphicsWindow()->geometry().center());
    // An angle delta of 120 in y is one standard wheel notch, in eighths of a degree. A positive
    // value means a turn away from the user.
    QWheelEvent wheel(QPointF(5, 5), QPointF(over), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &wheel);
    EXPECT_GT(view.currentScale(), all.scale * 1.2);

    w.executeCommand(CmdZoomAll);
    // Zoom all must reproduce exactly the view fitted when the drawing was opened.
    EXPECT_EQ(view.currentView(), all);
    w.executeCommand(CmdZoomPrevious);
    // Zoom previous steps back from the fitted view to the wheel-zoomed one.
    EXPECT_NE(view.currentView(), all);

    // "&Fenster" starts the zoom window with its prompt in the first status part.
    w.commandAction(CmdZoomWindow)->trigger();
    EXPECT_TRUE(w.graphicsWindow()->zoomWindowActive());
    EXPECT_FALSE(w.statusText(StatusMessagePart).isEmpty());
}

TEST_F(MainWindowTest, MeasuringMarksAndRadioGroups) {
    MainWindow& w = makeWindow();
    w.executeCommand(CmdShowTexts);
    EXPECT_TRUE(w.commandAction(CmdShowTexts)->isChecked());
    // Choosing a measuring mark enables the command that turns measuring off.
    EXPECT_TRUE(w.measureMarks().offEnabled);
    w.executeCommand(CmdSnapCentre);
    // The two marks are in one exclusive group, so checking one unchecks the other.
    EXPECT_FALSE(w.commandAction(CmdShowTexts)->isChecked());
    EXPECT_TRUE(w.commandAction(CmdSnapCentre)->isChecked());

    // Opening a drawing ends the measuring mode.
    ASSERT_EQ(w.openFile(copyExample("haus-1800.akt", "haus.akt"), true, true), 0);
    // A checked value of 0 means no mark is chosen after the load.
    EXPECT_EQ(w.measureMarks().checked, 0);
    EXPECT_FALSE(w.commandAction(CmdSnapCentre)->isChecked());

    w.executeCommand(CmdUnitMillimetre);
    EXPECT_TRUE(w.commandAction(CmdUnitMillimetre)->isChecked());
    EXPECT_FALSE(w.commandAction(CmdUnitMetre)->isChecked());
    // With millimetre chosen, unitFactor is 10.0.
    EXPECT_DOUBLE_EQ(w.unitFactor(), 10.0);
    w.executeCommand(CmdDecimals0);
    EXPECT_EQ(w.decimals(), 0);
    // Decimals are an exclusive group too: choosing 0 unchecks the starting 3.
    EXPECT_FALSE(w.commandAction(CmdDecimals3)->isChecked());
}

TEST_F(MainWindowTest, AboutBoxShowsTheBuildVersion) {
    MainWindow& w = makeWindow();
    w.executeCommand(CmdInfo);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, QStringLiteral("Programm Information"));
    EXPECT_EQ(messages_[0].icon, QMessageBox::Information);
    // PLANORA_VERSION is joined by literal concatenation, so the macro must expand to a string
    // literal.
    EXPECT_TRUE(messages_[0].text.startsWith(
        QStringLiteral("KVN-CAD-Betrachter Version " PLANORA_VERSION "\n")));
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("den älteren V10.0 - 21.0\n")));
}

TEST_F(MainWindowTest, FifoIsRejectedAtOnceInEveryIntakePath) {
    const QString fifo = file("leitung.akt");
    // Creating the pipe must succeed, or every later check would test an ordinary missing file
    // instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString good = copyExample("haus-1800.akt", "gut.akt");
    {
        SettingsStore store(settingsFile_);
        // The pipe is stored before the drawing, so dropping it must not take the later entry with
        // it.
        store.writeStringSetting(recentValueName(0), fifo);
        store.writeStringSetting(recentValueName(1), good);
    }
    // Started before any window exists. If anything opens the pipe for reading, that read would
    // block until the watcher opens the write end after about five seconds, and finish() would
    // then report true.
    PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());

    // The start checks the recent entries without opening them: the pipe is left out, the
    // drawing after it stays.
    MainWindow& w = makeWindow();
    ASSERT_EQ(w.recentFiles().entries().size(), 1u);
    EXPECT_EQ(w.recentFiles().entries()[0].path, good);

    // Open command, command line and drop: each rejects the pipe with its reason.
    const QString reason = QStringLiteral("Einlesefehler:\n%1 ist keine reguläre Datei").arg(fifo);
    // Unlike an unknown text file, the pipe gets a box with its reason. It still counts as one
    // rejection.
    EXPECT_EQ(w.openFile(fifo, true, true), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, reason);
    messages_.clear();
    w.setCommandLineFiles({fifo});
    w.executeCommand(CmdOpenCommandLineFiles);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_[0].text, reason);
    messages_.clear();
    // A pipe and a folder: two reason boxes, then at least one summary box, which is not checked
    // further.
    w.handleDroppedFiles({fifo, dir_.path()});
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[0].text, reason);
    EXPECT_EQ(messages_[1].text,
              QStringLiteral("Einlesefehler:\n%1 ist keine reguläre Datei").arg(dir_.path()));
    EXPECT_FALSE(watchdog.finish()) << "a read of the pipe blocked";
    // None of the paths added the pipe or the folder to the recent list.
    EXPECT_EQ(w.recentFiles().entries().size(), 1u);
}

TEST_F(MainWindowTest, HugeStoredWindowIsClampedToScreen) {
    {
        SettingsStore store(settingsFile_);
        // 1 << 30 is 1073741824 for both the right and bottom edge, far beyond any screen.
        store.saveWindowPosition(WindowRect{0, 0, 1 << 30, 1 << 30});
    }
    MainWindow& w = makeWindow(false);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.width(), area.width());
    EXPECT_LE(w.height(), area.height());
    EXPECT_GT(w.width(), 0);
    // Only the size is clamped; the stored origin 0, 0 is kept.
    EXPECT_EQ(w.pos(), QPoint(0, 0));
}

TEST_F(MainWindowTest, NonUtf8NameOpensInEveryIntakePath) {
    // "Grundriß.akt" as an old Windows share spells it: Latin-1, not UTF-8.
    const QByteArray folder = QFile::encodeName(dir_.path());
    // Built as raw bytes, so Qt's file-name decoding never sees this name.
    const QByteArray bytes = folder + "/Grundri\xdf.akt";
    {
        QFile source(example("haus-1800.akt"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray content = source.readAll();
        // stdio with the byte path creates the file under exactly those bytes.
        std::FILE* out = std::fopen(bytes.constData(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(content.constData(), 1, content.size(), out),
                  static_cast<std::size_t>(content.size()));
        ASSERT_EQ(std::fclose(out), 0);
    }
    MainWindow& w = makeWindow();

    // The command line: the bytes of the argument.
    const QString fromArgument = fileNameFromLocal(bytes);
    // Converting back must give the same bytes, so the file can be reached by the name built from
    // the argument.
    EXPECT_EQ(localFileName(fromArgument), bytes.toStdString());
    EXPECT_EQ(w.openFile(fromArgument, true, true), 0);
    EXPECT_EQ(w.statusText(StatusFileNamePart),
              fromArgument.mid(fromArgument.lastIndexOf(u'/') + 1));
    EXPECT_EQ(w.statusText(StatusSizePart), statusFieldsForFile(fromArgument)->size);

    // The open dialog gives the name as Qt reads the folder, with the byte lost.
    const QString fromDialog = QFile::decodeName(bytes);
    ASSERT_NE(fromDialog, fromArgument);
    // The lossy dialog name is mapped back to the name that round-trips to the real bytes.
    EXPECT_EQ(resolveLossyFileName(fromDialog), fromArgument);

    // A drop names it percent-encoded.
    const QString other = copyExample("haus-0700.akt", "anders.akt");
    // Another drawing is opened first, so the dropped file must move to the front of the recent
    // list to pass.
    ASSERT_EQ(w.openFile(other, true, true), 0);
    QMimeData mime;
    // The folder is percent-encoded with "/" kept literal. The last byte is written as %DF, as in
    // a drop from a file manager.
    mime.setUrls(
        {QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(QString::fromLatin1(folder), "/") +
                           "/Grundri%DF.akt")});
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_TRUE(messages_.empty());
    ASSERT_FALSE(w.recentFiles().entries().empty());
    // The dropped name resolves to the same name as the command-line path.
    EXPECT_EQ(w.recentFiles().entries()[0].path, fromArgument);

    // The recent entry survives the next start and opens again.
    closeWindow();
    MainWindow& next = makeWindow();
    const auto& entries = next.recentFiles().entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const RecentEntry& e) { return e.path == fromArgument; });
    ASSERT_NE(found, entries.end());
    // The entry's index in the list gives the offset from CmdRecentFirst.
    next.executeCommand(CmdRecentFirst + static_cast<int>(found - entries.begin()));
    EXPECT_TRUE(messages_.empty());
    // The loaded path is compared as bytes, proving the file really opened under its original
    // name.
    EXPECT_EQ(next.viewerState().drawing.currentDrawingPath, bytes.toStdString());
    closeWindow();
    ::unlink(bytes.constData());  // Qt cannot name it to remove the folder
}

#ifdef PLANORA_PROGRAM
// The test runs the built program as a separate process, so the missing display and missing
// printers are those of a child process.
TEST(PrintToRun, PrintToWithoutDisplayReportsOnStderr) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("leitung.akt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());

    struct Case {
        QStringList arguments;
        // An empty platform leaves QT_QPA_PLATFORM unset after it is removed below.
        QString platform;  // empty: no display and no platform asked for
        QString expected;
    };
    const Case cases[] = {
        {{QStringLiteral("/printto"), dir.filePath(QStringLiteral("fehlt.akt")),
          QStringLiteral("Drucker")},
         QString(),
         QStringLiteral("Dateieinlesefehler")},
        {{QStringLiteral("/printto"), fifo, QStringLiteral("Drucker")},
         QStringLiteral("offscreen"),
         QStringLiteral("ist keine reguläre Datei")},
        {{QStringLiteral("/printto"), QStringLiteral(PLANORA_EXAMPLES_DIR "/haus-1800.akt"),
          QStringLiteral("Planora-kein-Drucker-7f3a")},
         QStringLiteral("minimal"),
         QStringLiteral("Druck konnte nicht gestartet werden")},
        {{QStringLiteral("/printto")},
         QStringLiteral("offscreen"),
         QStringLiteral("Installationsfehler")},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing every display variable makes each case run with no display. Only an explicitly
        // set platform can provide one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!c.platform.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), c.platform);
        }
        // Points the child's configuration home into the temporary folder, so its settings stay
        // apart from the user's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PLANORA_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForStarted());
        // Waits up to 20 seconds. A hung child is killed and reaped so it does not outlive the
        // test.
        const bool ended = program.waitForFinished(20000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(ended) << "waits where no one can answer: "
                           << c.arguments.join(' ').toStdString();
        // A normal exit with a nonzero code means the program reported the failure itself instead
        // of crashing.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_NE(program.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
    }
    // The pipe case must fail on the file type check without the child ever blocking on a read.
    EXPECT_FALSE(watchdog.finish()) << "a read of the pipe blocked";
}
#endif
