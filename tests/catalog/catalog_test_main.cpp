// Runs the catalogue tests with a private temporary folder (so that left-over "zpt" folders can
// be seen) and an offscreen GUI application for the previews. The PostgreSQL build exits with 77
// (skipped) when no test server was started.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
#ifdef CATALOG_TEST_POSTGRES
    const char* url = std::getenv("PLANORA_TEST_POSTGRES_URL");
    if (url == nullptr || *url == '\0') {
        std::fprintf(stderr, "PLANORA_TEST_POSTGRES_URL is not set: no PostgreSQL test server\n");
        return 77;
    }
#endif
    std::string tmp = (std::filesystem::temp_directory_path() / "catalog-tmp-XXXXXX").string();
    if (::mkdtemp(tmp.data()) == nullptr) {
        return 1;
    }
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(tmp);
    return status;
}
