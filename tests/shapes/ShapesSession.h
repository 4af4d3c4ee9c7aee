// Shared fixture of the shape-generator tests: the panel session with keys and profile set-ups.
#pragma once
#include "tests/panel/PanelSession.h"

#include <cmath>
#include <vector>

#include "shapes/PatchObjects.h"
#include "shapes/Profile.h"
#include "shapes/ProfileEditor.h"
#include "shapes/ProfileSurfaces.h"

constexpr uint16_t kKeyF2 = 0x71, kKeyF9 = 0x78, kKeyB = 'B', kKeyE = 'E', kKeyN = 'N', kKeyP = 'P', kKeyA = 'A';

class ShapesSession : public PanelSession {
protected:
    void SetUp() override {
        PanelSession::SetUp();
        SetProfile();
    }
    // Start-up state again, with the fixed profile.
    static void ResetSession() {
        ResetAllSubsystems();
        SetProfile();
    }
    static void SetProfile() {
        // A fixed profile: two S-shaped segments to the right of the origin.
        const int16_t points[8][2] = {{200, 40},  {300, 80},  {150, 160}, {260, 190},
                                      {240, 220}, {330, 260}, {180, 320}, {280, 380}};
        std::memcpy(gProfile.points, points, sizeof points);
    }
    // Presses "cur object" until it shows the state (starting from "file" through the cycle).
    static void ChooseObject(int source) {
        SetButtonState(Button::CurrentObject, (source + 5) % 6);
        Key(kKeyF2);
    }
    static std::vector<Vec3f> Vertices() {
        return std::vector<Vec3f>(gMesh.vertices, gMesh.vertices + gMesh.vertexCount);
    }
    static bool AllFinite() {
        for (uint32_t i = 0; i < gMesh.vertexCount; ++i) {
            const Vec3f& v = gMesh.vertices[i];
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
        }
        return true;
    }
    static bool SameBytes(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3f)) == 0;
    }
};
