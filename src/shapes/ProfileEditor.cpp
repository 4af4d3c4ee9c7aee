// The editor image: profile points, axis and curve samples, and the next model's handles.
#include "shapes/ProfileEditor.h"

#include <algorithm>
#include <emmintrin.h>

#include "base/Base.h"
#include "raster/Raster.h"
#include "shapes/Profile.h"

namespace {

constexpr uint32_t kAxisColour = 0x00FFFF;
constexpr uint32_t kPointColour = 0xFF0000;
constexpr uint32_t kLineValue = 0xFF00FF00;    // green with the background id: lines take no pick
constexpr uint32_t kSampleValue = 0xFFFFFFFF;  // white with the background id
constexpr uint32_t kNextModelColours[3] = {0x00FFFF, 0xFF00FF, 0xFFFF00};
// A handle block spans columns x - 5 to x - 1 and rows y - 2 to y + 2, so the lower limit of 5
// keeps its first column at 0 or above.
constexpr int kHandleMin = 5, kHandleMax = 395;

void FillEditor(uint32_t* image) { std::fill(image, image + kEditorImageSize * kEditorImageSize, kEditorBackground); }

void EditorLine(uint32_t* image, const int16_t (&a)[2], const int16_t (&b)[2]) {
    DrawLine2D(image, kEditorImageSize, a[0], a[1], b[0], b[1], kLineValue);
}

// Samples 12 g .. 12 g + 11 of segment g: t = (1, 2, 3, 4) / 12, growing by 4/12 per group.
void SampleSegment(uint32_t* image, int segment) {
    // EvaluateBezier takes exactly four points, so the segment's half of the eight is copied out:
    // segment 1 reads points 4 to 7.
    int16_t control[4][2];
    for (int i = 0; i < 4; ++i) {
        control[i][0] = gProfile.points[4 * segment + i][0];
        control[i][1] = gProfile.points[4 * segment + i][1];
    }
    const float step = 1.0f / 12.0f, groupStep = 4.0f / 12.0f;
    float t[4] = {1.0f * step, 2.0f * step, 3.0f * step, 4.0f * step};
    Vec3f* out = gProfile.samples + kSamplesPerSegment * segment;
    // Three groups of four fill the segment's twelve samples: t runs 1/12 to 4/12, then 5/12 to
    // 8/12, then 9/12 to 12/12, the last being 1 up to rounding.
    for (int group = 0; group < kSamplesPerSegment / 4; ++group) {
        Vec3f points[4];
        EvaluateBezier(control, t, points);
        for (int i = 0; i < 4; ++i) {
            // Stored unrounded and before the bounds test, so the surface generators get the
            // sample even where no pixel is drawn for it.
            out[4 * group + i] = points[i];
            // Nearest pixel, halves to even (the processor's default rounding).
            const int x = RoundNearest(points[i].x), y = RoundNearest(points[i].y);
            if (x >= 0 && x < kEditorImageSize && y >= 0 && y < kEditorImageSize)
                image[y * kEditorImageSize + x] = kSampleValue;
            t[i] += groupStep;
        }
    }
}

}  // namespace

// Clamping affects only the drawn block; the caller's stored coordinates stay as they are. A point
// at (15, 15) fills columns 10 to 14 and rows 13 to 17.
void DrawEditorHandle(uint32_t* image, int x, int y, uint32_t id, uint32_t colour) {
    // The block lies left of the point, not centred on it.
    x = std::clamp(x, kHandleMin, kHandleMax);
    y = std::clamp(y, kHandleMin, kHandleMax);
    // The id occupies the top byte, where EditorElementAt finds it, so the colour must leave that
    // byte clear: id 253 with 0x00FFFF gives 0xFD00FFFF.
    const uint32_t value = (id << 24) | colour;
    for (int row = y - 2; row <= y + 2; ++row)
        std::fill(image + row * kEditorImageSize + x - 5, image + row * kEditorImageSize + x, value);
}

