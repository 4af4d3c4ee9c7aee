// Whole-program headless runs of the desktop conveniences: the screenshot key, drop lines, the help key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/ShotReader.h"
#include "tests/TestPaths.h"

namespace {

const std::string kSample = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";

// A fresh folder for one run; the program runs in it, so the screenshot key writes there.
std::filesystem::path FreshFolder(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(TestTempPath(name));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs lumenar headless in dir with the script; stdout and stderr go to files there.
int RunIn(const std::filesystem::path& dir, const std::string& arguments, const std::string& script) {
    std::ofstream(dir / "script.txt") << script;
    const std::string command = "cd '" + dir.string() + "' && " + LUMENAR_BINARY + " --headless --script script.txt " +
                                arguments + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Shot ShotOf(const std::filesystem::path& path) {
    Shot shot;
    EXPECT_TRUE(ReadShot(path.string(), &shot)) << path;
    return shot;
}

TEST(DesktopProgram, ScreenshotKeysWriteTheClientAreaAsShownAndSaySo) {
    const std::filesystem::path dir = FreshFolder("screenshot_key");
    // The spin is stopped first, so every later frame draws the same picture.
    ASSERT_EQ(RunIn(dir, "--screen 1024x700 --seed 3 --shot final.png " + kSample,
                    "key F11\nwait 1\nkey F10\nkey PrintScreen\nwait 2\n"), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lumenar-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    const std::regex pattern("lumenar-20[0-9]{6}-[0-9]{6}(-2)?\\.png");
    const std::string err = ReadText(dir / "stderr.txt");
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, pattern)) << name;
        EXPECT_NE(err.find("lumenar: wrote " + name + "\n"), std::string::npos) << err;
    }
    // The key order: F10's file has the earlier time, or the same time without the suffix.
    const size_t at = err.find("wrote ") + 6;
    const std::string first = err.substr(at, err.find('\n', at) - at);
    const Shot f10 = ShotOf(dir / first), final = ShotOf(dir / "final.png");
    ASSERT_EQ(f10.width, 1024);
    ASSERT_EQ(f10.height, 730);
    // The same client area as the last picture, but for the strip line that F10 left right of the
    // mode name (x from 314 on, rows 10 to 25).
    int differing = 0, lineInk = 0;
    for (int y = 0; y < final.height; ++y)
        for (int x = 0; x < final.width; ++x) {
            const bool inLine = y >= 10 && y < 26 && x >= 314 && x < 624;
            if (!inLine) differing += f10.At(x, y) != final.At(x, y);
            else lineInk += final.At(x, y) == 0x00FFFFFF && f10.At(x, y) != 0x00FFFFFF;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lineInk, 200);
}

TEST(DesktopProgram, DropLinesOpenAndMergeAsKeysNAndM) {
    const std::filesystem::path dir = FreshFolder("drop_lines");
    ASSERT_EQ(RunIn(dir, "--stats " + kSample, "drop-shift " + kSample + "\nwait 1\n"), 0);
    EXPECT_EQ(ReadText(dir / "stdout.txt").substr(0, 30), "vertices=5040 triangles=10076 ");
    EXPECT_NE(ReadText(dir / "stderr.txt").find("lumenar: merged sample.3ds"), std::string::npos);
    ASSERT_EQ(RunIn(dir, "--stats " + kSample, "drop-shift " + kSample + "\nwait 1\ndrop " + kSample + "\nwait 1\n"), 0);
    EXPECT_EQ(ReadText(dir / "stdout.txt").substr(0, 28), "vertices=2520 triangles=5040");
    // The object saved as ASC opens when dropped; a file that is not an object changes nothing.
    ASSERT_EQ(RunIn(dir, "--stats " + kSample, "key F8\nwait 1\ndrop-shift " + kSample +
                    "\nwait 1\ndrop object.asc\nwait 1\ndrop script.txt\nwait 1\n"), 0);
    EXPECT_EQ(ReadText(dir / "stdout.txt").substr(0, 28), "vertices=2520 triangles=5040");
    EXPECT_NE(ReadText(dir / "stderr.txt").find("lumenar: opened object.asc\nlumenar: cannot open script.txt\n"),
              std::string::npos) << ReadText(dir / "stderr.txt");
}

TEST(DesktopProgram, DroppedTextureIsWhatKeyXLoadsAndChangesTheTexturedPicture) {
    const std::filesystem::path dir = FreshFolder("drop_texture");
    std::vector<char> raw(512 * 512 * 3);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = char((i * 7) ^ (i >> 9));
    std::ofstream(dir / "picture.raw", std::ios::binary).write(raw.data(), std::streamsize(raw.size()));
    // Ten presses of Space from mode 16 reach mode 5, texture mapping.
    std::string toTextured = "key F11\n";
    for (int i = 0; i < 10; ++i) toTextured += "key Space\n";
    const std::string arguments = "--screen 1024x700 --seed 5 --shot shot.png " + kSample;
    ASSERT_EQ(RunIn(dir, arguments, toTextured + "wait 1\n"), 0);
    const Shot plain = ShotOf(dir / "shot.png");
    ASSERT_EQ(RunIn(dir, arguments, toTextured + "key X\nopen picture.raw\nwait 1\n"), 0);
    const Shot byKey = ShotOf(dir / "shot.png");
    ASSERT_EQ(RunIn(dir, arguments, toTextured + "drop-shift picture.raw\nwait 1\n"), 0);
    const Shot dropped = ShotOf(dir / "shot.png");
    EXPECT_NE(plain.pixels, byKey.pixels);
    // The render area is the same as key X's; the strip line differs ("texture picture.raw").
    for (int y = 30; y < 630; ++y)
        for (int x = 0; x < 624; ++x) ASSERT_EQ(dropped.At(x, y), byKey.At(x, y)) << x << " " << y;
}

TEST(DesktopProgram, HelpShownAndHiddenAgainLeavesThePictureAsWithout) {
    const std::filesystem::path dir = FreshFolder("help_key");
    const std::string arguments = "--screen 1024x700 --seed 5 --shot shot.png " + kSample;
    ASSERT_EQ(RunIn(dir, arguments, "key F11\nwait 3\n"), 0);
    const Shot without = ShotOf(dir / "shot.png");
    ASSERT_EQ(RunIn(dir, arguments, "key F11\nkey ?\nwait 1\nshot shown.png\nkey ?\nwait 1\n"), 0);
    EXPECT_EQ(ShotOf(dir / "shot.png").pixels, without.pixels);
    const Shot shown = ShotOf(dir / "shown.png");
    int changed = 0;
    for (int y = 30; y < 630; ++y)
        for (int x = 0; x < 624; ++x) changed += shown.At(x, y) != without.At(x, y);
    EXPECT_GT(changed, 624 * 600 / 4);
    for (int y = 0; y < 250; ++y)   // the panel is not covered
        for (int x = 624; x < 1024; ++x) ASSERT_EQ(shown.At(x, y), without.At(x, y));
}

TEST(DesktopProgram, IconShowsTheShadedObject) {
    // Built beside the program by tools/MakeIcon.cpp.
    const std::string path = std::filesystem::path(LUMENAR_BINARY).parent_path() / "lumenar.png";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no icon built at " << path;
    const Shot icon = ShotOf(path);
    ASSERT_EQ(icon.width, 256);
    ASSERT_EQ(icon.height, 256);
    std::set<uint32_t> colours(icon.pixels.begin(), icon.pixels.end());
    const long lit = std::count_if(icon.pixels.begin(), icon.pixels.end(), [](uint32_t p) { return p != 0; });
    EXPECT_GT(colours.size(), 1000u) << "a shaded object has many colours";
    EXPECT_GT(lit, 256 * 256 / 5);
    EXPECT_EQ(icon.At(0, 0), 0u) << "the corners are the render area's black";
}

}  // namespace
