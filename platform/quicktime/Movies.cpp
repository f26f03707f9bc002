/*
 * Implements the QuickTime movie calls over a picture reader and qt::MovieFile: a Movie is a heap
 * MovieRecord holding either one decoded still or a shared open file. OpenMovieFile turns a file
 * spec into a reference number, NewMovieFromFile turns that number into a movie, and DisposeMovie
 * frees it; the number may be closed as soon as the movie exists. UpdateMovie draws the frame at
 * the current time through an offscreen world into the movie's port. Sound is a list of spans in
 * file seconds, which CutMovieSelection edits and both exports read. Most calls leave their result
 * in one shared last error for GetMoviesError.
 */
#include "platform/quicktime/Movies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/quicktime/AiffWriter.h"
#include "platform/quicktime/MovieExportInternal.h"
#include "platform/quicktime/MovieFile.h"
#include "platform/quicktime/PictureDecoders.h"
#include "platform/resources/MacMemory.h"
#include "platform/text/TextEncoding.h"

// The back pointer does not own the movie. A Media lives inside its track, and GetMediaHandler
// gives out the same pointer, so both die with the movie.
struct MediaRecord {
    Movie movie = nullptr;
    OSType type = VideoMediaType;
};

// Held through a unique_ptr in the movie, so the Track and Media pointers given to callers stay
// good when the track list grows.
struct TrackRecord {
    MediaRecord media;
};

// A still picture is one frame lasting no time, in one video track. A movie file has a video
// track, a sound track or both, and lasts its duration.
struct MovieRecord {
    // The still's pixels, used only while file is null; a movie with a file takes its frames from
    // there.
    qt::Picture picture;
    qt::PictureKind kind = qt::PictureKind::Unknown;
    // Shared with the movies cut from this one, which read the same file's sound.
    std::shared_ptr<qt::MovieFile> file;
    // Where the frame is drawn, in the port's coordinates. It starts at the natural size and stays
    // empty for a movie with sound alone.
    Rect box{};
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    bool active = false;
    // Units in a second, so at 600 a time of 900 is 1.5 seconds. It must stay above zero, because
    // Seconds divides by it.
    TimeScale timeScale = 600;
    TimeValue time = 0;
    std::vector<std::unique_ptr<TrackRecord>> tracks;
    TimeValue selectionTime = 0;
    TimeValue selectionDuration = 0;
    MovieProgressUPP progress = nullptr;
    long progressRefcon = 0;
    // The stretches of the file's sound the movie holds (start and length in seconds); a cut
    // removes part of them.
    std::vector<std::pair<double, double>> soundSpans;
    // Once set, the duration is the sum of the spans, since the file's own duration still counts
    // what was cut away.
    bool soundCut = false;

    double SoundSeconds() const {
        double total = 0.0;
        for (const auto& span : soundSpans) {
            total += span.second;
        }
        return total;
    }

    // The track's media keeps this record's address, so a MovieRecord has to stay where it was
    // allocated and must not be copied or moved.
    void AddTrack(OSType type) {
        auto track = std::make_unique<TrackRecord>();
        track->media.movie = this;
        track->media.type = type;
        tracks.push_back(std::move(track));
    }
    // Movie time units to seconds and back, at the movie's time scale.
    double Seconds(TimeValue value) const { return double(value) / double(timeScale); }
    // Rounds to the nearest unit: 1.001 seconds at 600 is 600.6, which gives 601. Results past the
    // largest 32-bit value are held there, because converting them would be undefined.
    TimeValue Units(double seconds) const {
        const double units = std::floor(seconds * double(timeScale) + 0.5);
        return units >= 2147483647.0 ? TimeValue(2147483647) : TimeValue(units);
    }
};

namespace {

// Successful calls overwrite this too, so an error must be fetched before the next call that
// records a result.
OSErr gLastError = noErr;
int gEnterCount = 0;
// Numbers count up from 1 and are not reused after a close, so an old number cannot come to mean
// another file, and 0 can stand for none.
short gNextFileRef = 1;
std::map<short, std::string> gOpenFiles;

// Returns what it was given, so a caller can record and return an error in one statement.
OSErr Record(OSErr result) {
    gLastError = result;
    return result;
}

// Tests for null only, and leaves the last error alone when the movie is there; callers record
// noErr themselves once they have succeeded.
bool Valid(Movie movie) {
    if (!movie) {
        Record(invalidMovie);
        return false;
    }
    return true;
}

// The type reported for a still in its sample description; an unknown kind gives 0.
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
    // An exit without a matching enter leaves the count at zero instead of taking it negative.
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
    // Movies are only read here, so a request for write access is refused before the file is
    // looked up.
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
    // Stops one short of the largest short so that the increment below cannot overflow; the last
    // number handed out is 0x7FFE.
    if (gNextFileRef == 0x7FFF) {
        return Record(tmfoErr);
    }
    const short refNum = gNextFileRef++;
    // Only the path is kept. The file itself is opened by NewMovieFromFile, so it may have changed
    // or gone by then.
    gOpenFiles[refNum] = reinterpret_cast<const char*>(path);
    *resRefNum = refNum;
    return Record(noErr);
}