void EvaluateBezier(const int16_t (&points)[4][2], const float (&t)[4], Vec3f (&out)[4]) {
    const __m128 tt = _mm_loadu_ps(t);
    const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), tt);
    const __m128 three = _mm_set1_ps(3.0f);
    // (1 - t)^3, 3 (1 - t)^2 t, 3 (1 - t) t^2, t^3
    const __m128 w0 = _mm_mul_ps(_mm_mul_ps(u, u), u);
    const __m128 w1 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, u), u), tt);
    const __m128 w2 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, u), tt), tt);
    const __m128 w3 = _mm_mul_ps(_mm_mul_ps(tt, tt), tt);
    float x[4], y[4];
    for (int axis = 0; axis < 2; ++axis) {
        __m128 sum = _mm_mul_ps(w0, _mm_set1_ps(float(points[0][axis])));
        sum = _mm_add_ps(sum, _mm_mul_ps(w1, _mm_set1_ps(float(points[1][axis]))));
        sum = _mm_add_ps(sum, _mm_mul_ps(w2, _mm_set1_ps(float(points[2][axis]))));
        sum = _mm_add_ps(sum, _mm_mul_ps(w3, _mm_set1_ps(float(points[3][axis]))));
        _mm_storeu_ps(axis == 0 ? x : y, sum);
    }
    for (int i = 0; i < 4; ++i) out[i] = Vec3f{x[i], y[i], 0.0f};
}

void DrawProfileEditor(uint32_t* image) {
    FillEditor(image);
    DrawEditorHandle(image, gProfile.axisPoints[0][0], gProfile.axisPoints[0][1], kAxisPointId0, kAxisColour);
    DrawEditorHandle(image, gProfile.axisPoints[1][0], gProfile.axisPoints[1][1], kAxisPointId1, kAxisColour);
    EditorLine(image, gProfile.axisPoints[0], gProfile.axisPoints[1]);
    // The handles of the two segments: 0-1, 2-3, 4-5, 6-7.
    for (int p = 0; p < kProfilePointCount; p += 2) EditorLine(image, gProfile.points[p], gProfile.points[p + 1]);
    // Drawn after the lines so that these blocks stay on top and can be picked; where two overlap,
    // the higher id wins.
    for (int p = 0; p < kProfilePointCount; ++p)
        DrawEditorHandle(image, gProfile.points[p][0], gProfile.points[p][1], uint32_t(p), kPointColour);
    SampleSegment(image, 0);
    SampleSegment(image, 1);
}

// Ids 1 to 3 also name profile points in the other editor, so a picked id has meaning only
// together with the editor that drew the image.
void DrawNextModelEditor(uint32_t* image, int positionX, int positionY, int depth, int scale) {
    FillEditor(image);
    DrawEditorHandle(image, positionX, positionY, 1, kNextModelColours[0]);
    DrawEditorHandle(image, 5, depth, 2, kNextModelColours[1]);    // slider at the left edge
    DrawEditorHandle(image, 390, scale, 3, kNextModelColours[2]);  // slider at the right edge
}

uint32_t EditorElementAt(const uint32_t* image, int ex, int ey) {
    // Both coordinates are tested before indexing, since an ex of -1 would otherwise land in the
    // previous row.
    if (ex < 0 || ex >= kEditorImageSize || ey < 0 || ey >= kEditorImageSize) return kEditorNoElement;
    return image[ey * kEditorImageSize + ex] >> 24;
}

bool MoveProfileElement(int id, int ex, int ey) {
    // Clamped while still an int, so a drag far outside the image cannot wrap when narrowed to 16
    // bits.
    const int16_t x = int16_t(std::clamp(ex, 0, kEditorImageSize - 1));
    const int16_t y = int16_t(std::clamp(ey, 0, kEditorImageSize - 1));
    int16_t* point = nullptr;
    if (id >= 0 && id < kProfilePointCount) point = gProfile.points[id];
    else if (id == kAxisPointId0 || id == kAxisPointId1) point = gProfile.axisPoints[id - kAxisPointId0];
    // Ids that name no point, such as the 255 read from a line or sample pixel, change nothing.
    // After a successful move the curve samples keep their old values until DrawProfileEditor runs
    // again.
    if (!point) return false;
    point[0] = x;
    point[1] = y;
    return true;
}
