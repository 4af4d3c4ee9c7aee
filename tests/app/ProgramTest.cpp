// Whole-program runs: the composed client area of a headless run, picture by picture.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/app/ShotReader.h"

namespace {

const std::string kSample = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";

std::string TempPath(const char* name) { return std::string(::testing::TempDir()) + name; }

TEST(Program, ClientAreaLayout) {
    std::string shotPath = TempPath("layout.png");
    ASSERT_EQ(RunLumenar("--screen 1024x700 --frames 2 --shot " + shotPath + " " + kSample, "", ""), 0);
    Shot shot;
    ASSERT_TRUE(ReadShot(shotPath, &shot));
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 730);
    // W = 624, H = 600: render area (0, 30) .. (623, 629); panel at (624, 0); grey elsewhere.
    EXPECT_EQ(shot.At(0, 30), 0u) << "render area corner is cleared to black";
    EXPECT_EQ(shot.At(623, 629), 0u);
    EXPECT_EQ(shot.At(700, 400), 0x00C8C8C8u) << "background below the panel";
    EXPECT_EQ(shot.At(5, 5), 0x00C8C8C8u) << "background above the render area";
    EXPECT_EQ(shot.At(624 + 2, 2), 0x0000FF00u) << "panel outline of the first button";
    EXPECT_EQ(shot.At(624 + 399, 249), 0u) << "panel background";
    // The mode name is drawn black on white at (10, 10), 36 characters of 8 x 16.
    std::set<uint32_t> nameColours;
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 10 + 36 * 8; ++x) nameColours.insert(shot.At(x, y));
    EXPECT_EQ(nameColours, (std::set<uint32_t>{0u, 0x00FFFFFFu}));
    EXPECT_EQ(shot.At(10 + 36 * 8, 12), 0x00C8C8C8u);
}

TEST(Program, GouraudAfterTheLightMapIsBuiltIsShadedAndRepeatable) {
    // Seven presses of Space from mode 16 pass mode 1 (which builds the light map) and reach mode 2.
    std::string script;
    for (int i = 0; i < 7; ++i) script += "key Space\n";
    script += "wait 2\n";
    std::string scriptPath = TempPath("gouraud.txt");
    std::string first = TempPath("gouraud1.png"), second = TempPath("gouraud2.png");
    ASSERT_EQ(RunLumenar("--screen 1024x700 --seed 7 --script " + scriptPath + " --shot " + first + " " + kSample, script,
                         scriptPath), 0);
    ASSERT_EQ(RunLumenar("--screen 1024x700 --seed 7 --script " + scriptPath + " --shot " + second + " " + kSample, "", ""),
              0);
    Shot a, b;
    ASSERT_TRUE(ReadShot(first, &a));
    ASSERT_TRUE(ReadShot(second, &b));
    EXPECT_EQ(a.pixels, b.pixels);
    std::set<uint32_t> colours;
    int lit = 0;
    for (int y = 30; y < 630; ++y)
        for (int x = 0; x < 624; ++x) {
            uint32_t p = a.At(x, y);
            colours.insert(p);
            lit += p != 0;
        }
    EXPECT_GT(colours.size(), 100u) << "a shaded object has many colours";
    EXPECT_GT(lit, 624 * 600 / 20) << "the object covers part of the render area";
    // The name strip shows "Gouraud Shading": ink in the first character cell, none in the blanks
    // after the name (character 16 onwards).
    int ink = 0, inkAfter = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 0; x < 8; ++x) {
            ink += a.At(10 + x, y) == 0;
            inkAfter += a.At(10 + 15 * 8 + x, y) == 0;
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(inkAfter, 0);
}

}  // namespace
