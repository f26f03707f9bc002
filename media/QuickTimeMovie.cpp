#include "media/QuickTimeMovie.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Paths.h"
#include "platform/files/Files.h"
#include "platform/process/Gestalt.h"
#include "platform/quicktime/ExportComponents.h"
#include "platform/resources/MacMemory.h"

namespace {

struct OffscreenHolder {
    GWorldPtr world = nullptr;
    ~OffscreenHolder() { DisposeGWorld(world); }
};

} // namespace

bool IsQuickTimeInstalled() {
    SInt32 response = 0;
    return Gestalt(gestaltQuickTime, &response) == noErr;
}

UInt16 GetQuickTimeVersion() {
    SInt32 response = 0;
    if (Gestalt(gestaltQuickTime, &response) != noErr) {
        return 0;
    }
    return UInt16(UInt32(response) >> 16);
}

QuickTimeMovie::QuickTimeMovie() {
    EnterMovies();
}

QuickTimeMovie::~QuickTimeMovie() {
    Close();
    ExitMovies();
}

bool QuickTimeMovie::Close() {
    m_exportComponent = nullptr;
    if (m_movie) {
        DisposeMovie(m_movie);
        GetMoviesError();
        m_movie = nullptr;
    }
    DisposeHandle(m_dataHandle);
    m_dataHandle = nullptr;
    DisposeHandle(m_resourceHandle);
    m_resourceHandle = nullptr;
    m_audioPosition = 0;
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
    short resId = 0;
    Movie movie = nullptr;
    const OSErr made = NewMovieFromFile(&movie, refNum, &resId, nullptr, newMovieActive, nullptr);
    CloseMovieFile(refNum);
    if (made != noErr || !movie) {
        return false;
    }
    SetMovieProgressProc(movie, nullptr, 0);
    m_movie = movie;
    return true;
}

TimeScale QuickTimeMovie::GetTimeScale() const {
    return m_movie ? GetMovieTimeScale(m_movie) : 0;
}

void QuickTimeMovie::SetTimeScale(TimeScale scale) {
    if (m_movie) {
        SetMovieTimeScale(m_movie, scale);
    }
}

TimeValue QuickTimeMovie::GetDuration() const {
    return m_movie ? GetMovieDuration(m_movie) : 0;
}

TimeValue QuickTimeMovie::GetTime() const {
    return m_movie ? GetMovieTime(m_movie, nullptr) : 0;
}

void QuickTimeMovie::SetTime(TimeValue value) {
    if (m_movie) {
        SetMovieTimeValue(m_movie, value);
    }
}

void QuickTimeMovie::GetSize(int& width, int& height) const {
    width = height = 0;
    if (!m_movie) {
        return;
    }
    Rect box;
    GetMovieBox(m_movie, &box);
    width = box.right - box.left;
    height = box.bottom - box.top;
}

void QuickTimeMovie::SetSize(int width, int height) {
    if (!m_movie) {
        return;
    }
    Rect box;
    GetMovieBox(m_movie, &box);
    box.right = short(box.left + width);
    box.bottom = short(box.top + height);
    SetMovieBox(m_movie, &box);
}

Track QuickTimeMovie::FindTrack(OSType mediaType, OSType characteristic) const {
    if (!m_movie) {
        return nullptr;
    }
    const long count = GetMovieTrackCount(m_movie);
    for (long i = 1; i <= count; ++i) {
        Track track = GetMovieIndTrack(m_movie, i);
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(track), &type, nullptr, nullptr);
        if (type == mediaType) {
            return track;
        }
    }
    return GetMovieIndTrackType(m_movie, 1, characteristic, movieTrackCharacteristic);
}

bool QuickTimeMovie::HasVideo() const {
    if (!m_movie) {
        return false;
    }
    const long count = GetMovieTrackCount(m_movie);
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(m_movie, i)), &type, nullptr,
                                   nullptr);
        if (type == VideoMediaType || type == MPEGMediaType) {
            return true;
        }
    }
    return false;
}

bool QuickTimeMovie::HasSound() const {
    if (!m_movie) {
        return false;
    }
    const long count = GetMovieTrackCount(m_movie);
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(GetMovieIndTrack(m_movie, i)), &type, nullptr,
                                   nullptr);
        if (type == SoundMediaType) {
            return true;
        }
    }
    return false;
}

