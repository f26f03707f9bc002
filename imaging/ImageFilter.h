// Named filters that change an Image in place, and the point filters among them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "platform/base/MacTypes.h"

class ImageFilter;
class Window;
class XmlNode;
class TextWriter;

// The listeners of one filter, called with the filter whose setting changed.
class ChangeNotifier {
public:
    using Callback = std::function<void(ImageFilter*)>;

    ChangeNotifier() = default;
    virtual ~ChangeNotifier() = default;

    void Add(Callback callback) { m_callbacks.push_back(std::move(callback)); }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // Calls every callback in order with the sender. False, calling nothing, while a
    // notification is running, when disabled or without callbacks.
    bool NotifyAll(ImageFilter* sender);

private:
    bool m_busy = false;
    bool m_enabled = true;
    std::vector<Callback> m_callbacks;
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

    void SetName(const WideString& name) { m_name = name; }
    const WideString& GetName() const { return m_name; }
    ChangeNotifier& GetNotifier() { return m_notifier; }

private:
    ChangeNotifier m_notifier;
    WideString m_name;
};

// Every pixel white when the average of its channels is above the threshold, else black.
class BlackWhiteFilter : public ImageFilter {
public:
    BlackWhiteFilter();
    std::unique_ptr<ImageFilter> Clone() const override;
    bool Apply(Image& image) override;
    void SetThreshold(int threshold) { m_threshold = threshold; }
    int GetThreshold() const { return m_threshold; }

private:
    int m_threshold = 100;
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
    UInt32 GetDepth() const { return m_depth; }

private:
    UInt32 m_depth = 8;
};
