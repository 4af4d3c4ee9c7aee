// Image files through SDL2_image: decoding PNG, JPEG, BMP and TGA for textures, and writing the
// client area as a PNG for screenshots.
#include "app/platform/PlatformInternal.h"

#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <cstdio>

namespace {

enum class ImageKind { Png, Jpeg, Bmp, Tga };

uint32_t ReadBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t ReadLittle32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// The picture size a file's header declares, read before decoding so that a small file cannot
// make the decoder ask for gigabytes. False when the header is too short to tell or names no size.
bool DeclaredSize(ImageKind kind, const std::vector<uint8_t>& bytes, int64_t* width, int64_t* height) {
    const uint8_t* b = bytes.data();
    const size_t n = bytes.size();
    switch (kind) {
    case ImageKind::Png:
        if (n < 24) return false;
        *width = ReadBig32(b + 16);
        *height = ReadBig32(b + 20);
        return true;
    case ImageKind::Bmp:
        if (n < 26) return false;
        *width = int32_t(ReadLittle32(b + 18));
        *height = int32_t(ReadLittle32(b + 22));
        if (*height < 0) *height = -*height;   // top-down pictures have a negative height
        return true;
    case ImageKind::Tga:
        if (n < 18) return false;
        *width = b[12] | b[13] << 8;
        *height = b[14] | b[15] << 8;
        return true;
    case ImageKind::Jpeg:
        // The first start-of-frame segment (markers C0 to CF but C4, C8 and CC) holds the size.
        for (size_t at = 2; at + 9 <= n;) {
            if (b[at] != 0xFF) return false;
            const uint8_t marker = b[at + 1];
            if (marker == 0xFF) { ++at; continue; }
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                *height = b[at + 5] << 8 | b[at + 6];
                *width = b[at + 7] << 8 | b[at + 8];
                return true;
            }
            at += 2 + size_t(b[at + 2] << 8 | b[at + 3]);
        }
        return false;
    }
    return false;
}

SDL_Surface* DecodeKind(ImageKind kind, SDL_RWops* source) {
    switch (kind) {
    case ImageKind::Png: return IMG_LoadPNG_RW(source);
    case ImageKind::Jpeg: return IMG_LoadJPG_RW(source);
    case ImageKind::Bmp: return IMG_LoadBMP_RW(source);
    case ImageKind::Tga: return IMG_LoadTGA_RW(source);
    }
    return nullptr;
}

}  // namespace

bool PlatformDecodeImage(const std::vector<uint8_t>& bytes, bool tgaByName, int maxSide, std::vector<uint32_t>* pixels,
                         int* width, int* height) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return false;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!source) return false;
    // PNG, JPEG and BMP are known by their first bytes whatever the name; TGA has no signature, so
    // only a file named .tga is read as one. Nothing else reaches a decoder.
    ImageKind kind;
    if (IMG_isPNG(source)) kind = ImageKind::Png;
    else if (IMG_isJPG(source)) kind = ImageKind::Jpeg;
    else if (IMG_isBMP(source)) kind = ImageKind::Bmp;
    else if (tgaByName) kind = ImageKind::Tga;
    else {
        SDL_RWclose(source);
        return false;
    }
    int64_t declaredWidth = 0, declaredHeight = 0;
    if (!DeclaredSize(kind, bytes, &declaredWidth, &declaredHeight) || declaredWidth < 1 || declaredHeight < 1 ||
        declaredWidth > maxSide || declaredHeight > maxSide) {
        SDL_RWclose(source);
        return false;
    }
    SDL_Surface* decoded = DecodeKind(kind, source);
    SDL_RWclose(source);
    if (!decoded) return false;
    // Alpha and colour keys are dropped: every pixel keeps its own colour.
    SDL_SetColorKey(decoded, SDL_FALSE, 0);
    SDL_SetSurfaceBlendMode(decoded, SDL_BLENDMODE_NONE);
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(decoded);
    if (!rgb) return false;
    bool ok = rgb->w >= 1 && rgb->h >= 1 && rgb->w <= maxSide && rgb->h <= maxSide && SDL_LockSurface(rgb) == 0;
    if (ok) {
        *width = rgb->w;
        *height = rgb->h;
        pixels->resize(size_t(rgb->w) * size_t(rgb->h));
        for (int y = 0; y < rgb->h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + size_t(y) * rgb->pitch);
            for (int x = 0; x < rgb->w; ++x) (*pixels)[size_t(y) * rgb->w + x] = row[x] & 0x00FFFFFFu;
        }
        SDL_UnlockSurface(rgb);
    }
    SDL_FreeSurface(rgb);
    return ok;
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height) {
    // The client area's 0x00RRGGBB words are the surface's pixels as they are; the top byte is unused.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGB888);
    if (!surface) return false;
    // Written beside the name and renamed when complete, so that the file never shows half written.
    const std::string part = path + ".part";
    bool ok = IMG_SavePNG(surface, part.c_str()) == 0;
    SDL_FreeSurface(surface);
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(part.c_str());
    return ok;
}