double QuickTimeMovie::GetFrameRate() const {
    if (!m_movie) {
        return 0.0;
    }
    Track track = GetMovieIndTrackType(m_movie, 1, kCharacteristicHasVideoFrameRate,
                                       movieTrackCharacteristic);
    Media media = GetTrackMedia(track);
    if (!media) {
        return 0.0;
    }
    const long samples = GetMediaSampleCount(media);
    const TimeValue duration = GetMediaDuration(media);
    // A still picture has one sample lasting no time: no frame rate.
    if (samples <= 0 || duration <= 0) {
        return 0.0;
    }
    return double(samples) * GetMediaTimeScale(media) / duration;
}

namespace {

// Installed on the movie while a sound export runs; refcon is the reporter.
OSErr ExportProgress(Movie, short message, short, Fixed percentDone, long refcon) {
    auto* progress = reinterpret_cast<ProgressReporter*>(refcon);
    if (!progress) {
        return noErr;
    }
    if (progress->IsCancelled()) {
        return userCanceledErr;
    }
    if (message == movieProgressUpdatePercent) {
        progress->SetPercent(int((SInt64(percentDone) * 100) >> 16));
    }
    return progress->IsCancelled() ? OSErr(userCanceledErr) : OSErr(noErr);
}

} // namespace

bool QuickTimeMovie::GetSoundDescription(UInt8 (&description)[36]) const {
    return ReadDescription(FindTrack(SoundMediaType, AudioMediaCharacteristic), description, 36);
}

bool QuickTimeMovie::GetVideoDescription(UInt8 (&description)[86]) const {
    return ReadDescription(FindTrack(VideoMediaType, VisualMediaCharacteristic), description, 86);
}

bool QuickTimeMovie::ReadDescription(Track track, UInt8* description, Size size) {
    if (!track) {
        return false;
    }
    Handle handle = NewHandleClear(0);
    if (!handle) {
        return false;
    }
    GetMediaSampleDescription(GetTrackMedia(track), 1, handle);
    const bool ok = GetMoviesError() == noErr && GetHandleSize(handle) >= size;
    if (ok) {
        std::memcpy(description, *handle, std::size_t(size));
    }
    DisposeHandle(handle);
    return ok;
}

