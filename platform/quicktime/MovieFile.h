// Movie files (QuickTime, MPEG-4, AVI, Matroska, MPEG) and sound files (AIFF, WAV, FLAC, Ogg,
// MP3) read through FFmpeg's libraries: the video track's frames with their times, decoded on
// demand into 32-bit pixels, what the sound track says of its format, and the sound track decoded
// into 16-bit samples. Still pictures are not read here (PictureDecoders.h does).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/MacTypes.h"

namespace qt {

struct MovieVideo {
    UInt32 width = 0;
    UInt32 height = 0;
    OSType codecType = 0;
    std::string codecName;          // at most 31 bytes
    SInt16 depth = 24;              // 32 with alpha; 32 + bits for grey (40 for 8-bit grey)
    std::vector<double> frameTimes; // seconds, ascending
    double frameRate = 0.0;         // the stream's own, 0 when it states none
    // MPEG-1 or MPEG-2 video in an MPEG program stream: what the toolbox reads as an MPEG track.
    bool mpegSystem = false;
};

struct MovieSound {
    OSType dataFormat = 0;
    UInt32 sampleRate = 0; // Hz
    UInt16 channels = 0;
    UInt16 sampleSize = 0; // bits
};

// The readings of one movie file. The FFmpeg-backed implementation lives in a module of its
// own (libcorvanel_movies.so), loaded when the first movie is opened, so that a program that
// never opens one never loads FFmpeg's libraries.
class MovieFile {
public:
    virtual ~MovieFile() = default;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // Null when the file is no movie container these libraries read, or holds neither a video
    // track with at least one decodable frame nor a sound track, or when the movie module cannot
    // be loaded. Only regular files are read: a FIFO or a device is refused at once. The file is
    // opened once; every later reading goes through that descriptor (the movie keeps a duplicate
    // of the one given).
    static std::unique_ptr<MovieFile> Open(const char* path);
    static std::unique_ptr<MovieFile> Open(int fd);

    virtual double Duration() const = 0;
    virtual const MovieVideo* Video() const = 0;
    virtual const MovieSound* Sound() const = 0;

    // The frame showing at `seconds` (the last frame starting at or before it; the first before
    // the first), as width x height pixels of bytes A, R, G, B. Null when it cannot be decoded.
    virtual const std::vector<UInt8>* FrameAt(double seconds) = 0;

    enum class SoundResult { Done, Stopped, Failed };
    // Decodes `length` seconds of the sound track (to its end when length is 0 or more than is
    // left) from `start`, at the track's own rate and channel count, and hands the samples to
    // sink as interleaved 16-bit host-order samples, a decoded stretch at a time (frames counts
    // one sample of every channel). A sink that returns false stops the decoding.
    using SoundSink = std::function<bool(const SInt16* samples, std::size_t frames)>;
    virtual SoundResult DecodeSound(double start, double length, const SoundSink& sink) const = 0;
    // Hands `count` sample frames (to the end when count is negative) of the sound track
    // converted to `rate` and `channels`, from output frame `first` on, to sink. The track is
    // converted from its start in one pass, so every span holds the samples that one conversion
    // of the whole track gives there; a call that starts at or after where the last one ended
    // goes on with that pass, an earlier start begins a new one.
    virtual SoundResult ReadResampled(UInt32 rate, UInt16 channels, SInt64 first, SInt64 count,
                                      const SoundSink& sink) = 0;

protected:
    MovieFile() = default;
};

} // namespace qt

// The movie module's entry: a new movie over a duplicate of fd (a regular file open for
// reading), or null.
extern "C" qt::MovieFile* CorvanelOpenMovieFile(int fd);
using CorvanelOpenMovieFileProc = qt::MovieFile* (*)(int fd);
