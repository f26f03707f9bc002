// The movie toolbox, as far as this program uses it: still pictures of every kind the graphics
// importers read open as one-frame movies with one video track, whose frame is drawn into the
// movie's offscreen. Movie files (QuickTime, MPEG-4, AVI, Matroska, MPEG) and sound files (AIFF,
// WAV, FLAC, Ogg, MP3) open with a video track, a sound track or both, and draw the frame at the
// movie's time (MPEG-1 and MPEG-2 video in an MPEG program stream is an 'MPEG' track rather than
// a 'vide' one); their sound is exported to AIFF files and into memory by the movie exporters
// (ExportComponents.h).
// Anything else fails with noMovieFound.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/files/Files.h"
#include "platform/quickdraw/QuickDraw.h"

struct MovieRecord;
using Movie = MovieRecord*;
struct TrackRecord;
using Track = TrackRecord*;
struct MediaRecord;
using Media = MediaRecord*;

using TimeValue = SInt32;
using TimeScale = SInt32;

struct TimeRecord {
    SInt64 value;
    TimeScale scale;
    void* base;
};

enum : OSErr {
    couldNotResolveDataRef = -2000,
    badImageDescription = -2001,
    invalidMedia = -2008,
    invalidTrack = -2009,
    invalidMovie = -2010,
    movieToolboxUninitialized = -2020,
    noMovieFound = -2048,
    badTrackIndex = -2028,
    siInvalidCompression = -223,
    cantCreateSingleForkFile = -2022,
};

// GetMovieNextInterestingTime flags.
enum : short { nextTimeMediaSample = 1 << 0, nextTimeEdgeOK = 1 << 14 };

// NewMovieFromFile flags.
enum : short { newMovieActive = 1 << 0 };

// Media types and track characteristics.
enum : OSType {
    VideoMediaType = 'vide',
    SoundMediaType = 'soun',
    MPEGMediaType = 'MPEG',
    VisualMediaCharacteristic = 'eyes',
    AudioMediaCharacteristic = 'ears',
    kCharacteristicHasVideoFrameRate = 'vfrr',
    kCharacteristicIsAnMPEGTrack = 'mpeg',
};
enum : long { movieTrackMediaType = 1 << 0, movieTrackCharacteristic = 1 << 1 };

using MovieProgressUPP = OSErr (*)(Movie movie, short message, short whatOperation,
                                   Fixed percentDone, long refcon);
// Messages and the operation a progress procedure is called with.
enum : short {
    movieProgressOpen = 0,
    movieProgressUpdatePercent = 1,
    movieProgressClose = 2,
    progressOpExportMovie = 6,
};

// The description of a video sample (86 bytes, fields in host order).
#pragma pack(push, 2)
struct ImageDescription {
    SInt32 idSize;
    OSType cType;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
    SInt16 version;
    SInt16 revisionLevel;
    SInt32 vendor;
    UInt32 temporalQuality;
    UInt32 spatialQuality;
    SInt16 width;
    SInt16 height;
    Fixed hRes;
    Fixed vRes;
    SInt32 dataSize;
    SInt16 frameCount;
    Str31 name;
    SInt16 depth;
    SInt16 clutID;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86, "an image description is 86 bytes");

// The description of a sound sample (36 bytes, fields in host order; the rate is 16.16).
#pragma pack(push, 2)
struct SoundDescription {
    SInt32 descSize;
    OSType dataFormat;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
    SInt16 version;
    SInt16 revlevel;
    SInt32 vendor;
    SInt16 numChannels;
    SInt16 sampleSize;
    SInt16 compressionID;
    SInt16 packetSize;
    UInt32 sampleRate;
};
#pragma pack(pop)
static_assert(sizeof(SoundDescription) == 36, "a sound description is 36 bytes");

// Every call records its result for GetMoviesError.
OSErr EnterMovies();
void ExitMovies();
OSErr GetMoviesError();

// Opens the file for reading (permission fsRdPerm); fnfErr when it is not there.
OSErr OpenMovieFile(const FSSpec* fileSpec, short* resRefNum, SInt8 permission);
OSErr CloseMovieFile(short resRefNum);
// Makes a movie of the open file: noMovieFound when its content is no picture this toolbox
// reads (corrupt, truncated, too large or another kind of file).
OSErr NewMovieFromFile(Movie* theMovie, short resRefNum, short* resId, StringPtr resName,
                       short newMovieFlags, Boolean* dataRefWasChanged);
void DisposeMovie(Movie theMovie);

