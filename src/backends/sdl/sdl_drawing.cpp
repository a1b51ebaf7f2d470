// The window's drawing: the renderer chosen, the frame sent to its texture,
// enlarged crisp and smoothed to the 4:3 area, on the GPU or on the processor;
// with the monitor's look on, the reference's layers composed on the GPU, or
// the reference itself on the processor.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "backends/sdl/sdl_window_state.h"

namespace quexal {

bool IsSoftwareRasterizer(const std::string& glRenderer) {
    std::string name = glRenderer;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Mesa's llvmpipe, softpipe, swrast and OpenSWR; Apple's and Microsoft's
    // software renderers.
    for (const char* software :
         {"llvmpipe", "softpipe", "swrast", "swr ", "software", "basic render driver"})
        if (name.find(software) != std::string::npos) return true;
    return name == "swr";
}

bool SdlWindow::State::MakeFrameTexture() {
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
    uploaded = false;
    if (!frame) return false;
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    return true;
}

SDL_Renderer* SdlWindow::State::CreateRenderer() const {
    SDL_Renderer* r = SDL_CreateRenderer(
        window, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    return r ? r : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
}

bool SdlWindow::State::RasterizesOnProcessor() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (!SDL_GL_GetCurrentContext()) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name && IsSoftwareRasterizer(reinterpret_cast<const char*>(name));
}

// A GL rasterizer on the processor spends several cores on the two passes
// over the window's pixels. The processor's own scaling passes once, and
// SDL's software renderer then copies the picture straight into the window's
// framebuffer, which the display reads from shared memory.
bool SdlWindow::State::ChooseScaling(Scaling scaling) {
    onProcessor =
        scaling == Scaling::kProcessor || (scaling == Scaling::kChosen && RasterizesOnProcessor());
    SDL_RendererInfo info;
    if (!onProcessor ||
        (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0))
        return true;
    // A window has one renderer at a time.
    SDL_DestroyTexture(frame);
    frame = nullptr;
    SDL_DestroyRenderer(renderer);
    // SDL's own framebuffer for the window, not one drawn through GL again;
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    // Without it, the processor's picture goes through the first renderer.
    if (!renderer) renderer = CreateRenderer();
    if (!renderer) return false;
    const uint32_t format = SDL_GetWindowPixelFormat(window);
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
        format == SDL_PIXELFORMAT_BGR888)
        areaFormat = format;
    return MakeFrameTexture();
}

void SdlWindow::State::EnsureUpscaled(int columnMultiple, int rowMultiple) {
    int mx = columnMultiple, my = rowMultiple;
    if (maxTextureWidth > 0) mx = std::min(mx, maxTextureWidth / kScreenWidth);
    if (maxTextureHeight > 0) my = std::min(my, maxTextureHeight / kScreenHeight);
    mx = std::max(mx, 1);
    my = std::max(my, 1);
    if (upscaled && mx == upscaledColumns && my == multiple) return;
    if (upscaled) SDL_DestroyTexture(upscaled);
    upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kScreenWidth * mx, kScreenHeight * my);
    multiple = upscaled ? my : 0;
    upscaledColumns = upscaled ? mx : 0;
    if (!upscaled) return;
    SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(upscaled, SDL_BLENDMODE_NONE);
}

// Sends the frame texture the rows that changed since it was last sent; all
// of them once the DAC changed.
void SdlWindow::State::UploadFrame() {
    int first = 0, last = kScreenHeight - 1;
    if (uploaded && !staleDac) {
        if (staleFirst > staleLast) return;
        first = staleFirst;
        last = staleLast;
    }
    const SDL_Rect rows{0, first, kScreenWidth, last - first + 1};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame, &rows, &pixels, &pitch) != 0) return;
    if (crt && crtPicture) {
        uint32_t colours[256];
        crtPicture->Colours(drawDac.data(), colours);
        FramePixels(drawVram.data(), colours, first, rows.h, static_cast<uint8_t*>(pixels),
                    static_cast<size_t>(pitch));
    } else {
        FramePixels(drawVram.data(), drawDac.data(), first, rows.h, static_cast<uint8_t*>(pixels),
                    static_cast<size_t>(pitch));
    }
    SDL_UnlockTexture(frame);
    uploaded = true;
    staleFirst = kScreenHeight;
    staleLast = -1;
    staleDac = false;
}

