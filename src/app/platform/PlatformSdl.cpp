// SDL2 back end: the window, its streaming texture, key and pointer events, the zenity file dialog and the
// error message box (SDL's, else zenity's).
#include "app/platform/PlatformInternal.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/VirtualKey.h"

namespace {

struct SdlState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
};

SdlState gSdl;

// SDL key symbols to the virtual-key codes of the control table; 0 = not delivered.
uint16_t VirtualKeyOf(SDL_Keycode sym, uint16_t modifiers) {
    // Key codes are unshifted: '?' arrives as '/' with Shift (or as '?' on layouts that have the key).
    if (sym == SDLK_QUESTION || (sym == SDLK_SLASH && (modifiers & KMOD_SHIFT))) return VirtualKey::Question;
    // Ctrl+Z and Ctrl+Y are undo and redo, never the letter's button.
    if ((modifiers & KMOD_CTRL) && sym == SDLK_z) return VirtualKey::Undo;
    if ((modifiers & KMOD_CTRL) && sym == SDLK_y) return VirtualKey::Redo;
    if (sym >= SDLK_a && sym <= SDLK_z) return uint16_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return uint16_t('0' + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return VirtualKey::Function(1 + (sym - SDLK_F1));
    switch (sym) {
    case SDLK_TAB: return VirtualKey::Tab;
    case SDLK_SPACE: return VirtualKey::Space;
    case SDLK_ESCAPE: return VirtualKey::Escape;
    case SDLK_KP_PLUS: return VirtualKey::Add;
    case SDLK_KP_MINUS: return VirtualKey::Subtract;
    case SDLK_PRINTSCREEN: return VirtualKey::PrintScreen;
    default: return 0;
    }
}

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool SdlInit() {
    // Without a display SDL falls back to an off-screen driver, and the program would run unseen until
    // a signal ends it. A driver chosen through SDL_VIDEODRIVER (a console, a test) is taken as it is.
    const bool driverChosen = EnvironmentSet("SDL_VIDEODRIVER");
    if (!driverChosen && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "lumenar: no display (DISPLAY and WAYLAND_DISPLAY are unset); use --headless to run "
                             "without a window\n");
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "lumenar: cannot open a window: %s; use --headless to run without one\n", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverChosen && driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
        SDL_Quit();
        std::fprintf(stderr, "lumenar: no usable display (only SDL's %s driver started); use --headless to run "
                             "without a window\n", driver);
        return false;
    }
    return true;
}

void SdlShutdown() { SDL_Quit(); }

bool SdlDisplaySize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool SdlOpenWindow(int clientWidth, int clientHeight, const char* caption) {
    gSdl.window = SDL_CreateWindow(caption, 0, 0, clientWidth, clientHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!gSdl.window) {
        std::fprintf(stderr, "lumenar: cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    gSdl.renderer = SDL_CreateRenderer(gSdl.window, -1, 0);
    if (!gSdl.renderer) gSdl.renderer = SDL_CreateRenderer(gSdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!gSdl.renderer) {
        std::fprintf(stderr, "lumenar: cannot create a renderer: %s\n", SDL_GetError());
        return false;
    }
    gSdl.texture = SDL_CreateTexture(gSdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     clientWidth, clientHeight);
    gSdl.width = clientWidth;
    gSdl.height = clientHeight;
    return gSdl.texture != nullptr;
}

void SdlCloseWindow() {
    if (gSdl.texture) SDL_DestroyTexture(gSdl.texture);
    if (gSdl.renderer) SDL_DestroyRenderer(gSdl.renderer);
    if (gSdl.window) SDL_DestroyWindow(gSdl.window);
    gSdl = SdlState{};
}

void SdlShow(const uint32_t* pixels, int width, int height) {
    if (!gSdl.texture) return;
    SDL_UpdateTexture(gSdl.texture, nullptr, pixels, width * 4);
    SDL_Rect whole{0, 0, width, height};
    SDL_RenderClear(gSdl.renderer);
    SDL_RenderCopy(gSdl.renderer, gSdl.texture, nullptr, &whole);   // unscaled, top left
    SDL_RenderPresent(gSdl.renderer);
}

void SdlPumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        WindowMessage m{Message::None, 0, 0, 0};
        switch (e.type) {
        case SDL_QUIT: m.kind = Message::Destroy; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            m.key = VirtualKeyOf(e.key.keysym.sym, e.key.keysym.mod);
            if (m.key) m.kind = e.type == SDL_KEYDOWN ? Message::KeyDown : Message::KeyUp;
            break;
        case SDL_MOUSEMOTION:
            m.kind = Message::MouseMove; m.x = int16_t(e.motion.x); m.y = int16_t(e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            m.x = int16_t(e.button.x); m.y = int16_t(e.button.y);
            if (e.button.button == SDL_BUTTON_LEFT) m.kind = down ? Message::LeftDown : Message::LeftUp;
            else if (e.button.button == SDL_BUTTON_RIGHT) m.kind = down ? Message::RightDown : Message::RightUp;
            break;
        }
        case SDL_DROPFILE:
            // Shift held at the drop merges the file as the next model.
            if (e.drop.file) PlatformPostDrop(e.drop.file, (SDL_GetModState() & KMOD_SHIFT) != 0);
            SDL_free(e.drop.file);
            break;
        default: break;
        }
        if (m.kind != Message::None) PlatformPostMessage(m);
    }
}

bool SdlMessageBox(const char* text) {
    // The error icon, no caption text, OK. SDL has no box on a display without a message system
    // ("No message system available"); zenity's box stands in for it.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "", text, gSdl.window) == 0) return true;
    return ZenityErrorBox(text);
}

}  // namespace

const PlatformBackEnd kSdlBackEnd = {
    .headless = false,
    .start = SdlInit,
    .stop = SdlShutdown,
    .displaySize = SdlDisplaySize,
    .openWindow = SdlOpenWindow,
    .closeWindow = SdlCloseWindow,
    .show = SdlShow,
    .pumpEvents = SdlPumpEvents,
    .openFileDialog = ZenityOpenFile,
    .messageBox = SdlMessageBox,
};
