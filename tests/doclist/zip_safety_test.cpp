// Hostile zip files and the temporary folders they are unpacked into: zip bombs, names that a
// NUL would cut short, trees too deep to remove, and the folders of ended processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "progress.h"
#include "zip_io.h"
#include "zip_maker.h"

namespace fs = std::filesystem;
using namespace planora;
using planora::test::makeZip;

namespace {

fs::path freshFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("planora-zipsafety-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    return dir;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The test's own temporary folder as the system's, for as long as it lives.
class PrivateTempFolder {
  public:
    explicit PrivateTempFolder(const std::string& name) : path_(freshFolder(name) / "tmp") {
        fs::create_directories(path_);
        if (const char* old = std::getenv("TMPDIR")) {
            previous_ = old;
        }
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTempFolder() {
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    std::optional<std::string> previous_;
};

// A chain of `depth` folders "d" below folder, made one level at a time.
void makeDeepChain(const std::string& folder, int depth) {
    int current = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && current >= 0; ++i) {
        ::mkdirat(current, "d", 0755);
        if (i % 100 == 0) {
            ::close(::openat(current, "plan.akt", O_WRONLY | O_CREAT, 0644));
        }
        const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY);
        ::close(current);
        current = next;
    }
    ::close(current);
}

}  // namespace

TEST(ZipUnpacking, ZipBombsAreRefusedBeforeAnythingIsWritten) {
    const fs::path dir = freshFolder("bomb");
    const std::string out = (dir / "out").string();
    Progress progress;

    // 64 MiB of zeros pack to 64 KB; the drawing before it is not written either.
    const std::string zeros = (dir / "zeros.zip").string();
    ASSERT_TRUE(makeZip(zeros, {{"Plan.akt", 1 << 20, test::drawingLikeBytes},
                                {"Null.akt", std::uint64_t{64} << 20}}));
    EXPECT_TRUE(unpackZip(ZipSource{zeros}, out, progress).empty());
    EXPECT_NE(zipErrorLog().find("Eintrag Null.akt"), std::string::npos) << zipErrorLog();
    EXPECT_NE(zipErrorLog().find("Zip-Bombe"), std::string::npos) << zipErrorLog();
    EXPECT_TRUE(fs::is_empty(out));

    // Entries too small to count one by one: the zip as a whole grows beyond what drawings do.
    std::vector<test::ZipMakerEntry> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back({"n" + std::to_string(i) + ".akt", 1 << 20});
    }
    const std::string manyZip = (dir / "many.zip").string();
    ASSERT_TRUE(makeZip(manyZip, many));
    EXPECT_TRUE(unpackZip(ZipSource{manyZip}, out, progress).empty());
    EXPECT_NE(zipErrorLog().find("Zip-Bombe"), std::string::npos) << zipErrorLog();
    EXPECT_NE(zipErrorLog().find("nichts ausgepackt"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out));

    // A zip that packs like drawings unpacks, unless it is beyond the cap on the whole.
    const std::string plans = (dir / "plans.zip").string();
    ASSERT_TRUE(makeZip(plans, {{"EG.akt", 3 << 20, test::drawingLikeBytes}}));
    UnpackLimits capped;
    capped.maxTotal = 2 << 20;
    EXPECT_EQ(unpackZip(ZipSource{plans}, out, progress, capped).size(), 0u);
    EXPECT_NE(zipErrorLog().find("Obergrenze"), std::string::npos) << zipErrorLog();
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(unpackZip(ZipSource{plans}, out, progress).size(), 1u);
    EXPECT_EQ(zipErrorLog(), "");
    EXPECT_EQ(fs::file_size(dir / "out" / "EG.akt"), 3u << 20);
}