OSErr CloseMovieFile(short resRefNum) {
    // erase returns how many entries it removed, so a number that is unknown or already closed
    // gives rfNumErr. Movies made from it go on working, since they do not refer to this table.
    return Record(gOpenFiles.erase(resRefNum) ? OSErr(noErr) : OSErr(rfNumErr));
}

// Tries the file as a still picture first and as a movie second, then builds the tracks from what
// was found. On success the caller owns the movie and must pass it to DisposeMovie; on failure
// *theMovie is null.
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
    // The file is opened once, without waiting (a FIFO or a device is refused, not waited on),
    // and both readers are handed that descriptor.
    const int fd = ::open(file->second.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    // The order matters: fstat runs only on a descriptor that opened, and a descriptor that did
    // open is closed before the call gives up.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return Record(noMovieFound);
    }
    // Owned by the unique_ptr until release, so the early return further down frees the half-built
    // record.
    auto movie = std::make_unique<MovieRecord>();
    // Pictures come first, so a program that opens nothing but stills never causes the movie
    // module to be loaded.
    const bool picture = qt::ReadPictureDescriptor(fd, movie->picture, &movie->kind);
    if (!picture) {
        // The descriptor is closed right after this, so the file object cannot count on this
        // number once Open has returned.
        movie->file = qt::MovieFile::Open(fd);
    }
    ::close(fd);
    if (picture) {
        // A Rect runs top, left, bottom, right, so height comes before width.
        movie->box = {0, 0, short(movie->picture.height), short(movie->picture.width)};
        movie->AddTrack(VideoMediaType);
    } else {
        if (!movie->file) {
            return Record(noMovieFound);
        }
        if (const qt::MovieVideo* video = movie->file->Video()) {
            movie->box = {0, 0, short(video->height), short(video->width)};
            // The type chosen here decides later answers: only MPEGMediaType tracks report the
            // MPEG characteristic or give a frame rate through MediaGetPublicInfo.
            movie->AddTrack(video->mpegSystem ? OSType(MPEGMediaType) : OSType(VideoMediaType));
        }
        if (movie->file->Sound()) {
            movie->AddTrack(SoundMediaType);
            // One span covers the whole file at first: a file of 10 seconds gives {0, 10}.
            movie->soundSpans = {{0.0, movie->file->Duration()}};
        }
    }
    movie->active = (newMovieFlags & newMovieActive) != 0;
    *theMovie = movie.release();
    return Record(noErr);
}

void DisposeMovie(Movie theMovie) {
    // Deleting null does nothing, so a null movie is accepted. The file object goes only when the
    // last movie sharing it, including cut pieces, has been disposed of.
    delete theMovie;
    Record(noErr);
}

void GetMovieBox(Movie theMovie, Rect* boxRect) {
    if (!boxRect) {
        Record(paramErr);
        return;
    }
    *boxRect = {0, 0, 0, 0};
    // The rectangle was cleared first, so a null movie yields an empty box along with
    // invalidMovie.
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
        // The port and device are borrowed, not owned. The port may be gone by the next draw,
        // which is why UpdateMovie tests it again.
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

// Picks the pixels for the current time, copies them into a temporary 32-bit offscreen world and
// lets CopyBits put that into the box. The movie's own state is not changed.
OSErr UpdateMovie(Movie theMovie) {
    if (!Valid(theMovie)) {
        return invalidMovie;
    }
    // An inactive movie, or one without a usable port, has nothing to draw, and that counts as
    // success.
    if (!theMovie->active || !theMovie->port || !IsValidPort(theMovie->port)) {
        return Record(noErr);
    }
    UInt32 width = theMovie->picture.width;
    UInt32 height = theMovie->picture.height;
    // Points at pixels owned by the record or, below, by the file; nothing is copied until the row
    // loop.
    const std::vector<UInt8>* pixels = &theMovie->picture.argb;
    if (theMovie->file) {
        const qt::MovieVideo* video = theMovie->file->Video();
        if (!video) {
            return Record(noErr); // a sound movie draws nothing
        }
        // The file works in seconds, so the time is converted first. Null means no frame could be
        // had for that moment.
        pixels = theMovie->file->FrameAt(theMovie->Seconds(theMovie->time));
        if (!pixels) {
            return Record(badImageDescription);
        }
        width = video->width;
        height = video->height;
    }
    const Rect source = {0, 0, short(height), short(width)};
    GWorldPtr frame = nullptr;
    if (NewGWorld(&frame, 32, &source, nullptr, nullptr, 0) != noErr) {
        return Record(memFullErr);
    }
    PixMapHandle pixMap = GetGWorldPixMap(frame);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap));
    const long rowBytes = GetPixRowBytes(pixMap);
    // Rows are copied singly because the offscreen's rows may be longer than the source's: a
    // source row 5 pixels wide is exactly 20 bytes, while rowBytes may include padding.
    for (UInt32 y = 0; y < height; ++y) {
        std::memcpy(base + std::size_t(y) * rowBytes, &(*pixels)[std::size_t(y) * width * 4],
                    std::size_t(width) * 4);
    }
    // CopyBits scales the frame to the box, converts it to the offscreen's depth and clips it.
    CopyBits(GetPortBitMapForCopyBits(frame), GetPortBitMapForCopyBits(theMovie->port), &source,
             &theMovie->box, srcCopy, nullptr);
    DisposeGWorld(frame);
    return Record(noErr);
}

