// Tests of the button actions run at the end of a message.
#include "tests/panel/PanelSession.h"

#include <cstring>

namespace {

using ButtonActions = PanelSession;

TEST_F(ButtonActions, StartUpSettings) {
    EXPECT_EQ(gView.zoom, 490.0f);
    EXPECT_EQ(gPanel.displacementDivisor, 5800);
    EXPECT_EQ(gPanel.displacementSkipColour, 0x00FFFFFFu);
    EXPECT_EQ(gPanel.longPipeSamples, 12);
}

TEST_F(ButtonActions, SettingsTakeTheValueOfTheNewState) {
    // The state advances before the action, so the first press already gives the second value.
    Key('F');
    EXPECT_EQ(gPanel.displacementDivisor, 13000);
    Key('F');
    EXPECT_EQ(gPanel.displacementDivisor, 30000);
    Key('F');
    EXPECT_EQ(gPanel.displacementDivisor, 60000);
    Key('F');
    EXPECT_EQ(gPanel.displacementDivisor, 6800);
    EXPECT_EQ(ButtonState(Button::WholeOrPositive), 0);   // F belongs to "dsp factor" alone

    Key('C');
    EXPECT_EQ(gPanel.displacementSkipColour, 0u);
    Key('C');
    EXPECT_EQ(gPanel.displacementSkipColour, 0x00FFFFFFu);

    // "Lp quality" has no key of its own (I is taken by "Lp segs cn"): the mouse presses it.
    const int expectedSamples[] = {8, 12, 16, 4};
    for (int samples : expectedSamples) {
        Click(PanelX(300), 110);
        EXPECT_EQ(gPanel.longPipeSamples, samples);
    }
    Key('I');
    EXPECT_EQ(gPanel.longPipeSamples, 4);
    EXPECT_EQ(ButtonState(Button::LongPipeSegments), 3);
    EXPECT_EQ(gControls.activeButtonId, 0);
}

TEST_F(ButtonActions, ZoomInThenOutLeavesNinetySixHundredths) {
    Key(VirtualKey::F3);
    EXPECT_EQ(gView.zoom, 588.0f);
    Key(VirtualKey::Subtract);
    EXPECT_EQ(gView.zoom, float(490.0L * 0.96L));
    EXPECT_EQ(gControls.activeButtonId, 0);
}

TEST_F(ButtonActions, DrawModelClearsTheNameStripAndBuildsTheLightMapForFlatShading) {
    auto lightMapBuilt = [] {
        for (uint32_t texel : gMaterial.lightMap) if (texel) return true;
        return false;
    };
    PlatformFillRect(0, 0, gFrame.screenWidth, 40, 0x00ABCDEF);
    Key(VirtualKey::Space);   // 16 -> 17
    const int w = gFrame.renderWidth;
    for (int y : {0, 29})
        for (int x : {0, w / 2, w - 1}) EXPECT_EQ(ClientPixel(x, y), 0u) << x << ", " << y;
    EXPECT_EQ(ClientPixel(w, 0), 0x00ABCDEFu);
    EXPECT_EQ(ClientPixel(0, 30), 0x00ABCDEFu);
    for (int i = 0; i < 4; ++i) Key(VirtualKey::Space);   // 17 -> 0
    EXPECT_EQ(CurrentDrawMode(), 0);
    EXPECT_FALSE(lightMapBuilt());
    Key(VirtualKey::Space);   // "Flat Shading"
    EXPECT_EQ(CurrentDrawMode(), 1);
    EXPECT_TRUE(lightMapBuilt());
}

TEST_F(ButtonActions, TextureRebuildsTheTextureThenTheBumpMapFromIt) {
    SetButtonState(Button::Bumps, Bumps::FromTexture);   // makes the order of the two steps visible
    Key(VirtualKey::F7);   // "texture" -> "xor"
    std::vector<uint32_t> texture(gMaterial.textureImage, gMaterial.textureImage + kImageCells);
    std::vector<uint8_t> bumps(gMaterial.bumpMap, gMaterial.bumpMap + kImageCells);

    ResetMaterial();
    SetButtonState(Button::Texture, TextureKind::Xor);
    GenerateTexture();
    BuildBumpMap();
    EXPECT_EQ(0, std::memcmp(texture.data(), gMaterial.textureImage, texture.size() * 4));
    EXPECT_EQ(0, std::memcmp(bumps.data(), gMaterial.bumpMap, bumps.size()));
}

TEST_F(ButtonActions, RandomShadowMovesTheShadowLight) {
    float before[4];
    std::memcpy(before, gMaterial.shadowLightDirection, sizeof(before));
    Key('U');
    EXPECT_NE(0, std::memcmp(before, gMaterial.shadowLightDirection, sizeof(before)));
    EXPECT_EQ(ButtonState(Button::RandomShadow), 1);
}

TEST_F(ButtonActions, CurrentObjectDropsTheNextModelAndRebuildsTheFileObject) {
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    AnswerDialogWith(Build3dsFile({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}), "actions_merge.3ds");
    Key('M');
    ASSERT_EQ(gMesh.vertexCount, 7);
    ASSERT_EQ(gMesh.nextModelVertexCount, 3);

    Key(VirtualKey::F2);   // "cur object" -> "hrt"; its generator is not there yet
    EXPECT_EQ(ButtonState(Button::CurrentObject), ObjectSource::Heart);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    for (int i = 0; i < 5; ++i) Key(VirtualKey::F2);   // round to "file"
    EXPECT_EQ(ButtonState(Button::CurrentObject), ObjectSource::File);
    // The retained file is the merged one: "file" rebuilds that object alone.
    EXPECT_EQ(gMesh.vertexCount, 3);
    EXPECT_EQ(gMesh.triangleCount, 1);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    ASSERT_NE(gMesh.edges, nullptr);
    EXPECT_EQ(gMesh.edgeCount, 3u);
}

}  // namespace