bool QuickTimeMovie::DrawInto(GWorldPtr gworld, const Rect* box) {
    if (!m_movie) {
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr moviePort = nullptr;
    GDHandle movieDevice = nullptr;
    GetMovieGWorld(m_movie, &moviePort, &movieDevice);
    Rect savedBox;
    GetMovieBox(m_movie, &savedBox);
    if (box) {
        SetMovieBox(m_movie, box);
    }
    SetGWorld(gworld, nullptr);
    SetMovieGWorld(m_movie, gworld, nullptr);
    SetMovieActive(m_movie, true);
    UpdateMovie(m_movie);
    MoviesTask(m_movie, 0);
    SetMovieBox(m_movie, &savedBox);
    SetMovieGWorld(m_movie, moviePort, movieDevice);
    SetGWorld(savedPort, savedDevice);
    return true;
}

bool QuickTimeMovie::GrabFrame(TimeValue time, Image& image, const Rect* rect,
                               UInt16 bitsPerPixel) {
    if (!m_movie || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return false;
    }
    Rect box;
    GetMovieBox(m_movie, &box);
    box = {0, 0, short(box.bottom - box.top), short(box.right - box.left)};
    SetMovieBox(m_movie, &box);
    if (box.right <= 0 || box.bottom <= 0) {
        return false;
    }
    // The part of the rectangle inside the frame.
    Rect area = box;
    if (rect) {
        area.top = std::max(rect->top, box.top);
        area.left = std::max(rect->left, box.left);
        area.bottom = std::min(rect->bottom, box.bottom);
        area.right = std::min(rect->right, box.right);
        if (area.right <= area.left || area.bottom <= area.top) {
            return false;
        }
    }

    OffscreenHolder frame;
    if (NewGWorld(&frame.world, 32, &box, nullptr, nullptr, 0) != noErr) {
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr moviePort = nullptr;
    GDHandle movieDevice = nullptr;
    GetMovieGWorld(m_movie, &moviePort, &movieDevice);
    SetMovieGWorld(m_movie, frame.world, nullptr);
    SetMovieActive(m_movie, true);
    SetMovieTimeValue(m_movie, time);
    UpdateMovie(m_movie);
    MoviesTask(m_movie, 0);
    SetMovieGWorld(m_movie, moviePort, movieDevice);
    SetGWorld(savedPort, savedDevice);

    const UInt32 width = UInt32(area.right - area.left);
    const UInt32 height = UInt32(area.bottom - area.top);
    const UInt32 bytes = bitsPerPixel / 8u;
    UInt8* buffer = new (std::nothrow) UInt8[std::size_t(width) * height * bytes];
    if (!buffer) {
        return false;
    }
    PixMapHandle pixMap = GetGWorldPixMap(frame.world);
    LockPixels(pixMap);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    UInt8* to = buffer;
    for (UInt32 y = 0; y < height; ++y) {
        const UInt8* from =
            base + std::size_t(area.top + y) * rowBytes + std::size_t(area.left) * 4;
        for (UInt32 x = 0; x < width; ++x, from += 4, to += bytes) {
            to[0] = from[1];
            to[1] = from[2];
            to[2] = from[3];
            if (bytes == 4) {
                to[3] = from[0];
            }
        }
    }
    UnlockPixels(pixMap);
    return image.Create(width, height, bitsPerPixel, buffer, false);
}

// Export to memory needs the sound export components' handle export, which this platform does
// not have: these fail and leave the wrapper as it was.
bool QuickTimeMovie::SetExportSoundFormat(const ExportSoundFormat&) {
    m_exportComponent = nullptr;
    return false;
}

UInt8* QuickTimeMovie::ReadAudio(TimeValue, TimeValue, UInt32& byteCount, TimeValue*) {
    byteCount = 0;
    return nullptr;
}

bool QuickTimeMovie::ExportSoundToFile(const WideString& path, OSType fileType, UInt32 durationMs,
                                       ProgressReporter* progress) {
    if (!m_movie) {
        return false;
    }
    MovieExportComponent component = nullptr;
    if (OpenADefaultComponent(MovieExportType, fileType, &component) != noErr || !component) {
        return false;
    }
    if (durationMs != 0) {
        SetMovieSelection(m_movie, 0,
                          TimeValue(SInt64(durationMs) * GetMovieTimeScale(m_movie) / 1000));
    }
    // 16-bit big-endian samples at the movie's own rate and channel count.
    SoundDescription current;
    std::memset(&current, 0, sizeof current);
    UInt8 bytes[36];
    if (GetSoundDescription(bytes)) {
        std::memcpy(&current, bytes, sizeof current);
    }
    SoundDescription wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.descSize = sizeof wanted;
    wanted.sampleSize = 16;
    wanted.dataFormat = 'twos';
    wanted.sampleRate = current.sampleRate;
    wanted.numChannels = current.numChannels;
    Handle description = NewHandleClear(sizeof wanted);
    if (!description) {
        CloseComponent(component);
        return false;
    }
    std::memcpy(*description, &wanted, sizeof wanted);
    MovieExportSetSampleDescription(component, description, SoundMediaType);
    DisposeHandle(description);

    Movie source = m_movie;
    Movie cut = nullptr;
    if (durationMs != 0) {
        cut = CutMovieSelection(m_movie);
        if (cut) {
            source = cut;
        }
    }
    m_progress = progress;
    SetMovieProgressProc(source, progress ? ExportProgress : nullptr,
                         reinterpret_cast<long>(progress));
    FSSpec spec = PathToFSSpec(path);
    const OSErr result = ConvertMovieToFile(
        source, nullptr, &spec, 0, 'TVOD', 0, nullptr,
        createMovieFileDeleteCurFile | movieToFileOnlyExport | movieFileSpecValid, component);
    SetMovieProgressProc(source, nullptr, 0);
    if (cut) {
        DisposeMovie(cut);
    }
    CloseComponent(component);
    m_progress = nullptr;
    return result == noErr;
}
