// Surfaces from the profile: counts, geometry, tilts, the editor-driven rebuilds and their faults mended.
#include "tests/shapes/ShapesSession.h"

#include "pipeline/ShapeOverlays.h"

namespace {

using ProfileSurfaces = ShapesSession;

float Distance(const Vec3f& a, const Vec3f& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(ProfileSurfaces, CountsOfTheThreeObjects) {
    struct Case {
        int source;
        int vertices, triangles;
    };
    for (const Case& c : {Case{ObjectSource::Revolved, 288, 528}, Case{ObjectSource::Pipe, 264, 456},
                          Case{ObjectSource::RevolvedPipe, 288, 504}}) {
        ChooseObject(c.source);
        EXPECT_EQ(gMesh.vertexCount, c.vertices) << c.source;
        EXPECT_EQ(gMesh.triangleCount, c.triangles) << c.source;
        EXPECT_GT(gMesh.edgeCount, 0u);
        EXPECT_TRUE(AllFinite());
        uint16_t highest = 0;
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t)
            highest = std::max({highest, gMesh.triangles[t].i0, gMesh.triangles[t].i1, gMesh.triangles[t].i2});
        EXPECT_EQ(highest, c.vertices - 1) << c.source;
    }
}

TEST_F(ProfileSurfaces, VerticalAxisRevolvesBothSegmentsAboutOneLineThroughTheOrigin) {
    gProfile.axisPoints[0][0] = 40, gProfile.axisPoints[0][1] = 10;
    gProfile.axisPoints[1][0] = 40, gProfile.axisPoints[1][1] = 90;
    DrawProfileEditor(gPanel.editorImage);
    for (int segment = 0; segment < 2; ++segment) {
        Vec3f block[kBlockVertices];
        BuildRevolvedBlock(segment, block);
        for (int k = 0; k < 12; ++k)
            for (int j = 0; j < 12; ++j) {
                const Vec3f& s = gProfile.samples[12 * segment + j];
                const Vec3f& p = block[12 * k + j];
                // The editor's y axis (x = 0) is the line; the axis direction has the fast
                // reciprocal square root's 12 bits, so the turned points are off by as much.
                EXPECT_NEAR(p.y, s.y, 5e-4 * s.y + 1e-3);
                EXPECT_NEAR(std::hypot(p.x, p.z), s.x, 5e-4 * s.x + 1e-3);
            }
        // Ring 0 turns by 90 degrees: the profile stands square to the editor plane.
        EXPECT_NEAR(block[3].x, 0.0f, 1e-3);
    }
}

TEST_F(ProfileSurfaces, ParallelAxisShiftChangesNothingTurningItDoes) {
    ChooseObject(ObjectSource::Revolved);
    const std::vector<Vec3f> first = Vertices();
    gProfile.axisPoints[0][0] = 215, gProfile.axisPoints[0][1] = 115;
    gProfile.axisPoints[1][0] = 230, gProfile.axisPoints[1][1] = 130;
    ChooseObject(ObjectSource::Revolved);
    EXPECT_TRUE(SameBytes(Vertices(), first));
    gProfile.axisPoints[1][0] = 215, gProfile.axisPoints[1][1] = 135;
    ChooseObject(ObjectSource::Revolved);
    EXPECT_FALSE(SameBytes(Vertices(), first));
}

TEST_F(ProfileSurfaces, TubeRingsCircleTheMidpointsWithTheAxisLengthAsRadius) {
    DrawProfileEditor(gPanel.editorImage);
    struct Case {
        int16_t dx, dy;
    };
    float previous = 0.0f;
    for (const Case& c : {Case{15, 15}, Case{30, 30}}) {
        gProfile.axisPoints[1][0] = int16_t(gProfile.axisPoints[0][0] + c.dx);
        gProfile.axisPoints[1][1] = int16_t(gProfile.axisPoints[0][1] + c.dy);
        const float radius = std::sqrt(float(c.dx * c.dx + c.dy * c.dy));
        Vec3f block[kBlockVertices];
        BuildTubeBlock(0, block);
        for (int k = 0; k < 12; ++k) {
            const Vec3f& s = gProfile.samples[k];
            const Vec3f& n = gProfile.samples[k + 1];  // ring 11 of segment 0 reaches segment 1's first sample
            const Vec3f mid{(s.x + n.x) / 2, (s.y + n.y) / 2, 0};
            for (int i = 0; i < 12; ++i) EXPECT_NEAR(Distance(block[12 * k + i], mid), radius, 0.02f * radius) << k;
        }
        EXPECT_GT(radius, previous);  // a longer axis handle, a thicker pipe
        previous = radius;
    }
}

TEST_F(ProfileSurfaces, PipeLeavesTheTwelfthRingOfSegmentZeroUnjoined) {
    ChooseObject(ObjectSource::Pipe);
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t)
        for (uint16_t v : {gMesh.triangles[t].i0, gMesh.triangles[t].i1, gMesh.triangles[t].i2})
            EXPECT_FALSE(v >= 132 && v < 144) << "triangle " << t << " uses ring 11 of block 0";
    // The ring is still part of the object: it bridges the gap to segment 1.
    EXPECT_EQ(gMesh.vertexCount, 264);
}

