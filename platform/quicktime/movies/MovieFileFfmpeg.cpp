// The movie module: movie files read through FFmpeg's libraries (libavformat, libavcodec,
// libswscale, libswresample). Built as a shared module, loaded by MovieFile::Open when the first
// movie is opened.
#include "platform/quicktime/MovieFile.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/quicktime/PictureDecoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qt {

namespace {

constexpr OSType kUnknownType = 0x3F3F3F3F; // four question marks

// Containers read as movies. Picture files, raw streams and the many formats FFmpeg guesses from
// a few bytes are left to the picture decoders, which refuse what they cannot read.
bool IsMovieContainer(const char* names) {
    static const char* const kContainers[] = {"mov", "mp4", "avi",  "matroska", "mpeg", "mpegts",
                                              "flv", "wav", "aiff", "flac",     "ogg",  "mp3"};
    std::string list(names ? names : "");
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string name = list.substr(start, end - start);
        for (const char* known : kContainers) {
            if (name == known) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// A container's four-character code (bytes in file order) as an OSType.
OSType OSTypeOfTag(unsigned int tag) {
    return (OSType(tag & 0xFF) << 24) | (OSType((tag >> 8) & 0xFF) << 16) |
           (OSType((tag >> 16) & 0xFF) << 8) | OSType((tag >> 24) & 0xFF);
}

OSType VideoCodecType(const AVCodecParameters* p) {
    switch (p->codec_id) {
    case AV_CODEC_ID_PNG:
        return 'png ';
    case AV_CODEC_ID_MJPEG:
        return 'jpeg';
    case AV_CODEC_ID_RAWVIDEO:
        return 'raw ';
    case AV_CODEC_ID_QTRLE:
        return 'rle ';
    case AV_CODEC_ID_H264:
        return 'avc1';
    case AV_CODEC_ID_MPEG4:
        return 'mp4v';
    default:
        return p->codec_tag ? OSTypeOfTag(p->codec_tag) : kUnknownType;
    }
}

// The names the movie toolbox gives its compressors, where there is one.
std::string VideoCodecName(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PNG:
        return "PNG";
    case AV_CODEC_ID_MJPEG:
        return "Photo - JPEG";
    case AV_CODEC_ID_RAWVIDEO:
        return "None";
    case AV_CODEC_ID_QTRLE:
        return "Animation";
    case AV_CODEC_ID_H264:
        return "H.264";
    case AV_CODEC_ID_MPEG4:
        return "MPEG-4 Video";
    default: {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
        std::string name = descriptor && descriptor->name ? descriptor->name : "";
        return name.substr(0, 31);
    }
    }
}

OSType SoundDataFormat(const AVCodecParameters* p) {
    switch (p->codec_id) {
    case AV_CODEC_ID_PCM_S16LE:
        return 'sowt';
    case AV_CODEC_ID_PCM_S16BE:
        return 'twos';
    case AV_CODEC_ID_PCM_U8:
        return 'raw ';
    case AV_CODEC_ID_PCM_F32BE:
        return 'fl32';
    case AV_CODEC_ID_MP3:
        return '.mp3';
    case AV_CODEC_ID_AAC:
        return 'mp4a';
    case AV_CODEC_ID_ADPCM_IMA_QT:
        return 'ima4';
    case AV_CODEC_ID_PCM_ALAW:
        return 'alaw';
    case AV_CODEC_ID_PCM_MULAW:
        return 'ulaw';
    default:
        return p->codec_tag ? OSTypeOfTag(p->codec_tag) : kUnknownType;
    }
}

// Depth as the movie toolbox states it: 32 with alpha, 24 for colour, 8 with a palette, and
// 32 + bits for grey pictures.
SInt16 DepthOf(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (!d) {
        return 24;
    }
    if (d->flags & AV_PIX_FMT_FLAG_PAL) {
        return 8;
    }
    if (d->nb_components == 1) {
        return SInt16(32 + std::min(8, d->comp[0].depth));
    }
    return (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24;
}

// A decoder of the stream's codec, decoding on the calling thread; null when it cannot be opened.
AVCodecContext* OpenDecoder(const AVCodec* codec, const AVCodecParameters* parameters) {
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder && avcodec_parameters_to_context(decoder, parameters) >= 0) {
        decoder->thread_count = 1;
        if (avcodec_open2(decoder, codec, nullptr) >= 0) {
            return decoder;
        }
    }
    avcodec_free_context(&decoder);
    return nullptr;
}

// A format context reading a file through its descriptor, at an offset of its own, so that
// several readings of one open file do not move each other and the file is never opened again
// by name.
struct FileInput {
    int fd = -1;
    SInt64 offset = 0;
    SInt64 size = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    ~FileInput() {
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
        }
        avio_context_free(&io);
    }

    static int Read(void* opaque, uint8_t* buffer, int count) {
        auto* in = static_cast<FileInput*>(opaque);
        for (;;) {
            const ssize_t got = pread(in->fd, buffer, size_t(count), off_t(in->offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return AVERROR(errno);
            }
            if (got == 0) {
                return AVERROR_EOF;
            }
            in->offset += got;
            return int(got);
        }
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* in = static_cast<FileInput*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return in->size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += in->offset;
            break;
        case SEEK_END:
            offset += in->size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0) {
            return AVERROR(EINVAL);
        }
        in->offset = offset;
        return offset;
    }

    // Opens the container of the file; false when it is no container FFmpeg reads.
    bool Open(int descriptor) {
        struct stat st;
        if (descriptor < 0 || fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
        fd = descriptor;
        size = SInt64(st.st_size);
        constexpr int kBufferSize = 1 << 15;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (!buffer) {
            return false;
        }
        io = avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek);
        if (!io) {
            av_free(buffer);
            return false;
        }
        format = avformat_alloc_context();
        if (!format) {
            return false;
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
            format = nullptr; // freed by the failed open
            return false;
        }
        return true;
    }
};

} // namespace

