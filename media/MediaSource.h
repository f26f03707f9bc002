// Media sources: inputs a movie can take pictures and sound from, opened by path, answering for
// their size, duration and time, rendering frames into an Image and delivering their audio.
// QuickTimeSource reads movies and pictures through a QuickTimeMovie. The process-wide registry
// keeps numbered entries, each with its list of sources.
#pragma once

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "media/QuickTimeMovie.h"
#include "platform/base/MacTypes.h"

#include <memory>
#include <vector>

// The sound format asked of a source; the fifth value is kept and returned, not applied.
struct SourceSoundFormat {
    double sampleRate = 0.0; // Hz
    UInt32 sampleSize = 0;   // bits
    UInt32 channels = 0;
    UInt32 extra = 0;
};

struct VideoInfo {
    UInt32 durationMs = 0;
    UInt32 width = 0;
    UInt32 height = 0;
    UInt32 depth = 0; // bits per pixel
    double frameRate = 0.0;
    wchar_t codecName[33] = {};
};

struct SoundInfo {
    UInt32 durationMs = 0;
    double sampleRate = 0.0; // kHz
    UInt32 sampleSize = 0;   // bits
    UInt32 channels = 0;
    WideString compressionName;
};

class MediaSource {
public:
    enum : SInt32 { kOpened = 0, kOpenFailed = 2 };

    MediaSource();
    virtual ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    virtual bool Open(const WideString& path) = 0;
    // A new, unopened source of the same class.
    virtual std::unique_ptr<MediaSource> NewInstance() const = 0;
    virtual void GetSize(int& width, int& height) = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual bool CanOpen(const WideString& path) = 0;
    virtual bool HasVideo() = 0;
    virtual bool HasSound() = 0;
    virtual TimeValue GetDuration() = 0;
    virtual void SetTimeScale(TimeScale scale) = 0;
    virtual TimeScale GetTimeScale() = 0;
    virtual void SetTime(TimeValue value) = 0;
    virtual TimeValue GetTime() = 0;
    // Milliseconds in the source's time units, truncated and kept within the 32-bit range.
    virtual TimeValue MsToMovieTime(UInt32 milliseconds);
    // The current time in milliseconds, kept within 0..4294967295 (0 without a time scale).
    virtual UInt32 GetTimeMs();
    virtual UInt32 GetDurationMs() = 0;
    virtual int GetReserved() = 0;
    virtual bool GrabFrame(TimeValue time, Image& image, const Rect* rect, UInt16 bitsPerPixel) = 0;
    virtual bool SetSoundFormat(const SourceSoundFormat& format) = 0;
    virtual bool GetSoundFormat(SourceSoundFormat& format) = 0;
    // An owned buffer (delete[]) of byteCount bytes, or null.
    virtual UInt8* ReadAudio(TimeValue start, TimeValue length, UInt32& byteCount,
                             TimeValue* newPosition) = 0;
    virtual bool GetVideoInfo(VideoInfo& info) = 0;
    virtual bool GetSoundInfo(SoundInfo& info) = 0;

    SInt32 Kind() const { return kind_; }
    SInt32 OpenState() const { return openState_; }
    const WideString& Path() const { return path_; }

protected:
    SInt32 kind_ = 0;
    SInt32 openState_ = kOpened;
    WideString path_;
};

class QuickTimeSource : public MediaSource {
public:
    static constexpr SInt32 kKind = 3;

    QuickTimeSource();
    ~QuickTimeSource() override;

    bool Open(const WideString& path) override;
    std::unique_ptr<MediaSource> NewInstance() const override;
    void GetSize(int& width, int& height) override;
    void SetSize(int width, int height) override;
    bool CanOpen(const WideString& path) override;
    bool HasVideo() override;
    bool HasSound() override;
    TimeValue GetDuration() override;
    void SetTimeScale(TimeScale scale) override;
    TimeScale GetTimeScale() override;
    void SetTime(TimeValue value) override;
    TimeValue GetTime() override;
    UInt32 GetDurationMs() override;
    int GetReserved() override;
    bool GrabFrame(TimeValue time, Image& image, const Rect* rect, UInt16 bitsPerPixel) override;
    bool SetSoundFormat(const SourceSoundFormat& format) override;
    bool GetSoundFormat(SourceSoundFormat& format) override;
    UInt8* ReadAudio(TimeValue start, TimeValue length, UInt32& byteCount,
                     TimeValue* newPosition) override;
    bool GetVideoInfo(VideoInfo& info) override;
    bool GetSoundInfo(SoundInfo& info) override;

private:
    // Video samples counted through the movie's interesting times, from 0.
    long CountVideoSamples();

    SourceSoundFormat soundFormat_;
    QuickTimeMovie movie_;
};

// Milliseconds of `value` units at `scale` units a second, kept within 0..4294967295; 0 for a
// scale that is not positive.
UInt32 MovieTimeToMs(double value, TimeScale scale);

class MediaSourceEntry {
public:
    explicit MediaSourceEntry(SInt32 id) : id_(id) {}
    MediaSourceEntry(const MediaSourceEntry&) = delete;
    MediaSourceEntry& operator=(const MediaSourceEntry&) = delete;

    // Takes the source; false for a null one.
    bool AddSource(std::unique_ptr<MediaSource> source);
    SInt32 Id() const { return id_; }
    size_t SourceCount() const { return sources_.size(); }
    MediaSource* Source(size_t index) const { return sources_[index].get(); }

private:
    std::vector<std::unique_ptr<MediaSource>> sources_;
    SInt32 id_;
};

// The process-wide list of entries, in the order created; they live until the process ends.
class MediaSourceRegistry {
public:
    static MediaSourceEntry* FindEntry(SInt32 id);
    // A new entry, or null when one with the id exists.
    static MediaSourceEntry* CreateEntry(SInt32 id);
    static size_t EntryCount();
};
