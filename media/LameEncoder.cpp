/*
 * Turns a movie's sound into MP3 bytes in memory by way of two temporary files. EncodeMovieSound
 * exports the sound to an AIFF file, fills the source fields of the settings and calls Encode,
 * which finds that file again by its fixed name. Encode looks up the encoder's entry points,
 * builds the configuration, opens a stream, feeds it byte-swapped samples pass by pass, ends the
 * stream and reads the finished MP3 back. The stream handle and the configuration live in the
 * object, while files and buffers belong to a local EncodeRun that cleans up on every return.
 */
#include "media/LameEncoder.h"

#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "media/AudioFileParsing.h"
#include "platform/process/Processes.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr const wchar_t* kEncoderBundle = L"lame_encU.bundle";
constexpr const wchar_t* kAiffName = L"audrw.aif";
constexpr const wchar_t* kMp3Name = L"audmp.mp3";
// Has to hold one full read plus the bytes left over from the pass before, which are fewer than
// samplesPerChunk.
constexpr std::size_t kInputBufferBytes = 819200;
// The encode call is told no capacity, so this buffer has to take the MP3 output of a whole pass,
// not just of one frame.
constexpr std::size_t kOutputBufferBytes = 409600;
constexpr UInt32 kReadBytes = 102400;

// The open files, buffers and stream of one encoding; whatever is still held when it ends is
// released, and the temporary MP3 file is always deleted.
struct EncodeRun {
    WideString mp3Path;
    std::FILE* aiff = nullptr;
    std::FILE* mp3 = nullptr;
    std::unique_ptr<UInt8[]> input;
    std::unique_ptr<UInt8[]> output;
    bool mp3Created = false;

    void CloseFiles() {
        if (aiff) {
            std::fclose(aiff);
            aiff = nullptr;
        }
        if (mp3) {
            std::fclose(mp3);
            mp3 = nullptr;
        }
    }
    // Closes the files first, so the MP3 is no longer open here when it is deleted. mp3Created is
    // set only once the file has been made, so an earlier return deletes nothing.
    ~EncodeRun() {
        CloseFiles();
        if (mp3Created) {
            DeletePath(mp3Path, false);
        }
    }
};

// Nothing to write counts as success, since an encode call may report zero output bytes.
bool WriteAll(std::FILE* file, const UInt8* bytes, UInt32 count) {
    return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

} // namespace

// The source fields are only starting values: EncodeMovieSound overwrites them from the exported
// sound, while the target fields and the bit rate stay as the caller sets them.
Mp3Settings::Mp3Settings()
    : bitRate(128), duration(0), unused1(0), outputSize(0), sourceChannels(1),
      sourceSampleRate(11025), sourceSampleSize(8), targetChannels(1), targetSampleRate(11025),
      targetSampleSize(0), unused2(0), outputData(nullptr) {}

LameEncoder::LameEncoder() {
    std::memset(&config_, 0, sizeof config_);
}

LameEncoder::~LameEncoder() {
    Unload();
}

bool LameEncoder::Load() {
    WideString path;
    GetBundleResourcePath(path, kEncoderBundle);
    if (!PluginBundle::Load(path)) {
        error_ = kLameErrorNoBundle;
        return false;
    }
    initStream_ = reinterpret_cast<blade::InitStreamProc>(GetFunction("beInitStream"));
    encodeChunk_ = reinterpret_cast<blade::EncodeChunkProc>(GetFunction("beEncodeChunk"));
    deinitStream_ = reinterpret_cast<blade::DeinitStreamProc>(GetFunction("beDeinitStream"));
    closeStream_ = reinterpret_cast<blade::CloseStreamProc>(GetFunction("beCloseStream"));
    version_ = reinterpret_cast<blade::VersionProc>(GetFunction("beVersion"));
    // All five are required, so the calls through these pointers in Encode need no null checks of
    // their own.
    if (!initStream_ || !encodeChunk_ || !deinitStream_ || !closeStream_ || !version_) {
        error_ = kLameErrorMissingEntryPoint;
        return false;
    }
    error_ = kLameErrorNone;
    return true;
}

