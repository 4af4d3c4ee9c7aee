// Messages that must reach the user: every box also goes to stderr; in a window without SDL's box,
// zenity's stands in; with no box at all, the text is a line in the mode-name strip; "save obj."
// reports its outcome there and on stderr; with no display the window is refused at once.
#include "tests/panel/PanelSession.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/StripLine.h"
#include "app/platform/PlatformInternal.h"
#include "pipeline/DrawModes.h"
#include "tests/app/ShotReader.h"

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";
constexpr const char* kRawError = "Not an RAW 512X512 file or read error.";
constexpr int kStripLeft = 10 + 8 * kModeNameLength + 16;   // two blank cells after the 36-character mode name

// Sets or unsets environment variables for one test and puts them back afterwards.
struct Environment {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Environment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
};

// A folder of its own, made the current directory for the test.
struct WorkFolder {
    fs::path path, previous;
    explicit WorkFolder(const char* name) {
        previous = fs::current_path();
        path = fs::path(::testing::TempDir()) / (std::string(name) + "-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        fs::current_path(path);
    }
    ~WorkFolder() {
        fs::current_path(previous);
        fs::remove_all(path);
    }
    std::string File(const char* name) const { return (path / name).string(); }
};

// A stand-in zenity first on PATH: it writes the arguments of its last error box one per line and
// exits with the given status. Any other kind of zenity box (SDL's own use of zenity) fails.
struct FakeZenity {
    WorkFolder folder{"fake-zenity"};
    Environment environment;
    explicit FakeZenity(int status) {
        const std::string script = "#!/bin/sh\n[ \"$1\" = --error ] || exit 255\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                   "done > '" + folder.File("args.txt") + "'\nexit " + std::to_string(status) + "\n";
        std::ofstream(folder.File("zenity")) << script;
        chmod(folder.File("zenity").c_str(), 0755);
        environment.Set("PATH", (folder.path.string() + ":/usr/bin:/bin").c_str());
    }
    std::vector<std::string> Arguments() const {
        std::vector<std::string> lines;
        std::ifstream in(folder.File("args.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The strip text is drawn as the window's text is: black ink on opaque white cells.
::testing::AssertionResult StripShows(const Shot& shot, int x, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 8; ++column) {
                const uint32_t want = SourceInk(static_cast<unsigned char>(text[i]), row, column) ? 0u : 0x00FFFFFFu;
                const int px = x + 8 * int(i) + column, py = 10 + row;
                if (shot.At(px, py) != want)
                    return ::testing::AssertionFailure() << "\"" << text << "\" character " << i << " at (" << px << ", "
                                                         << py << ")";
            }
    return ::testing::AssertionSuccess();
}

// The whole program in this process (headless), with the script's shots read back.
struct ProgramRun {
    int status = -1;
    std::string err;
};
ProgramRun RunInProcess(const WorkFolder& folder, const std::string& script, const std::string& object = kSample) {
    std::ofstream(folder.File("script.txt")) << script;
    RunOptions options;
    options.headless = true;
    options.screenWidth = 1024;
    options.screenHeight = 700;
    options.scriptPath = folder.File("script.txt");
    options.objectPath = object;
    ProgramRun run;
    testing::internal::CaptureStderr();
    run.status = RunProgram(options);
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

Shot ShotOf(const WorkFolder& folder, const char* name) {
    Shot shot;
    EXPECT_TRUE(ReadShot(folder.File(name), &shot)) << name;
    return shot;
}

struct FailingBoxes : ::testing::Test {
    void SetUp() override { PlatformFailMessageBoxes(true); }
    void TearDown() override { PlatformFailMessageBoxes(false); }
};

TEST(MessageBox, HeadlessBoxIsStderrAndAFailedBoxStillReachesStderr) {
    ASSERT_TRUE(PlatformInit(true));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PlatformMessageBox("Memory fail."));
    PlatformFailMessageBoxes(true);
    EXPECT_FALSE(PlatformMessageBox(kRawError));
    PlatformFailMessageBoxes(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Memory fail.\n") + kRawError + "\n");
    PlatformShutdown();
}

// The text is one argument, shown as it is: no shell runs it and zenity reads no markup in it.
TEST(MessageBox, ZenityBoxGetsTheTextAsOneArgumentAndCountsOnlyItsButton) {
    const std::string text = "Bad <b>file</b> $(touch pwned) `touch pwned` \"quoted\" 'single' ; & |";
    {
        FakeZenity zenity(0);
        EXPECT_TRUE(ZenityErrorBox(text.c_str()));
        EXPECT_EQ(zenity.Arguments(), (std::vector<std::string>{"--error", "--no-markup", "--title=", "--text=" + text}));
        EXPECT_FALSE(fs::exists(zenity.folder.path / "pwned"));
    }
    {
        FakeZenity zenity(1);   // no display for it, or closed without its button
        EXPECT_FALSE(ZenityErrorBox(text.c_str()));
        EXPECT_EQ(zenity.Arguments().size(), 4u);
    }
    WorkFolder empty("no-zenity");
    Environment environment;
    environment.Set("PATH", empty.path.c_str());
    EXPECT_FALSE(ZenityErrorBox(text.c_str()));
}

struct SdlPlatform : ::testing::Test {
    void TearDown() override { PlatformShutdown(); }
};

// A window whose display has no message system (SDL's off-screen driver has none, and its own use of
// zenity is refused here): zenity's error box shows the text.
TEST_F(SdlPlatform, WindowFallsBackToZenityWhenSdlHasNoBox) {
    Environment environment;
    environment.Set("SDL_VIDEODRIVER", "offscreen");
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(PlatformInit(false));
    ASSERT_TRUE(PlatformOpenWindow(404, 134, "test"));
    for (int status : {0, 1}) {
        FakeZenity zenity(status);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PlatformMessageBox(kRawError), status == 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kRawError) + "\n");
        const std::vector<std::string> args = zenity.Arguments();
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[3], std::string("--text=") + kRawError);
    }
}

TEST_F(SdlPlatform, NoDisplayRefusesTheWindowAndNamesHeadless) {
    Environment environment;
    environment.Set("SDL_VIDEODRIVER", nullptr);
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PlatformInit(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(PlatformIsHeadless());   // nothing was started
}

// Key X with a refused file and no box: the message is drawn beside the mode name from the next frame
// on, a shorter line replaces it whole, and a draw-mode change blanks the strip and ends the line.
TEST_F(FailingBoxes, MessageWithoutABoxIsALineInTheStripUntilTheModeChanges) {
    WorkFolder folder("strip-message");
    std::ofstream(folder.File("bad.raw")) << "too short";
    const ProgramRun run = RunInProcess(folder,
                               "key F11\nopen " + folder.File("bad.raw") + "\nkey X\nwait 1\nshot raw.png\nkey X\n"
                               "wait 1\nshot again.png\nkey F8\nwait 1\nshot saved.png\nkey Space\nwait 1\nshot mode.png\n");
    EXPECT_EQ(run.status, 0);
    // The second X's dialog had no answer: cancelled, no message.
    EXPECT_EQ(run.err, std::string(kRawError) + "\nSaved object.asc, object.3ds\n");
    const Shot raw = ShotOf(folder, "raw.png"), again = ShotOf(folder, "again.png");
    EXPECT_TRUE(StripShows(raw, kStripLeft, kRawError));
    EXPECT_EQ(raw.pixels, again.pixels);   // the line stays frame after frame
    // The shorter line leaves nothing of the longer one: its tail is the strip's grey again.
    const std::string saved = "Saved object.asc, object.3ds";
    const Shot savedShot = ShotOf(folder, "saved.png");
    EXPECT_TRUE(StripShows(savedShot, kStripLeft, saved));
    for (int y = 10; y < 26; ++y)
        for (int x = kStripLeft + 8 * int(saved.size()); x < kStripLeft + 8 * int(std::strlen(kRawError)); ++x)
            ASSERT_EQ(savedShot.At(x, y), kBackgroundColour) << x << " " << y;
    const Shot mode = ShotOf(folder, "mode.png");
    for (int y = 0; y < kRenderTop; ++y)
        for (int x = kStripLeft; x < 624; ++x) ASSERT_EQ(mode.At(x, y), 0u) << x << " " << y;
}

// A box that was shown leaves the strip alone: the picture is the one without any message.
TEST(StripMessage, ShownBoxDrawsNothingInTheWindow) {
    WorkFolder folder("box-shown");
    std::ofstream(folder.File("bad.raw")) << "too short";
    const ProgramRun quiet = RunInProcess(folder, "key F11\nwait 1\nshot quiet.png\n");
    const ProgramRun boxed = RunInProcess(folder, "key F11\nopen " + folder.File("bad.raw") + "\nkey X\nshot boxed.png\n");
    EXPECT_EQ(boxed.err, std::string(kRawError) + "\n");
    EXPECT_EQ(ShotOf(folder, "quiet.png").pixels, ShotOf(folder, "boxed.png").pixels);
}

TEST(StripMessage, SaveFailureNamesTheFileThatWasNotWritten) {
    struct Case { const char* blocked; const char* line; };
    const Case cases[] = {{"object.asc", "Saved object.3ds; object.asc failed"},
                          {"object.3ds", "Saved object.asc; object.3ds failed"}};
    for (const Case& c : cases) {
        WorkFolder folder("save-failure");
        fs::create_directory(folder.path / c.blocked);   // a directory cannot be replaced by a file
        const ProgramRun run = RunInProcess(folder, "key F11\nkey F8\nwait 1\nshot s.png\n");
        EXPECT_EQ(run.status, 0) << "a failed save does not end the program";
        EXPECT_EQ(run.err, std::string(c.line) + "\n");
        EXPECT_TRUE(StripShows(ShotOf(folder, "s.png"), kStripLeft, c.line));
    }
    // Neither file: the folder cannot be written at all.
    WorkFolder folder("save-nothing");
    fs::create_directory(folder.path / "object.asc");
    fs::create_directory(folder.path / "object.3ds");
    const ProgramRun run = RunInProcess(folder, "key F11\nkey F8\nwait 1\n");
    EXPECT_EQ(run.err, "Save failed: object.asc, object.3ds\n");
}

// Key O reports as F8 does: the line in the strip and on stderr names what was written and what
// failed, and fits beside the mode name in a 1024-pixel-wide window.
TEST(StripMessage, MeshFilesKeyNamesWhatWasWritten) {
    struct Case { std::vector<const char*> blocked; const char* line; };
    const Case cases[] = {{{}, "Saved object.obj .ply .stl"},
                          {{"object.ply"}, "Saved object.obj .stl; .ply failed"},
                          {{"object.obj", "object.stl"}, "Saved object.ply; .obj .stl failed"},
                          {{"object.obj", "object.ply", "object.stl"}, "Save failed: object.obj .ply .stl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WorkFolder folder("mesh-files-key");
        for (const char* name : c.blocked) fs::create_directory(folder.path / name);
        const ProgramRun run = RunInProcess(folder, "key F11\nkey O\nwait 1\nshot s.png\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, std::string(c.line) + "\n");
        EXPECT_LE(kStripLeft + 8 * int(std::strlen(c.line)), 624);
        EXPECT_TRUE(StripShows(ShotOf(folder, "s.png"), kStripLeft, c.line));
        for (const char* name : {"object.obj", "object.ply", "object.stl"})
            EXPECT_TRUE(fs::exists(folder.path / name)) << name;
    }
}

// At start-up without any box the headless program still ends at once with status 1; in a window the
// strip holds the message until a key, a button press or closing the window.
TEST_F(FailingBoxes, UnreadableFirstObjectWithoutABox) {
    WorkFolder folder("bad-object");
    std::ofstream(folder.File("junk.3ds")) << "not an object at all";
    const ProgramRun run = RunInProcess(folder, "wait 1\n", folder.File("junk.3ds"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Not an 3d object file or read error.\n");
}

struct HoldFixture : PanelSession {};

TEST_F(HoldFixture, HeldMessageWaitsForAKeyOrAPress) {
    for (Message ending : {Message::KeyDown, Message::LeftDown, Message::RightDown, Message::Destroy}) {
        PlatformPostMessage(WindowMessage{Message::MouseMove, 0, 5, 5});
        PlatformPostMessage(WindowMessage{Message::KeyUp, 'A', 0, 0});
        PlatformPostMessage(WindowMessage{ending, 'A', 5, 5});
        PlatformPostMessage(WindowMessage{Message::KeyDown, 'B', 0, 0});
        HoldMessageUntilInput("Not an 3d object file or read error.");
        WindowMessage left;
        ASSERT_TRUE(PlatformTakeMessage(&left));   // only the messages up to the ending one were taken
        EXPECT_EQ(left.key, 'B');
        EXPECT_FALSE(PlatformTakeMessage(&left));
    }
    int width = 0, height = 0;
    const uint32_t* pixels = PlatformClientPixels(&width, &height);
    Shot shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.assign(pixels, pixels + size_t(width) * height);
    EXPECT_TRUE(StripShows(shot, 10, "Not an 3d object file or read error.  (press a key)"));
}

}  // namespace

namespace {

// A message outlives any news line's frames; the draw-mode change ends it, but not a news line.
TEST_F(HoldFixture, StripMessageStaysUntilTheModeChanges) {
    ShowStripMessage("Saved object.asc, object.3ds");
    for (int frame = 0; frame < 1000; ++frame) DrawStripLine();
    EXPECT_EQ(gStripLine.text, "Saved object.asc, object.3ds");
    EXPECT_EQ(gStripLine.drawnLength, 28);
    Key(VirtualKey::Space);   // "dr. model"
    EXPECT_EQ(gStripLine.text, "");
    ShowStripLine("wrote a.png");
    Key(VirtualKey::Space);
    EXPECT_EQ(gStripLine.text, "wrote a.png");
    for (int frame = 0; frame < 1000; ++frame) DrawStripLine();
    EXPECT_EQ(gStripLine.text, "");
}

}  // namespace
