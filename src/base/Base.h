// Shared primitives every layer may use: the vector record, the processor's fast estimates, rounding,
// cell fills and the size of the 512 x 512 images. Includes no project header.
#pragma once
#include <cstdint>
#include <xmmintrin.h>

struct Vec3f { float x, y, z; };
static_assert(sizeof(Vec3f) == 12);

// Processor estimates (relative error at most 1.5 x 2^-12); pictures depend on them bit for bit.
inline float FastRsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
inline float FastRcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }

// Round to nearest, halves to even (the processor's default mode). A non-number or a value outside
// the 32-bit range converts to the integer indefinite INT32_MIN, which callers' range tests reject.
inline int RoundNearest(float f) { return _mm_cvtss_si32(_mm_set_ss(f)); }

// Writes value into count consecutive 32-bit cells.
void FillCells(void* destination, uint32_t count, uint32_t value);
// The same with stores that pass the processor's cache by, for cells not read again soon; the
// writer fences them (_mm_sfence) before another thread reads the cells.
void StreamCells(void* destination, uint32_t count, uint32_t value);

// The texture, bump map, light map and environment map are all 512 x 512 cells, row-major.
constexpr int kImageSize = 512;
constexpr int kImageCells = kImageSize * kImageSize;   // 262144
constexpr int kImageMask = kImageSize - 1;             // wraps a coordinate into the image
constexpr uint32_t kImageCellMask = kImageCells - 1;  // wraps a cell index: the image read as one ring
