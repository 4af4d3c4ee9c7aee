// The action of every panel button, run once at the end of the window message that pressed it.
#include "io/ObjectFiles.h"
#include "material/Material.h"
#include "mesh/CleanUp.h"
#include "mesh/Displace.h"
#include "mesh/Prepare.h"
#include "mesh/Triangulate.h"
#include "mesh/Undo.h"
#include "panel/Panel.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "shapes/LongPipe.h"
#include "shapes/PatchObjects.h"
#include "shapes/Profile.h"
#include "shapes/ProfileEditor.h"
#include "shapes/ProfileSurfaces.h"
#include "shapes/Solids.h"

namespace {

constexpr int32_t kDisplacementDivisors[4] = {6800, 13000, 30000, 60000};
// "Rm red ver" tolerances for the "set ap tol" states "1" to "7".
constexpr float kRedundantVertexTolerances[7] = {0.00009f, 0.0009f, 0.009f, 0.02f, 0.03f, 0.04f, 0.1f};

// Zoom steps are multiplied in extended precision and stored back as single precision.
void ScaleZoom(long double factor) { gView.zoom = float((long double)gView.zoom * factor); }

// Builds the object that the current "cur object" state names. The pipe's and the combined
// surface's zoom factors belong to a "cur object" press only: the rebuilds of "bezier sr." and
// "Long pipe" "off" keep the zoom, so returning to a pipe does not shrink the view each time.
void BuildCurrentObject(bool chosenByPress) {
    const int source = ButtonState(Button::CurrentObject);
    switch (source) {
    case ObjectSource::File:
        if (RebuildFromRetainedFile()) PrepareMesh();
        break;
    case ObjectSource::Heart:
        BuildHeart();
        PrepareMesh();
        break;
    case ObjectSource::Tetrahedron:
        BuildTetrahedron();
        PrepareMesh();
        break;
    case ObjectSource::Revolved:
    case ObjectSource::Pipe:
    case ObjectSource::RevolvedPipe:
        DrawProfileEditor(gPanel.editorImage);
        RunProfileGenerator(source);
        PrepareMesh();
        // Single-precision products: x 0.2 after "pipe", x 5.0 after "r.sp".
        if (chosenByPress && source == ObjectSource::Pipe) gView.zoom = gView.zoom * 0.2f;
        if (chosenByPress && source == ObjectSource::RevolvedPipe) gView.zoom = gView.zoom * 5.0f;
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
        requests->saveRan = true;
        requests->save = SaveObjectFiles();
        break;
    case Button::CurrentSegment:
        if (ButtonState(Button::CurrentObject) >= ObjectSource::Revolved) {
            gProfile.currentSegment = (gProfile.currentSegment + 1) % 2;
            DrawProfileEditor(gPanel.editorImage);
            RunProfileGenerator(ButtonState(Button::CurrentObject));
        }
        break;
    case Button::DoDisplace:
        Displace(gPanel.displacementDivisor, gPanel.displacementSkipColour);
        PrepareMesh();
        break;
    case Button::DoTriangulate:
        if (!TriangulationAllowed(gMesh.vertexCount, gMesh.triangleCount)) break;
        Triangulate(gPipeline.rotationMatrix);
        AllocateMeshArrays(MeshScope::DerivedOnly);
        BuildEdgeList();
        PrepareMesh();
        break;
    case Button::CurrentObject:
        gMesh.nextModelVertexCount = 0;
        BuildCurrentObject(true);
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
        // "pot", "cup", "spoo" build that patch object; "off" rebuilds the "cur object" object and
        // keeps the next model's count.
        if (state == BezierSet::Off) BuildCurrentObject(false);
        else BuildPatchObject(state, ButtonState(Button::SetApproxTolerance));
        break;
    case Button::RemoveUnused:
        gMesh.vertexCount = uint16_t(RemoveUnusedVertices(gMesh.triangles, gMesh.vertices, gMesh.triangleCount,
                                                          gMesh.vertexCount, &gMesh.nextModelVertexCount));
        PrepareMesh();
        break;
    case Button::LongPipe:
        // "off" rebuilds the "cur object" object and keeps the next model's count.
        if (state == LongPipe::Edit) FitLongPipeControlPoints();
        else if (state == LongPipe::Calc && BuildLongPipeMesh(gFrame.curveSamples, gLongPipe.sampleCount, gPanel.longPipeSamples))
            PrepareMesh();
        else if (state == LongPipe::Off) BuildCurrentObject(false);
        break;
    case Button::LongPipeSegments:
        SetUpLongPipeControlPoints();
        break;
    case Button::LongPipeQuality:
        gPanel.longPipeSamples = (state + 1) * 4;
        break;
    case Button::NextModelEdit:
        // Whichever the new state: drawn and shown at once.
        DrawNextModelEditor(gPanel.editorImage, gPipeline.nextModelPosition[0], gPipeline.nextModelPosition[1],
                            gPipeline.nextModelDepth, gPipeline.nextModelScale);
        requests->presentEditor = true;
        break;
    case Button::RemoveRedundant:
        RemoveRedundantVertices(kRedundantVertexTolerances[ButtonState(Button::SetApproxTolerance) % 7]);
        ComputeFaceNormals();
        ComputeVertexNormals();
        GenerateTextureCoordinates();
        BuildEdgeList();
        break;
    default:
        break;   // the state itself is the setting
    }
}

// The buttons whose action may change the mesh: each such press is one step of the undo list.
bool ChangesMesh(Button button) {
    switch (button) {
    case Button::CurrentSegment:
    case Button::DoDisplace:
    case Button::DoTriangulate:
    case Button::CurrentObject:
    case Button::BezierSurface:
    case Button::RemoveUnused:
    case Button::LongPipe:
    case Button::RemoveRedundant: return true;
    default: return false;
    }
}

}  // namespace

WindowRequests DispatchButtonAction() {
    WindowRequests requests{};
    const uint16_t activeId = gControls.activeButtonId;
    if (activeId >= 1 && activeId <= kButtonCount) {
        const Button button = Button(activeId);
        const bool undoable = ChangesMesh(button);
        if (undoable) BeginMeshChange();
        RunAction(button, &requests);
        if (undoable) EndMeshChange();
    }
    gControls.activeButtonId = 0;
    return requests;
}