class FfmpegMovieFile final : public MovieFile {
public:
    FfmpegMovieFile();
    ~FfmpegMovieFile() override;

    // Reads the container behind a duplicate of fd; false when it is no movie.
    bool Load(int fd);

    double Duration() const override { return duration_; }
    const MovieVideo* Video() const override { return hasVideo_ ? &video_ : nullptr; }
    const MovieSound* Sound() const override { return hasSound_ ? &sound_ : nullptr; }
    const std::vector<UInt8>* FrameAt(double seconds) override;
    SoundResult DecodeSound(double start, double length, const SoundSink& sink) const override;
    SoundResult ReadResampled(UInt32 rate, UInt16 channels, SInt64 first, SInt64 count,
                              const SoundSink& sink) override;

private:
    struct Impl;
    struct Resampling;
    bool Decode(size_t index);

    std::unique_ptr<Impl> impl_;
    int fd_ = -1;
    double duration_ = 0.0;
    bool hasVideo_ = false;
    bool hasSound_ = false;
    MovieVideo video_;
    MovieSound sound_;
    std::vector<SInt64> framePts_; // in the stream's time base, parallel to frameTimes
    SInt64 cachedIndex_ = -1;
    std::vector<UInt8> frame_;
    std::unique_ptr<Resampling> resampling_;
};

struct FfmpegMovieFile::Impl {
    FileInput input;
    AVFormatContext* format = nullptr; // input's
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoIndex = -1;
    // The scaler's output: one plane of ARGB rows, aligned and padded.
    UInt8* scaled[4] = {nullptr, nullptr, nullptr, nullptr};
    int scaledStrides[4] = {0, 0, 0, 0};
    int scaledWidth = 0;
    int scaledHeight = 0;

