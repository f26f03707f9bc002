#include "platform/quicktime/Movies.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/quicktime/PictureDecoders.h"
#include "platform/resources/MacMemory.h"

struct MediaRecord {
    Movie movie = nullptr;
};

struct TrackRecord {
    MediaRecord media;
};

struct MovieRecord {
    qt::Picture picture;
    qt::PictureKind kind = qt::PictureKind::Unknown;
    Rect box{};
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    bool active = false;
    TimeScale timeScale = 600;
    TimeValue time = 0;
    TrackRecord track;
};

namespace {

OSErr gLastError = noErr;
int gEnterCount = 0;
short gNextFileRef = 1;
std::map<short, std::string> gOpenFiles;

OSErr Record(OSErr result) {
    gLastError = result;
    return result;
}

bool Valid(Movie movie) {
    if (!movie) {
        Record(invalidMovie);
        return false;
    }
    return true;
}

OSType CodecTypeOf(qt::PictureKind kind) {
    switch (kind) {
    case qt::PictureKind::Png:
        return 'png ';
    case qt::PictureKind::Jpeg:
        return 'jpeg';
    case qt::PictureKind::Gif:
        return 'gif ';
    case qt::PictureKind::Tiff:
        return 'tiff';
    case qt::PictureKind::Bmp:
        return 'WRLE';
    case qt::PictureKind::Targa:
        return 'tga ';
    case qt::PictureKind::Photoshop:
        return '8BPS';
    case qt::PictureKind::Pict:
        return 'qdrw';
    case qt::PictureKind::Unknown:
        break;
    }
    return 0;
}

} // namespace

OSErr EnterMovies() {
    ++gEnterCount;
    return Record(noErr);
}

void ExitMovies() {
    if (gEnterCount > 0) {
        --gEnterCount;
    }
    Record(noErr);
}

OSErr GetMoviesError() {
    return gLastError;
}

OSErr OpenMovieFile(const FSSpec* fileSpec, short* resRefNum, SInt8 permission) {
    if (!fileSpec || !resRefNum) {
        return Record(paramErr);
    }
    *resRefNum = 0;
    if (permission != fsRdPerm && permission != fsCurPerm) {
        return Record(permErr);
    }
    FSRef ref;
    const OSErr made = FSpMakeFSRef(fileSpec, &ref);
    if (made != noErr) {
        return Record(made);
    }
    UInt8 path[4096];
    if (FSRefMakePath(&ref, path, sizeof path) != noErr) {
        return Record(fnfErr);
    }
    if (gNextFileRef == 0x7FFF) {
        return Record(tmfoErr);
    }
    const short refNum = gNextFileRef++;
    gOpenFiles[refNum] = reinterpret_cast<const char*>(path);
    *resRefNum = refNum;
    return Record(noErr);
}

OSErr CloseMovieFile(short resRefNum) {
    return Record(gOpenFiles.erase(resRefNum) ? OSErr(noErr) : OSErr(rfNumErr));
}

OSErr NewMovieFromFile(Movie* theMovie, short resRefNum, short*, StringPtr, short newMovieFlags,
                       Boolean* dataRefWasChanged) {
    if (!theMovie) {
        return Record(paramErr);
    }
    *theMovie = nullptr;
    if (dataRefWasChanged) {
        *dataRefWasChanged = false;
    }
    const auto file = gOpenFiles.find(resRefNum);
    if (file == gOpenFiles.end()) {
        return Record(rfNumErr);
    }
    auto movie = std::make_unique<MovieRecord>();
    if (!qt::ReadPictureFile(file->second.c_str(), movie->picture, &movie->kind)) {
        return Record(noMovieFound);
    }
    movie->box = {0, 0, short(movie->picture.height), short(movie->picture.width)};
    movie->active = (newMovieFlags & newMovieActive) != 0;
    movie->track.media.movie = movie.get();
    *theMovie = movie.release();
    return Record(noErr);
}

void DisposeMovie(Movie theMovie) {
    delete theMovie;
    Record(noErr);
}

void GetMovieBox(Movie theMovie, Rect* boxRect) {
    if (!boxRect) {
        Record(paramErr);
        return;
    }
    *boxRect = {0, 0, 0, 0};
    if (Valid(theMovie)) {
        *boxRect = theMovie->box;
        Record(noErr);
    }
}

void SetMovieBox(Movie theMovie, const Rect* boxRect) {
    if (!boxRect) {
        Record(paramErr);
        return;
    }
    if (Valid(theMovie)) {
        theMovie->box = *boxRect;
        Record(noErr);
    }
}

void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh) {
    if (port) {
        *port = Valid(theMovie) ? theMovie->port : nullptr;
    }
    if (gdh) {
        *gdh = theMovie ? theMovie->device : nullptr;
    }
}

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh) {
    if (Valid(theMovie)) {
        theMovie->port = port;
        theMovie->device = gdh;
        Record(noErr);
    }
}

void SetMovieActive(Movie theMovie, Boolean active) {
    if (Valid(theMovie)) {
        theMovie->active = active;
        Record(noErr);
    }
}

Boolean GetMovieActive(Movie theMovie) {
    return Valid(theMovie) && theMovie->active;
}

