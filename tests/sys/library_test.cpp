#include "sys/library.h"

#include <gtest/gtest.h>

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

}  // namespace
