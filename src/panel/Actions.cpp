// The action of every panel button, run once at the end of the window message that pressed it.
#include "app/App.h"
#include "app/platform/Platform.h"
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/Prepare.h"
#include "panel/Panel.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

constexpr int kModeNameStripHeight = 30;   // the strip above the render area where the mode name is written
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
        // The heart generator goes here, then PrepareMesh.
        break;
    case ObjectSource::Tetrahedron:
        // The tetrahedron generator goes here, then PrepareMesh.
        break;
    case ObjectSource::Revolved:
        // The surface of revolution goes here: 360 vertices, 576 triangles, all arrays, the editor, PrepareMesh.
        break;
    case ObjectSource::Pipe:
        // The pipe generator goes here: the editor, the pipe, PrepareMesh, zoom x 0.2 in single precision.
        break;
    case ObjectSource::RevolvedPipe:
        // The combined surface goes here: the editor, the surface, PrepareMesh, zoom x 5.0 in single precision.
        break;
    default:
        break;
    }
}

void RunAction(Button button) {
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
        PlatformFillRect(0, 0, gFrame.renderWidth, kModeNameStripHeight, 0);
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
        // Switches the profile segment while a profile object is current (needs the profile editor).
        break;
    case Button::DoDisplace:
        // Displacement along the normals, then PrepareMesh.
        break;
    case Button::DoTriangulate:
        // Triangulation of the area (at most 16000 vertices and triangles), derived arrays, edges, PrepareMesh.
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
        // "pot", "cup", "spoo" build that patch object (the patch objects go here); "off" rebuilds
        // the "cur object" object and keeps the next model's count.
        if (state == BezierSet::Off) BuildCurrentObject();
        break;
    case Button::RemoveUnused:
        // Removal of unused vertices, then PrepareMesh.
        break;
    case Button::LongPipe:
        // "edit" fits the control points and "calc" builds the pipe (the long pipe goes here); "off"
        // rebuilds the "cur object" object and keeps the next model's count.
        if (state == LongPipe::Off) BuildCurrentObject();
        break;
    case Button::LongPipeSegments:
        // Sets up the long pipe's control points for the new segment count.
        break;
    case Button::LongPipeQuality:
        gPanel.longPipeSamples = (state + 1) * 4;
        break;
    case Button::NextModelEdit:
        // Draws the next-model editor and presents it at once, whichever the new state.
        break;
    case Button::RemoveRedundant:
        // Merges close vertices with the "set ap tol" tolerance, then normals, texture coordinates, edges.
        break;
    default:
        break;   // the state itself is the setting
    }
}

}  // namespace

void DispatchButtonAction() {
    const uint16_t activeId = gControls.activeButtonId;
    if (activeId >= 1 && activeId <= kButtonCount) RunAction(Button(activeId));
    gControls.activeButtonId = 0;
}