OSErr UpdateMovie(Movie theMovie) {
    if (!Valid(theMovie)) {
        return invalidMovie;
    }
    if (!theMovie->active || !theMovie->port || !IsValidPort(theMovie->port)) {
        return Record(noErr);
    }
    const qt::Picture& picture = theMovie->picture;
    const Rect source = {0, 0, short(picture.height), short(picture.width)};
    GWorldPtr frame = nullptr;
    if (NewGWorld(&frame, 32, &source, nullptr, nullptr, 0) != noErr) {
        return Record(memFullErr);
    }
    PixMapHandle pixMap = GetGWorldPixMap(frame);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    for (UInt32 y = 0; y < picture.height; ++y) {
        std::memcpy(base + std::size_t(y) * rowBytes,
                    &picture.argb[std::size_t(y) * picture.width * 4],
                    std::size_t(picture.width) * 4);
    }
    // CopyBits scales the frame to the box, converts it to the offscreen's depth and clips it.
    CopyBits(GetPortBitMapForCopyBits(frame), GetPortBitMapForCopyBits(theMovie->port), &source,
             &theMovie->box, srcCopy, nullptr);
    DisposeGWorld(frame);
    return Record(noErr);
}

void MoviesTask(Movie theMovie, long) {
    if (theMovie) {
        Record(noErr);
    }
}

TimeScale GetMovieTimeScale(Movie theMovie) {
    return Valid(theMovie) ? theMovie->timeScale : 0;
}

void SetMovieTimeScale(Movie theMovie, TimeScale timeScale) {
    if (Valid(theMovie) && timeScale > 0) {
        theMovie->timeScale = timeScale;
    }
}

// A still picture is one frame that lasts no time.
TimeValue GetMovieDuration(Movie theMovie) {
    Valid(theMovie);
    return 0;
}

TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime) {
    if (!Valid(theMovie)) {
        return 0;
    }
    if (currentTime) {
        currentTime->value = theMovie->time;
        currentTime->scale = theMovie->timeScale;
        currentTime->base = nullptr;
    }
    return theMovie->time;
}

void SetMovieTimeValue(Movie theMovie, TimeValue newtime) {
    if (Valid(theMovie)) {
        // The one frame covers every time; the time is kept as set.
        theMovie->time = newtime;
    }
}

void SetMovieProgressProc(Movie theMovie, MovieProgressUPP, long) {
    Valid(theMovie);
}

long GetMovieTrackCount(Movie theMovie) {
    return Valid(theMovie) ? 1 : 0;
}

Track GetMovieIndTrack(Movie theMovie, long index) {
    if (!Valid(theMovie)) {
        return nullptr;
    }
    if (index != 1) {
        Record(badTrackIndex);
        return nullptr;
    }
    return &theMovie->track;
}

Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
    if (!Valid(theMovie)) {
        return nullptr;
    }
    const bool matches = (flags & movieTrackCharacteristic)
                             ? (trackType == VisualMediaCharacteristic ||
                                trackType == kCharacteristicHasVideoFrameRate)
                             : trackType == VideoMediaType;
    if (!matches || index != 1) {
        return nullptr;
    }
    return &theMovie->track;
}

Media GetTrackMedia(Track theTrack) {
    if (!theTrack) {
        Record(invalidTrack);
        return nullptr;
    }
    return &theTrack->media;
}

void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                OSType* creatorManufacturer) {
    if (!theMedia) {
        Record(invalidMedia);
        return;
    }
    if (mediaType) {
        *mediaType = VideoMediaType;
    }
    if (creatorName) {
        creatorName[0] = 0;
    }
    if (creatorManufacturer) {
        *creatorManufacturer = 'appl';
    }
}

Boolean MediaHasCharacteristic(Media theMedia, OSType characteristic) {
    return theMedia && (characteristic == VisualMediaCharacteristic ||
                        characteristic == kCharacteristicHasVideoFrameRate);
}

long GetMediaSampleCount(Media theMedia) {
    return theMedia ? 1 : 0;
}

TimeScale GetMediaTimeScale(Media theMedia) {
    return theMedia ? theMedia->movie->timeScale : 0;
}

TimeValue GetMediaDuration(Media) {
    return 0;
}

void GetMediaSampleDescription(Media theMedia, long index, Handle descH) {
    if (!theMedia || !descH || index != 1) {
        Record(theMedia ? OSErr(paramErr) : OSErr(invalidMedia));
        return;
    }
    SetHandleSize(descH, sizeof(ImageDescription));
    if (MemError() != noErr) {
        Record(memFullErr);
        return;
    }
    ImageDescription description;
    std::memset(&description, 0, sizeof description);
    const MovieRecord* movie = theMedia->movie;
    description.idSize = sizeof description;
    description.cType = CodecTypeOf(movie->kind);
    description.width = SInt16(movie->picture.width);
    description.height = SInt16(movie->picture.height);
    description.hRes = description.vRes = 72 << 16;
    description.frameCount = 1;
    description.depth = 32;
    description.clutID = -1;
    std::memcpy(*descH, &description, sizeof description);
    Record(noErr);
}