void MoviesTask(Movie theMovie, long) {
    // Frames are drawn by UpdateMovie alone, so there is no periodic work here; a null movie
    // leaves the last error as it was.
    if (theMovie) {
        Record(noErr);
    }
}

TimeScale GetMovieTimeScale(Movie theMovie) {
    return Valid(theMovie) ? theMovie->timeScale : 0;
}

// The current time stays the same moment in the new units.
void SetMovieTimeScale(Movie theMovie, TimeScale timeScale) {
    // A scale of zero or less is ignored, since later conversions divide by it.
    if (Valid(theMovie) && timeScale > 0) {
        // Taken with the old scale before it is replaced. Time 900 at 600 is 1.5 seconds, which
        // becomes 1500 at a scale of 1000.
        const double seconds = theMovie->Seconds(theMovie->time);
        theMovie->timeScale = timeScale;
        theMovie->time = theMovie->Units(seconds);
    }
}

// A still picture is one frame that lasts no time.
TimeValue GetMovieDuration(Movie theMovie) {
    if (!Valid(theMovie)) {
        return 0;
    }
    if (!theMovie->file) {
        return 0;
    }
    // A file of 10 seconds with 4 cut out has 6 seconds of spans, so at 600 this gives 3600.
    return theMovie->Units(theMovie->soundCut ? theMovie->SoundSeconds()
                                              : theMovie->file->Duration());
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
        // The time is kept as set; a picture's one frame covers every time, and a movie shows
        // the frame that starts last at or before it.
        theMovie->time = newtime;
    }
}

void SetMovieProgressProc(Movie theMovie, MovieProgressUPP proc, long refcon) {
    if (Valid(theMovie)) {
        theMovie->progress = proc;
        theMovie->progressRefcon = refcon;
    }
}

long GetMovieTrackCount(Movie theMovie) {
    return Valid(theMovie) ? long(theMovie->tracks.size()) : 0;
}

// Indexes start at 1. The track still belongs to the movie and is gone after DisposeMovie.
Track GetMovieIndTrack(Movie theMovie, long index) {
    if (!Valid(theMovie)) {
        return nullptr;
    }
    if (index < 1 || std::size_t(index) > theMovie->tracks.size()) {
        Record(badTrackIndex);
        return nullptr;
    }
    return theMovie->tracks[std::size_t(index) - 1].get();
}

// Sound answers to the audio characteristic alone. Other media answer to the visual ones and never
// to audio, even when the file also has sound, because that sound has its own track.
Boolean MediaHasCharacteristic(Media theMedia, OSType characteristic) {
    if (!theMedia) {
        return false;
    }
    if (theMedia->type == SoundMediaType) {
        return characteristic == AudioMediaCharacteristic;
    }
    return characteristic == VisualMediaCharacteristic ||
           characteristic == kCharacteristicHasVideoFrameRate ||
           (theMedia->type == MPEGMediaType && characteristic == kCharacteristicIsAnMPEGTrack);
}

// The handler is the media pointer itself, so a null media comes back as a null handler with the
// error recorded.
MediaHandler GetMediaHandler(Media theMedia) {
    if (!theMedia) {
        Record(invalidMedia);
    }
    return theMedia;
}

