// Render-area geometry and the frame buffers.
#include "pipeline/FrameBuffers.h"

#include <cstdlib>

// Holds the one global set of render dimensions and heap buffers, and manages its lifetime.
// InitFrameBuffers releases the old buffers, resets every field, derives the layout, then sizes
// each allocation from the render area. Pointers taken from gFrame before another init or a free
// are dangling afterwards.
FrameBuffers gFrame;

namespace {

void* AllocateZeroed(size_t bytes) {
    // calloc is 16-byte aligned on this platform and gives zero pages for large blocks.
    return std::calloc(1, bytes);
}

}  // namespace

void FreeFrameBuffers() {
    std::free(gFrame.screenBuffer);
    std::free(gFrame.depthBuffer);
    std::free(gFrame.secondDepthBuffer);
    std::free(gFrame.fragmentCounts);
    std::free(gFrame.shadowMask);
    std::free(gFrame.pickBuffer);
    std::free(gFrame.curveSamples);
    // Nulling makes a repeated call harmless, since free ignores null.
    gFrame.screenBuffer = gFrame.depthBuffer = gFrame.secondDepthBuffer = nullptr;
    gFrame.fragmentCounts = gFrame.shadowMask = gFrame.pickBuffer = nullptr;
    gFrame.curveSamples = nullptr;
}

void InitFrameBuffers(int displayWidth, int displayHeight) {
    // Must precede the reset below, which would otherwise lose the old pointers and leak the
    // buffers. On the first call the static gFrame holds nulls.
    FreeFrameBuffers();
    gFrame = FrameBuffers{};

    gFrame.screenWidth = displayWidth & ~1;
    gFrame.screenHeight = displayHeight & ~1;
    // For a 1366 x 768 display: 1366 - 400 = 966, masked to 964; height 668.
    gFrame.renderWidth = (gFrame.screenWidth - kPanelWidth) & ~3;
    gFrame.renderHeight = gFrame.screenHeight - 100;
    gFrame.centreX = gFrame.renderWidth / 2;
    gFrame.centreY = gFrame.renderHeight / 2;
    gFrame.panelLeft = gFrame.screenWidth - kPanelWidth;
    gFrame.editorLeft = gFrame.screenWidth - kEditorWidth;
    gFrame.editorTop = gFrame.screenHeight - 500;
    const int w = gFrame.renderWidth, h = gFrame.renderHeight;
    // A handle square centred at the limits spans 3 to w - 4, inside the image.
    gFrame.clampMin[0] = gFrame.clampMin[1] = 6;
    gFrame.clampMax[0] = int16_t(w - 6);
    gFrame.clampMax[1] = int16_t(h - 6);
    gFrame.segmentBoxMax[0] = float(w - 3);
    gFrame.segmentBoxMax[1] = float(h - 3);
    gFrame.segmentBoxMin[0] = gFrame.segmentBoxMin[1] = 1.0f;

    const size_t cells = size_t(w) * h;
    gFrame.fragmentCounts = static_cast<uint8_t*>(AllocateZeroed(cells));
    gFrame.secondDepthBuffer = static_cast<uint32_t*>(AllocateZeroed(cells * 4));
    // Sizes are in bytes: 16 gives four uint32_t per pixel.
    gFrame.depthBuffer = static_cast<uint32_t*>(AllocateZeroed(cells * 16));
    gFrame.pickBuffer = static_cast<uint8_t*>(AllocateZeroed(cells * 24 + 65536));
    gFrame.shadowMask = static_cast<uint8_t*>(AllocateZeroed(cells * 4));
    gFrame.curveSamples = static_cast<Vec3f*>(AllocateZeroed(65536));
    gFrame.screenBuffer = static_cast<uint32_t*>(AllocateZeroed(cells * 4));
}
