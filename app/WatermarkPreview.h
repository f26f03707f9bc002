// The control of the watermark settings dialog that shows the watermark picture as it will look:
// scaled down to fit and centred over a grey ramp, blended with the current opacity, with the
// pixels of the key colour left out. A user pane drawn through an offscreen of its own size.
#pragma once

#include "imaging/Gradient.h"
#include "imaging/Image.h"
#include "platform/Owners.h"
#include "platform/events/CarbonEvents.h"
#include "ui/Control.h"

#include <memory>

class WatermarkPreview : public Control {
public:
    WatermarkPreview();
    ~WatermarkPreview() override;

    bool Create(Window* window, OSType signature, const Rect* bounds,
                const wchar_t* title) override;
    bool Destroy() override;
    bool OnAttach() override;

    // Shows a copy of the image (24-bit): scaled to fit the control, never enlarged. True.
    bool SetImage(const Image& image);
    // Clamped to 0..255.
    void SetOpacity(int opacity, bool redraw);
    // 0x00BBGGRR.
    void SetTransparentColor(UInt32 color, bool redraw);
    void SetUseTransparentColor(bool use, bool redraw);
    // Paints the backdrop and the picture into the offscreen and copies it to the window.
    bool Redraw() override;

    int GetOpacity() const { return opacity_; }
    UInt32 GetTransparentColor() const { return transparentColor_; }
    bool GetUseTransparentColor() const { return useTransparentColor_; }
    const Rect& GetDrawingRect() const { return drawingRect_; }
    const Image& GetDisplayImage() const { return display_; }
    // How often the mask was rebuilt (a key colour set again must not rebuild it).
    int GetMaskBuildCount() const { return maskBuilds_; }

private:
    void BuildMask();
    void Paint();
    static void DrawProc(ControlRef control, SInt16 part);
    static OSStatus RedrawHandler(EventHandlerCallRef call, EventRef event, void* userData);

    EventHandlerUPPOwner handlerProc_;
    EventHandlerRef handler_ = nullptr;
    ControlUserPaneDrawUPPOwner drawProc_;
    Image display_;
    Image source_;
    Gradient backdrop_;
    std::unique_ptr<UInt8[]> mask_;
    SInt32 maskCapacity_ = 0;
    SInt32 maskWidth_ = 0;
    SInt32 maskHeight_ = 0;
    GWorldOwner offscreen_;
    Rect drawingRect_{0, 0, 0, 0};
    SInt32 opacity_ = 255;
    UInt32 transparentColor_ = 0;
    bool useTransparentColor_ = false;
    int maskBuilds_ = 0;
};