OSErr MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr,
                         Size* ioDataSize) {
    if (!mh) {
        return Record(invalidMedia);
    }
    const qt::MovieVideo* video = mh->movie->file ? mh->movie->file->Video() : nullptr;
    // One selector is answered, for MPEG video with a known rate. The rate must lie below 32768
    // because a Fixed has a signed 16-bit whole part, and the caller's buffer must have room for
    // one.
    if (infoSelector != 'orat' || mh->type != MPEGMediaType || !video || !infoDataPtr ||
        !ioDataSize || *ioDataSize < Size(sizeof(Fixed)) || video->frameRate <= 0.0 ||
        video->frameRate >= 32768.0) {
        return Record(paramErr);
    }
    // Converts to 16.16 fixed point by truncation: 29.97 times 65536 is 1964113.92, stored as
    // 1964113.
    const Fixed rate = Fixed(video->frameRate * 65536.0);
    std::memcpy(infoDataPtr, &rate, sizeof rate);
    *ioDataSize = sizeof rate;
    return Record(noErr);
}

Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
    if (!Valid(theMovie)) {
        return nullptr;
    }
    long seen = 0;
    for (const auto& track : theMovie->tracks) {
        // With the flag set, trackType is read as a characteristic; without it, as a media type
        // that must match exactly.
        const bool matches = (flags & movieTrackCharacteristic)
                                 ? MediaHasCharacteristic(&track->media, trackType) != 0
                                 : track->media.type == trackType;
        // The count moves only on a match, so index means the nth matching track from 1. With a
        // video track followed by a sound track, index 1 and SoundMediaType give the second track.
        if (matches && ++seen == index) {
            return track.get();
        }
    }
    return nullptr;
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
        *mediaType = theMedia->type;
    }
    // A zero length byte makes an empty Pascal string.
    if (creatorName) {
        creatorName[0] = 0;
    }
    if (creatorManufacturer) {
        *creatorManufacturer = 'appl';
    }
}

// Media times are in the movie's time scale.
long GetMediaSampleCount(Media theMedia) {
    if (!theMedia) {
        return 0;
    }
    const MovieRecord* movie = theMedia->movie;
    if (!movie->file) {
        return 1;
    }
    if (theMedia->type == SoundMediaType) {
        const qt::MovieSound* sound = movie->file->Sound();
        // Counts sample frames, not single channel values: 2.5 seconds at 44100 Hz is 110250,
        // whether mono or stereo.
        return sound ? long(movie->file->Duration() * sound->sampleRate) : 0;
    }
    const qt::MovieVideo* video = movie->file->Video();
    return video ? long(video->frameTimes.size()) : 0;
}

TimeScale GetMediaTimeScale(Media theMedia) {
    return theMedia ? theMedia->movie->timeScale : 0;
}

TimeValue GetMediaDuration(Media theMedia) {
    if (!theMedia || !theMedia->movie->file) {
        return 0;
    }
    return theMedia->movie->Units(theMedia->movie->file->Duration());
}

namespace {

bool ResizeDescription(Handle descH, Size size) {
    // SetHandleSize returns nothing, so MemError has to be asked straight afterwards. Resizing may
    // also move the block, so callers dereference the handle only after this succeeds.
    SetHandleSize(descH, size);
    if (MemError() != noErr) {
        Record(memFullErr);
        return false;
    }
    return true;
}

// Writes a length byte and then the text, with no terminator. Text beyond 31 bytes is dropped, so
// the result fits a Str31 as well as the longer Str255 that GetCompressionName passes.
void SetPascalName(Str31 name, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 31);
    name[0] = UInt8(length);
    std::memcpy(name + 1, text.data(), length);
}

} // namespace

void GetMediaSampleDescription(Media theMedia, long index, Handle descH) {
    // Each media has exactly one description here, so 1 is the only index accepted.
    if (!theMedia || !descH || index != 1) {
        Record(theMedia ? OSErr(paramErr) : OSErr(invalidMedia));
        return;
    }
    const MovieRecord* movie = theMedia->movie;
    if (theMedia->type == SoundMediaType) {
        const qt::MovieSound* sound = movie->file ? movie->file->Sound() : nullptr;
        // The sound is tested first, so the caller's handle is left at its old size when there is
        // none to describe.
        if (!sound || !ResizeDescription(descH, sizeof(SoundDescription))) {
            Record(sound ? OSErr(memFullErr) : OSErr(invalidMedia));
            return;
        }
        SoundDescription description;
        std::memset(&description, 0, sizeof description);
        description.descSize = sizeof description;
        description.dataFormat = sound->dataFormat;
        description.dataRefIndex = 1;
        description.numChannels = SInt16(sound->channels);
        description.sampleSize = SInt16(sound->sampleSize);
        // 16.16 fixed point: rates from 65536 Hz on cannot be expressed and are kept at its top.
        description.sampleRate = std::min<UInt32>(sound->sampleRate, 0xFFFF) << 16;
        std::memcpy(*descH, &description, sizeof description);
        Record(noErr);
        return;
    }
    if (!ResizeDescription(descH, sizeof(ImageDescription))) {
        return;
    }
    ImageDescription description;
    // Clears the fields not set below, along with any padding, since the whole structure is copied
    // into the caller's handle.
    std::memset(&description, 0, sizeof description);
    description.idSize = sizeof description;
    description.hRes = description.vRes = 72 << 16;
    description.frameCount = 1;
    description.clutID = -1;
    description.dataRefIndex = 1;
    if (const qt::MovieVideo* video = movie->file ? movie->file->Video() : nullptr) {
        description.cType = video->codecType;
        description.width = SInt16(video->width);
        description.height = SInt16(video->height);
        description.depth = video->depth;
        SetPascalName(description.name, video->codecName);
    } else {
        description.cType = CodecTypeOf(movie->kind);
        description.width = SInt16(movie->picture.width);
        description.height = SInt16(movie->picture.height);
        // The decoded still holds four bytes a pixel, so this is reported whatever depth the
        // picture file used.
        description.depth = 32;
    }
    std::memcpy(*descH, &description, sizeof description);
    Record(noErr);
}

