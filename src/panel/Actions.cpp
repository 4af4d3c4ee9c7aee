// The action of every panel button, run once at the end of the window message that pressed it.
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr int32_t kDisplacementDivisors[4] = {6800, 13000, 30000, 60000};

// Zoom steps are multiplied in extended precision and stored back as single precision.
void ScaleZoom(long double factor) { gView.zoom = float((long double)gView.zoom * factor); }

// Builds the object that the current "cur object" state names.
void BuildCurrentObject() {
    switch (ButtonState(Button::CurrentObject)) {
    case ObjectSource::File:
        if (RebuildFromRetainedFile()) PrepareMesh();
        break;
    case ObjectSource::Heart:
        // NOT BUILT: the heart generator, then PrepareMesh.
        break;
    case ObjectSource::Tetrahedron:
        // NOT BUILT: the tetrahedron generator, then PrepareMesh.
        break;
    case ObjectSource::Revolved:
        // NOT BUILT: the surface of revolution (360 vertices, 576 triangles, all arrays, the editor), PrepareMesh.
        break;
    case ObjectSource::Pipe:
        // NOT BUILT: the pipe generator (the editor, the pipe, PrepareMesh, zoom x 0.2 in single precision).
        break;
    case ObjectSource::RevolvedPipe:
        // NOT BUILT: the combined surface (the editor, the surface, PrepareMesh, zoom x 5.0 in single precision).
        break;
    default:
        break;
    }
}

void RunAction(Button button, WindowRequests* requests) {
    const int state = ButtonState(button);   // the new state: the press has already advanced it
    switch (button) {
    case Button::ZoomIn:
        ScaleZoom(1.2L);
        break;
    case Button::ZoomOut:
        ScaleZoom(0.8L);
        break;
    case Button::TexMapping:
        GenerateTextureCoordinates();
        break;
    case Button::RandomLight:
        RandomizeLights();
        break;
    case Button::DrawModel:
        requests->clearModeNameStrip = true;
        if (state == 1) BuildLightMap();   // "Flat Shading" reads the light map
        break;
    case Button::Bumps:
        BuildBumpMap();
        break;
    case Button::Texture:
        GenerateTexture();
        BuildBumpMap();
        break;
    case Button::SaveObject:
        SaveObjectFiles();
        break;
    case Button::CurrentSegment:
        // NOT BUILT: switching the profile segment while a profile object is current.
        break;
    case Button::DoDisplace:
        // NOT BUILT: displacement along the normals, then PrepareMesh.
        break;
    case Button::DoTriangulate:
        // NOT BUILT: triangulation of the area (at most 16000 vertices and triangles), derived arrays, edges, PrepareMesh.
        break;
    case Button::CurrentObject:
        gMesh.nextModelVertexCount = 0;
        BuildCurrentObject();
        break;
    case Button::RandomShadow:
        RandomizeShadowLight();
        break;
    case Button::SetTexColour:
        gPanel.displacementSkipColour = state == SetTexColour::White ? 0x00FFFFFF : 0;
        break;
    case Button::DisplaceFactor:
        gPanel.displacementDivisor = kDisplacementDivisors[state & 3];
        break;
    case Button::BezierSurface:
        // NOT BUILT: the patch objects "pot", "cup", "spoo". "off" rebuilds the "cur object" object
        // and keeps the next model's count.
        if (state == BezierSet::Off) BuildCurrentObject();
        break;
    case Button::RemoveUnused:
        // NOT BUILT: removal of unused vertices, then PrepareMesh.
        break;
    case Button::LongPipe:
        // NOT BUILT: the long pipe ("edit" fits the control points, "calc" builds the tube). "off"
        // rebuilds the "cur object" object and keeps the next model's count.
        if (state == LongPipe::Off) BuildCurrentObject();
        break;
    case Button::LongPipeSegments:
        // NOT BUILT: the long pipe's control points for the new segment count.
        break;
    case Button::LongPipeQuality:
        gPanel.longPipeSamples = (state + 1) * 4;
        break;
    case Button::NextModelEdit:
        // NOT BUILT: the next-model editor, drawn and presented at once whichever the new state.
        break;
    case Button::RemoveRedundant:
        // NOT BUILT: merging close vertices with the "set ap tol" tolerance, then normals, texture coordinates, edges.
        break;
    default:
        break;   // the state itself is the setting
    }
}

}  // namespace

WindowRequests DispatchButtonAction() {
    WindowRequests requests{};
    const uint16_t activeId = gControls.activeButtonId;
    if (activeId >= 1 && activeId <= kButtonCount) RunAction(Button(activeId), &requests);
    gControls.activeButtonId = 0;
    return requests;
}
