// Faults a tester found in the main window's outputs and commands, on the offscreen platform:
// the list saved over a drawing, outputs that ended up in a "zpt" folder, "Zip-Datei entpacken"
// under a zip name, a typed export extension, commands that failed without a word, stale or
// missing status texts, a scale of 1:0, and a termination signal during the first-start
// question.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>

#include "command_ids.h"
#include "document_list_widget.h"
#include "general_options_dialog.h"
#include "main_window.h"
#include "settings_store.h"
#include "status_texts.h"
#include "test_files.h"

using namespace planora;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray example(const char* name) {
    return readAll(QStringLiteral(PLANORA_EXAMPLES_DIR "/") + QString::fromLatin1(name));
}

class OutputFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // "zpt" folders below this test's own temporary folder; no drawing program, no types.
        for (const char* name : {"TMPDIR", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            saved_.emplace_back(name, qgetenv(name));
        }
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("tmp")));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
        qputenv("TMPDIR", file(QStringLiteral("tmp")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", file(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", file(QStringLiteral("data")).toLocal8Bit());
        settings_ = std::make_unique<SettingsStore>(file(QStringLiteral("P.conf")));
        window_ = std::make_unique<MainWindow>(*settings_);
        window_->setMessageHandler([this](const MessageRequest& r) { messages_.push_back(r); });
        window_->setQuestionHandler([this](const MessageRequest& r) {
            questions_.push_back(r);
            return false;
        });
        window_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        window_.reset();
        for (const auto& [name, value] : saved_) {
            qputenv(name, value);
        }
    }

    QString file(const QString& name) const { return dir_.filePath(name); }
    QString drawing(const char* example, const QString& name) {
        return planora::testing::writeFile(file(name), ::example(example));
    }
    // The list saved under `path` through "&Speichern".
    void saveListAs(const QString& path) {
        window_->setSaveDialogRunner([path](const DialogSetup&) { return path; });
        window_->executeCommand(CmdSave);
    }
    // A zip of two drawings in the folder "ablage", opened: its drawings come from a zpt folder.
    QString openPackedZip() {
        EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("ablage")));
        EXPECT_EQ(window_->openFile(drawing("haus-0510.akt", QStringLiteral("haus-0510.akt")),
                                    true, true),
                  0);
        EXPECT_EQ(window_->openFile(drawing("haus-1100.akt", QStringLiteral("eg.akt")), true, true),
                  0);
        const QString zip = file(QStringLiteral("ablage/plans.zip"));
        saveListAs(zip);
        window_->executeCommand(CmdNew);
        EXPECT_EQ(window_->openFile(zip, true, true), 0);
        return zip;
    }

    QTemporaryDir dir_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageRequest> messages_;
    std::vector<MessageRequest> questions_;
};

}  // namespace

TEST_F(OutputFaultTest, SavingTheListOverwroteADrawing) {
    ASSERT_EQ(window_->openFile(drawing("haus-1100.akt", QStringLiteral("eg.akt")), true, true), 0);
    // Drawings under any name, and a file that is neither archive nor zip, stay as they are.
    const QString kopie = drawing("haus-0510.akt", QStringLiteral("kopie.akt"));
    const QString disguised = drawing("haus-0510.akt", QStringLiteral("plan.zip"));
    const QString notes = planora::testing::writeFile(file(QStringLiteral("notiz.ad")), "Notiz");
    for (const QString& target : {kopie, disguised, notes}) {
        const QByteArray before = readAll(target);
        messages_.clear();
        saveListAs(target);
        EXPECT_EQ(readAll(target), before) << target.toStdString();
        ASSERT_EQ(messages_.size(), 1u) << target.toStdString();
        EXPECT_TRUE(messages_[0].text.contains(target)) << messages_[0].text.toStdString();
        EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("nicht überschrieben")));
    }
    // An archive is replaced as before.
    const QString archive = file(QStringLiteral("liste.ad"));
    saveListAs(archive);
    messages_.clear();
    saveListAs(archive);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(readAll(archive).startsWith("\xD0\xCF\x11\xE0"));
}

TEST_F(OutputFaultTest, OutputDialogsStartedInTheTemporaryZipFolder) {
    const QString zip = openPackedZip();
    const QString zipFolder = QFileInfo(zip).absolutePath();
    ASSERT_TRUE(window_->viewerState().drawing.currentDrawingPath.find("/zpt") !=
                std::string::npos);
    QString proposed;
    QString target;
    ExportHooks hooks;
    hooks.chooseFile = [&](const QString& start, const QStringList&, const QString& filter) {
        proposed = start;
        return ExportFileChoice{target, filter};
    };
    hooks.chooseUnits = [](const QStringList&) { return std::optional<int>(0); };
    window_->setExportHooks(hooks);
    // The export starts beside the zip; a target inside the zpt folder is asked about first
    // (answered "No" here) and nothing is written there.
    target = QFileInfo(QString::fromStdString(window_->viewerState().drawing.currentDrawingPath))
                 .absolutePath() +
             QStringLiteral("/plan.dxf");
    window_->executeCommand(CmdExport);
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), zipFolder);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_[0].text.contains(target));
    EXPECT_FALSE(QFileInfo::exists(target));
    // A folder used for an export is where the next one starts.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("export")));
    target = file(QStringLiteral("export/plan.dxf"));
    window_->executeCommand(CmdExport);
    EXPECT_TRUE(QFileInfo::exists(target));
    window_->executeCommand(CmdExport);
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), file(QStringLiteral("export")));
    // The list's dialog starts beside the zip too.
    QString listFolder;
    window_->setSaveDialogRunner([&](const DialogSetup& setup) {
        listFolder = setup.folder;
        return QString();
    });
    window_->executeCommand(CmdSave);
    EXPECT_EQ(listFolder, zipFolder);
}

