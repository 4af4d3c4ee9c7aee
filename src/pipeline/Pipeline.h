// Frame pipeline: per-frame transforms, the frame driver and its pre-passes, the triangle dispatcher.
#pragma once
#include <cstddef>
#include <cstdint>
#include "base/VectorMath.h"
#include "pipeline/DrawModes.h"
#include "raster/Raster.h"

struct TriangleRun;   // consecutive triangle numbers of a piece's list (SplitPieces.h)

constexpr uint32_t kFragmentFillBits = 0x476A601A;     // 60000.1f

// What the viewer sees: the rotation angles in 1/256 of a turn and the scale in pixels per object unit.
struct ViewState {
    int angleX, angleY, angleZ;
    float zoom;                      // H/2 at start
};

extern ViewState gView;

struct PipelineState {
    Matrix3 rotationMatrix;
    Matrix3 projectionMatrix;
    uint16_t nextModelPosition[2];   // Px, Py, start 200
    uint16_t nextModelDepth;         // Pz, start 200
    int16_t nextModelScale;          // S, start 200 (divided by 200)
    float* fragmentArray;            // mode 20, one frame only
    uint32_t fragmentTotal;
    bool memoryFailShown;            // "Memory fail." for the fragment array is shown once
    bool memoryFailPending;          // set by the frame that failed; cleared once the message is shown
    RasterTarget rasterTarget;       // the frame buffers and images, set once per frame for the dispatcher
};

extern PipelineState gPipeline;



// Where the last frame's time went, in nanoseconds of the steady clock: read by the benchmarks.
enum FrameStage { kStageClear, kStageTransform, kStagePrepass, kStageWorkers, kStageOverlays, kStageCount };
constexpr int kMaxRenderWorkers = 64;
struct FrameTimes {
    int64_t stage[kStageCount];
    int64_t worker[kMaxRenderWorkers];   // time inside the entry, per worker of the last RunRenderWorkers
    int workers;
};
extern FrameTimes gFrameTimes;
int64_t SteadyNanoseconds();

// Start-up values of the pipeline and the view (needs the render-area size for the zoom).
void ResetPipeline();

// Per-frame transforms, in this order.
void TransformVertices();
void RotateNormals();
void CentreViewVertices();
// The same in parts, for the frame driver's workers: the projection (rotation times zoom, which
// TransformVertices also sets) first, then for any cut of the vertices into ranges first .. end-1
// the range's view positions, its rotated vertex normals and its centring, each vertex with the
// values of the whole passes; the face normals that RotateNormals also turns, on their own.
void SetProjectionMatrix();
void TransformVertexRange(uint32_t first, uint32_t end);
void RotateVertexNormalRange(uint32_t first, uint32_t end);
void CentreViewVertexRange(uint32_t first, uint32_t end);
void RotateFaceNormals();

void RenderFrame();
// Runs entry(k) for k = 0 .. n-1 (n at most kMaxRenderWorkers) on the render workers and waits for
// all of them. The workers are started on first use and stay for later frames.
void RunRenderWorkers(int n, void (*entry)(int));
// Points gPipeline.rasterTarget at the frame buffers and images (RenderFrame does it every frame).
void PrepareRasterTarget();
// Screen position of a projected point: x and y rounded (halves to even), saturated to int16.
void RoundScreenPosition(const Vec3f& point, int16_t* x, int16_t* y);
void BlurScreenBuffer();

// The fragment tables of the depth-peeling pre-pass: counts, the array (one frame) and the start
// table. The frame driver prepares them before its workers and releases the array after them.
void PrepareFragments();
void ReleaseFragments();
// The fragment total of `cells` counts, in 64 bits: 255 fragments per pixel pass 2^32 from about
// 16.8 million pixels on.
uint64_t SumFragmentCounts(const uint8_t* counts, size_t cells);
uint64_t SumFragmentCounts();   // over the FragmentCounts of the render area
// The most fragments a frame may have: 256 Mi, an array of 1 GiB. Without a cap a small mesh
// file of stacked large triangles makes a frame ask for W H 255 floats (1.5 GiB at 1920 x 1080,
// more on larger areas). Slot indices + 1 then also fit the 32-bit start table with room to spare.
constexpr uint64_t kMaxFragmentTotal = uint64_t(256) << 20;
// Allocates the fragment array for `total` slots (gPipeline.fragmentArray); false, with
// "Memory fail." shown once, when the total is above the cap or the allocation fails.
bool ReserveFragments(uint64_t total);
// The depth pre-pass (nearest depth or the four nearest) over every triangle of the mesh, in mesh
// order, visiting only the cells inside `region`: the frame thread runs it over the whole area,
// or, where the workers clear their own regions, each worker over its own. Reads the screen
// positions RenderFrame rounds for it.
// With `runs` only the triangles they list are walked (in their order).
void DepthPrepassIn(Prepass prepass, const WorkerBand& region, const TriangleRun* runs = nullptr, int runCount = 0);
// Fills the per-pixel start table (SecondDepthBuffer) with slot indices + 1 into the fragment
// array (0 = no fragment, so a null start never names a slot).
// The running position starts at `position` (the slots of the pixels before these).
void BuildFragmentStarts(const uint8_t* counts, uint32_t* starts, uint32_t pixelCount, uint32_t position = 0);

