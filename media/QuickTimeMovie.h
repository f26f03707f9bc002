// One movie or still-picture file opened through the movie toolbox: its size, time and tracks,
// its frames drawn into an offscreen or grabbed into an Image, and its sound exported.
#pragma once

#include "foundation/WideString.h"
#include "imaging/Image.h"
#include "platform/base/MacTypes.h"
#include "platform/quicktime/Movies.h"

// Told about a long export; supplied by its caller.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual void SetStatusText(const WideString& text) = 0;
    virtual bool IsCancelled() = 0;
    virtual void SetPercent(int percent) = 0;
};

// The sound format of an export; zeros keep the movie's own.
struct ExportSoundFormat {
    double sampleRate = 0.0;
    UInt32 sampleSize = 0;
    UInt32 channelCount = 0;
    OSType dataFormat = 0;
};

// Whether the movie toolbox is there, and its version (the high 16 bits of its Gestalt answer,
// 0 when there is none).
bool IsQuickTimeInstalled();
UInt16 GetQuickTimeVersion();

class QuickTimeMovie {
public:
    QuickTimeMovie();
    ~QuickTimeMovie();

    QuickTimeMovie(const QuickTimeMovie&) = delete;
    QuickTimeMovie& operator=(const QuickTimeMovie&) = delete;

    bool Close();
    // Opens the file; a movie held before is closed first. False, holding nothing, when the
    // file is missing or is no movie or picture the toolbox reads.
    bool OpenFile(const WideString& path);
    bool IsOpen() const { return movie_ != nullptr; }
    Movie GetMovie() const { return movie_; }

    TimeScale GetTimeScale() const;
    void SetTimeScale(TimeScale scale);
    TimeValue GetDuration() const;
    TimeValue GetTime() const;
    void SetTime(TimeValue value);
    void GetSize(int& width, int& height) const;
    void SetSize(int width, int height);
    bool HasVideo() const;
    bool HasSound() const;
    double GetFrameRate() const;
    bool GetSoundDescription(UInt8 (&description)[36]) const;
    bool GetVideoDescription(UInt8 (&description)[86]) const;

    // Draws the current frame into the caller's offscreen, into box when given (else the movie
    // box); false without a movie.
    bool DrawInto(GWorldPtr gworld, const Rect* box);
    // Renders the frame at time into image: rect (clipped to the movie box) or the whole frame,
    // at 24 bits (R, G, B) or 32 (R, G, B, A). False, with image unchanged, without a movie, for
    // another depth or when the clipped rectangle is empty.
    bool GrabFrame(TimeValue time, Image& image, const Rect* rect, UInt16 bitsPerPixel);

    // Opens the exporter of sound into memory for the format (each zero field keeping the
    // movie's own value, a zero data format meaning 'twos'): 8 or 16 bits, one or two channels;
    // 'sowt' is little-endian, 'twos' big-endian and 'raw ' 8-bit offset binary. False, with no
    // exporter held, when there is none or it cannot produce that format.
    bool SetExportSoundFormat(const ExportSoundFormat& format);
    // The sound from start for length (movie time units; 0, or more than is left, reads to the
    // end) in the format set before, as a new[] buffer of byteCount bytes that the caller
    // deletes. The audio position becomes start and advances by what was read, and newPosition,
    // when given, receives it. Null without a sound track, without a format set or when nothing
    // is left to read; a start outside the movie also leaves the position and newPosition alone.
    UInt8* ReadAudio(TimeValue start, TimeValue length, UInt32& byteCount, TimeValue* newPosition);
    bool ExportSoundToFile(const WideString& path, OSType fileType, UInt32 durationMs,
                           ProgressReporter* progress);

private:
    Track FindTrack(OSType mediaType, OSType characteristic) const;
    // The first `size` bytes of the track's first sample description.
    static bool ReadDescription(Track track, UInt8* description, Size size);
    // A cleared sound description of its own size, and the sound track's (cleared without one).
    static SoundDescription NewSoundDescription();
    SoundDescription CurrentSoundDescription() const;
    // Hands the description to the export component; false when it refuses it.
    static bool SetSampleDescription(ComponentInstanceRecord* component,
                                     const SoundDescription& description);

    Movie movie_ = nullptr;
    TimeValue audioPosition_ = 0;
    Handle dataHandle_ = nullptr;
    Handle resourceHandle_ = nullptr;
    ComponentInstanceRecord* exportComponent_ = nullptr;
    ProgressReporter* progress_ = nullptr;
};