void GetMovieBox(Movie theMovie, Rect* boxRect);
void SetMovieBox(Movie theMovie, const Rect* boxRect);
void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh);
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
void SetMovieActive(Movie theMovie, Boolean active);
Boolean GetMovieActive(Movie theMovie);
// Draws the current frame of an active movie into its offscreen, scaled to the movie box.
OSErr UpdateMovie(Movie theMovie);
void MoviesTask(Movie theMovie, long maxMilliSecToUse);

TimeScale GetMovieTimeScale(Movie theMovie);
void SetMovieTimeScale(Movie theMovie, TimeScale timeScale);
TimeValue GetMovieDuration(Movie theMovie);
TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime);
void SetMovieTimeValue(Movie theMovie, TimeValue newtime);
void SetMovieProgressProc(Movie theMovie, MovieProgressUPP proc, long refcon);

long GetMovieTrackCount(Movie theMovie);
// Tracks count from 1.
Track GetMovieIndTrack(Movie theMovie, long index);
// The index-th track (from 1) with the media type or characteristic, by flags.
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags);
Media GetTrackMedia(Track theTrack);
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                OSType* creatorManufacturer);
// A video track is 'eyes' and 'vfrr'; an MPEG track (MPEG-1 or MPEG-2 video in an MPEG program
// stream) is those and 'mpeg'; a sound track is 'ears'.
Boolean MediaHasCharacteristic(Media theMedia, OSType characteristic);

// The handler of a track's media, and what it tells: 'orat', the frame rate of an MPEG track as
// a 16.16 Fixed (4 bytes). paramErr for another selector, a short buffer or another media.
using MediaHandler = MediaRecord*;
MediaHandler GetMediaHandler(Media theMedia);
OSErr MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr,
                         Size* ioDataSize);
long GetMediaSampleCount(Media theMedia);
TimeScale GetMediaTimeScale(Media theMedia);
TimeValue GetMediaDuration(Media theMedia);
// Resizes descH to the sample description: an ImageDescription for video, a SoundDescription
// for sound.
void GetMediaSampleDescription(Media theMedia, long index, Handle descH);

// The start of the first video sample after `time` (at it too with nextTimeEdgeOK), and how
// long that sample lasts; -1 when there is none. Only nextTimeMediaSample is answered.
void GetMovieNextInterestingTime(Movie theMovie, short interestingTimeFlags, short numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);

// The name of a sound compression format (MacRoman); siInvalidCompression for an unknown one.
OSErr GetCompressionName(OSType compressionType, Str255 compressionName);

// The selection of a movie: a span of its time (in its time scale).
void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration);
void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration);
// A new movie holding the sound of the selection, which is removed from theMovie's sound (its
// duration shortens; its video frames stay); the selection becomes empty at its start. Null, with
// the error recorded, for an empty selection or a movie without sound.
Movie CutMovieSelection(Movie theMovie);

struct ComponentInstanceRecord;
// ConvertMovieToFile flags.
enum : long {
    movieToFileOnlyExport = 1L << 2,
    movieFileSpecValid = 1L << 3,
    createMovieFileDeleteCurFile = long(0x80000000UL),
};
// Exports the sound of theMovie through a movie-export component (MovieExportType, subtype
// 'AIFF') as an AIFF file of 16-bit or 8-bit samples ('twos') at the component's sample
// description, whose rate and channel count must be the movie's. The movie's progress procedure
// is called with open, update-percent and close; a non-zero answer stops the export, removes the
// partial file and is returned. fileType, creator, scriptTag and resID are not used. An existing
// file is replaced only with createMovieFileDeleteCurFile (else dupFNErr); the new file is
// created afresh and a link at its path is not followed.
OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, FSSpec* outputFile, OSType fileType,
                         OSType creator, SInt16 scriptTag, short* resID, long flags,
                         ComponentInstanceRecord* userComp);

// The 'snd ' exporter: the sound of the movie from startTime for duration (movie time units,
// clipped to the movie's sound) converted to the component's sample description, from the same
// resampling of the whole track whatever the span, so that consecutive spans join seamlessly;
// written into dataH as a format 1 'snd ' resource with one buffer command and a compressed
// sound header (read back with ParseSndHeader). onlyThisTrack is not used.
// codecNothingToBlitErr without a sample description; invalidMovie for a movie without sound;
// invalidMedia when the sound cannot be decoded; memFullErr when the handle cannot grow.
OSErr MovieExportToHandle(ComponentInstanceRecord* ci, Handle dataH, Movie theMovie,
                                    Track onlyThisTrack, TimeValue startTime,
                                    TimeValue duration);
