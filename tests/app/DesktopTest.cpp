// Dropped files, the screenshot key's file name, the strip news line, the key table and the help overlay.
#include "tests/panel/PanelSession.h"

#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/Desktop.h"
#include "app/Help.h"
#include "app/Script.h"
#include "app/StripLine.h"
#include "tests/TestPaths.h"

namespace {

using DesktopSession = PanelSession;

// The stream is a temporary that closes at the end of the statement, so the file is flushed to
// disk before its path is handed to Drop. Binary mode keeps the bytes as given.
std::string WriteTempFile(const std::vector<uint8_t>& bytes, const char* name) {
    const std::string path = TestTempPath(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A three-vertex, one-face ASC text.
std::vector<uint8_t> TriangleAsc() {
    // The counts in the Tri-mesh line agree with the three Vertex lines and one Face line below,
    // so change them together.
    const std::string text =
        "Named Object: \"Object01\"\r\nTri-mesh, Vertices:  3  Faces:  1  \r\nVertex list: \r\n"
        "Vertex  0 :  X:  0.0 Y:  0.0 Z:  0.0\r\nVertex  1 :  X:  1.0 Y:  0.0 Z:  0.0\r\n"
        "Vertex  2 :  X:  0.0 Y:  1.0 Z:  0.0\r\nFace list: \r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Takes the posted message back from the platform queue and passes it to the window procedure, so
// a drop runs through the same steps as one from the desktop. The kind check stops here if some
// other message was waiting first. A failed ASSERT leaves this helper but not the calling test.
void Drop(const std::string& path, bool shift) {
    PlatformPostDrop(path, shift);
    WindowMessage message{};
    ASSERT_TRUE(PlatformTakeMessage(&message));
    ASSERT_EQ(message.kind, Message::Drop);
    WindowProcedure(message);
}

// Counts a line as shown while it has frames left, so text that remains in the buffer after that
// reads as empty.
std::string StripText() { return gStripLine.framesLeft > 0 ? gStripLine.text : std::string(); }

TEST_F(DesktopSession, DroppedObjectsReplaceOrWithShiftMergeAsKeysNAndMDo) {
    const std::string tetrahedron = WriteTempFile(TetrahedronFile(), "drop_tetra.3ds");
    const std::string triangle = WriteTempFile(Build3dsFile({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{0, 1, 2}}), "drop_tri.3ds");
    testing::internal::CaptureStderr();
    Drop(tetrahedron, false);
    EXPECT_EQ(gMesh.vertexCount, 4);
    EXPECT_EQ(gMesh.edgeCount, 6u);   // prepared, as after key N
    EXPECT_EQ(StripText(), "opened drop_tetra.3ds");
    // The shift drop adds to the tetrahedron instead of replacing it: 4 + 3 = 7 vertices, and 4 +
    // 1 - 1 = 4 counted faces.
    Drop(triangle, true);
    EXPECT_EQ(gMesh.vertexCount, 7);
    EXPECT_EQ(gMesh.triangleCount, 4);   // the merged file's one face is left out of the count, as by key M
    EXPECT_EQ(gMesh.nextModelVertexCount, 3);
    EXPECT_EQ(StripText(), "merged drop_tri.3ds");

    // The replacing drop also opens an ASC file, as the first object may be; the merging one does not.
    const std::string asc = WriteTempFile(TriangleAsc(), "drop_tri.asc");
    // The same ASC path is dropped twice. With shift it is refused and the seven vertices stay;
    // without shift it replaces them with its own three and the next model's count returns to
    // zero.
    Drop(asc, true);
    EXPECT_EQ(gMesh.vertexCount, 7);
    EXPECT_EQ(StripText(), "cannot merge drop_tri.asc");
    Drop(asc, false);
    EXPECT_EQ(gMesh.vertexCount, 3);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::ObjectAsc);
    const std::string err = testing::internal::GetCapturedStderr();   // headless: every line also on stderr
    EXPECT_NE(err.find("lumenar: merged drop_tri.3ds\n"), std::string::npos) << err;
    EXPECT_NE(err.find("lumenar: cannot merge drop_tri.asc\n"), std::string::npos) << err;
}

TEST_F(DesktopSession, RefusedDropsChangeNothing) {
    Drop(WriteTempFile(TetrahedronFile(), "drop_keep.3ds"), false);
    // A copy of the bytes kept from the good drop. Comparing it after each refusal shows that the
    // retained file was not replaced before the new one proved readable.
    const std::vector<uint8_t> retained = gObjectFile.retainedFile;
    // A 3DS mark with a broken body is refused by key N's loader and not read as ASC either.
    std::vector<uint8_t> broken = TetrahedronFile();
    // Cutting to 20 bytes keeps the mark at the start and loses the mesh data behind it.
    broken.resize(20);
    // WriteTempFile runs while the table is being built, so the files exist before the first drop.
    // The other two paths are a name that is not written here and the temporary folder itself.
    const struct { const char* name; std::string path; } cases[] = {
        {"missing", ::testing::TempDir() + "drop_missing.3ds"},
        {"broken 3DS", WriteTempFile(broken, "drop_broken.3ds")},
        {"text", WriteTempFile({'h', 'i', '\n'}, "drop_text.obj")},
        {"folder", ::testing::TempDir()},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool shift : {false, true}) {
            Drop(c.path, shift);
            EXPECT_EQ(gMesh.vertexCount, 4);
            EXPECT_EQ(gMesh.nextModelVertexCount, 0);
            EXPECT_EQ(gObjectFile.retainedFile, retained);
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix. It tells a refused open from a refused merge without depending on the name
            // that follows.
            EXPECT_EQ(StripText().rfind(shift ? "cannot merge " : "cannot open ", 0), 0u) << StripText();
        }
    }
    testing::internal::GetCapturedStderr();
    // A Drop message whose path was already taken does nothing.
    WindowProcedure(WindowMessage{Message::Drop, 0, 0, 0});
    EXPECT_EQ(gMesh.vertexCount, 4);
}

TEST_F(DesktopSession, DroppedTexturesGoWhereKeyXsFileGoesWhateverTheShift) {
    // The ending is compared without regard to case and needs its dot, so a bare "raw" fails. Only
    // the last ending counts, so "x.raw.3ds" is an object.
    EXPECT_TRUE(IsTextureFileName("a/b.raw"));
    EXPECT_TRUE(IsTextureFileName("PICTURE.RAW"));
    EXPECT_TRUE(IsTextureFileName("x.Png"));
    EXPECT_FALSE(IsTextureFileName("raw"));
    EXPECT_FALSE(IsTextureFileName("x.raw.3ds"));
    EXPECT_FALSE(IsTextureFileName("x.3ds"));

    // Exactly 512 * 512 * 3 = 786432 bytes, the size a raw texture must have. The first three
    // bytes differ so that the channel order shows: 10 20 30 becomes 0x00302010, with the first
    // byte lowest.
    std::vector<uint8_t> raw(512 * 512 * 3, 0x11);
    raw[0] = 0x10; raw[1] = 0x20; raw[2] = 0x30;
    // An object is loaded first so that a shift drop wrongly sent to the merge would show in the
    // vertex count.
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    Drop(WriteTempFile(raw, "DROP_TEXTURE.RAW"), true);
    EXPECT_EQ(gMaterial.textureImage[0], 0x00302010u);
    EXPECT_EQ(gMesh.vertexCount, 4);
    EXPECT_EQ(StripText(), "texture DROP_TEXTURE.RAW");

    // A refused texture has key X's message box and no strip line.
    ResetStripLine();
    testing::internal::CaptureStderr();
    Drop(WriteTempFile(std::vector<uint8_t>(100, 0x22), "drop_short.raw"), false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not an RAW 512X512 file or read error.\n");
    EXPECT_EQ(gMaterial.textureImage[0], 0x00302010u);
    EXPECT_EQ(StripText(), "");
}

TEST(DesktopScreenshot, NameIsTheLocalTimeAndNeverOverwritesAnEarlierShot) {
    // The names are relative and are checked against files in the current directory, so the test
    // works in a directory of its own.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::path(TestTempPath("screenshot_names"));
    // Shots left by an earlier run would make the first name start with a number suffix.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so month 0 appears as 01 in the name.
    t.tm_year = 2026 - 1900; t.tm_mon = 0; t.tm_mday = 2; t.tm_hour = 3; t.tm_min = 4; t.tm_sec = 5;
    EXPECT_EQ(ScreenshotPath(t), "lumenar-20260102-030405.png");
    std::ofstream("lumenar-20260102-030405.png") << "x";
    EXPECT_EQ(ScreenshotPath(t), "lumenar-20260102-030405-2.png");
    std::ofstream("lumenar-20260102-030405-2.png") << "x";
    EXPECT_EQ(ScreenshotPath(t), "lumenar-20260102-030405-3.png");
    // The current directory belongs to the whole process, so it is put back for later tests. The
    // checks above are EXPECTs, which let a failing run reach this line.
    std::filesystem::current_path(before);
}

TEST_F(DesktopSession, StripLineIsDrawnRightOfTheModeNameThenGivesItsCellsBack) {
    // The line's left edge is 10 + 288 + 16 = 314. Each character cell is 8 pixels wide and 16
    // high.
    const int x = 10 + 36 * 8 + 16;
    PlatformFillRect(0, 0, gFrame.renderWidth, kRenderTop, 0);   // the strip as "dr. model" leaves it
    testing::internal::CaptureStderr();
    ShowStripLine("wrote a-long-file-name.png");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lumenar: wrote a-long-file-name.png\n");
    DrawStripLine();
    // The 26 characters cover 26 * 8 * 16 = 3328 pixels. More than half must be white, which holds
    // for filled cells with dark letters but not for thin white letters on black.
    int ink = 0;
    for (int px = x; px < x + 26 * 8; ++px)
        for (int py = 10; py < 26; ++py) ink += ClientPixel(px, py) == 0x00FFFFFF;   // white text cells
    EXPECT_GT(ink, 26 * 8 * 16 / 2);
    EXPECT_EQ(ClientPixel(x - 1, 12), 0u);
    // A shorter line clears the old one's tail.
    testing::internal::CaptureStderr();
    ShowStripLine("short");
    testing::internal::GetCapturedStderr();
    DrawStripLine();
    // "short" takes five cells, so this pixel lies in the sixth, and the next check is in the
    // twenty-first. Both were covered by the longer line.
    EXPECT_EQ(ClientPixel(x + 5 * 8 + 3, 12), 0u);
    EXPECT_EQ(ClientPixel(x + 20 * 8, 20), 0u);
    // After its frames the line is gone without a trace.
    for (int frame = 0; frame < 400; ++frame) DrawStripLine();
    for (int px = x; px < x + 26 * 8; ++px)
        for (int py = 0; py < kRenderTop; ++py) ASSERT_EQ(ClientPixel(px, py), 0u) << px << " " << py;
    // Zero drawn cells means that nothing is left for a later draw to clear.
    EXPECT_EQ(gStripLine.drawnLength, 0);
}

TEST_F(DesktopSession, KeyTableListsEveryButtonAndEveryKeyThatPressesIt) {
    const std::vector<std::string> lines = KeyTableLines();
    // Gives the first line that contains the text, or the end iterator when there is none.
    auto lineWith = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    int mouseOnly = 0;
    for (const PanelButton* entry = gControls.buttons; entry->pressed != kTableEndMarker; ++entry) {
        std::string label(entry->label);
        // Labels are padded with blanks to a fixed width, while the search needs the bare words. A
        // label of blanks alone becomes empty, since npos + 1 wraps to 0.
        label.erase(label.find_last_not_of(' ') + 1);
        auto line = lineWith(label);
        ASSERT_NE(line, lines.end()) << label;
        if (line->rfind("mouse ", 0) == 0) {
            ++mouseOnly;
            // No key reaches a button listed as pressed with the mouse only.
            for (uint16_t key : {entry->key, entry->key2})
                EXPECT_TRUE(key == 0 || FindButtonByKey(key) != entry || ScriptKeyName(key).empty()) << label;
        } else {
            // The lookup must lead back to this same entry. Two buttons sharing a first key would
            // fail here for one of them.
            EXPECT_EQ(FindButtonByKey(entry->key), entry) << label;
            EXPECT_EQ(line->rfind(ScriptKeyName(entry->key), 0), 0u) << *line;
        }
    }
    EXPECT_EQ(mouseOnly, 6);
    EXPECT_EQ(*lineWith("zoom in"), "F3, KP_Add        zoom in");
    EXPECT_EQ(lineWith("rm unu ver")->substr(0, 2), "H ");
    // These commands are not taken from the button table, so they are looked for by line start.
    // The blank after each name keeps "N " from matching a longer word.
    for (const char* command : {"N ", "M ", "X ", "F10, PrintScreen ", "? ", "Escape ", "drop a file ", "Shift + drop "})
        EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(command, 0) == 0; }),
                  lines.end()) << command;
    // Every key name of the table is one a script accepts.
    std::vector<ScriptItem> items;
    int bad = 0;
    // A blank inside a path is kept, while blanks and the carriage return at the end are dropped.
    // The message's key field carries the shift state: 0 for drop, 1 for drop-shift.
    EXPECT_TRUE(ParseScript("key F10\nkey PrintScreen\nkey ?\ndrop a b.3ds\ndrop-shift c.raw \r\n", &items, &bad));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].message.key, VirtualKey::F10);
    EXPECT_EQ(items[1].message.key, VirtualKey::PrintScreen);
    EXPECT_EQ(items[2].message.key, VirtualKey::Question);
    EXPECT_EQ(items[3].kind, ScriptItemKind::Drop);
    EXPECT_EQ(items[3].text, "a b.3ds");
    EXPECT_EQ(items[3].message.key, 0);
    EXPECT_EQ(items[4].text, "c.raw");
    EXPECT_EQ(items[4].message.key, 1);
    // A drop without a path is refused even when blanks follow it, and so are unknown key names
    // and a misspelt command.
    for (const char* text : {"drop\n", "drop-shift \t\r\n", "key Print\n", "key /\n", "drop_shift x\n"})
        EXPECT_FALSE(ParseScript(text, &items, &bad)) << text;
}