TEST(ZipUnpacking, NamesWithNulOrControlCharactersAreRefused) {
    const fs::path dir = freshFolder("control");
    const fs::path zip = dir / "names.zip";
    ASSERT_TRUE(makeZip(zip.string(), {{"okX.akt", 100, test::drawingLikeBytes},
                                       {"Zeile\n.akt", 100, test::drawingLikeBytes},
                                       {"Esc\x1b[2J.akt", 100, test::drawingLikeBytes},
                                       {"gut.akt", 100, test::drawingLikeBytes}}));
    // minizip takes names as C strings: the NUL goes in afterwards, in both headers.
    std::string bytes;
    {
        std::ifstream in(zip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(count(bytes, "okX.akt"), 2u);
    for (std::size_t at = bytes.find("okX.akt"); at != std::string::npos;
         at = bytes.find("okX.akt")) {
        bytes[at + 2] = '\0';
    }
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;

    Progress progress;
    const auto drawings = unpackZip(ZipSource{zip.string()}, (dir / "out").string(), progress);
    ASSERT_EQ(drawings.size(), 1u) << zipErrorLog();
    EXPECT_EQ(drawings[0].entryName, "gut.akt");
    EXPECT_EQ(count(zipErrorLog(), "Steuerzeichen"), 3u) << zipErrorLog();
    EXPECT_NE(zipErrorLog().find("ok\\x00.akt"), std::string::npos) << zipErrorLog();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST(ZipUnpacking, EntriesTooDeepOrTooLongForAPathAreRefused) {
    const fs::path dir = freshFolder("deep");
    std::string deep;
    for (int i = 0; i < 1100; ++i) {
        deep += "a/";
    }
    std::string nested;  // as deep as may be
    for (std::size_t i = 1; i < kMaxEntryDepth; ++i) {
        nested += "b/";
    }
    const std::string zip = (dir / "deep.zip").string();
    ASSERT_TRUE(makeZip(zip, {{deep + "tief.akt", 10},
                              {std::string(300, 'L') + ".akt", 10},
                              {nested + "flach.akt", 10}}));
    Progress progress;
    const auto drawings = unpackZip(ZipSource{zip}, (dir / "out").string(), progress);
    ASSERT_EQ(drawings.size(), 1u) << zipErrorLog();
    EXPECT_EQ(drawings[0].entryName, nested + "flach.akt");
    EXPECT_EQ(count(zipErrorLog(), "Ordner tief"), 1u) << zipErrorLog();
    EXPECT_EQ(count(zipErrorLog(), "zu lang"), 1u) << zipErrorLog();
    EXPECT_FALSE(fs::exists(dir / "out" / "a"));
}

TEST(ZipTempFolders, DeepTreesGoWithFewDescriptorsAndARemovalThatFailsIsReported) {
    const PrivateTempFolder temp("removal");
    ZipTempFolders folders;
    const auto folder = folders.makeZipTempFolder("plans.zip");
    ASSERT_TRUE(folder.has_value());
    makeDeepChain(*folder, 1100);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit low = limit;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string problems = folders.deleteAll();
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(problems, "");
    EXPECT_FALSE(fs::exists(*folder));
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the lock file stays";

    // A file that cannot be removed: the removal says so and keeps the lock for a later start.
    const auto kept = folders.makeZipTempFolder("plans.zip");
    ASSERT_TRUE(kept.has_value());
    fs::create_directories(*kept + "/EG");
    const std::string stuck = *kept + "/EG/Wand.akt";
    std::ofstream(stuck) << "x";
    int fd = ::open(stuck.c_str(), O_RDONLY);
    int flags = FS_IMMUTABLE_FL;
    const bool immutable = ::geteuid() == 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    const bool readOnly = ::geteuid() != 0 && ::chmod((*kept + "/EG").c_str(), 0500) == 0;
    const std::string failed = folders.deleteAll();
    if (immutable) {
        flags = 0;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
    ::chmod((*kept + "/EG").c_str(), 0755);
    if (!immutable && !readOnly) {
        GTEST_SKIP() << "no file here can be made impossible to remove";
    }
    EXPECT_NE(failed.find("Der temporäre Ordner " + *kept + " konnte nicht entfernt werden"),
              std::string::npos)
        << failed;
    EXPECT_TRUE(fs::exists(*kept + ".lock"));
    fs::remove_all(*kept);
}

TEST(ZipTempFolders, FoldersOfEndedProcessesAreClearedOthersKept) {
    const PrivateTempFolder temp("stale");
    // What a process that ended leaves behind: the folder and a lock file nobody holds.
    const fs::path ended = temp.path() / "zptEnd123";
    fs::create_directories(ended / "EG");
    std::ofstream(ended / "EG" / "plan.akt") << "x";
    std::ofstream(temp.path() / "zptEnd123.lock") << "";
    // A running one's: its lock is held (flock refuses a second open file, also of this process).
    ZipTempFolders running;
    const auto runningFolder = running.makeZipTempFolder("b.zip");
    ASSERT_TRUE(runningFolder.has_value());
    const fs::path withoutLock = temp.path() / "zptAbC123";  // of an earlier version
    fs::create_directories(withoutLock / "EG");

    EXPECT_EQ(clearStaleZipTempFolders(), "");
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(temp.path() / "zptEnd123.lock"));
    EXPECT_TRUE(fs::exists(*runningFolder));
    EXPECT_TRUE(fs::exists(*runningFolder + ".lock"));
    EXPECT_TRUE(fs::exists(withoutLock / "EG"));
}
