/*
 * Opens one movie through QuickTime and answers questions about it, draws or grabs its frames and
 * exports its sound. OpenFile fills movie_, and the methods that need a movie test it first and
 * fail or return zero when it is null. Sound leaves by two paths: SetExportSoundFormat keeps an
 * open exporter that ReadAudio then uses to export stretches into memory, while ExportSoundToFile
 * opens an exporter of its own for a single run. Both build their format from the first sound
 * track's description, so a movie must be open before a format is set. Close releases the
 * exporter, the movie and the handles.
 */
#include "media/QuickTimeMovie.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "foundation/Paths.h"
#include "platform/Owners.h"
#include "platform/events/CarbonEvents.h"
#include "platform/files/Files.h"
#include "platform/process/Gestalt.h"
#include "platform/quicktime/ExportComponents.h"
#include "platform/resources/MacMemory.h"
#include "platform/sound/Sound.h"

bool IsQuickTimeInstalled() {
    SInt32 response = 0;
    return Gestalt(gestaltQuickTime, &response) == noErr;
}

// The answer carries the version in its high half: 0x07608000 gives 0x0760. The cast to UInt32
// comes before the shift so that a set top bit is not spread as a sign.
UInt16 GetQuickTimeVersion() {
    SInt32 response = 0;
    if (Gestalt(gestaltQuickTime, &response) != noErr) {
        return 0;
    }
    return UInt16(UInt32(response) >> 16);
}

// EnterMovies is paired with the ExitMovies in the destructor, so each object holds its own claim
// on the toolbox for as long as it lives.
QuickTimeMovie::QuickTimeMovie() {
    EnterMovies();
}

// Close has to run before ExitMovies, because the movie and the exporter are disposed of through
// the toolbox that ExitMovies leaves.
QuickTimeMovie::~QuickTimeMovie() {
    Close();
    ExitMovies();
}

// Each member is set to null before its old value is released, so a second Close, or the
// destructor after a Close, finds nothing left to release.
bool QuickTimeMovie::Close() {
    ComponentOwner(std::exchange(exportComponent_, nullptr)).reset();
    if (movie_) {
        MovieOwner(std::exchange(movie_, nullptr)).reset();
        // Reading the toolbox error also clears it, so an error from disposing of the movie is not
        // picked up by the next GetMoviesError, such as the one in ReadDescription.
        GetMoviesError();
    }
    HandleOwner(std::exchange(dataHandle_, nullptr)).reset();
    HandleOwner(std::exchange(resourceHandle_, nullptr)).reset();
    audioPosition_ = 0;
    return true;
}

bool QuickTimeMovie::OpenFile(const WideString& path) {
    // One object holds one movie: a movie opened before is released, not leaked.
    Close();
    const FSSpec spec = PathToFSSpec(path);
    short refNum = 0;
    if (OpenMovieFile(&spec, &refNum, fsRdPerm) != noErr) {
        return false;
    }
    // A resource id of 0 asks for the first movie in the file.
    short resId = 0;
    Movie movie = nullptr;
    const OSErr made = NewMovieFromFile(&movie, refNum, &resId, nullptr, newMovieActive, nullptr);
    // The file reference is needed only while the movie is made, so it is closed whether or not
    // that worked.
    CloseMovieFile(refNum);
    if (made != noErr || !movie) {
        return false;
    }
    SetMovieProgressProc(movie, nullptr, 0);
    // The member is set only once everything has succeeded; after a failure it stays null from the
    // Close above.
    movie_ = movie;
    return true;
}

// Units per second, and 0 without a movie, so a caller that divides by it must check first.
TimeScale QuickTimeMovie::GetTimeScale() const {
    return movie_ ? GetMovieTimeScale(movie_) : 0;
}

void QuickTimeMovie::SetTimeScale(TimeScale scale) {
    if (movie_) {
        SetMovieTimeScale(movie_, scale);
    }
}

TimeValue QuickTimeMovie::GetDuration() const {
    return movie_ ? GetMovieDuration(movie_) : 0;
}

TimeValue QuickTimeMovie::GetTime() const {
    return movie_ ? GetMovieTime(movie_, nullptr) : 0;
}