// Searches forward for a visual sample start and gives its time and length. The outputs are first
// set to -1 and 0, which is what a caller sees when nothing is found.
void GetMovieNextInterestingTime(Movie theMovie, short interestingTimeFlags, short numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
    if (interestingTime) {
        *interestingTime = -1;
    }
    if (interestingDuration) {
        *interestingDuration = 0;
    }
    if (!Valid(theMovie) || !interestingTime || !(interestingTimeFlags & nextTimeMediaSample)) {
        return;
    }
    const qt::MovieVideo* video = theMovie->file ? theMovie->file->Video() : nullptr;
    // The media type of the movie's visual track.
    const OSType visualType = video && video->mpegSystem ? OSType(MPEGMediaType)
                                                         : OSType(VideoMediaType);
    // A count of zero means any media type will do; otherwise the movie's visual type must be in
    // the list. Asking for sound alone finds nothing.
    bool wantsVideo = numMediaTypes == 0;
    for (short i = 0; i < numMediaTypes && whichMediaTypes; ++i) {
        wantsVideo = wantsVideo || whichMediaTypes[i] == visualType;
    }
    Record(noErr);
    // Only forward searches are served; a negative rate leaves the outputs at -1 and 0.
    if (!wantsVideo || rate < 0) {
        return;
    }
    // Sample start times in movie units: a picture has one sample, at 0.
    std::vector<TimeValue> starts;
    if (video) {
        for (double seconds : video->frameTimes) {
            starts.push_back(theMovie->Units(seconds));
        }
    } else if (!theMovie->file) {
        starts.push_back(0);
    }
    const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
    // Takes the first hit, so the starts must be in ascending order. With frames at 0, 24 and 48,
    // searching from 24 gives 48, or 24 itself when nextTimeEdgeOK is set.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] > time || (edgeOK && starts[i] == time)) {
            *interestingTime = starts[i];
            if (interestingDuration) {
                // A sample lasts until the next one starts, and the last until the end of the
                // movie. The length is kept from going negative if that end lies before the start.
                const TimeValue end =
                    i + 1 < starts.size() ? starts[i + 1] : GetMovieDuration(theMovie);
                *interestingDuration = std::max<TimeValue>(0, end - starts[i]);
            }
            return;
        }
    }
}

// Leaves the last error untouched: the result is only returned. An unknown type clears the name
// and gives siInvalidCompression.
OSErr GetCompressionName(OSType compressionType, Str255 compressionName) {
    // The names are Mac Roman, where 0xB5 is the micro sign. The letter L after that escape is not
    // a hex digit, so the escape ends where it should.
    static const struct {
        OSType type;
        const char* name;
    } kNames[] = {
        {'raw ', "None"},
        {'twos', "16-bit Big Endian"},
        {'sowt', "16-bit Little Endian"},
        {'fl32', "32-bit Floating Point"},
        {'ima4', "IMA 4:1"},
        {'alaw', "ALaw 2:1"},
        {'ulaw', "\xB5Law 2:1"},
        {'.mp3', "MPEG Layer 3"},
        {'mp4a', "AAC"},
    };
    if (!compressionName) {
        return paramErr;
    }
    for (const auto& entry : kNames) {
        if (entry.type == compressionType) {
            SetPascalName(compressionName, entry.name);
            return noErr;
        }
    }
    compressionName[0] = 0;
    return siInvalidCompression;
}

void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration) {
    if (Valid(theMovie)) {
        // Negative values become zero. The end is not limited here; CutMovieSelection trims the
        // selection to the sound that is left.
        theMovie->selectionTime = std::max<TimeValue>(selectionTime, 0);
        theMovie->selectionDuration = std::max<TimeValue>(selectionDuration, 0);
        Record(noErr);
    }
}

void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration) {
    const bool valid = Valid(theMovie);
    if (selectionTime) {
        *selectionTime = valid ? theMovie->selectionTime : 0;
    }
    if (selectionDuration) {
        *selectionDuration = valid ? theMovie->selectionDuration : 0;
    }
}