TEST_F(ProfileSurfaces, TiltTurnsTheBlockAboutItsBoxCentre) {
    DrawProfileEditor(gPanel.editorImage);
    Vec3f block[kBlockVertices], tilted[kBlockVertices];
    BuildRevolvedBlock(0, block);
    std::memcpy(tilted, block, sizeof block);
    TiltBlock(tilted, {64, 0, 0});  // a quarter turn in place of the view's angle about z
    auto centre = [](const Vec3f* b) {
        Vec3f lo = b[0], hi = b[0];
        for (int i = 1; i < kBlockVertices; ++i) {
            lo = {std::min(lo.x, b[i].x), std::min(lo.y, b[i].y), std::min(lo.z, b[i].z)};
            hi = {std::max(hi.x, b[i].x), std::max(hi.y, b[i].y), std::max(hi.z, b[i].z)};
        }
        return Vec3f{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    };
    const Vec3f m = centre(block);
    for (int i = 0; i < kBlockVertices; i += 13) {
        // About z by +90 degrees with row vectors: (x, y) - m goes to (-(y - m.y), x - m.x).
        EXPECT_NEAR(tilted[i].x - m.x, -(block[i].y - m.y), 1e-2);
        EXPECT_NEAR(tilted[i].y - m.y, block[i].x - m.x, 1e-2);
        EXPECT_NEAR(tilted[i].z, block[i].z, 1e-2);
    }
    // A segment drag changes only its own segment's block.
    ChooseObject(ObjectSource::Revolved);
    const std::vector<Vec3f> before = Vertices();
    gProfile.currentSegment = 1;
    Send(Message::LeftDown, 700, 500);
    Send(Message::MouseMove, 130, 140);
    EXPECT_EQ(gProfile.segmentParameters[1][0], 130);
    EXPECT_EQ(gProfile.segmentParameters[1][1], 40);
    Send(Message::LeftUp, 130, 140);
    EXPECT_FALSE(SameBytes(Vertices(), before));
}

TEST_F(ProfileSurfaces, EveryRebuildHasTheArraysItWrites) {
    // Each set-up leaves arrays too small for a profile object, or a profile nobody can normalise;
    // each way of running a generator must then still give a whole, finite object.
    enum SetUp { SmallFile, LargeFile, ShrunkCount, CoincidentAxis, EqualSamples };
    enum Run { Press, SegmentDrag, PointDrag, SegmentKey };
    for (SetUp setUp : {SmallFile, LargeFile, ShrunkCount, CoincidentAxis, EqualSamples})
        for (Run run : {Press, SegmentDrag, PointDrag, SegmentKey})
            for (int source : {ObjectSource::Revolved, ObjectSource::Pipe, ObjectSource::RevolvedPipe}) {
                SCOPED_TRACE(testing::Message() << "set-up " << setUp << " run " << run << " object " << source);
                ResetSession();
                ChooseObject(source);
                switch (setUp) {
                case SmallFile:
                case LargeFile: {
                    std::vector<Vec3f> vertices;
                    std::vector<Triangle> faces;
                    const int n = setUp == SmallFile ? 4 : 3000;
                    for (int i = 0; i < n; ++i) vertices.push_back(Vec3f{float(i % 7), float(i % 11), float(i)});
                    for (int i = 0; i + 2 < n; ++i)
                        faces.push_back(Triangle{uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
                    AnswerDialogWith(Build3dsFile(vertices, faces), "shapes_replace.3ds");
                    Key(kKeyN);
                    ASSERT_EQ(gMesh.vertexCount, n);
                    break;
                }
                case ShrunkCount:
                    gMesh.vertexCount = 3;
                    gMesh.triangleCount = 1;
                    break;
                case CoincidentAxis:
                    std::memcpy(gProfile.axisPoints[1], gProfile.axisPoints[0], 4);
                    break;
                case EqualSamples:
                    for (int p = 0; p < 8; ++p) gProfile.points[p][0] = 120, gProfile.points[p][1] = 200;
                    break;
                }
                switch (run) {
                case Press:
                    ChooseObject(source);
                    break;
                case SegmentDrag:
                    Send(Message::LeftDown, 700, 500);
                    Send(Message::MouseMove, 710, 520);
                    Send(Message::LeftUp, 710, 520);
                    break;
                case PointDrag:
                    DrawProfileEditor(gPanel.editorImage);
                    Send(Message::LeftDown, EditorX(gProfile.points[6][0] - 1), EditorY(gProfile.points[6][1]));
                    ASSERT_EQ(gInput.profilePointHeld,
                              setUp == EqualSamples ? 7 : 6);  // the last drawn handle is on top
                    Send(Message::MouseMove, EditorX(100), EditorY(100));
                    Send(Message::LeftUp, EditorX(100), EditorY(100));
                    break;
                case SegmentKey:
                    Key(kKeyF9);
                    break;
                }
                const int vertices = source == ObjectSource::Pipe ? 264 : 288;
                EXPECT_EQ(gMesh.vertexCount, vertices);
                EXPECT_TRUE(AllFinite());
                EXPECT_GT(gMesh.edgeCount, 0u);
                for (uint32_t e = 0; e < gMesh.edgeCount; ++e) ASSERT_LT(gMesh.edges[e].b, vertices);
                RenderFrame();
            }
}

TEST_F(ProfileSurfaces, TheSampleAfterTheLastIsTheLastItself) {
    DrawProfileEditor(gPanel.editorImage);
    Vec3f block[kBlockVertices];
    BuildTubeBlock(1, block);
    // Ring 11 of segment 1 has no next sample: its ring lies around the last sample, square to the
    // tangent of ring 10, with the tube's radius.
    const float radius = std::sqrt(15.0f * 15.0f * 2.0f);
    for (int i = 0; i < 12; ++i) {
        const Vec3f& p = block[132 + i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(Distance(p, gProfile.samples[23]), radius, 0.02f * radius);
    }
}

TEST_F(ProfileSurfaces, SegmentBoxFramesOnlyTheVerticesThatExist) {
    ChooseObject(ObjectSource::Pipe);
    gProfile.currentSegment = 1;
    RenderFrame();
    // The pipe's segment 1 has 120 vertices (144 to 263); a position beyond them is not read.
    gMesh.viewVertices[300] = Vec3f{5000, -5000, 0};
    int first = 0, count = 0;
    ASSERT_TRUE(SegmentRun(ObjectSource::Pipe, 1, &first, &count));
    EXPECT_EQ(first, 144);
    EXPECT_EQ(count, 120);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int i = first; i < first + count; ++i) {
        lo[0] = std::min(lo[0], gMesh.viewVertices[i].x), hi[0] = std::max(hi[0], gMesh.viewVertices[i].x);
        lo[1] = std::min(lo[1], gMesh.viewVertices[i].y), hi[1] = std::max(hi[1], gMesh.viewVertices[i].y);
    }
    std::fill_n(gFrame.screenBuffer, size_t(gFrame.renderWidth) * gFrame.renderHeight, 0u);
    DrawSegmentBox(ObjectSource::Pipe);
    const int x1 = int(std::nearbyint(lo[0])), y1 = int(std::nearbyint(lo[1]));
    const int x2 = int(std::nearbyint(hi[0])), y2 = int(std::nearbyint(hi[1]));
    const uint32_t* s = gFrame.screenBuffer;
    const int w = gFrame.renderWidth;
    EXPECT_EQ(s[y1 * w + x1], 0x0000FF00u);
    EXPECT_EQ(s[y2 * w + x2], 0x0000FF00u);
    EXPECT_EQ(s[y2 * w + x2 + 1], 0u);
    EXPECT_EQ(s[(y2 + 1) * w + x2], 0u);
    // A mesh shorter than the run's start (another object loaded meanwhile) has no run at all.
    gMesh.vertexCount = 100;
    EXPECT_FALSE(SegmentRun(ObjectSource::Revolved, 1, &first, &count));
    ASSERT_TRUE(SegmentRun(ObjectSource::Revolved, 0, &first, &count));
    EXPECT_EQ(count, 100);
    // A run wholly off the picture is framed along the border, inside the buffer.
    gMesh.vertexCount = 264;
    for (int i = 144; i < 264; ++i) gMesh.viewVertices[i] = Vec3f{-900.0f - i, -700.0f, 0};
    DrawSegmentBox(ObjectSource::Pipe);
    EXPECT_EQ(s[1 * w + 1], 0x0000FF00u);
}

TEST_F(ProfileSurfaces, ZoomFactorsBelongToCurObjectPressesOnly) {
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    const float start = gView.zoom;
    for (int i = 0; i < 6; ++i) Key(kKeyF2);  // file -> hrt -> tetr -> r.s. -> pipe -> r.sp -> file
    EXPECT_EQ(ButtonState(Button::CurrentObject), ObjectSource::File);
    EXPECT_EQ(gView.zoom, start);
    ChooseObject(ObjectSource::Pipe);
    EXPECT_EQ(gView.zoom, start * 0.2f);
    const float pipeZoom = gView.zoom;
    // "bezier sr." round and "Long pipe" "off" come back to the pipe without shrinking the view.
    for (int i = 0; i < 4; ++i) Key(kKeyB);
    EXPECT_EQ(ButtonState(Button::BezierSurface), BezierSet::Off);
    EXPECT_EQ(gMesh.vertexCount, 264);
    SetButtonState(Button::LongPipe, LongPipe::Calc);
    Key(kKeyP);
    EXPECT_EQ(ButtonState(Button::LongPipe), LongPipe::Off);
    EXPECT_EQ(gMesh.vertexCount, 264);
    EXPECT_EQ(gView.zoom, pipeZoom);
}

TEST_F(ProfileSurfaces, CurrentSegmentSwitchesOnlyForProfileObjects) {
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    const std::vector<Vec3f> file = Vertices();
    Key(kKeyF9);
    EXPECT_EQ(gProfile.currentSegment, 0);
    EXPECT_EQ(ButtonState(Button::CurrentSegment), 1);  // only the button's own state moved
    EXPECT_TRUE(SameBytes(Vertices(), file));

    ChooseObject(ObjectSource::RevolvedPipe);
    gProfile.segmentParameters[1][0] = 40;  // a tilt that only a rebuild shows
    const std::vector<Vec3f> before = Vertices();
    Key(kKeyF9);
    EXPECT_EQ(gProfile.currentSegment, 1);
    EXPECT_EQ(gMesh.vertexCount, 288);
    EXPECT_FALSE(SameBytes(Vertices(), before));
}

}  // namespace