// The value counts in the movie's own time scale: at 600 units per second, 1500 is 2.5 seconds.
void QuickTimeMovie::SetTime(TimeValue value) {
    if (movie_) {
        SetMovieTimeValue(movie_, value);
    }
}

void QuickTimeMovie::GetSize(int& width, int& height) const {
    width = height = 0;
    if (!movie_) {
        return;
    }
    Rect box;
    GetMovieBox(movie_, &box);
    width = box.right - box.left;
    height = box.bottom - box.top;
}

// The top left corner stays where it is and only the far edges move: with left at 10, a width of
// 320 puts right at 330. The edges are 16-bit, so the sums must fit in a short.
void QuickTimeMovie::SetSize(int width, int height) {
    if (!movie_) {
        return;
    }
    Rect box;
    GetMovieBox(movie_, &box);
    box.right = short(box.left + width);
    box.bottom = short(box.top + height);
    SetMovieBox(movie_, &box);
}

// Looks first for a track of exactly this media type, then falls back to the first track with the
// characteristic, which also finds media of another type that can be seen or heard. Null when
// neither search finds one.
Track QuickTimeMovie::FindTrack(OSType mediaType, OSType characteristic) const {
    if (!movie_) {
        return nullptr;
    }
    const long count = GetMovieTrackCount(movie_);
    // Toolbox track indexes start at 1, so the loop runs up to and including count.
    for (long i = 1; i <= count; ++i) {
        Track track = GetMovieIndTrack(movie_, i);
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(track), &type, nullptr, nullptr);
        if (type == mediaType) {
            return track;
        }
    }
    return GetMovieIndTrackType(movie_, 1, characteristic, movieTrackCharacteristic);
}

// Goes by media type alone, without the fallback on a characteristic that FindTrack has. A movie
// can therefore answer false here and still yield a track there.
bool QuickTimeMovie::HasVideo() const {
    if (!movie_) {
        return false;
    }
    const long count = GetMovieTrackCount(movie_);
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(movie_, i)), &type, nullptr,
                                   nullptr);
        if (type == VideoMediaType || type == MPEGMediaType) {
            return true;
        }
    }
    return false;
}

// Counts only tracks of the sound media type; sound carried inside a track of another type does
// not make this true.
bool QuickTimeMovie::HasSound() const {
    if (!movie_) {
        return false;
    }
    const long count = GetMovieTrackCount(movie_);
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(movie_, i)), &type, nullptr,
                                   nullptr);
        if (type == SoundMediaType) {
            return true;
        }
    }
    return false;
}

// MPEG media are asked for their rate, as their sample count does not give it; for other media it
// is the average number of samples per second.
double QuickTimeMovie::GetFrameRate() const {
    if (!movie_) {
        return 0.0;
    }
    Track track =
        GetMovieIndTrackType(movie_, 1, kCharacteristicHasVideoFrameRate, movieTrackCharacteristic);
    Media media = GetTrackMedia(track);
    if (!media) {
        return 0.0;
    }
    if (MediaHasCharacteristic(media, kCharacteristicIsAnMPEGTrack)) {
        // An MPEG track knows its rate once primed: one task over an empty box, then the box
        // and the offscreen as they were.
        Rect box;
        GetMovieBox(movie_, &box);
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetMovieGWorld(movie_, &port, &device);
        // With an empty box the task has no area to draw into, so priming the track does not show
        // on screen.
        const Rect empty = {0, 0, 0, 0};
        SetMovieBox(movie_, &empty);
        MoviesTask(movie_, 0);
        SetMovieBox(movie_, &box);
        SetMovieGWorld(movie_, port, device);
        Fixed rate = 0;
        Size size = sizeof rate;
        if (MediaGetPublicInfo(GetMediaHandler(media), 'orat', &rate, &size) != noErr) {
            return 0.0;
        }
        // The rate is 16.16 fixed point: 0x001E0000 is 1966080, and divided by 65536 that is 30.0.
        return double(rate) / 65536.0;
    }
    const long samples = GetMediaSampleCount(media);
    const TimeValue duration = GetMediaDuration(media);
    // A still picture has one sample lasting no time: no frame rate.
    if (samples <= 0 || duration <= 0) {
        return 0.0;
    }
    // The duration is in media time units, so the media's scale is used and not the movie's: 300
    // samples over 6000 units at 600 per second give 300 * 600 / 6000 = 30. Starting from a double
    // keeps the product from overflowing and the fraction from being lost.
    return double(samples) * GetMediaTimeScale(media) / duration;
}

