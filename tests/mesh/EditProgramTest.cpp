// Whole-program runs of the edit states: what the picture shows after scripted drags.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tests/app/ShotReader.h"
#include "tests/TestPaths.h"

namespace {

const std::string kSample = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";
constexpr uint32_t kYellow = 0x00FFFF00;

// Named after this process, so runs of the suite side by side do not share the files.
std::string TempPath(const char* name) {
    return TestTempPath(std::string("edit-") + name);
}

// 1024 x 700 display: the render area is 624 x 600 at client (0, 30); the second corner of the
// triangulation area starts at (617, 593). After it is dragged to (400, 300), a press where it
// was takes nothing: the second drag must not move it.
TEST(EditProgram, AreaCornerDraggedAwayIsNotTakenAtItsOldPlace) {
    const std::string script =
        "key W\nwait 1\n"
        "down 618 623\nmove 401 330\nup 401 330\nwait 1\n"
        "down 618 623\nmove 201 130\nup 201 130\nwait 1\n";
    const std::string scriptPath = TempPath("corner.txt"), shotPath = TempPath("corner.png");
    ASSERT_EQ(RunLumenar("--screen 1024x700 --seed 1 --script " + scriptPath + " --shot " + shotPath + " " + kSample,
                         script, scriptPath),
              0);
    Shot shot;
    const bool read = ReadShot(shotPath, &shot);
    std::remove(scriptPath.c_str());
    std::remove(shotPath.c_str());
    ASSERT_TRUE(read);
    // The handle square of a corner at (x, y) covers x - 3 .. x + 2, y - 3 .. y + 2.
    auto handleAt = [&](int x, int y) { return shot.At(x - 3, y - 3 + 30) == kYellow && shot.At(x + 2, y + 2 + 30) == kYellow; };
    EXPECT_TRUE(handleAt(400, 300));
    EXPECT_FALSE(handleAt(200, 100));
    EXPECT_FALSE(handleAt(617, 593));
    EXPECT_TRUE(handleAt(7, 7)) << "corner 1 stays";
}

// The long pipe's edit view replaces the frame: a black picture with the white curve, the green
// control polygon and yellow handles, and no object.
TEST(EditProgram, LongPipeEditViewReplacesTheFrame) {
    const std::string scriptPath = TempPath("pipe.txt"), shotPath = TempPath("pipe.png");
    ASSERT_EQ(RunLumenar("--screen 1024x700 --seed 1 --script " + scriptPath + " --shot " + shotPath + " " + kSample,
                         "key P\nwait 2\n", scriptPath),
              0);
    Shot shot;
    const bool read = ReadShot(shotPath, &shot);
    std::remove(scriptPath.c_str());
    std::remove(shotPath.c_str());
    ASSERT_TRUE(read);
    int white = 0, green = 0, yellow = 0, other = 0;
    for (int y = 30; y < 630; ++y)
        for (int x = 0; x < 624; ++x) {
            const uint32_t p = shot.At(x, y);
            white += p == 0x00FFFFFF;
            green += p == 0x0000FF00;
            yellow += p == kYellow;
            other += p != 0 && p != 0x00FFFFFF && p != 0x0000FF00 && p != kYellow;
        }
    EXPECT_EQ(other, 0);
    EXPECT_GT(white, 50);
    EXPECT_GT(green, 500);
    // 25 points on a circle of radius 300 around (312, 300): point 24 lies on point 0, and the top
    // and bottom points (6 and 18, at rows 0 and 600) are outside the handle margin.
    EXPECT_EQ(yellow, 22 * 36);
}

}  // namespace
