// The document list's data: entries from loaded drawings, thumbnails on their own view, the
// column layout with the gap a deletion leaves, archives of the list, and finding listed
// drawings whose stored path does not exist here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "document_list.h"
#include "drawing_model.h"
#include "open_drawing.h"
#include "renderer.h"
#include "zip_io.h"

namespace fs = std::filesystem;
using namespace planora;

namespace {

const std::string kExamples = PLANORA_EXAMPLES_DIR;

DrawingModel loadExample(const std::string& name) {
    OpenResult result = openDrawing(kExamples + "/" + name);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.ok() ? std::move(*result.model) : DrawingModel();
}

bool onlyColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != colour) {
                return false;
            }
        }
    }
    return true;
}

// Whether some pixel of the column range differs from `colour`.
bool drawnBetween(const QImage& image, int left, int right, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            if (image.pixel(x, y) != colour) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST(DocumentList, EntriesThumbnailsAndTheGapOfADeletedItem) {
    Renderer renderer;
    DocumentList list;
    ASSERT_EQ(list.thumbnailSize(), QSize(122, 97));
    list.setThumbnailBackground(0x00204060);  // 0x00BBGGRR
    const QRgb background = qRgb(0x60, 0x40, 0x20);

    DrawingModel info;
    info.drawingInfo.set(0, "*");
    info.drawingInfo.set(1, "");
    info.drawingInfo.set(2, "Bauteil \xE4");
    info.drawingInfo.set(19, "z");
    const std::vector<std::string> names = {"haus-0510.akt", "haus-1100.akt", "haus-2500.akt"};
    for (const std::string& name : names) {
        const DrawingModel model = loadExample(name);
        list.addDrawing(kExamples + "/" + name, model, renderer);
    }
    list.addDrawing("/nirgends/leer.akt", info, renderer);

    ASSERT_EQ(list.items().size(), 4u);
    const DocumentEntry& empty = list.items()[3].entry;
    EXPECT_EQ(empty.label(), "leer.akt");
    EXPECT_EQ(empty.path(), "/nirgends/leer.akt");
    EXPECT_FALSE(empty.texts[2]);  // "*" gives no text
    EXPECT_FALSE(empty.texts[3]);  // nor does an empty one
    EXPECT_EQ(empty.texts[4], "Bauteil \xE4");
    EXPECT_EQ(empty.texts[21], "z");
    // A drawing without elements is the background alone; a drawing fills its thumbnail.
    EXPECT_TRUE(onlyColour(list.thumbnailOf(list.items()[3]), background));
    const QImage first = list.thumbnailOf(list.items()[0]);
    EXPECT_EQ(first.size(), QSize(122, 97));
    EXPECT_TRUE(drawnBetween(first, 0, 30, background));
    EXPECT_TRUE(drawnBetween(first, 61, 122, background));
    EXPECT_NE(first, list.thumbnailOf(list.items()[2]));

    // One column from (10, 10), rows cy + 25 apart.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.items()[i].x, 10);
        EXPECT_EQ(list.items()[i].y, 10 + 122 * static_cast<int>(i));
    }
    // Deleting leaves the gap and the thumbnails until the list is arranged again.
    ASSERT_TRUE(list.removeItem(1));
    EXPECT_EQ(list.items()[1].y, 10 + 2 * 122);
    EXPECT_EQ(list.items()[1].imageIndex, 2);
    EXPECT_EQ(list.thumbnails().size(), 4u);

    // An archive of the list keeps the order, the thumbnail indexes and the pixels.
    const fs::path dir = fs::temp_directory_path() / "planora-doclist-archive";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "liste.ad").string();
    ASSERT_EQ(list.saveArchive(file), "");
    DocumentList loaded(QSize(50, 40));
    const DocumentList::LoadResult result = loaded.loadArchive(file);
    ASSERT_TRUE(result.ok) << result.message << " " << result.detail;
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(loaded.thumbnailSize(), QSize(122, 97));
    ASSERT_EQ(loaded.items().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.items()[i].entry, list.items()[i].entry);
        EXPECT_EQ(loaded.items()[i].imageIndex, list.items()[i].imageIndex);
        EXPECT_EQ(loaded.thumbnailOf(loaded.items()[i]), list.thumbnailOf(list.items()[i]));
        EXPECT_EQ(loaded.items()[i].y, 10 + 122 * static_cast<int>(i));  // arranged
    }
    EXPECT_EQ(loaded.archiveFolder(), dir.string());

    // A file that is no archive leaves the list as it was.
    std::ofstream(dir / "kaputt.ad") << "kein Archiv";
    const auto failed = loaded.loadArchive((dir / "kaputt.ad").string());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "Dateiformat zum Einlesen nicht geeignet!");
    EXPECT_EQ(loaded.items().size(), 3u);
    fs::remove_all(dir);
}