namespace {

// Installed on the movie while a sound export runs; refcon is the reporter.
OSErr ExportProgress(Movie, short message, short, Fixed percentDone, long refcon) {
    auto* progress = reinterpret_cast<ProgressReporter*>(refcon);
    if (!progress) {
        return noErr;
    }
    // A cancel is tested before any work and again at the end, since the events taken in between
    // may have brought it about. The error returned stops the export, and ExportSoundToFile then
    // reports false.
    if (progress->IsCancelled()) {
        return userCanceledErr;
    }
    if (message == movieProgressUpdatePercent) {
        // A long export runs on the main thread: the windows keep drawing and taking input.
        EventRecord event;
        WaitNextEvent(mDownMask, &event, 0, nullptr);
        WaitNextEvent(keyDownMask, &event, 0, nullptr);
        // percentDone is a 16.16 fraction of 1: 0x8000 is one half, and 32768 * 100 >> 16 gives
        // 50.
        progress->SetPercent(int((SInt64(percentDone) * 100) >> 16));
    }
    return progress->IsCancelled() ? OSErr(userCanceledErr) : OSErr(noErr);
}

} // namespace

bool QuickTimeMovie::GetSoundDescription(UInt8 (&description)[36]) const {
    return ReadDescription(FindTrack(SoundMediaType, AudioMediaCharacteristic), description, 36);
}

bool QuickTimeMovie::GetVideoDescription(UInt8 (&description)[86]) const {
    // An MPEG track met before any video track stands for the movie's pictures: its description
    // is made up of the movie box's size and the name "MPEG".
    const long count = movie_ ? GetMovieTrackCount(movie_) : 0;
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(movie_, i)), &type, nullptr,
                                   nullptr);
        if (type == VideoMediaType) {
            // A real video track comes first, so its own sample description is read below instead
            // of a made-up one.
            break;
        }
        if (type == MPEGMediaType) {
            ImageDescription synthetic;
            std::memset(&synthetic, 0, sizeof synthetic);
            Rect box;
            GetMovieBox(movie_, &box);
            synthetic.width = SInt16(box.right - box.left);
            synthetic.height = SInt16(box.bottom - box.top);
            static const char kName[] = "MPEG";
            // The name is a Pascal string: a length byte, here 4 because the terminating zero is
            // not counted, followed by the characters.
            synthetic.name[0] = UInt8(sizeof kName - 1);
            std::memcpy(synthetic.name + 1, kName, sizeof kName - 1);
            std::memcpy(description, &synthetic, sizeof synthetic);
            return true;
        }
    }
    return ReadDescription(FindTrack(VideoMediaType, VisualMediaCharacteristic), description, 86);
}

// The toolbox call returns no result, so success is judged by GetMoviesError and by the size the
// handle has grown to. A description shorter than size is refused and the caller's buffer is left
// untouched; a longer one is cut off at size.
bool QuickTimeMovie::ReadDescription(Track track, UInt8* description, Size size) {
    if (!track) {
        return false;
    }
    const HandleOwner handle(NewHandleClear(0));
    if (!handle) {
        return false;
    }
    GetMediaSampleDescription(GetTrackMedia(track), 1, handle.get());
    const bool ok = GetMoviesError() == noErr && GetHandleSize(handle.get()) >= size;
    if (ok) {
        std::memcpy(description, *handle.get(), std::size_t(size));
    }
    return ok;
}