// The frame enlarged into the render target, which the last copy smooths
// down to the area; without render targets, the frame itself, unsmoothed.
SDL_Texture* SdlWindow::State::ScaleOnRenderer(const PictureArea& to) {
    if (!frame) return nullptr;
    if (crt) LookFor(to, CrtPicture::Packing::kRedLow);
    UploadFrame();
    if (SDL_RenderTargetSupported(renderer)) {
        const int m = UpscaleMultiple(to.width, to.height);
        if (crt)
            EnsureUpscaled(crtPicture->SoftMultiple(), crtPicture->RowMultiple());
        else
            EnsureUpscaled(m, m);
    }
    if (!upscaled || SDL_SetRenderTarget(renderer, upscaled) != 0) return frame;
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return upscaled;
}

// A texture of the area's size for the processor's picture, in the window's
// own format; false if none can be had.
bool SdlWindow::State::EnsureArea(const PictureArea& to) {
    if (area && areaWidth == to.width && areaHeight == to.height) return true;
    if (area) SDL_DestroyTexture(area);
    if (crtPicture) crtPicture->ForgetDrawn();
    area =
        SDL_CreateTexture(renderer, areaFormat, SDL_TEXTUREACCESS_STREAMING, to.width, to.height);
    areaWidth = area ? to.width : 0;
    areaHeight = area ? to.height : 0;
    if (!area) return false;
    SDL_SetTextureScaleMode(area, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(area, SDL_BLENDMODE_NONE);
    return true;
}

// The area's finished picture; null if no texture of its size can be had.
SDL_Texture* SdlWindow::State::ScaleOnProcessor(const PictureArea& to) {
    if (!EnsureArea(to)) return nullptr;
    if (!scaler || scaler->Width() != to.width || scaler->Height() != to.height) {
        const bool redHigh =
            areaFormat == SDL_PIXELFORMAT_RGB888 || areaFormat == SDL_PIXELFORMAT_ARGB8888;
        scaler.emplace(
            to.width, to.height,
            redHigh ? PictureScaler::Packing::kRedHigh : PictureScaler::Packing::kRedLow);
    }
    if (crtPicture) crtPicture->ForgetDrawn();  // the sharp picture replaces the look's
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(area, nullptr, &pixels, &pitch) != 0) return nullptr;
    scaler->Scale(drawVram.data(), drawDac.data(), static_cast<uint32_t*>(pixels),
                  static_cast<size_t>(pitch) / sizeof(uint32_t));
    SDL_UnlockTexture(area);
    return area;
}

void SdlWindow::State::ToggleCrt() {
    crt = !crt;
    uploaded = false;  // the look has colours of its own
    redraw = true;
}

void SdlWindow::State::DropLookTextures() {
    if (overlay) SDL_DestroyTexture(overlay);
    if (glow) SDL_DestroyTexture(glow);
    overlay = glow = nullptr;
    crtPicture.reset();
}

// The look's reference for the area, made anew when its size or its packing
// changes, with the GPU's layer textures dropped to be made again.
CrtPicture& SdlWindow::State::LookFor(const PictureArea& to, CrtPicture::Packing packing) {
    if (!crtPicture || crtPicture->Width() != to.width || crtPicture->Height() != to.height ||
        crtPicture->PixelPacking() != packing) {
        DropLookTextures();
        crtPicture.emplace(to.width, to.height, CrtLook{}, packing);
        uploaded = false;
    }
    return *crtPicture;
}

