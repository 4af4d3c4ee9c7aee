// The glass and weighted fillers' held pixels (modes 17 to 19).
//
// Where the processor has AVX2 those fillers queue a triangle's pixels in a queue of the calling
// thread and shade them eight at a time as it fills, carrying the last few over to the next
// triangle; the pixels still waiting are added to the picture by FlushLayerQueue, which the
// caller runs once its triangles are drawn and before the picture is read. The target (its
// buffers and lights) must stay as it was until then. Elsewhere the queue is always empty.
#pragma once

void FlushLayerQueue();
