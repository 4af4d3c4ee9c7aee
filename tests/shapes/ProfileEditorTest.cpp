// The profile editor image, its samples and picking, the next-model editor and the axis rotation.
#include "tests/shapes/ShapesSession.h"

#include "shapes/AxisRotation.h"

namespace {

using ProfileEditor = ShapesSession;

uint32_t EditorPixel(int x, int y) { return gPanel.editorImage[y * kEditorImageSize + x]; }

TEST_F(ProfileEditor, SamplesOfAStraightSegment) {
    const int16_t points[4][2] = {{0, 0}, {0, 0}, {399, 399}, {399, 399}};
    std::memcpy(gProfile.points, points, sizeof points);
    DrawProfileEditor(gPanel.editorImage);
    // t = 6/12 gives (199.5, 199.5), whose pixel is (200, 200): halves go to even.
    EXPECT_EQ(gProfile.samples[5].x, 199.5f);
    EXPECT_EQ(gProfile.samples[5].y, 199.5f);
    EXPECT_EQ(gProfile.samples[5].z, 0.0f);
    EXPECT_EQ(EditorPixel(200, 200), 0xFFFFFFFFu);
    EXPECT_NE(EditorPixel(199, 199), 0xFFFFFFFFu);
    // The last sample is point 3 exactly; point 0 itself is never sampled.
    EXPECT_EQ(gProfile.samples[11].x, 399.0f);
    EXPECT_EQ(gProfile.samples[11].y, 399.0f);
    for (int i = 0; i < 12; ++i) EXPECT_GT(gProfile.samples[i].x, 0.0f) << i;
    // Segment 1 follows from its own points.
    Vec3f last[4];
    const float t[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const int16_t segment1[4][2] = {{gProfile.points[4][0], gProfile.points[4][1]},
                                    {gProfile.points[5][0], gProfile.points[5][1]},
                                    {gProfile.points[6][0], gProfile.points[6][1]},
                                    {gProfile.points[7][0], gProfile.points[7][1]}};
    EvaluateBezier(segment1, t, last);
    EXPECT_EQ(gProfile.samples[23].x, last[0].x);
    EXPECT_EQ(gProfile.samples[23].x, float(gProfile.points[7][0]));
}

TEST_F(ProfileEditor, HandlesLieLeftOfThePointAndAreClampedForDrawingOnly) {
    gProfile.points[3][0] = 350;
    gProfile.points[3][1] = 399;
    DrawProfileEditor(gPanel.editorImage);
    for (int y = 393; y <= 397; ++y)
        for (int x = 345; x <= 349; ++x) EXPECT_EQ(EditorPixel(x, y), 0x03FF0000u) << x << "," << y;
    EXPECT_NE(EditorPixel(344, 395) >> 24, 3u);
    EXPECT_NE(EditorPixel(350, 395) >> 24, 3u);
    EXPECT_NE(EditorPixel(347, 398) >> 24, 3u);
    EXPECT_EQ(gProfile.points[3][1], 399);
    // Axis handles: (15, 15) and (30, 30), cyan with ids 253 and 254, a green line between them.
    EXPECT_EQ(EditorPixel(12, 15), 0xFD00FFFFu);
    EXPECT_EQ(EditorPixel(27, 30), 0xFE00FFFFu);
    EXPECT_EQ(EditorPixel(22, 22), 0xFF00FF00u);
    EXPECT_EQ(EditorPixel(399, 0), kEditorBackground);
}

TEST_F(ProfileEditor, PressesTakeHandlesButNeverCurvesOrLines) {
    ChooseObject(ObjectSource::Revolved);
    DrawProfileEditor(gPanel.editorImage);
    // A white sample pixel and a green control-line pixel take nothing.
    const int sx = int(std::lround(gProfile.samples[6].x)), sy = int(std::lround(gProfile.samples[6].y));
    ASSERT_EQ(EditorPixel(sx, sy), 0xFFFFFFFFu);
    Send(Message::LeftDown, EditorX(sx), EditorY(sy));
    EXPECT_EQ(gInput.profilePointHeld, -1);
    Send(Message::LeftUp, EditorX(sx), EditorY(sy));
    ASSERT_EQ(EditorPixel(22, 22), 0xFF00FF00u);
    Send(Message::LeftDown, EditorX(22), EditorY(22));
    EXPECT_EQ(gInput.profilePointHeld, -1);
    Send(Message::LeftUp, EditorX(22), EditorY(22));

    // An axis handle follows the pointer and the object is rebuilt about the new axis.
    const std::vector<Vec3f> before = Vertices();
    Send(Message::LeftDown, EditorX(27), EditorY(30));
    ASSERT_EQ(gInput.profilePointHeld, kAxisPointId1);
    Send(Message::MouseMove, EditorX(15), EditorY(60));
    EXPECT_EQ(gProfile.axisPoints[1][0], 15);
    EXPECT_EQ(gProfile.axisPoints[1][1], 60);
    EXPECT_EQ(EditorPixel(12, 60), 0xFE00FFFFu);  // redrawn at once
    EXPECT_EQ(gMesh.vertexCount, 288);
    EXPECT_FALSE(SameBytes(Vertices(), before));
    Send(Message::LeftUp, EditorX(15), EditorY(60));

    // A point handle: dragged out past the corner, kept at 0..399.
    Send(Message::LeftDown, EditorX(gProfile.points[2][0] - 3), EditorY(gProfile.points[2][1]));
    ASSERT_EQ(gInput.profilePointHeld, 2);
    Send(Message::MouseMove, EditorX(450), EditorY(420));
    EXPECT_EQ(gProfile.points[2][0], 399);
    EXPECT_EQ(gProfile.points[2][1], 399);
}

TEST_F(ProfileEditor, NextModelEditorIsDrawnEvenWhenTurnedOff) {
    gPipeline.nextModelPosition[0] = 100;
    gPipeline.nextModelPosition[1] = 120;
    gPipeline.nextModelDepth = 300;
    gPipeline.nextModelScale = 50;
    Click(PanelX(300), 125);  // "NextM edit": on
    ASSERT_EQ(ButtonState(Button::NextModelEdit), OnOff::On);
    EXPECT_EQ(EditorPixel(97, 120), 0x0100FFFFu);
    Click(PanelX(300), 125);  // off: drawn once all the same
    ASSERT_EQ(ButtonState(Button::NextModelEdit), OnOff::Off);
    for (uint32_t& p : gPanel.editorImage) p = 0;
    Click(PanelX(300), 125);
    Click(PanelX(300), 125);
    EXPECT_EQ(EditorPixel(97, 120), 0x0100FFFFu);  // position handle
    EXPECT_EQ(EditorPixel(2, 300), 0x02FF00FFu);   // depth slider at the left edge
    EXPECT_EQ(EditorPixel(387, 50), 0x03FFFF00u);  // scale slider at the right edge
    EXPECT_EQ(EditorPixel(200, 200), kEditorBackground);
    EXPECT_EQ(ClientPixel(EditorX(387), EditorY(50)), 0x00FFFF00u);  // shown at once
}

TEST_F(ProfileEditor, RotationAboutAxisTurnsCounterClockwiseByTheRightHandRule) {
    const Matrix3 quarter = RotationAboutAxis(Vec3f{0, 0, 1}, 0.0L, 1.0L);
    Vec3f p{1, 0, 0}, q;
    TransformPoints(&p, &q, 1, quarter);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.z, 0.0f);
    // Any unit axis: v M = c v + (1 - c)(a . v) a + s (a x v), and the axis itself stays put.
    struct Case {
        Vec3f axis;
        double theta;
    };
    for (const Case& c : {Case{{0.6f, 0.8f, 0.0f}, 0.7}, Case{{0.0f, 0.6f, -0.8f}, -2.1}, Case{{1, 0, 0}, 3.0}}) {
        const Matrix3 m = RotationAboutAxis(c.axis, cosl(c.theta), sinl(c.theta));
        const Vec3f v{0.3f, -1.2f, 2.0f};
        Vec3f r;
        TransformPoints(&v, &r, 1, m);
        const Vec3f& a = c.axis;
        const double d = a.x * v.x + a.y * v.y + a.z * v.z, co = std::cos(c.theta), si = std::sin(c.theta);
        EXPECT_NEAR(r.x, co * v.x + (1 - co) * d * a.x + si * (a.y * v.z - a.z * v.y), 1e-5);
        EXPECT_NEAR(r.y, co * v.y + (1 - co) * d * a.y + si * (a.z * v.x - a.x * v.z), 1e-5);
        EXPECT_NEAR(r.z, co * v.z + (1 - co) * d * a.z + si * (a.x * v.y - a.y * v.x), 1e-5);
        Vec3f onAxis;
        TransformPoints(&a, &onAxis, 1, m);
        EXPECT_NEAR(onAxis.x, a.x, 1e-6);
        EXPECT_NEAR(onAxis.y, a.y, 1e-6);
        EXPECT_NEAR(onAxis.z, a.z, 1e-6);
    }
}

}  // namespace
