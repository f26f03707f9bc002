// Named filters that change an Image in place, and the point filters among them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "platform/base/MacTypes.h"

class ImageFilter;
struct FilterSettingsControls;
class Window;
class XmlNode;
class TextWriter;

// The listeners of one filter, called with the filter whose setting changed.
class ChangeNotifier {
public:
    using Callback = std::function<void(ImageFilter*)>;

    ChangeNotifier() = default;
    virtual ~ChangeNotifier() = default;

    void Add(Callback callback) { callbacks_.push_back(std::move(callback)); }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Calls every callback in order with the sender. False, calling nothing, while a
    // notification is running, when disabled or without callbacks.
    bool NotifyAll(ImageFilter* sender);

private:
    bool busy_ = false;
    bool enabled_ = true;
    std::vector<Callback> callbacks_;
};

class ImageFilter {
public:
    ImageFilter() = default;
    virtual ~ImageFilter() = default;

    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

    // A new filter of the same class with the same settings, owned by the caller.
    virtual std::unique_ptr<ImageFilter> Clone() const = 0;
    // Changes the image in place; true.
    virtual bool Apply(Image& image);
    // The filter's own settings controls in a dialog window, and its XML attributes.
    virtual bool CreateControls(Window* window, Point origin);
    virtual bool DisposeControls();
    virtual bool HandleControl(UInt32 controlId);
    virtual bool QueryFlag1() const { return false; }
    virtual bool QueryFlag2() const { return false; }
    virtual bool ReadXmlAttributes(void* context, const XmlNode& element);
    virtual bool WriteXmlAttributes(TextWriter& stream);

    // Makes the window n pixels taller.
    static bool GrowWindow(Window* window, int n);

    void SetName(const WideString& name) { name_ = name; }
    const WideString& GetName() const { return name_; }
    ChangeNotifier& GetNotifier() { return notifier_; }

private:
    ChangeNotifier notifier_;
    WideString name_;
};

// Every pixel white when the average of its channels is above the threshold, else black.
class BlackWhiteFilter : public ImageFilter {
public:
    BlackWhiteFilter();
    ~BlackWhiteFilter() override;
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
    void SetThreshold(int threshold) { threshold_ = threshold; }
    int GetThreshold() const { return threshold_; }

    // A "Threshold:" label, a field (id 1002) and a slider (id 1001, 0..255) below the origin,
    // the window grown by 100 pixels.
    bool CreateControls(Window* window, Point origin) override;
    bool DisposeControls() override;
    // 1001 and 1002 are handled; any other id is not.
    bool HandleControl(UInt32 controlId) override;
    // The field's number, brought into 0..255 (the field shows the corrected number), becomes
    // the threshold; the listeners hear of a change; the slider follows.
    void OnThresholdEdited();
    // The slider's value becomes the threshold; the listeners hear of a change; the field
    // follows.
    void OnThresholdSlider();
    // The attribute "threshold", when the element has it, becomes the threshold (0 when it is
    // not a number).
    bool ReadXmlAttributes(void* context, const XmlNode& element) override;
    // Writes " threshold=" and the threshold; the caller closes the attribute and the element.
    bool WriteXmlAttributes(TextWriter& stream) override;

private:
    int threshold_ = 100;
    std::unique_ptr<FilterSettingsControls> controls_;
};

// Every pixel becomes the grey (3 red + 4 green + 2 blue) / 9.
class GrayscaleFilter : public ImageFilter {
public:
    GrayscaleFilter();
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
};

// Reduces the colours to what a QuickDraw offscreen of 8 bits (the default 256-colour table) or
// 16 bits (5 bits a channel) holds.
class ColorDepthFilter : public ImageFilter {
public:
    ColorDepthFilter();
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
    // 8 or 16; other values are refused and the depth stays.
    void SetDepth(UInt32 depth);
    UInt32 GetDepth() const { return depth_; }

private:
    UInt32 depth_ = 8;
};