TEST(ListedDrawingLookup, MissingStoredPathFoundBesideTheArchive) {
    const fs::path dir = fs::temp_directory_path() / "planora-doclist-lookup";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "Haus.akt") << "x";
    std::ofstream(dir / "plan.akt") << "x";

    // A stored path that exists is used as it is.
    const std::string here = (dir / "plan.akt").string();
    EXPECT_EQ(locateListedDrawing(here, "/anderswo"), here);
    // Windows paths from another machine: the file name beside the archive, case ignored.
    EXPECT_EQ(locateListedDrawing("C:\\Projekte\\Lindenweg\\plan.akt", dir.string()), here);
    EXPECT_EQ(locateListedDrawing("D:\\HAUS.AKT", dir.string()), (dir / "Haus.akt").string());
    EXPECT_EQ(locateListedDrawing("/home/x/plan.akt", dir.string()), here);
    // Missing, a folder of that name, or no file name at all: none.
    EXPECT_EQ(locateListedDrawing("C:\\fehlt.akt", dir.string()), std::nullopt);
    EXPECT_EQ(locateListedDrawing("C:\\sub", dir.string()), std::nullopt);
    EXPECT_EQ(locateListedDrawing("C:\\Projekte\\", dir.string()), std::nullopt);
    EXPECT_EQ(locateListedDrawing("C:\\..", (dir / "sub").string()), std::nullopt);
    fs::remove_all(dir);
}

TEST(DocumentList, DrawingsFromZipFilesAreStoredByZipAndEntryAndUnpackedAgain) {
    const fs::path dir = fs::temp_directory_path() / "planora-doclist-zip";
    fs::remove_all(dir);
    fs::create_directories(dir / "src" / "EG");
    std::string drawing;
    {
        std::ifstream in(kExamples + "/haus-1800.akt", std::ios::binary);
        drawing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(dir / "src" / "EG" / "Wand.akt", std::ios::binary) << drawing;
    const std::string zip = (dir / "plans.zip").string();
    Progress progress;
    {
        // Packed with the folder: the entry is "EG/Wand.akt".
        const fs::path before = fs::current_path();
        fs::current_path(dir / "src");
        PackOptions withFolders;
        withFolders.bareNames = false;
        packZip(zip, {"EG/Wand.akt"}, withFolders, progress);
        fs::current_path(before);
        ASSERT_EQ(zipErrorLog(), "");
    }
    const std::string archive = (dir / "liste.ad").string();
    {
        ZipTempFolders folders;
        const auto unpacked = openZipFile(folders, zip, progress);
        ASSERT_TRUE(unpacked && unpacked->size() == 1) << zipErrorLog();
        Renderer renderer;
        DocumentList list;
        list.addDrawing(unpacked->front().path, loadExample("haus-1800.akt"), renderer);
        // A drawing of an earlier archive whose temporary copy is gone.
        list.addDrawing("/tmp/zptAbC123/Dach.akt", DrawingModel(), renderer);
        ASSERT_EQ(
            list.saveArchive(archive, [&](const std::string& p) { return folders.originOf(p); }),
            "");
    }  // the temporary folder goes, as at the program's end

    // The archive names the zip and the entry, which is what a title shows.
    const ArchiveContents stored = readArchiveFile(archive);
    ASSERT_EQ(stored.items.items.size(), 2u);
    EXPECT_EQ(stored.items.items[0].entry.path(), zip + "[EG/Wand.akt]");
    EXPECT_EQ(stored.items.items[1].entry.path(), "/tmp/zptAbC123/Dach.akt");

    DocumentList loaded;
    ASSERT_TRUE(loaded.loadArchive(archive).ok);
    ZipTempFolders again;
    const std::vector<std::string> notes = loaded.unpackZipItems(again, progress);
    const std::string path = loaded.items()[0].entry.path();
    ASSERT_TRUE(again.isInZipTempFolder(path)) << path;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              drawing);
    EXPECT_EQ(again.originOf(path), zip + "[EG/Wand.akt]");
    // The old-style item is named as missing; so are entries whose zip file is gone.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("/tmp/zptAbC123/Dach.akt"), std::string::npos) << notes[0];

    fs::remove(zip);
    DocumentList withoutZip;
    ASSERT_TRUE(withoutZip.loadArchive(archive).ok);
    const std::vector<std::string> missing = withoutZip.unpackZipItems(again, progress);
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_NE(missing[0].find("wurde nicht gefunden"), std::string::npos) << missing[0];
    EXPECT_NE(missing[1].find("plans.zip[EG/Wand.akt]\" fehlt"), std::string::npos) << missing[1];
    fs::remove_all(dir);
}

TEST(ZipEntryReferences, SplitAtTheZipNameAndNeedTheClosingBracket) {
    const auto parsed = parseZipEntryReference("/a/b[1]/Plans.ZIP[EG/Wand [alt].akt]");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->zipPath, "/a/b[1]/Plans.ZIP");
    EXPECT_EQ(parsed->entryName, "EG/Wand [alt].akt");
    EXPECT_EQ(zipEntryReferenceText(*parsed), "/a/b[1]/Plans.ZIP[EG/Wand [alt].akt]");
    EXPECT_FALSE(parseZipEntryReference("/a/plans.zip[EG.akt").has_value());
    EXPECT_FALSE(parseZipEntryReference("/a/plans.zip[]").has_value());
    EXPECT_FALSE(parseZipEntryReference("/a/plan[1].akt").has_value());
}