    // Rows for a frame of that size; false when they cannot be had.
    bool Scaled(int width, int height) {
        if (scaled[0] && width == scaledWidth && height == scaledHeight) {
            return true;
        }
        av_freep(&scaled[0]);
        // Rows a multiple of 64 bytes, and one row more than the frame for the last row's vectors.
        if (av_image_alloc(scaled, scaledStrides, width, height + 1, AV_PIX_FMT_ARGB, 64) < 0) {
            scaled[0] = nullptr;
            return false;
        }
        scaledWidth = width;
        scaledHeight = height;
        return true;
    }

    ~Impl() {
        av_freep(&scaled[0]);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
};

FfmpegMovieFile::FfmpegMovieFile() : impl_(std::make_unique<Impl>()) {}

bool FfmpegMovieFile::Load(int fd) {
    av_log_set_level(AV_LOG_QUIET);
    fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    Impl& m = *impl_;
    if (!m.input.Open(fd_)) {
        return false;
    }
    m.format = m.input.format;
    if (!IsMovieContainer(m.format->iformat->name) ||
        avformat_find_stream_info(m.format, nullptr) < 0) {
        return false;
    }
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    if (!m.packet || !m.frame) {
        return false;
    }

    const AVCodec* codec = nullptr;
    int video = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video >= 0 && codec &&
        !(m.format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        const AVCodecParameters* p = m.format->streams[video]->codecpar;
        if (p->width > 0 && p->height > 0 && UInt32(p->width) <= kMaxPictureSide &&
            UInt32(p->height) <= kMaxPictureSide &&
            size_t(p->width) * size_t(p->height) <= kMaxPicturePixels) {
            m.decoder = OpenDecoder(codec, p);
            if (m.decoder) {
                m.videoIndex = video;
            }
        }
    }
    const int audio = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);

    if (m.videoIndex >= 0) {
        // The frames' times, from the packets alone (nothing is decoded yet).
        while (av_read_frame(m.format, m.packet) >= 0) {
            if (m.packet->stream_index == m.videoIndex) {
                SInt64 pts = m.packet->pts != AV_NOPTS_VALUE ? m.packet->pts : m.packet->dts;
                if (pts != AV_NOPTS_VALUE) {
                    framePts_.push_back(pts);
                }
            }
            av_packet_unref(m.packet);
        }
        std::sort(framePts_.begin(), framePts_.end());
        framePts_.erase(std::unique(framePts_.begin(), framePts_.end()), framePts_.end());
        const AVStream* stream = m.format->streams[m.videoIndex];
        const double base = av_q2d(stream->time_base);
        for (SInt64 pts : framePts_) {
            video_.frameTimes.push_back(double(pts - framePts_.front()) * base);
        }
        const AVCodecParameters* p = stream->codecpar;
        video_.width = UInt32(p->width);
        video_.height = UInt32(p->height);
        video_.codecType = VideoCodecType(p);
        video_.codecName = VideoCodecName(p->codec_id);
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate
                                                               : stream->r_frame_rate;
        video_.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        video_.mpegSystem = std::string(m.format->iformat->name) == "mpeg" &&
                            (p->codec_id == AV_CODEC_ID_MPEG1VIDEO ||
                             p->codec_id == AV_CODEC_ID_MPEG2VIDEO);
        video_.depth =
            DepthOf(m.decoder->pix_fmt != AV_PIX_FMT_NONE ? m.decoder->pix_fmt : p->format);
        if (stream->duration > 0) {
            duration_ = double(stream->duration) * base;
        }
        // A movie whose first frame cannot be decoded shows nothing: it is no movie here.
        hasVideo_ = !framePts_.empty() && Decode(0);
        if (!hasVideo_) {
            return false;
        }
    }
    if (audio >= 0) {
        const AVCodecParameters* p = m.format->streams[audio]->codecpar;
        if (p->sample_rate > 0 && p->ch_layout.nb_channels > 0) {
            sound_.dataFormat = SoundDataFormat(p);
            sound_.sampleRate = UInt32(p->sample_rate);
            sound_.channels = UInt16(p->ch_layout.nb_channels);
            int bits = p->bits_per_coded_sample;
            if (bits <= 0) {
                bits = av_get_bits_per_sample(p->codec_id);
            }
            sound_.sampleSize = UInt16(bits > 0 ? bits : 16);
            hasSound_ = true;
            const AVStream* stream = m.format->streams[audio];
            if (stream->duration > 0) {
                duration_ =
                    std::max(duration_, double(stream->duration) * av_q2d(stream->time_base));
            }
        }
    }
    if (duration_ <= 0.0 && m.format->duration > 0) {
        duration_ = double(m.format->duration) / AV_TIME_BASE;
    }
    return hasVideo_ || hasSound_;
}

