// Without a display the spectrum goes into a PNG file in the log directory, and the caller
// gets its path to log.
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumet_test {
namespace {

namespace fs = std::filesystem;

struct PngSize {
    uint32_t width = 0, height = 0;
};

// Width and height from the header of a PNG file; zeros when it is not one.
PngSize ReadPngSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> head(24);
    // 24 bytes cover the 8-byte signature, the first chunk's 4-byte length and 4-byte type, and
    // the IHDR width and height. A shorter file gives zeros.
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size())) return {};
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(signature, signature + 8, head.begin()) || std::string(head.begin() + 12, head.begin() + 16) != "IHDR")
        return {};
    // PNG stores integers big-endian; bytes 16..19 hold the width and 20..23 the height.
    auto be32 = [&](int at) { return uint32_t(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    return {be32(16), be32(20)};
}

std::string ShowDataPath(const LumetApi& api) {
    char path[4096];
    // EXPECT_EQ is used because gtest's ASSERT macros only work in functions returning void.
    EXPECT_EQ(api.GetShowDataPath(path, sizeof path), LUMET_OK);
    return path;
}

class LumetShowData : public ::testing::Test {
protected:
    void SetUp() override {
        // The same rule the library applies: this suite needs a headless session.
        const char* qpa = std::getenv("QT_QPA_PLATFORM");
        // An offscreen or minimal platform that is already chosen is kept. Otherwise, when a
        // display exists, Qt is forced offscreen so the library writes a file instead of opening a
        // window.
        const bool offscreen = qpa != nullptr && (std::string(qpa) == "offscreen" || std::string(qpa) == "minimal");
        if (!offscreen && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string error;
        api_ = LumetApi::Get(&error);
        ASSERT_NE(api_, nullptr) << error;
        // An empty path means mkdtemp failed.
        ASSERT_FALSE(directory_.Path().empty());
        // Each test writes its pictures into its own temporary directory, which the fixture's
        // TempDirectory removes afterwards.
        ASSERT_EQ(api_->SetLogDirectory(directory_.Path().c_str()), LUMET_OK);
    }
    void TearDown() override {
        // Get hands every test the same loaded library, so the log directory is reset here;
        // otherwise the setting would carry over into the next test.
        if (api_ != nullptr) api_->SetLogDirectory(nullptr);
    }

    void AnalyzeTone() {
        // Two channels of 16-bit audio at 44100 Hz, half a second long: 1000 Hz at 0.5 and 3000 Hz
        // at 0.1 of full scale.
        const Recording rec = Record(44100, 16, {{{{1000.0, 0.5}}}, {{{3000.0, 0.1}}}});
        const LUMET_ANALYZE_PARAM param = rec.Param();
        ASSERT_EQ(api_->Analyze(&param), LUMET_OK);
    }

    const LumetApi* api_ = nullptr;
    TempDirectory directory_;
};

TEST_F(LumetShowData, HeadlessWritesAPictureIntoTheLogDirectoryAndGivesItsPath) {
    AnalyzeTone();
    ASSERT_EQ(api_->ShowData(nullptr), LUMET_OK);
    const std::string first = ShowDataPath(*api_);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(directory_.Path()));
    EXPECT_EQ(fs::path(first).extension(), ".png");
    const PngSize size = ReadPngSize(first);
    EXPECT_EQ(size.width, 960u);
    EXPECT_EQ(size.height, 540u);

    // Each call leaves its own picture.
    int fakeWindow = 0;
    ASSERT_EQ(api_->ShowData(&fakeWindow), LUMET_OK);
    const std::string second = ShowDataPath(*api_);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));

    char tooSmall[8];
    // Eight bytes cannot hold a path into the temporary directory, so the call has to refuse
    // rather than truncate.
    EXPECT_EQ(api_->GetShowDataPath(tooSmall, sizeof tooSmall), LUMET_E_BUFFER);
    EXPECT_EQ(api_->GetShowDataPath(nullptr, 100), LUMET_E_BUFFER);
}

TEST_F(LumetShowData, ContextsReportTheirPictureDirectly) {
    LUMET_CONTEXT* context = nullptr;
    ASSERT_EQ(api_->CreateContext(&context), LUMET_OK);
    char path[4096] = "unchanged";
    EXPECT_EQ(api_->ContextShowData(context, nullptr, path, sizeof path), LUMET_E_NO_ANALYSIS);
    const Recording rec = Record(8000, 8, {{{{600.0, 0.5}}}});
    const LUMET_ANALYZE_PARAM param = rec.Param();
    ASSERT_EQ(api_->ContextAnalyze(context, &param), LUMET_OK);
    ASSERT_EQ(api_->ContextShowData(context, nullptr, path, sizeof path), LUMET_OK);
    EXPECT_EQ(ReadPngSize(path).width, 960u);
    api_->DestroyContext(context);
}

TEST_F(LumetShowData, DirectoriesThatCannotTakePicturesAreRefused) {
    TempDirectory other;
    const std::string file = other.Path() + "/plain-file";
    std::ofstream(file) << "x";
    // Neither a path below a regular file nor the file itself can hold pictures.
    EXPECT_EQ(api_->SetLogDirectory((file + "/below").c_str()), LUMET_E_DIRECTORY);
    EXPECT_EQ(api_->SetLogDirectory(file.c_str()), LUMET_E_DIRECTORY);

    // A missing directory is made.
    const std::string nested = other.Path() + "/logs/spectra";
    ASSERT_EQ(api_->SetLogDirectory(nested.c_str()), LUMET_OK);
    AnalyzeTone();
    ASSERT_EQ(api_->ShowData(nullptr), LUMET_OK);
    EXPECT_EQ(fs::path(ShowDataPath(*api_)).parent_path(), fs::path(nested));

    // Removed after it was chosen: a clear failure, not a picture elsewhere.
    fs::remove_all(other.Path() + "/logs");
    std::ofstream(other.Path() + "/logs") << "now a file";
    EXPECT_EQ(api_->ShowData(nullptr), LUMET_E_DIRECTORY);
    EXPECT_EQ(ShowDataPath(*api_), "");
}

TEST_F(LumetShowData, DefaultDirectoryIsTheProgramsWhenWritable) {
    // /proc/self/exe resolves to the running test binary, whose directory is the expected default.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    if (::access(program.parent_path().c_str(), W_OK) != 0) GTEST_SKIP() << "program directory is read-only";
    ASSERT_EQ(api_->SetLogDirectory(nullptr), LUMET_OK);
    AnalyzeTone();
    ASSERT_EQ(api_->ShowData(nullptr), LUMET_OK);
    const std::string path = ShowDataPath(*api_);
    EXPECT_EQ(fs::path(path).parent_path(), program.parent_path());
    // The picture is removed because the program directory is not temporary.
    fs::remove(path);
}

}  // namespace
}  // namespace lumet_test
