// The sound output on ALSA's default device. The device is opened for each sound and closed
// after it, so the program holds no device while it is silent.

#include "platform/sound/SoundInternal.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>

namespace sound {
namespace {

// ALSA reports a missing device on stderr by itself; the layer reports through its results.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public Output {
public:
    // Stop is final: it comes when the channel goes away.
    void Play(const DecodedSound& sound) override {
        if (stop_)
            return;
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(lock_);
            pcm_ = pcm;
        }
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               sound.channels, sound.rate, 1, 100000) == 0) {
            const SInt16* p = sound.samples.data();
            snd_pcm_uframes_t left = sound.samples.size() / sound.channels;
            while (left > 0 && !stop_) {
                snd_pcm_uframes_t chunk = left < 1024 ? left : 1024;
                snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, chunk);
                if (n < 0)
                    n = snd_pcm_recover(pcm, int(n), 1);
                if (n < 0)
                    break;
                p += std::size_t(n) * sound.channels;
                left -= snd_pcm_uframes_t(n);
            }
            if (!stop_)
                snd_pcm_drain(pcm);
        }
        {
            std::lock_guard<std::mutex> lock(lock_);
            pcm_ = nullptr;
        }
        snd_pcm_close(pcm);
    }

    void Stop() override {
        stop_ = true;
        std::lock_guard<std::mutex> lock(lock_);
        if (pcm_)
            snd_pcm_drop(pcm_);
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    snd_pcm_t* pcm_ = nullptr;
};

} // namespace

void SilenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&Quiet); });
}

std::unique_ptr<Output> MakeAlsaOutput() {
    SilenceAlsa();
    // Whether there is an output at all: the default device opens.
    snd_pcm_t* probe = nullptr;
    if (snd_pcm_open(&probe, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    snd_pcm_close(probe);
    return std::make_unique<AlsaOutput>();
}

} // namespace sound
