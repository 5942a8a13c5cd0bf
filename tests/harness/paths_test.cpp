// Where the default profile and log file go when the program's directory can't take
// them: never a shared directory someone else may own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "harness/paths.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test, then puts it back.
class Variable {
public:
    // The old value is saved before the variable is changed. An empty optional unsets it.
    Variable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Variables are restored in reverse order of declaration, so nested uses of the same name
    // unwind correctly.
    ~Variable() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

struct PlaceCase {
    const char* name;
    bool home;                 // HOME is the scratch directory
    bool xdg;                  // XDG_CONFIG_HOME is scratch/xdg
    const char* prepare;       // "foreign": scratch/xdg/sorrel belongs to another user; "link": is a link
    std::string expected;      // relative to the scratch directory; "" = no file at all
};

class DefaultPlaces : public ::testing::TestWithParam<PlaceCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sorrel-paths-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }
    std::string scratch_;
};

// Each case builds its own HOME and XDG_CONFIG_HOME and then asks for a read-only program's
// profile path. Either a path in a private directory comes back, or "" with a message on stderr.
TEST_P(DefaultPlaces, AreThisUsersOwnOrNone) {
    const PlaceCase& c = GetParam();
    const std::string xdg = scratch_ + "/xdg";
    if (std::string(c.prepare) == "foreign") {
        // Only root can chown to another user id, so the case skips otherwise.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
        fs::create_directories(xdg + "/sorrel");
        ASSERT_EQ(::chown((xdg + "/sorrel").c_str(), 65534, 65534), 0);
    } else if (std::string(c.prepare) == "link") {
        fs::create_directories(scratch_ + "/elsewhere");
        fs::create_directories(xdg);
        // The sorrel directory is a symbolic link to a directory that exists. The expectation ""
        // shows that a link is rejected even though its target is usable.
        fs::create_directory_symlink(scratch_ + "/elsewhere", xdg + "/sorrel");
    }
    // The harness home variable is cleared so that the HOME and XDG rules decide the result.
    Variable sorrelHome(harness::kHomeVariable, std::nullopt);
    Variable home("HOME", c.home ? std::optional<std::string>(scratch_) : std::nullopt);
    Variable config("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(xdg) : std::nullopt);

    testing::internal::CaptureStderr();
    const std::string path =
        harness::DefaultFileFor("/opt/ro/bin/sorrel", false, "ini", "XDG_CONFIG_HOME", ".config");
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.expected.empty()) {
        EXPECT_EQ(path, "");
        EXPECT_NE(err.find("no private writable directory for sorrel.ini; set SORREL_HOME"), std::string::npos)
            << err;
        return;
    }
    EXPECT_EQ(path, scratch_ + "/" + c.expected);
    EXPECT_TRUE(err.empty()) << err;
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &info), 0);
    // The directory that holds the file must be mode 0700 and owned by the effective user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPlaces,
    ::testing::Values(PlaceCase{"NoHomeNoXdg", false, false, "", ""},
                      PlaceCase{"Home", true, false, "", ".config/sorrel/sorrel.ini"},
                      PlaceCase{"Xdg", false, true, "", "xdg/sorrel/sorrel.ini"},
                      PlaceCase{"XdgDirectoryOfAnotherUser", true, true, "foreign", ""},
                      PlaceCase{"XdgDirectoryIsALink", true, true, "link", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultPlaces, BesideAWritableProgramOrUnderSorrelHome) {
    Variable sorrelHome(harness::kHomeVariable, std::nullopt);
    // A writable program directory puts the file beside the program, with the extension replacing
    // nothing but appended to "/opt/rw/sorrel".
    EXPECT_EQ(harness::DefaultFileFor("/opt/rw/sorrel", true, "log", "XDG_STATE_HOME", ".local/state"),
              "/opt/rw/sorrel.log");
    // Once the home variable is set, a read-only program's file goes there, named after the
    // program.
    Variable chosen(harness::kHomeVariable, std::string("/srv/runs"));
    EXPECT_EQ(harness::DefaultFileFor("/opt/rw/sorrel", false, "log", "XDG_STATE_HOME", ".local/state"),
              "/srv/runs/sorrel.log");
}

}  // namespace