TEST_F(OutputFaultTest, UnzipWroteTheDrawingUnderAZipName) {
    openPackedZip();  // the list was last saved as a zip: its filter is remembered
    window_->documentListWidget()->setCurrentRow(0);
    DialogSetup offered;
    window_->setSaveDialogRunner([&](const DialogSetup& setup) {
        offered = setup;
        return file(QStringLiteral("kopie"));  // typed without extension
    });
    window_->executeCommand(CmdListUnzip);
    EXPECT_EQ(offered.initialFile, QStringLiteral("haus-0510.akt"));
    EXPECT_EQ(offered.selectedFilter, QStringLiteral("kvn-cad-Dateien (*.akt)"));
    EXPECT_EQ(readAll(file(QStringLiteral("kopie.akt"))), example("haus-0510.akt"));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("kopie.zip"))));
}

TEST_F(OutputFaultTest, ExportIgnoredATypedExtension) {
    ASSERT_EQ(window_->openFile(drawing("haus-1100.akt", QStringLiteral("eg.akt")), true, true), 0);
    ExportHooks hooks;
    QString typed;
    hooks.chooseFile = [&](const QString&, const QStringList& filters, const QString&) {
        return ExportFileChoice{typed, filters.front()};  // the DXF filter stays selected
    };
    hooks.choosePaper = [](const QStringList&) { return std::optional<int>(0); };
    hooks.chooseUnits = [](const QStringList&) { return std::optional<int>(1); };
    window_->setExportHooks(hooks);
    typed = file(QStringLiteral("plan.pdf"));
    window_->executeCommand(CmdExport);
    EXPECT_TRUE(readAll(typed).startsWith("%PDF"));
    EXPECT_FALSE(QFileInfo::exists(typed + QStringLiteral(".dxf")));
    typed = file(QStringLiteral("plan"));
    window_->executeCommand(CmdExport);
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("plan.dxf"))));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(OutputFaultTest, DrawingProgramAndPrintOptionFailedWithoutAWord) {
    ASSERT_EQ(window_->openFile(drawing("haus-1100.akt", QStringLiteral("eg.akt")), true, true), 0);
    window_->executeCommand(CmdEditWithDrawingProgram);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("kvn-cad")));
    // No type for ".akt" is known here: ticking the print option says why it stays off.
    messages_.clear();
    window_->setOptionsDialogRunner([](GeneralOptionsDialog& dialog) {
        dialog.printToBox()->setChecked(true);
        return true;
    });
    window_->executeCommand(CmdGeneralOptions);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("Dateityp")));
}

TEST_F(OutputFaultTest, NewKeptAStaleStatusAndPackingEndedSilently) {
    ASSERT_EQ(window_->openFile(drawing("haus-1100.akt", QStringLiteral("eg.akt")), true, true), 0);
    window_->setStatusText(StatusMessagePart, QStringLiteral("Zeichnung beschädigt"));
    window_->executeCommand(CmdNew);
    EXPECT_TRUE(window_->statusText(StatusMessagePart).isEmpty());
    ASSERT_EQ(window_->openFile(file(QStringLiteral("eg.akt")), true, true), 0);
    saveListAs(file(QStringLiteral("paket.zip")));
    EXPECT_TRUE(window_->statusText(StatusMessagePart).contains(QStringLiteral("paket.zip")));
}

TEST_F(OutputFaultTest, TruncatedDrawingOfferedAZeroScale) {
    ASSERT_EQ(window_->openFile(drawing("haus-1100.akt", QStringLiteral("eg.akt")), true, true), 0);
    ScaleStatistics& scales = window_->viewerState().drawing.scales;
    scales.reset();
    for (int denominator : {0, -50, 100}) {
        scales.recordScale(denominator);
    }
    window_->buildScaleMenu();
    ASSERT_NE(window_->commandAction(CmdScaleFirst), nullptr);
    EXPECT_EQ(window_->commandAction(CmdScaleFirst)->text(), QStringLiteral("1:100"));
    EXPECT_EQ(window_->commandAction(CmdScaleFirst + 1), nullptr);
    EXPECT_EQ(window_->scaleDenominator(), 100);
}

#ifdef PLANORA_PROGRAM
TEST(FirstStartQuestion, TerminationSignalWasIgnoredWhileTheQuestionWasShown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PLANORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    QThread::msleep(2500);  // no settings yet: the first-start question is shown by now
    ASSERT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(10000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // The question was not answered: it comes again at the next start.
    const SettingsStore settings(dir.filePath(QStringLiteral("config/Quellmark/Planora.conf")));
    EXPECT_FALSE(settings.penTable());
}
#endif
