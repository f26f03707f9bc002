/*
 * Answers a program's questions about a movie or picture by passing them to a QuickTimeMovie and
 * converting the results into plain units. Times go through MovieTimeToMs and MsToMovieTime, which
 * clamp instead of overflowing. The two info methods copy raw QuickTime description records into
 * byte arrays and pick out fields by offset. Apart from that, a process-wide list holds numbered
 * entries that own their sources; it is reached through one accessor, and FindEntry keeps the ids
 * in it unique.
 */
#include "media/MediaSource.h"

#include "foundation/CFStringUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>

namespace {

constexpr double kMaxMs = 4294967295.0;

// Copies the value out because a byte array need not be aligned for T. The bytes are taken in host
// order, and the caller must keep offset plus the size of T within the array.
template <typename T> T Field(const UInt8* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The list is built on first use, so it does not depend on the order of static initialisation.
// Holding entries by pointer keeps the addresses given out by FindEntry and CreateEntry valid when
// the vector grows.
std::vector<std::unique_ptr<MediaSourceEntry>>& Entries() {
    static std::vector<std::unique_ptr<MediaSourceEntry>> entries;
    return entries;
}

} // namespace

UInt32 MovieTimeToMs(double value, TimeScale scale) {
    if (scale <= 0) {
        return 0;
    }
    // 1500 units at scale 600 are 2500 ms. Fractions are cut off, so a single unit at 600, 1.67
    // ms, becomes 1.
    const double ms = value / double(scale) * 1000.0;
    // Written as a negation so that a NaN also ends up as 0, together with negative times.
    if (!(ms > 0.0)) {
        return 0;
    }
    return ms >= kMaxMs ? UInt32(4294967295u) : UInt32(ms);
}

MediaSource::MediaSource() = default;

MediaSource::~MediaSource() = default;

// 2500 ms at scale 600 are 1500 units. Both directions truncate, so a round trip can lose a unit:
// 1 unit becomes 1 ms, which is 0.6 units and comes back as 0.
TimeValue MediaSource::MsToMovieTime(UInt32 milliseconds) {
    const double units = double(milliseconds) / 1000.0 * double(GetTimeScale());
    // A time the 32-bit movie time cannot hold is kept at its limit instead of wrapping.
    if (units >= 2147483647.0) {
        return TimeValue(2147483647);
    }
    // Milliseconds are unsigned, so only a negative time scale can lead here.
    if (units <= -2147483648.0) {
        return TimeValue(-2147483647 - 1);
    }
    return TimeValue(units);
}

UInt32 MediaSource::GetTimeMs() {
    return MovieTimeToMs(double(GetTime()), GetTimeScale());
}

QuickTimeSource::QuickTimeSource() {
    kind_ = kKind;
}

QuickTimeSource::~QuickTimeSource() = default;

// The path is replaced only on success, so after a failed attempt Path() still names the file
// opened last.
bool QuickTimeSource::Open(const WideString& path) {
    const bool opened = movie_.OpenFile(path);
    if (opened) {
        path_ = path;
        openState_ = kOpened;
    } else {
        openState_ = kOpenFailed;
    }
    return opened;
}

std::unique_ptr<MediaSource> QuickTimeSource::NewInstance() const {
    return std::make_unique<QuickTimeSource>();
}

// Tries the file on a separate movie, which leaves the one this source has open untouched.
bool QuickTimeSource::CanOpen(const WideString& path) {
    QuickTimeMovie probe;
    return probe.OpenFile(path);
}

void QuickTimeSource::GetSize(int& width, int& height) {
    movie_.GetSize(width, height);
}

void QuickTimeSource::SetSize(int width, int height) {
    movie_.SetSize(width, height);
}

bool QuickTimeSource::HasVideo() {
    return movie_.HasVideo();
}

bool QuickTimeSource::HasSound() {
    return movie_.HasSound();
}

TimeValue QuickTimeSource::GetDuration() {
    return movie_.GetDuration();
}

void QuickTimeSource::SetTimeScale(TimeScale scale) {
    movie_.SetTimeScale(scale);
}

TimeScale QuickTimeSource::GetTimeScale() {
    return movie_.GetTimeScale();
}

void QuickTimeSource::SetTime(TimeValue value) {
    movie_.SetTime(value);
}

TimeValue QuickTimeSource::GetTime() {
    return movie_.GetTime();
}

UInt32 QuickTimeSource::GetDurationMs() {
    return MovieTimeToMs(double(movie_.GetDuration()), movie_.GetTimeScale());
}

int QuickTimeSource::GetReserved() {
    return 0;
}

bool QuickTimeSource::GrabFrame(TimeValue time, Image& image, const Rect* rect,
                                UInt16 bitsPerPixel) {
    return movie_.GrabFrame(time, image, rect, bitsPerPixel);
}

// The request is stored before the movie is asked, so GetSoundFormat returns it even if the movie
// turns it down.
bool QuickTimeSource::SetSoundFormat(const SourceSoundFormat& format) {
    soundFormat_ = format;
    ExportSoundFormat exportFormat;
    exportFormat.sampleRate = format.sampleRate;
    exportFormat.sampleSize = format.sampleSize;
    exportFormat.channelCount = format.channels;
    // 'sowt' is QuickTime's code for little-endian PCM samples.
    exportFormat.dataFormat = 'sowt';
    return movie_.SetExportSoundFormat(exportFormat);
}

bool QuickTimeSource::GetSoundFormat(SourceSoundFormat& format) {
    format = soundFormat_;
    return true;
}

UInt8* QuickTimeSource::ReadAudio(TimeValue start, TimeValue length, UInt32& byteCount,
                                  TimeValue* newPosition) {
    return movie_.ReadAudio(start, length, byteCount, newPosition);
}

long QuickTimeSource::CountVideoSamples() {
    const OSType video = VideoMediaType;
    Movie movie = movie_.GetMovie();
    long samples = 0;
    TimeValue next = 0;
    // nextTimeEdgeOK lets the search match a sample starting exactly at time 0, which would
    // otherwise be passed over. The rate 0x10000 is 1.0 in fixed point and searches forward.
    GetMovieNextInterestingTime(movie, nextTimeMediaSample | nextTimeEdgeOK, 1, &video, 0, 0x10000,
                                &next, nullptr);
    while (next >= 0) {
        ++samples;
        const TimeValue at = next;
        // Without the edge flag the search moves past the current sample. For samples at 0, 20 and
        // 40 the count reaches 3, then the search from 40 gives -1 and the loop ends.
        GetMovieNextInterestingTime(movie, nextTimeMediaSample, 1, &video, at, 0x10000, &next,
                                    nullptr);
        if (next <= at) {
            break; // no later sample: the walk ends rather than repeating a time
        }
    }
    return samples;
}

// A missing video description returns before anything is written, so info then keeps its old
// contents.
bool QuickTimeSource::GetVideoInfo(VideoInfo& info) {
    UInt8 description[86];
    if (!movie_.GetVideoDescription(description)) {
        return false;
    }
    info.durationMs = GetDurationMs();
    info.frameRate = movie_.GetFrameRate();
    // Falls back to an average when the movie reports no rate: 300 samples over 6000 units at
    // scale 600 are 10 seconds, so 30 frames a second.
    if (info.frameRate == 0.0) {
        const double seconds = double(movie_.GetDuration()) / double(movie_.GetTimeScale());
        const long samples = CountVideoSamples();
        // A picture lasts no time: it has no rate.
        info.frameRate = seconds > 0.0 ? double(samples) / seconds : 0.0;
    }
    // Going through UInt16 prevents sign extension: a width of 40000 is stored as -25536 and comes
    // out as 40000 again.
    info.width = UInt32(UInt16(Field<SInt16>(description, offsetof(ImageDescription, width))));
    info.height = UInt32(UInt16(Field<SInt16>(description, offsetof(ImageDescription, height))));
    SInt16 depth = Field<SInt16>(description, offsetof(ImageDescription, depth));
    // Grey depths 33..40 stand for 1..8 bits.
    info.depth = UInt32(depth > 32 ? depth - 32 : depth);
    Str255 name;
    // The field is a 32-byte Pascal string whose first byte is its length, so the copy can be
    // passed on as a Str255.
    std::memcpy(name, description + offsetof(ImageDescription, name), 32);
    const WideString wide = PascalToWide(name);
    // codecName has 33 elements, so at most 32 characters leave room for the terminator.
    const size_t length = std::min<size_t>(wide.size(), 32);
    std::wmemcpy(info.codecName, wide.c_str(), length);
    info.codecName[length] = 0;
    return true;
}

bool QuickTimeSource::GetSoundInfo(SoundInfo& info) {
    UInt8 description[36];
    if (!movie_.GetSoundDescription(description)) {
        return false;
    }
    info.durationMs = GetDurationMs();
    const UInt32 rate = Field<UInt32>(description, offsetof(SoundDescription, sampleRate));
    // The shift drops the fraction of the 16.16 rate, then the division turns Hz into kHz: 44100
    // becomes 44.1.
    info.sampleRate = double(rate >> 16) / 1000.0;
    info.sampleSize = UInt32(Field<SInt16>(description, offsetof(SoundDescription, sampleSize)));
    info.channels = UInt32(Field<SInt16>(description, offsetof(SoundDescription, numChannels)));
    Str255 name;
    if (GetCompressionName(Field<OSType>(description, offsetof(SoundDescription, dataFormat)),
                           name) == noErr) {
        info.compressionName = PascalToWide(name);
    } else {
        info.compressionName = L"N/A";
    }
    return true;
}

// Refusing null means that Source() yields a real object for every valid index. Sources keep the
// order in which they were added.
bool MediaSourceEntry::AddSource(std::unique_ptr<MediaSource> source) {
    if (!source) {
        return false;
    }
    sources_.push_back(std::move(source));
    return true;
}

MediaSourceEntry* MediaSourceRegistry::FindEntry(SInt32 id) {
    for (const auto& entry : Entries()) {
        if (entry->Id() == id) {
            return entry.get();
        }
    }
    return nullptr;
}

// Null means that the id is taken, not that creation failed; FindEntry returns the existing entry.
// The list keeps ownership of the new one.
MediaSourceEntry* MediaSourceRegistry::CreateEntry(SInt32 id) {
    if (FindEntry(id)) {
        return nullptr;
    }
    Entries().push_back(std::make_unique<MediaSourceEntry>(id));
    return Entries().back().get();
}

size_t MediaSourceRegistry::EntryCount() {
    return Entries().size();
}