void LameEncoder::Configure(const Mp3Settings& settings) {
    std::memset(&config_, 0, sizeof config_);
    config_.configType = blade::kConfigLame;
    config_.structVersion = blade::kStructVersion;
    config_.structSize = sizeof config_;
    // The encoder takes one channel for a mono stream and two otherwise; other channel counts
    // are passed as that many interleaved samples at a rate scaled to keep the duration.
    if (settings.sourceChannels == settings.targetChannels) {
        config_.sampleRate = settings.sourceSampleRate;
        config_.resampleRate = settings.targetSampleRate;
    } else if (settings.sourceChannels < settings.targetChannels) {
        // The encoder reads two mono samples as one left-right pair, so mono at 22050 Hz for a
        // stereo target is declared as 11025 Hz. The divisor cannot be 0, as it is greater than an
        // unsigned channel count.
        config_.sampleRate = settings.sourceSampleRate / settings.targetChannels;
        config_.resampleRate = settings.targetSampleRate;
    } else {
        // Stereo at 44100 Hz for a mono target is declared as 88200 Hz, because each second holds
        // that many single samples.
        config_.sampleRate = settings.sourceChannels * settings.sourceSampleRate;
        config_.resampleRate = settings.targetSampleRate * settings.targetChannels;
    }
    config_.mode = settings.targetChannels < 2 ? blade::kModeMono : blade::kModeJointStereo;
    config_.bitRate = settings.bitRate;
    config_.maxBitRate = 0;
    config_.preset = 2;
    config_.mpegVersion = 1;
    config_.original = 1;
    config_.noBitReservoir = 1;
}

// The AIFF file must already exist, and the source fields must match it: Configure takes the
// channels and rate from the settings, not from the file's header. The output fields are written
// only on success, so callers have to go by the returned pointer.
UInt8* LameEncoder::Encode(Mp3Settings& settings, ProgressReporter* progress) {
    if (progress) {
        progress->SetStatusText(L"Writing audio...");
    }
    if (!Load()) {
        return nullptr;
    }
    Configure(settings);

    EncodeRun run;
    WideString aiffPath;
    if (!GetTempFilePath(run.mp3Path, kMp3Name, true) ||
        !GetTempFilePath(aiffPath, kAiffName, true)) {
        return nullptr;
    }
    if (!CreateFileAtPath(run.mp3Path, nullptr, true)) {
        return nullptr;
    }
    run.mp3Created = true;
    run.input.reset(new (std::nothrow) UInt8[kInputBufferBytes]);
    run.output.reset(new (std::nothrow) UInt8[kOutputBufferBytes]);
    if (!run.input || !run.output) {
        return nullptr;
    }
    run.aiff = OpenFileAtPath(aiffPath, L"rb");
    if (!run.aiff) {
        return nullptr;
    }
    // Only 16-bit big-endian samples are encoded: anything else would be taken for noise, and an
    // unreadable header would make an MP3 of nothing that looks like a success.
    UInt32 dataOffset = 0;
    UInt32 dataSize = 0;
    AiffSoundHeader header;
    if (!ReadAiffHeader(run.aiff, dataOffset, dataSize, header) || header.sampleSize != 16 ||
        (header.format != 'twos' && header.format != 'NONE')) {
        return nullptr;
    }
    // From here the loop reads straight on from the first sample without seeking again.
    if (std::fseek(run.aiff, long(dataOffset), SEEK_SET) != 0) {
        return nullptr;
    }
    run.mp3 = OpenFileAtPath(run.mp3Path, L"wb");
    if (!run.mp3) {
        return nullptr;
    }

    std::uint32_t samplesPerChunk = 0;
    std::uint32_t bufferSize = 0;
    if (initStream_(&config_, &samplesPerChunk, &bufferSize, &stream_) != blade::kOk ||
        samplesPerChunk == 0) {
        // A handle may have been given out even though the setup is rejected, so it is closed
        // here. Clearing it keeps the next Encode from taking it for its own.
        if (stream_) {
            closeStream_(stream_);
            stream_ = nullptr;
        }
        return nullptr;
    }
    samplesPerChunk_ = samplesPerChunk;
    // Ends the stream once, whether the run finishes or stops.
    auto endStream = [this, &run](bool writeFlush) {
        std::uint32_t outBytes = 0;
        const bool flushed = deinitStream_(stream_, run.output.get(), &outBytes) == blade::kOk;
        closeStream_(stream_);
        stream_ = nullptr;
        return !writeFlush || !flushed || WriteAll(run.mp3, run.output.get(), outBytes);
    };

    UInt32 remaining = dataSize;
    UInt32 pending = 0;
    while (remaining > 0) {
        if (progress) {
            // Gives the other cooperative threads a turn, so that a cancel can arrive before it is
            // tested.
            YieldToAnyThread();
            if (progress->IsCancelled()) {
                endStream(false);
                return nullptr;
            }
            // Below 100 bytes the divisor dataSize / 100 would be 0. Dividing first also avoids a
            // product beyond 32 bits: with 204800 bytes and 102400 remaining, 102400 / 2048 gives
            // 50%.
            if (dataSize >= 100) {
                wchar_t text[32];
                std::swprintf(text, 32, L"Writing audio...%d%%",
                              int((dataSize - remaining) / (dataSize / 100)));
                progress->SetStatusText(text);
            }
        }
        // The sound data ends where the SSND chunk says: what follows it is not sound.
        const UInt32 want = remaining < kReadBytes ? remaining : kReadBytes;
        const std::size_t got = std::fread(run.input.get() + pending, 1, want, run.aiff);
        // Without this exit a read that delivers nothing would leave remaining unchanged and the
        // loop would not end.
        if (got == 0) {
            break;
        }
        // The file's big-endian samples become the encoder's little-endian ones.
        UInt8* fresh = run.input.get() + pending;
        for (std::size_t i = 0; i + 1 < got; i += 2) {
            const UInt8 high = fresh[i];
            fresh[i] = fresh[i + 1];
            fresh[i + 1] = high;
        }
        remaining -= UInt32(got);
        pending += UInt32(got);
        // A byte count, rounded down to a multiple of samplesPerChunk. With 2304 and 102400
        // pending bytes it is 44 * 2304 = 101376, passed on as 50688 samples, and 1024 bytes wait
        // for the next pass.
        const UInt32 chunk = samplesPerChunk * (pending / samplesPerChunk);
        std::uint32_t outBytes = 0;
        // A chunk the encoder refuses stops the run: it would be refused again while the
        // unconsumed bytes pile up in the buffer.
        if (encodeChunk_(stream_, chunk / 2, reinterpret_cast<std::int16_t*>(run.input.get()),
                         run.output.get(), &outBytes) != blade::kOk ||
            !WriteAll(run.mp3, run.output.get(), outBytes)) {
            endStream(false);
            return nullptr;
        }
        pending -= chunk;
        // The leftover moves to the front, where the next read is appended to it and the next
        // encode call starts.
        std::memmove(run.input.get(), run.input.get() + chunk, pending);
    }
    // What is left is shorter than samplesPerChunk bytes and goes in as one last short call. Here
    // only a failed write ends the run, not a refusal by the encoder.
    if (pending > 0) {
        std::uint32_t outBytes = 0;
        if (encodeChunk_(stream_, pending / 2, reinterpret_cast<std::int16_t*>(run.input.get()),
                         run.output.get(), &outBytes) == blade::kOk &&
            !WriteAll(run.mp3, run.output.get(), outBytes)) {
            endStream(false);
            return nullptr;
        }
    }
    if (!endStream(true)) {
        return nullptr;
    }
    // Catches a cancel that came during the last pass, after the loop's own test.
    if (progress && progress->IsCancelled()) {
        return nullptr;
    }

    // Buffered bytes may still fail to reach the disk, so the flush has to come before the file is
    // judged complete.
    if (std::fflush(run.mp3) != 0 || std::ferror(run.mp3)) {
        return nullptr;
    }
    // The file was written from start to end without seeking, so the position equals its size.
    const long size = std::ftell(run.mp3);
    std::fclose(run.mp3);
    run.mp3 = nullptr;
    if (size < 0) {
        return nullptr;
    }
    std::FILE* back = OpenFileAtPath(run.mp3Path, L"rb");
    if (!back) {
        return nullptr;
    }
    std::unique_ptr<UInt8[]> bytes(new (std::nothrow) UInt8[std::size_t(size) + 1]);
    const bool read =
        bytes && std::fread(bytes.get(), 1, std::size_t(size), back) == std::size_t(size);
    std::fclose(back);
    if (!read) {
        return nullptr;
    }
    // The caller owns the bytes from here on.
    settings.outputData = bytes.release();
    settings.outputSize = UInt32(size);
    return settings.outputData;
}