TEST_F(DesktopSession, HelpKeyTogglesTheOverlayOverTheRenderAreaOnly) {
    std::vector<uint32_t> picture(gFrame.renderWidth * gFrame.renderHeight, 0x00123456);
    // Presents the picture and then draws the overlay on top. Each present covers the whole render
    // area, so a hidden overlay must leave no pixel behind.
    auto present = [&] {
        PlatformPresent(picture.data(), gFrame.renderWidth, gFrame.renderHeight, 0, kRenderTop);
        DrawHelpOverlay();
    };
    Key(VirtualKey::Question);
    EXPECT_EQ(ButtonState(Button::MotionBlur), OnOff::Off);   // no button carries the key
    ASSERT_TRUE(gHelp.shown);
    present();
    EXPECT_EQ(ClientPixel(8, kRenderTop + 8), kPanelGreen);   // the outline's corner
    EXPECT_TRUE(TextShownAt(gHelp.image.data(), gHelp.width, 8, 8, "Keys and buttons"));
    EXPECT_TRUE(TextShownAt(gHelp.image.data(), gHelp.width, 8, 40, "F12"));
    // The image starts 8 pixels inside the render area, and the same margin must remain at the
    // right and bottom.
    EXPECT_LE(8 + gHelp.width, gFrame.renderWidth - 8);
    EXPECT_LE(8 + gHelp.height, gFrame.renderHeight - 8);
    EXPECT_EQ(ClientPixel(gFrame.renderWidth - 1, kRenderTop + 100), 0x00123456u);
    Key(VirtualKey::Question);
    EXPECT_FALSE(gHelp.shown);
    present();
    // Steps of 7 rows and 5 columns sample the whole area, including where the overlay stood,
    // without testing each pixel.
    for (int y = kRenderTop; y < kRenderTop + gFrame.renderHeight; y += 7)
        for (int x = 0; x < gFrame.renderWidth; x += 5) ASSERT_EQ(ClientPixel(x, y), 0x00123456u);
}

TEST_F(DesktopSession, HelpOverlayFitsTheSmallestRenderArea) {
    for (const auto& size : {std::pair{404, 104}, std::pair{440, 200}, std::pair{700, 300}, std::pair{1280, 800}}) {
        FreeFrameBuffers();
        InitFrameBuffers(size.first, size.second);
        // Each size starts from a hidden overlay. Without the reset the toggle would hide the one
        // shown for the size before.
        ResetHelp();
        ToggleHelpOverlay();
        DrawHelpOverlay();   // nothing to draw where nothing fits
        if (gHelp.image.empty()) continue;
        // The 16 is the 8-pixel margin on both sides, so a render width of 404 leaves at most 388
        // for the image.
        EXPECT_LE(gHelp.width + 16, gFrame.renderWidth) << size.first;
        EXPECT_LE(gHelp.height + 16, gFrame.renderHeight) << size.first;
        EXPECT_EQ(gHelp.image.size(), size_t(gHelp.width) * gHelp.height);
    }
}

}  // namespace