// Points the movie at the caller's offscreen for one update, then puts back its box, its port and
// the current port. The movie is left active.
bool QuickTimeMovie::DrawInto(GWorldPtr gworld, const Rect* box) {
    if (!movie_) {
        return false;
    }
    // The current port and the movie's own port are separate states, and both are changed below,
    // so both are saved.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr moviePort = nullptr;
    GDHandle movieDevice = nullptr;
    GetMovieGWorld(movie_, &moviePort, &movieDevice);
    Rect savedBox;
    GetMovieBox(movie_, &savedBox);
    if (box) {
        SetMovieBox(movie_, box);
    }
    SetGWorld(gworld, nullptr);
    SetMovieGWorld(movie_, gworld, nullptr);
    SetMovieActive(movie_, true);
    // UpdateMovie marks the whole movie as needing a redraw, and the drawing happens in
    // MoviesTask. Without the mark, a frame that has not changed might not be drawn into the new
    // port.
    UpdateMovie(movie_);
    MoviesTask(movie_, 0);
    SetMovieBox(movie_, &savedBox);
    SetMovieGWorld(movie_, moviePort, movieDevice);
    SetGWorld(savedPort, savedDevice);
    return true;
}

// Renders the whole frame into a temporary 32-bit offscreen, then copies out the wanted area at
// the depth asked for. The movie's time is left at the given time.
bool QuickTimeMovie::GrabFrame(TimeValue time, Image& image, const Rect* rect,
                               UInt16 bitsPerPixel) {
    if (!movie_ || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return false;
    }
    Rect box;
    GetMovieBox(movie_, &box);
    // Moves the box to the origin at the same size, so that movie coordinates equal pixel
    // coordinates in the offscreen. Rect lists top, left, bottom, right: {10, 20, 250, 340}
    // becomes {0, 0, 240, 320}.
    box = {0, 0, short(box.bottom - box.top), short(box.right - box.left)};
    SetMovieBox(movie_, &box);
    if (box.right <= 0 || box.bottom <= 0) {
        return false;
    }
    // The part of the rectangle inside the frame.
    Rect area = box;
    // In a frame 320 wide and 240 high, a rectangle {-10, -10, 50, 100} is cut to {0, 0, 50, 100}.
    // One wholly outside ends up with crossed edges and is refused.
    if (rect) {
        area.top = std::max(rect->top, box.top);
        area.left = std::max(rect->left, box.left);
        area.bottom = std::min(rect->bottom, box.bottom);
        area.right = std::min(rect->right, box.right);
        if (area.right <= area.left || area.bottom <= area.top) {
            return false;
        }
    }

    GWorldOwner frame;
    // The offscreen is 32 bits deep even for a 24-bit result, so the copy loop has a single source
    // layout to handle.
    if (NewGWorld(frame.out(), 32, &box, nullptr, nullptr, 0) != noErr) {
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr moviePort = nullptr;
    GDHandle movieDevice = nullptr;
    GetMovieGWorld(movie_, &moviePort, &movieDevice);
    SetMovieGWorld(movie_, frame.get(), nullptr);
    SetMovieActive(movie_, true);
    // The time must be set before the update, or the frame of the old time would be drawn.
    SetMovieTimeValue(movie_, time);
    UpdateMovie(movie_);
    MoviesTask(movie_, 0);
    SetMovieGWorld(movie_, moviePort, movieDevice);
    SetGWorld(savedPort, savedDevice);

    const UInt32 width = UInt32(area.right - area.left);
    const UInt32 height = UInt32(area.bottom - area.top);
    const UInt32 bytes = bitsPerPixel / 8u;
    // The first factor is widened so that the whole product is computed as size_t.
    std::unique_ptr<UInt8[]> buffer(new (std::nothrow) UInt8[std::size_t(width) * height * bytes]);
    if (!buffer) {
        return false;
    }
    PixMapHandle pixMap = GetGWorldPixMap(frame.get());
    // The pixels must stay locked while base is in use, since an unlocked pixel map may move in
    // memory.
    LockPixels(pixMap);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    UInt8* to = buffer.get();
    for (UInt32 y = 0; y < height; ++y) {
        // Rows are stepped by rowBytes, which may be more than the width times 4. With top 2, left
        // 8 and 1296 bytes per row, the first pixel is at 2 * 1296 + 8 * 4 = 2624.
        const UInt8* from =
            base + std::size_t(area.top + y) * rowBytes + std::size_t(area.left) * 4;
        for (UInt32 x = 0; x < width; ++x, from += 4, to += bytes) {
            // A source pixel holds alpha, red, green, blue; the result puts the colours first and,
            // at 32 bits, the alpha last.
            to[0] = from[1];
            to[1] = from[2];
            to[2] = from[3];
            if (bytes == 4) {
                to[3] = from[0];
            }
        }
    }
    UnlockPixels(pixMap);
    return image.Create(width, height, bitsPerPixel, std::move(buffer));
}

SoundDescription QuickTimeMovie::NewSoundDescription() {
    SoundDescription description;
    std::memset(&description, 0, sizeof description);
    description.descSize = sizeof description;
    return description;
}

// An all-zero description means there is no sound track to read. The copy relies on
// SoundDescription being no larger than the 36 bytes fetched.
SoundDescription QuickTimeMovie::CurrentSoundDescription() const {
    SoundDescription current;
    std::memset(&current, 0, sizeof current);
    UInt8 bytes[36];
    if (GetSoundDescription(bytes)) {
        std::memcpy(&current, bytes, sizeof current);
    }
    return current;
}

// The exporter takes the description in a handle, so it is copied into a temporary one that is
// freed on return.
bool QuickTimeMovie::SetSampleDescription(ComponentInstanceRecord* component,
                                          const SoundDescription& description) {
    const HandleOwner handle(NewHandleClear(sizeof description));
    if (!handle) {
        return false;
    }
    std::memcpy(*handle.get(), &description, sizeof description);
    return MovieExportSetSampleDescription(component, handle.get(), SoundMediaType) == noErr;
}

bool QuickTimeMovie::SetExportSoundFormat(const ExportSoundFormat& format) {
    // The old exporter goes first, so every failure below leaves none held and ReadAudio cannot go
    // on with an earlier format.
    ComponentOwner(std::exchange(exportComponent_, nullptr)).reset();
    // A subtype of 0 matches any. The same bit as flag and as mask demands an exporter that can
    // write to a handle, which ReadAudio depends on.
    ComponentDescription looking = {MovieExportType, 0, SoundMediaManufacturer,
                                    canMovieExportHandles, canMovieExportHandles};
    Component found = FindNextComponent(nullptr, &looking);
    ComponentOwner component;
    if (!found || OpenAComponent(found, component.out()) != noErr || !component) {
        return false;
    }
    const SoundDescription current = CurrentSoundDescription();
    SoundDescription wanted = NewSoundDescription();
    wanted.sampleSize = format.sampleSize ? SInt16(format.sampleSize) : current.sampleSize;
    // The integer part of the rate as 16.16 fixed point; what it cannot hold is refused below.
    const bool rateFits =
        format.sampleRate == 0.0 || (format.sampleRate >= 1.0 && format.sampleRate < 65536.0);
    // 44100.0 becomes 44100 << 16, or 0xAC440000, which fits only because the field is unsigned. A
    // rate outside the range is never converted; the movie's rate fills the field until the test
    // below refuses the request.
    wanted.sampleRate =
        format.sampleRate != 0.0 && rateFits ? UInt32(format.sampleRate) << 16 : current.sampleRate;
    wanted.numChannels = format.channelCount ? SInt16(format.channelCount) : current.numChannels;
    wanted.dataFormat = format.dataFormat ? format.dataFormat : OSType('twos');
    // The exporter refuses what it cannot produce; a refused format is no format.
    if (!rateFits || format.sampleSize > 32 || format.channelCount > 2 ||
        !SetSampleDescription(component.get(), wanted)) {
        return false;
    }
    // Only an exporter that took the format is handed to the member; on the earlier returns the
    // local owner closes it.
    exportComponent_ = component.release();
    return true;
}

UInt8* QuickTimeMovie::ReadAudio(TimeValue start, TimeValue length, UInt32& byteCount,
                                 TimeValue* newPosition) {
    byteCount = 0;
    Track track =
        movie_ ? GetMovieIndTrackType(movie_, 1, AudioMediaCharacteristic, movieTrackCharacteristic)
               : nullptr;
    if (!track) {
        return nullptr;
    }
    const TimeValue duration = GetMovieDuration(movie_);
    // A start equal to the duration is allowed: nothing is left to read, but the position still
    // moves there.
    if (start < 0 || start > duration) {
        return nullptr;
    }
    audioPosition_ = start;
    const TimeValue rest = duration - start;
    // With a duration of 6000 and a start of 5000, a length of 2000 is cut to 1000, and a length
    // of 0 or less also gives 1000.
    const TimeValue span = length > 0 ? std::min(length, rest) : rest;
    UInt8* result = nullptr;
    // With nothing to read or no exporter set, no handle is made, and the null skips the export
    // below.
    const HandleOwner owned(span > 0 && exportComponent_ ? NewHandle(0) : nullptr);
    Handle data = owned.get();
    if (data && MovieExportToHandle(exportComponent_, data, movie_, track, start, span) == noErr) {
        SoundComponentData info;
        unsigned long frames = 0;
        unsigned long offset = 0;
        // The export yields a sound resource, header first. Parsing it gives the sample format,
        // the number of frames and the offset at which the samples begin.
        if (ParseSndHeader(reinterpret_cast<SndListHandle>(data), &info, &frames, &offset) ==
                noErr &&
            frames <= 0xFFFFFFFFul / (UInt32(info.numChannels) * UInt32(info.sampleSize / 8))) {
            // Frames times channels times bytes per sample: 44100 stereo frames of 16 bits take
            // 44100 * 2 * 2 = 176400 bytes. The division above has already made sure the product
            // fits the 32-bit byteCount.
            const std::size_t size =
                std::size_t(frames) * std::size_t(info.numChannels) * (info.sampleSize / 8);
            result = new (std::nothrow) UInt8[size ? size : 1];
            if (result) {
                std::memcpy(result, *data + offset, size);
                byteCount = UInt32(size);
                // The position advances only when the samples were delivered; after a failed
                // export or allocation it stays at start.
                audioPosition_ = start + span;
            }
        }
    }
    if (newPosition) {
        *newPosition = audioPosition_;
    }
    return result;
}

// Exports the whole movie when durationMs is 0, otherwise only its first durationMs milliseconds.
// Blocks until the export ends; false on failure or when progress cancels it.
bool QuickTimeMovie::ExportSoundToFile(const WideString& path, OSType fileType, UInt32 durationMs,
                                       ProgressReporter* progress) {
    if (!movie_) {
        return false;
    }
    ComponentOwner component;
    if (OpenADefaultComponent(MovieExportType, fileType, component.out()) != noErr || !component) {
        return false;
    }
    if (durationMs != 0) {
        // Milliseconds become movie units: 5000 ms at 600 units per second is 5000 * 600 / 1000 =
        // 3000. The product is taken in 64 bits because it can exceed 32 for long durations.
        SetMovieSelection(movie_, 0,
                          TimeValue(SInt64(durationMs) * GetMovieTimeScale(movie_) / 1000));
    }
    // 16-bit big-endian samples at the movie's own rate and channel count.
    const SoundDescription current = CurrentSoundDescription();
    SoundDescription wanted = NewSoundDescription();
    wanted.sampleSize = 16;
    wanted.dataFormat = 'twos';
    wanted.sampleRate = current.sampleRate;
    wanted.numChannels = current.numChannels;
    if (!SetSampleDescription(component.get(), wanted)) {
        return false;
    }

    // source only points at the movie to export and owns nothing; a cut movie belongs to cut,
    // while movie_ stays with this object.
    Movie source = movie_;
    MovieOwner cut;
    if (durationMs != 0) {
        // Only the start that was asked for: when it cannot be cut out there is nothing to
        // export, not the whole movie.
        cut.reset(CutMovieSelection(movie_));
        if (!cut) {
            return false;
        }
        source = cut.get();
    }
    progress_ = progress;
    SetMovieProgressProc(source, progress ? ExportProgress : nullptr,
                         reinterpret_cast<long>(progress));
    FSSpec spec = PathToFSSpec(path);
    // An existing file at the path is replaced. The null track means the whole of source, and the
    // component passed last is the one given the format above.
    const OSErr result = ConvertMovieToFile(
        source, nullptr, &spec, 0, 'TVOD', 0, nullptr,
        createMovieFileDeleteCurFile | movieToFileOnlyExport | movieFileSpecValid, component.get());
    // The reporter belongs to the caller and may be gone after this call, while source can be
    // movie_, which lives on; the pointer must not stay installed.
    SetMovieProgressProc(source, nullptr, 0);
    cut.reset();
    component.reset();
    progress_ = nullptr;
    return result == noErr;
}