UInt8* LameEncoder::EncodeMovieSound(const WideString& moviePath, Mp3Settings& settings,
                                     ProgressReporter* progress) {
    WideString aiffPath;
    if (!GetTempFilePath(aiffPath, kAiffName, true)) {
        return nullptr;
    }
    if (progress) {
        progress->SetStatusText(L"Reading audio...");
    }
    UInt8* result = nullptr;
    {
        // This block ends before the AIFF file is deleted, so both movies are closed and destroyed
        // by then.
        QuickTimeMovie movie;
        if (!movie.OpenFile(moviePath) ||
            !movie.ExportSoundToFile(aiffPath, 'AIFF', settings.duration, progress)) {
            movie.Close();
            DeletePath(aiffPath, false);
            return nullptr;
        }
        QuickTimeMovie exported;
        UInt8 bytes[36];
        // The exported file is asked first because it is what Encode reads; the original movie's
        // description is only the fallback.
        bool described = exported.OpenFile(aiffPath) && exported.GetSoundDescription(bytes);
        if (!described) {
            described = movie.GetSoundDescription(bytes);
        }
        if (described) {
            SoundDescription description;
            std::memcpy(&description, bytes, sizeof description);
            settings.sourceChannels = UInt32(description.numChannels);
            // The rate is 16.16 fixed point: 0xAC440000 shifted right by 16 gives 44100 Hz.
            settings.sourceSampleRate = description.sampleRate >> 16;
            settings.sourceSampleSize = UInt32(description.sampleSize);
            result = Encode(settings, progress);
        }
        exported.Close();
        movie.Close();
    }
    DeletePath(aiffPath, false);
    return result;
}
