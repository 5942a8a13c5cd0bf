#include "sys/library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(LibraryCandidates, BareNamesStayBesideTheProgram) {
    EXPECT_EQ(sys::LibraryCandidates("mylog", "/opt/s"),
              (std::vector<std::string>{"/opt/s/mylog", "/opt/s/libmylog.so", "/opt/s/mylog.so"}));
    EXPECT_EQ(sys::LibraryCandidates("libx.so", "/opt/s"), (std::vector<std::string>{"/opt/s/libx.so"}));
    EXPECT_EQ(sys::LibraryCandidates("/abs/x.so", "/opt/s"), (std::vector<std::string>{"/abs/x.so"}));
    EXPECT_TRUE(sys::LibraryCandidates("", "/opt/s").empty());
}

// Relative paths could only resolve against the current directory: nothing is tried.
TEST(LibraryCandidates, RelativePathsAndDirectoriesAreNeverTried) {
    for (const char* name : {"./x.so", "sub/x.so", "../x", "x/"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(sys::LibraryCandidates(name, "/opt/s").empty());
        sys::Library library;
        EXPECT_FALSE(library.Open(name));
        EXPECT_NE(library.Error().find("current directory"), std::string::npos) << library.Error();
    }
    EXPECT_EQ(sys::LibraryCandidates("x.so", std::vector<std::string>{"/a", "", "rel", "/b"}),
              (std::vector<std::string>{"/a/x.so", "/b/x.so"}));
}

TEST(Library, MissingAndNonLibraryFilesFailWithAReason) {
    sys::Library library;
    EXPECT_FALSE(library.Open("no-such-library-anywhere"));
    EXPECT_FALSE(library.Error().empty());
    // The program itself is not a loadable shared library.
    EXPECT_FALSE(library.Open(sys::ProgramPath()));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.Symbol("main"), nullptr);
}

TEST(Library, ProgramDirectoryHoldsTheProgram) {
    const auto& path = sys::ProgramPath();
    const auto& dir = sys::ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(path.rfind(dir + "/", 0), 0u);
}

// An installed tree keeps its libraries in a private directory relative to the program;
// a build tree keeps them beside it. Anything that is not a directory there is ignored.
TEST(LibraryDirectoryFor, UsesThePrivateDirectoryOnlyWhenItExists) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("sorrel-libdir-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "installed/bin");
    fs::create_directories(root / "installed/lib/sorrel");
    fs::create_directories(root / "build/bin");
    fs::create_directories(root / "file/bin");
    fs::create_directories(root / "file/lib");
    std::ofstream(root / "file/lib/sorrel") << "not a directory";
    const std::string r = root.string();
    struct Row {
        std::string program, relative, expected;
    } rows[] = {
        {r + "/installed/bin", "../lib/sorrel", r + "/installed/lib/sorrel"},
        {r + "/installed/bin", "../lib/sorrel/", r + "/installed/lib/sorrel"},
        {r + "/build/bin", "../lib/sorrel", r + "/build/bin"},
        {r + "/file/bin", "../lib/sorrel", r + "/file/bin"},
        {r + "/installed/bin", "", r + "/installed/bin"},
        {r + "/installed/bin", r + "/installed/lib/sorrel", r + "/installed/bin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program + " + " + row.relative);
        EXPECT_EQ(sys::LibraryDirectoryFor(row.program, row.relative), row.expected);
    }
    fs::remove_all(root);
}

// The tests run from the build tree, where everything loads from beside the program.
TEST(Library, ABuildTreeLoadsFromBesideTheProgram) {
    EXPECT_EQ(sys::LibraryDirectory(), sys::ProgramDirectory());
    EXPECT_FALSE(sys::RunsInstalled());
}

}  // namespace