// The area's texture keeps the look between frames: only the rows that
// changed are drawn again, into that part of it.
SDL_Texture* SdlWindow::State::LookOnProcessor(const PictureArea& to) {
    if (!EnsureArea(to)) return nullptr;
    const bool redHigh =
        areaFormat == SDL_PIXELFORMAT_RGB888 || areaFormat == SDL_PIXELFORMAT_ARGB8888;
    CrtPicture& look =
        LookFor(to, redHigh ? CrtPicture::Packing::kRedHigh : CrtPicture::Packing::kRedLow);
    const CrtPicture::RowSpan rows = look.ChangedRows(drawVram.data(), drawDac.data());
    if (rows.count == 0) return area;
    const SDL_Rect changed{0, rows.first, to.width, rows.count};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(area, &changed, &pixels, &pitch) != 0) {
        look.ForgetDrawn();
        return nullptr;
    }
    look.DrawRows(rows, static_cast<uint32_t*>(pixels),
                  static_cast<size_t>(pitch) / sizeof(uint32_t));
    SDL_UnlockTexture(area);
    return area;
}

// Over the picture just copied to the area: the lines and mask multiplied,
// then the glow added, as the reference composes them.
void SdlWindow::State::DrawLookLayers(const PictureArea& to) {
    if (!crtPicture) return;
    if (!overlay) {
        overlay = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                    to.width, to.height);
        if (!overlay) return;
        SDL_SetTextureScaleMode(overlay, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(overlay, SDL_BLENDMODE_MOD);
        SDL_UpdateTexture(overlay, nullptr, crtPicture->Overlay().data(),
                          to.width * static_cast<int>(sizeof(uint32_t)));
    }
    const bool newGlow = !glow;
    if (newGlow) {
        glow = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                 CrtPicture::kGlowWidth, CrtPicture::kGlowHeight);
        if (!glow) return;
        SDL_SetTextureScaleMode(glow, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(glow, SDL_BLENDMODE_ADD);
    }
    // The glow in fixed point, within a level of the reference's, made again
    // only when the frame changed, and sent only then.
    glowPixels.resize(size_t{CrtPicture::kGlowWidth} * CrtPicture::kGlowHeight);
    if (crtPicture->KeptGlowImageFixed(drawVram.data(), drawDac.data(), glowPixels.data()) ||
        newGlow)
        SDL_UpdateTexture(glow, nullptr, glowPixels.data(),
                          CrtPicture::kGlowWidth * static_cast<int>(sizeof(uint32_t)));
    const SDL_Rect dst{to.x, to.y, to.width, to.height};
    SDL_RenderCopy(renderer, overlay, nullptr, &dst);
    SDL_RenderCopy(renderer, glow, nullptr, &dst);
}

void SdlWindow::State::Draw() {
    redraw = false;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const PictureArea to = PictureAreaIn(outW, outH);
    SDL_Texture* source = nullptr;
    if (drawGraphics && to.width > 0 && to.height > 0) {
        if (onProcessor) source = crt ? LookOnProcessor(to) : ScaleOnProcessor(to);
        if (!source) source = ScaleOnRenderer(to);
    }
    // Text mode, and the bars beside the picture, are black. On the
    // processor's path only the bars are filled: the copy covers the rest.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (source && source == area) {
        const SDL_Rect bars[] = {{0, 0, outW, to.y},
                                 {0, to.y + to.height, outW, outH - to.y - to.height},
                                 {0, to.y, to.x, to.height},
                                 {to.x + to.width, to.y, outW - to.x - to.width, to.height}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
    } else {
        SDL_RenderClear(renderer);
    }
    const SDL_Rect dst{to.x, to.y, to.width, to.height};
    if (source) SDL_RenderCopy(renderer, source, nullptr, &dst);
    if (source && source != area && crt) DrawLookLayers(to);
    SDL_RenderPresent(renderer);
}

}  // namespace quexal