const std::vector<UInt8>* FfmpegMovieFile::FrameAt(double seconds) {
    if (!hasVideo_) {
        return nullptr;
    }
    const std::vector<double>& times = video_.frameTimes;
    // Times computed in two time bases may differ in their last bits.
    auto after = std::upper_bound(times.begin(), times.end(), seconds + 1e-9);
    size_t index = after == times.begin() ? 0 : size_t(after - times.begin()) - 1;
    if (SInt64(index) != cachedIndex_ && !Decode(index)) {
        return nullptr;
    }
    return &frame_;
}

bool FfmpegMovieFile::Decode(size_t index) {
    Impl& m = *impl_;
    const SInt64 target = framePts_[index];
    if (av_seek_frame(m.format, m.videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m.format, m.videoIndex, framePts_.front(), AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    avcodec_flush_buffers(m.decoder);
    bool draining = false;
    for (;;) {
        int received = avcodec_receive_frame(m.decoder, m.frame);
        if (received == 0) {
            const SInt64 pts = m.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= target) {
                break;
            }
            av_frame_unref(m.frame);
            continue;
        }
        if (received != AVERROR(EAGAIN) || draining) {
            return false;
        }
        if (av_read_frame(m.format, m.packet) < 0) {
            draining = true;
            avcodec_send_packet(m.decoder, nullptr);
            continue;
        }
        if (m.packet->stream_index == m.videoIndex) {
            avcodec_send_packet(m.decoder, m.packet);
        }
        av_packet_unref(m.packet);
    }

    const int width = int(video_.width);
    const int height = int(video_.height);
    bool ok = m.frame->width == width && m.frame->height == height;
    if (ok) {
        m.scaler = sws_getCachedContext(
            m.scaler, width, height, AVPixelFormat(m.frame->format), width, height, AV_PIX_FMT_ARGB,
            SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        ok = m.scaler != nullptr;
    }
    if (ok) {
        // The scaler writes whole vectors, past the end of a row of width * 4 bytes: it gets
        // aligned rows with room to spare, and the pixels are copied out of them.
        ok = m.Scaled(width, height);
    }
    if (ok) {
        ok = sws_scale(m.scaler, m.frame->data, m.frame->linesize, 0, height, m.scaled,
                       m.scaledStrides) == height;
        frame_.resize(size_t(width) * size_t(height) * 4);
        for (int y = 0; ok && y < height; ++y) {
            std::memcpy(frame_.data() + size_t(y) * size_t(width) * 4,
                        m.scaled[0] + size_t(y) * size_t(m.scaledStrides[0]),
                        size_t(width) * 4);
        }
        // Pictures without alpha come out opaque; their alpha byte is set, not left to chance.
        if (ok &&
            !(av_pix_fmt_desc_get(AVPixelFormat(m.frame->format))->flags & AV_PIX_FMT_FLAG_ALPHA)) {
            for (size_t i = 0; i < frame_.size(); i += 4) {
                frame_[i] = 0xFF;
            }
        }
    }
    av_frame_unref(m.frame);
    cachedIndex_ = ok ? SInt64(index) : -1;
    return ok;
}

namespace {

// What one sound decoding holds, released when it ends: the file opened anew, so that the video
// track's reading position stays where it is.
struct SoundDecoding {
    FileInput input;
    AVFormatContext* format = nullptr; // input's
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int audio = -1;
    bool draining = false;

    ~SoundDecoding() {
        swr_free(&converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }

    // The file's sound track and its decoder, and a converter to 16-bit samples at `rate` with
    // `channels` (the track's own when 0).
    bool Open(int fd, int rate, int channels) {
        if (!input.Open(fd)) {
            return false;
        }
        format = input.format;
        const AVCodec* codec = nullptr;
        if (avformat_find_stream_info(format, nullptr) < 0) {
            return false;
        }
        audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (audio < 0 || !codec) {
            return false;
        }
        decoder = OpenDecoder(codec, format->streams[audio]->codecpar);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!decoder || !packet || !frame || decoder->sample_rate <= 0 ||
            decoder->ch_layout.nb_channels <= 0) {
            return false;
        }
        AVChannelLayout layout;
        if (channels > 0) {
            av_channel_layout_default(&layout, channels);
        } else if (av_channel_layout_copy(&layout, &decoder->ch_layout) < 0) {
            return false;
        }
        const bool made =
            swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_S16,
                                rate > 0 ? rate : decoder->sample_rate, &decoder->ch_layout,
                                decoder->sample_fmt, decoder->sample_rate, 0, nullptr) >= 0 &&
            swr_init(converter) >= 0;
        av_channel_layout_uninit(&layout);
        return made;
    }

    // The next decoded frame into `frame`: 1 when there is one, 0 at the end of the track (or
    // where the data stops decoding after some has), -1 when nothing decodes.
    int NextFrame() {
        for (;;) {
            const int received = avcodec_receive_frame(decoder, frame);
            if (received == 0) {
                return 1;
            }
            if (received == AVERROR(EAGAIN) && !draining) {
                if (av_read_frame(format, packet) < 0) {
                    draining = true;
                    avcodec_send_packet(decoder, nullptr);
                } else {
                    if (packet->stream_index == audio) {
                        avcodec_send_packet(decoder, packet);
                    }
                    av_packet_unref(packet);
                }
                continue;
            }
            return received == AVERROR_EOF || draining ? 0 : -1;
        }
    }
};

} // namespace

MovieFile::SoundResult FfmpegMovieFile::DecodeSound(double start, double length,
                                              const SoundSink& sink) const {
    if (!hasSound_) {
        return SoundResult::Failed;
    }
    SoundDecoding d;
    if (!d.Open(fd_, 0, 0)) {
        return SoundResult::Failed;
    }
    const AVStream* stream = d.format->streams[d.audio];
    const int rate = d.decoder->sample_rate;
    const int channels = d.decoder->ch_layout.nb_channels;
    // Sample frames from the start of the track: the first wanted and how many.
    const SInt64 first = start > 0.0 ? SInt64(std::floor(start * rate + 0.5)) : 0;
    SInt64 wanted = length > 0.0 ? SInt64(std::floor(length * rate + 0.5)) : -1;
    if (first > 0) {
        const SInt64 target = av_rescale_q(first, AVRational{1, rate}, stream->time_base);
        av_seek_frame(d.format, d.audio, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(d.decoder);
    }
    SInt64 position = -1; // the sample frame the next decoded frame starts at
    std::vector<SInt16> samples;
    for (;;) {
        const int next = d.NextFrame();
        if (next <= 0) {
            // The end of the track, or data that does not decode: what came before stands.
            return next == 0 ? SoundResult::Done : SoundResult::Failed;
        }
        if (position < 0) {
            const SInt64 pts = d.frame->best_effort_timestamp;
            position = pts == AV_NOPTS_VALUE
                           ? first
                           : av_rescale_q(pts, stream->time_base, AVRational{1, rate});
        }
        const int count = d.frame->nb_samples;
        samples.resize(std::size_t(count) * std::size_t(channels));
        UInt8* out[1] = {reinterpret_cast<UInt8*>(samples.data())};
        const int converted = swr_convert(d.converter, out, count,
                                          const_cast<const UInt8**>(d.frame->extended_data), count);
        av_frame_unref(d.frame);
        if (converted < 0) {
            return SoundResult::Failed;
        }
        // Drop what lies before the start, and stop at the end of what is wanted.
        SInt64 from = first > position ? std::min<SInt64>(first - position, converted) : 0;
        SInt64 take = converted - from;
        position += converted;
        if (wanted >= 0) {
            take = std::min(take, wanted);
            wanted -= take;
        }
        if (take > 0 && !sink(samples.data() + from * channels, std::size_t(take))) {
            return SoundResult::Stopped;
        }
        if (wanted == 0) {
            return SoundResult::Done;
        }
    }
}

// One pass of resampling over the whole track, and the converted samples not yet handed out.
struct FfmpegMovieFile::Resampling {
    SoundDecoding decoding;
    UInt32 rate = 0;
    UInt16 channels = 0;
    SInt64 position = 0; // the output frame pending[used] is
    std::vector<SInt16> pending;
    std::size_t used = 0; // frames of pending handed out or skipped
    bool ended = false;

    std::size_t PendingFrames() const { return pending.size() / channels - used; }

    // Converts the next decoded frame, or at the end what the converter still holds; false when
    // the data stops decoding before anything did.
    bool Refill() {
        pending.clear();
        used = 0;
        const int next = decoding.NextFrame();
        if (next < 0) {
            return false;
        }
        const int in = next > 0 ? decoding.frame->nb_samples : 0;
        const int room = swr_get_out_samples(decoding.converter, in);
        if (room < 0) {
            return false;
        }
        pending.resize(std::size_t(room) * channels);
        UInt8* out[1] = {reinterpret_cast<UInt8*>(pending.data())};
        const int converted = swr_convert(
            decoding.converter, out, room,
            next > 0 ? const_cast<const UInt8**>(decoding.frame->extended_data) : nullptr, in);
        av_frame_unref(decoding.frame);
        if (converted < 0) {
            return false;
        }
        pending.resize(std::size_t(converted) * channels);
        ended = next == 0;
        return true;
    }
};

MovieFile::SoundResult FfmpegMovieFile::ReadResampled(UInt32 rate, UInt16 channels, SInt64 first,
                                                SInt64 count, const SoundSink& sink) {
    if (!hasSound_ || rate == 0 || channels == 0 || first < 0) {
        return SoundResult::Failed;
    }
    std::unique_ptr<Resampling>& r = resampling_;
    if (!r || r->rate != rate || r->channels != channels || first < r->position) {
        r = std::make_unique<Resampling>();
        r->rate = rate;
        r->channels = channels;
        if (!r->decoding.Open(fd_, int(rate), channels)) {
            r.reset();
            return SoundResult::Failed;
        }
    }
    const SInt64 end = count < 0 ? INT64_MAX : first + count;
    while (r->position < end) {
        SInt64 available = SInt64(r->PendingFrames());
        if (available == 0) {
            if (r->ended) {
                break;
            }
            if (!r->Refill()) {
                r.reset();
                return SoundResult::Failed;
            }
            continue;
        }
        const SInt64 skip = std::min(available, std::max<SInt64>(0, first - r->position));
        r->used += std::size_t(skip);
        r->position += skip;
        const SInt64 take = std::min(available - skip, end - r->position);
        if (take > 0) {
            const SInt16* samples = r->pending.data() + r->used * channels;
            r->used += std::size_t(take);
            r->position += take;
            if (!sink(samples, std::size_t(take))) {
                return SoundResult::Stopped;
            }
        }
    }
    return SoundResult::Done;
}

FfmpegMovieFile::~FfmpegMovieFile() {
    resampling_.reset();
    impl_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace qt

extern "C" __attribute__((visibility("default"))) qt::MovieFile* CorvanelOpenMovieFile(int fd) {
    auto file = std::make_unique<qt::FfmpegMovieFile>();
    if (!file->Load(fd)) {
        return nullptr;
    }
    return file.release();
}