// Moves the selected sound out of the movie into a new one, which the caller must dispose of. No
// samples are copied: both movies list spans of the same shared file, so either may be disposed of
// first.
Movie CutMovieSelection(Movie theMovie) {
    if (!Valid(theMovie)) {
        return nullptr;
    }
    if (!theMovie->file || !theMovie->file->Sound()) {
        Record(invalidMovie);
        return nullptr;
    }
    const double total = theMovie->SoundSeconds();
    const double from = std::min(theMovie->Seconds(theMovie->selectionTime), total);
    // With 10 seconds of sound, a selection at 8 lasting 5 is trimmed to run from 8 to 10.
    const double to = std::min(from + theMovie->Seconds(theMovie->selectionDuration), total);
    // An empty selection, or one past the end of the sound, leaves the movie as it was.
    if (to <= from) {
        Record(paramErr);
        return nullptr;
    }
    auto piece = std::make_unique<MovieRecord>();
    piece->file = theMovie->file;
    // Walk the spans in movie order: what lies in [from, to) goes to the piece.
    std::vector<std::pair<double, double>> kept;
    // Position runs in movie time, while first is a place in the file. The two drift apart after
    // an earlier cut, so each span needs both.
    double position = 0.0;
    for (const auto& [first, length] : theMovie->soundSpans) {
        const double start = position;
        const double end = position + length;
        position = end;
        // Example: cutting [3, 5) from {0, 10} keeps {0, 3} and {5, 5} and gives the piece {3, 2}.
        // Cutting [2, 4) from what remains gives the piece {2, 1} and {5, 1}, and keeps {0, 2} and
        // {6, 4}.
        const double a = std::max(start, from);
        const double b = std::min(end, to);
        // No overlap with the selection, so the span stays whole.
        if (b <= a) {
            kept.emplace_back(first, length);
            continue;
        }
        if (a > start) {
            kept.emplace_back(first, a - start);
        }
        piece->soundSpans.emplace_back(first + (a - start), b - a);
        if (end > b) {
            kept.emplace_back(first + (b - start), end - b);
        }
    }
    piece->timeScale = theMovie->timeScale;
    piece->active = theMovie->active;
    // The piece shares the full file, so its duration has to come from its spans.
    piece->soundCut = true;
    piece->AddTrack(SoundMediaType);
    // Replaced only after the loop, which was still reading the old list.
    theMovie->soundSpans = std::move(kept);
    theMovie->soundCut = true;
    // The selected sound is gone, so the selection shrinks to a point; cutting again at once gives
    // paramErr.
    theMovie->selectionDuration = 0;
    Record(noErr);
    return piece.release();
}

namespace {

// The UTF-8 path of an FSSpec, whether or not its item exists.
bool PathOfSpec(const FSSpec& spec, std::string& out) {
    FSRef ref;
    UInt8 path[4096];
    // An item that exists gives its path directly. Otherwise the path is built from its folder and
    // the name.
    if (FSpMakeFSRef(&spec, &ref) == noErr && FSRefMakePath(&ref, path, sizeof path) == noErr) {
        out = reinterpret_cast<const char*>(path);
        return true;
    }
    FSSpec folder;
    const UInt8 noName[1] = {0};
    // An empty name makes the spec stand for the folder spec.parID itself, which has to exist.
    if (FSMakeFSSpec(spec.vRefNum, spec.parID, noName, &folder) != noErr ||
        FSpMakeFSRef(&folder, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr) {
        return false;
    }
    std::string leaf;
    // Byte 0 of a Pascal string is its length, so the characters start at 1.
    for (int i = 1; i <= spec.name[0]; ++i) {
        text::AppendUtf8(text::MacRomanToUnicode(spec.name[i]), leaf);
    }
    // The name must be a single path component; a slash or a dot name would lead to some other
    // folder.
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string::npos) {
        return false;
    }
    out = reinterpret_cast<const char*>(path);
    // The root folder's path already ends in a slash.
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += leaf;
    return true;
}

// A result other than noErr asks the export to stop. Without a callback the export simply goes on.
OSErr CallProgress(Movie movie, short message, Fixed fraction) {
    if (!movie->progress) {
        return noErr;
    }
    return movie->progress(movie, message, progressOpExportMovie, fraction, movie->progressRefcon);
}

} // namespace

