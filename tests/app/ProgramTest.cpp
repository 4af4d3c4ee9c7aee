// Whole-program runs: the composed client area of a headless run, picture by picture.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "tests/app/ShotReader.h"
#include "tests/TestPaths.h"

namespace {

const std::string kSample = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";

std::string TempPath(const char* name) { return TestTempPath(name); }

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

namespace {

// The panel region of a headless run's last picture.
std::vector<uint32_t> PanelOf(const std::string& arguments, const std::string& script, const char* name) {
    std::string scriptPath = TempPath(name) + ".txt", shotPath = TempPath(name) + ".png";
    EXPECT_EQ(RunLumenar("--screen 1024x700 --script " + scriptPath + " --shot " + shotPath + " " + arguments + " " + kSample,
                         script, scriptPath), 0);
    Shot shot;
    EXPECT_TRUE(ReadShot(shotPath, &shot));
    std::vector<uint32_t> panel;
    for (int y = 0; y < 250 && y < shot.height; ++y)
        for (int x = 624; x < 1024 && x < shot.width; ++x) panel.push_back(shot.At(x, y));
    return panel;
}

TEST(Program, QueuedMessagesAreHandledOnePerFrameInOrder) {
    const std::string threePresses = "key F12\nkey F12\nkey F12\n";
    // Four frames present what the first three messages did: down, up, down - two presses of
    // "rotary"; the third press is still queued when the run ends.
    std::vector<uint32_t> afterFourFrames = PanelOf("--frames 4", threePresses, "queue4");
    std::vector<uint32_t> twoPresses = PanelOf("", "key F12\nkey F12\nwait 1\n", "queue2");
    std::vector<uint32_t> allThree = PanelOf("", threePresses + "wait 1\n", "queue3");
    EXPECT_EQ(afterFourFrames, twoPresses);
    EXPECT_NE(afterFourFrames, allThree);
}

}  // namespace