// Mode 0. Before the view vertices are centred: the shadow point of every vertex, on the frame
// thread (ProjectShadowPoints), or there StartShadowPoints and then, for any cut of the vertices
// into ranges first .. end-1, each range's points (the values of the whole pass). Then in each
// row piece (or band), before its mesh triangles: the backdrop, the shadow-mask clear and the
// shadow triangles, all within its rows.
void ProjectShadowPoints();
void StartShadowPoints();
void ProjectShadowPointRange(uint32_t first, uint32_t end);
// After the shadow points: bins the shadows of triangles n*slice/slices .. n*(slice+1)/slices - 1
// into the pieces of the split frame (the PieceLists::Shadows lists of SplitPieces.h).
void BinShadowSlice(int slice, int slices);
// The band's backdrop (unless it is kept, see below) and shadows: those of the triangles the
// runs list, or of every triangle without runs.
void DrawShadowPass(const WorkerBand& band, const TriangleRun* runs = nullptr, int runCount = 0);
// Mode 0's backdrop over the cleared area is kept from frame to frame while the area size and
// the texture stay the same. Before the workers: whether they copy it this frame (only when they
// clear, i.e. without motion blur). In use, DrawShadowedBackdropRows gives a band's rows what the
// clear and DrawShadowPass would: it marks the shadows first and then copies the kept rows,
// darkening the marked pixels on the way. After the workers: EndBackdrop.
void PrepareBackdrop(bool workersClear);
bool DrawShadowedBackdropRows(const WorkerBand& band, const TriangleRun* runs, int runCount);   // false when not in use
void EndBackdrop();
// The table of screen vertices the frame driver hands to the depth-peeling threads (mode 20 never
// runs the dispatcher), null without view vertices and normals; BuildPeelVertexSlice writes mesh
// vertices n*slice/slices .. n*(slice+1)/slices - 1 into it with all attributes but the colours.
const ScreenVertex* PeelVertexTable();
void BuildPeelVertexSlice(int slice, int slices);

// Light-map row or column of the mean of three normal components (the flat colour of modes 1
// and 10): round(255 m + 255) evaluated in extended precision, limited to 0..511.
int MeanMapIndex(float a, float b, float c);

// The screen region worker k owns in a draw mode's worker layout (the whole render area for the
// modes drawn on the frame thread).
WorkerBand WorkerBandFor(int mode, int workerIndex, int width, int height);

// The frame driver's split of a plain triangle mode: the layout's regions cut by rows into `tasks`
// pieces (at least one per region); the pieces together cover exactly the regions.
WorkerBand SplitBand(WorkerLayout layout, int task, int tasks, int width, int height);
// Converts vertices n*slice/slices .. n*(slice+1)/slices - 1 for the current mode into the table
// the split workers share; every slice is converted before any worker draws.
void ConvertSharedVertexSlice(int slice, int slices);
// The screen bounds of every triangle as BuildTriangleBoundsSlice leaves them: it writes those of
// triangles n*slice/slices .. n*(slice+1)/slices - 1 from the view positions of their vertices.
const TriangleBounds* SharedTriangleBounds();
void BuildTriangleBoundsSlice(int slice, int slices);
// The current mode's triangles of `runs` (their numbers, in order) inside one band, from the shared
// table; the runs hold the triangles whose bounds meet the band (SplitPieces.h).
void DispatchSharedTriangles(const WorkerBand& band, const TriangleRun* runs, int runCount);

// The frame-thread layout's line and float flat modes split by rows over the render workers: worker k of n owns the
// stripes of kSplitStripeRows rows whose number is k modulo n (the busy middle of a picture is
// shared out evenly) and draws in them exactly the pixels the frame thread gives those rows.
// Render areas up to kMaxScreenRows rows are split; the frame thread draws taller ones.
constexpr int kSplitStripeShift = 3;
constexpr int kSplitStripeRows = 1 << kSplitStripeShift;
constexpr int kMaxScreenRows = 16384;
bool SplitsFrameThreadRows(int height);
// Worker k of n: the current mode's drawing in its stripes (the frame driver clears them first).
void DispatchFrameThreadStripes(int worker, int workers);

// Render threads asked for: -1 (the default) the layout's own count (2 bands, 4 quadrants), 0 every
// processor, otherwise that many (at most kMaxRenderWorkers). Pictures are the same for every count.
void SetRenderThreads(int threads);
int RenderThreadsSetting();
// Threads a mode of this layout runs on under the current setting.
int RenderThreadsFor(WorkerLayout layout);
// Rows per row piece of the split triangle modes: 0 (the default) cuts by the processor's cache
// and the thread count, a positive count cuts every region into pieces of about that many rows.
// Pictures are the same for every cut.
void SetSplitPieceRows(int rows);

// Body of every render worker (and of the frame thread in the frame-thread layout), unless the
// mode's row names another thread entry.
void DispatchTriangles(int workerIndex);