// Checks the movie, the settings and the path before touching the disk, then creates the file and
// streams each span through the AIFF writer. The whole current movie is exported, and a failure or
// a stop by the callback removes the new file.
OSErr ConvertMovieToFile(Movie theMovie, Track, FSSpec* outputFile, OSType, OSType, SInt16, short*,
                         long flags, ComponentInstanceRecord* userComp) {
    if (!Valid(theMovie)) {
        return invalidMovie;
    }
    if (!outputFile || !userComp || userComp->type != MovieExportType ||
        userComp->subtype != 'AIFF' || !userComp->hasSound) {
        return Record(paramErr);
    }
    const qt::MovieSound* sound = theMovie->file ? theMovie->file->Sound() : nullptr;
    if (!sound) {
        return Record(invalidMovie);
    }
    const SoundDescription& target = userComp->sound;
    // The rate is 16.16 fixed point, so the upper half is the rate in whole hertz.
    const UInt32 targetRate = target.sampleRate >> 16;
    // This route neither resamples nor remixes, so rate and channel count must equal the file's
    // own. MovieExportToHandle is the one that converts them.
    if (target.numChannels != sound->channels || targetRate != sound->sampleRate ||
        (target.sampleSize != 16 && target.sampleSize != 8) ||
        (target.dataFormat != 'twos' && target.dataFormat != 0)) {
        return Record(paramErr);
    }
    std::string path;
    if (!PathOfSpec(*outputFile, path)) {
        return Record(fnfErr);
    }
    struct stat st;
    // lstat looks at a link itself rather than its target, so a dangling link also counts as an
    // existing item, and unlink then removes the link alone.
    if (lstat(path.c_str(), &st) == 0) {
        if (!(flags & createMovieFileDeleteCurFile)) {
            return Record(dupFNErr);
        }
        if (S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0) {
            return Record(cantCreateSingleForkFile);
        }
    }
    // A new file of the user's own; a link put in its place is not followed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    qt::AiffWriter writer;
    if (fd < 0 ||
        !writer.Open(fd, targetRate, UInt16(target.numChannels), UInt16(target.sampleSize))) {
        if (fd >= 0) {
            // Only a file created by this call is removed; if the open failed, whatever is at the
            // path is not ours.
            unlink(path.c_str());
        }
        return Record(cantCreateSingleForkFile);
    }

    const double total = theMovie->SoundSeconds() * sound->sampleRate;
    double done = 0.0;
    // From here on result holds the first failure. If the callback refuses at once, no span is
    // decoded, but the closing message is still sent.
    OSErr result = CallProgress(theMovie, movieProgressOpen, 0);
    for (const auto& [first, length] : theMovie->soundSpans) {
        if (result != noErr) {
            break;
        }
        // Returning false from the callback stops the decoding, and the reason is already in
        // result.
        const auto decoded = theMovie->file->DecodeSound(
            first, length, [&](const SInt16* samples, std::size_t frames) {
                if (!writer.Write(samples, frames)) {
                    result = ioErr;
                    return false;
                }
                done += double(frames);
                // The total is worked out from seconds, so the decoder may deliver slightly more
                // frames; the cap keeps the fraction at 1. Half done is reported as 32768.
                const double part = total > 0.0 ? std::min(done / total, 1.0) : 1.0;
                result = CallProgress(theMovie, movieProgressUpdatePercent, Fixed(part * 65536.0));
                return result == noErr;
            });
        // A decoding failure is recorded only when no write error or stop request came before it.
        if (decoded == qt::MovieFile::SoundResult::Failed && result == noErr) {
            result = invalidMedia;
        }
    }
    // Sent after failures too, so a callback that was told of the opening also hears of the end.
    // 0x10000 is 1.0 in fixed point.
    const OSErr closing = CallProgress(theMovie, movieProgressClose, 0x10000);
    if (result == noErr) {
        result = closing;
    }
    // Finish stands first in the condition so that it runs even when the export has already
    // failed.
    if (!writer.Finish() && result == noErr) {
        result = ioErr;
    }
    if (result != noErr) {
        // A stopped or failed export leaves no partial file behind.
        unlink(path.c_str());
    }
    return Record(result);
}

namespace {

// A format 1 'snd ' resource: one sampled-synthesizer data format, one buffer command pointing
// at the compressed sound header that follows, then the samples.
constexpr std::size_t kSndHeaderAt = 20;
// The samples start at byte 84.
constexpr std::size_t kSndDataAt = kSndHeaderAt + 64;

// Writes the first kSndDataAt bytes, so the buffer must hold at least that many. Everything is
// cleared first, and fields not set below are meant to be zero.
void PutSndResource(UInt8* p, const SoundDescription& d, UInt32 frames) {
    std::memset(p, 0, kSndDataAt);
    qt::Put16(p, 1);                     // format 1
    qt::Put16(p + 2, 1);                 // one data format:
    qt::Put16(p + 4, 5);                 //   the sampled synthesizer, init 0
    qt::Put16(p + 10, 1);                // one command:
    qt::Put16(p + 12, 0x8000 | 81);      //   bufferCmd with the data offset flag
    qt::Put32(p + 16, kSndHeaderAt);     //   the header's offset
    UInt8* h = p + kSndHeaderAt;
    // The four bytes before this stay zero, which tells the Sound Manager that the samples follow
    // the header.
    qt::Put32(h + 4, UInt32(d.numChannels));
    qt::Put32(h + 8, d.sampleRate);
    h[20] = 0xFE;                        // compressed header
    h[21] = 60;                          // base frequency: middle C
    qt::Put32(h + 22, frames);
    // The rate is stored twice: as 16.16 fixed point above, and here in whole hertz as an 80-bit
    // extended number.
    qt::PutExtended(h + 26, d.sampleRate >> 16);
    qt::Put32(h + 40, d.dataFormat);
    qt::Put16(h + 56, UInt16(-1));       // fixed compression: the format says what the data is
    qt::Put16(h + 62, UInt16(d.sampleSize));
}

// One converted sample in the description's format.
void PutSample(UInt8*& to, SInt16 sample, const SoundDescription& d) {
    // Sample 0x1234 becomes 0x12 in 8 bits, or 0x92 for 'raw ', which is unsigned around 0x80. In
    // 16 bits it is 34 12 for 'sowt' and 12 34 otherwise. The pointer is moved past what was
    // written.
    if (d.sampleSize == 8) {
        const UInt8 high = UInt8(SInt8(sample >> 8));
        *to++ = d.dataFormat == 'raw ' ? UInt8(high ^ 0x80) : high;
    } else if (d.dataFormat == 'sowt') {
        *to++ = UInt8(sample);
        *to++ = UInt8(UInt16(sample) >> 8);
    } else {
        *to++ = UInt8(UInt16(sample) >> 8);
        *to++ = UInt8(sample);
    }
}

} // namespace

// Gathers the wanted stretch of the movie's sound, resampled to the settings, and then writes it
// to the handle as an 'snd ' resource. The handle is not resized until all the sound has been
// read, so a decoding failure leaves it unchanged.
OSErr MovieExportToHandle(ComponentInstanceRecord* ci, Handle dataH, Movie theMovie, Track,
                          TimeValue startTime, TimeValue duration) {
    if (!ci || ci->type != MovieExportType || ci->subtype != 'snd ') {
        return Record(OSErr(badComponentInstance));
    }
    if (!Valid(theMovie)) {
        return invalidMovie;
    }
    if (!dataH || startTime < 0 || duration < 0) {
        return Record(paramErr);
    }
    if (!ci->hasSound) {
        return Record(OSErr(codecNothingToBlitErr));
    }
    if (!theMovie->file || !theMovie->file->Sound()) {
        return Record(invalidMovie);
    }
    const SoundDescription& d = ci->sound;
    const UInt32 rate = d.sampleRate >> 16;
    const UInt16 channels = UInt16(d.numChannels);
    const double fileEnd = theMovie->file->Duration();
    const double from = theMovie->Seconds(startTime);
    // Added in 64 bits, because start plus duration may exceed a 32-bit TimeValue.
    const double to = double(SInt64(startTime) + duration) / double(theMovie->timeScale);
    // Output frames of the file's seconds, the same for every span that starts or ends there.
    auto frameAt = [&](double seconds) { return SInt64(std::floor(seconds * rate + 0.5)); };

    std::vector<SInt16> samples;
    double position = 0.0;
    for (const auto& [first, length] : theMovie->soundSpans) {
        // Clips the span to the wanted range in movie time, then shifts it to file time. With
        // spans {0, 3} and {5, 5}, exporting 2 to 4 seconds reads the file from 2 to 3 and then
        // from 5 to 6.
        const double a = std::max(position, from);
        const double b = std::min(position + length, to);
        const double start = first + (a - position);
        const double end = first + (b - position);
        // Moved on before the test below, so spans that are skipped still count towards the movie
        // time of later ones.
        position += length;
        if (b <= a) {
            continue;
        }
        // Both edges are rounded and then subtracted, so spans that meet in the file neither drop
        // nor repeat a frame. At 8000 Hz, 1.5 to 2.0 seconds starts at 12000 and takes 4000
        // frames. The small tolerance for the file's end absorbs rounding in the summed seconds.
        const SInt64 firstFrame = frameAt(start);
        // To the end of the track, whatever the resampler still gives there.
        const SInt64 count = end >= fileEnd - 1e-9 ? -1 : frameAt(end) - firstFrame;
        const auto read = theMovie->file->ReadResampled(
            rate, channels, firstFrame, count, [&](const SInt16* s, std::size_t frames) {
                // The samples are interleaved, so each frame adds one value for every channel.
                samples.insert(samples.end(), s, s + frames * channels);
                return true;
            });
        if (read != qt::MovieFile::SoundResult::Done) {
            return Record(invalidMedia);
        }
    }
    const UInt32 frames = UInt32(samples.size() / channels);
    // For 4000 stereo frames at 16 bits there are 8000 samples and 16000 bytes, making a handle of
    // 16084.
    const std::size_t bytes = samples.size() * std::size_t(d.sampleSize / 8);
    SetHandleSize(dataH, Size(kSndDataAt + bytes));
    if (MemError() != noErr || GetHandleSize(dataH) != Size(kSndDataAt + bytes)) {
        return Record(memFullErr);
    }
    // Dereferenced only after the resize, which may have moved the block.
    UInt8* out = reinterpret_cast<UInt8*>(*dataH);
    PutSndResource(out, d, frames);
    UInt8* to_ = out + kSndDataAt;
    for (SInt16 sample : samples) {
        PutSample(to_, sample, d);
    }
    return Record(noErr);
}
