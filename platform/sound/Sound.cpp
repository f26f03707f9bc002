// Sound channels: a thread per channel that plays the queued sounds through the output.

#include "platform/sound/Sound.h"
#include "platform/sound/SoundInternal.h"

#include "platform/resources/MacMemory.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace sound {
// Plays decoded sounds one after the other on a worker thread per channel. SndPlay decodes on the
// caller's thread and queues the result under a ticket number; Run takes sounds off the queue and
// counts them as finished, which is what a synchronous SndPlay waits for. SndNewChannel registers
// the channel in gChannels, and SndDisposeChannel takes it out before it ends the thread and frees
// the channel.
std::unique_ptr<Output> MakeAlsaOutput(); // SoundAlsa.cpp

namespace {

std::mutex gFactoryLock;
OutputFactory gFactory;

// The factory runs with gFactoryLock held, so it must not call SetOutputFactory itself.
std::unique_ptr<Output> MakeOutput() {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    return gFactory ? gFactory() : MakeAlsaOutput();
}

} // namespace

void SetOutputFactory(OutputFactory factory) {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    gFactory = std::move(factory);
}

} // namespace sound

struct SndChannel {
    std::unique_ptr<sound::Output> output;
    SndCallBackUPP callback = nullptr;
    long init = 0;

    std::mutex lock;
    // Shared by the worker, waiting for sounds, and synchronous callers, waiting for finished;
    // notify_all is needed because notify_one could wake the wrong one.
    std::condition_variable changed;
    std::deque<std::shared_ptr<sound::DecodedSound>> queue;
    bool playing = false;
    bool closing = false;
    unsigned long finished = 0; // sounds played (or dropped) so far
    unsigned long queued = 0;   // sounds ever queued
    std::thread worker;

    void Run() {
        for (;;) {
            std::shared_ptr<sound::DecodedSound> next;
            {
                std::unique_lock<std::mutex> l(lock);
                // Closing alone does not end the loop: sounds still queued are played first, and
                // the thread returns once the queue is empty.
                changed.wait(l, [&] { return closing || !queue.empty(); });
                if (queue.empty())
                    return;
                next = queue.front();
                queue.pop_front();
                playing = true;
            }
            output->Play(*next);
            {
                std::lock_guard<std::mutex> l(lock);
                playing = false;
                ++finished;
            }
            changed.notify_all();
        }
    }
};

namespace {

std::mutex gChannelsLock;
std::unordered_set<SndChannelPtr> gChannels;

// Looks the pointer up without reading through it, so it can be asked about a channel that is
// already freed.
bool IsChannel(SndChannelPtr chan) {
    std::lock_guard<std::mutex> lock(gChannelsLock);
    return chan && gChannels.count(chan);
}

} // namespace

SndCallBackUPP NewSndCallBackUPP(SndCallBackProcPtr userRoutine) {
    return userRoutine;
}

void DisposeSndCallBackUPP(SndCallBackUPP) {}

OSErr SndNewChannel(SndChannelPtr* chan, short synth, long init, SndCallBackUPP userRoutine) {
    if (!chan)
        return paramErr;
    *chan = nullptr;
    if (synth != 0 && synth != sampledSynth)
        return badChannel;
    std::unique_ptr<sound::Output> output = sound::MakeOutput();
    if (!output)
        return noErr; // no sound output: no channel, and nothing to report
    auto* c = new SndChannel;
    c->output = std::move(output);
    c->callback = userRoutine;
    c->init = init;
    c->worker = std::thread([c] { c->Run(); });
    {
        std::lock_guard<std::mutex> lock(gChannelsLock);
        gChannels.insert(c);
    }
    *chan = c;
    return noErr;
}

OSErr SndPlay(SndChannelPtr chan, SndListHandle sndHandle, Boolean async) {
    if (!IsChannel(chan))
        return badChannel;
    Handle h = reinterpret_cast<Handle>(sndHandle);
    if (!h || !*h)
        return nilHandleErr;
    auto decoded = std::make_shared<sound::DecodedSound>();
    OSErr err = sound::DecodeSoundResource(reinterpret_cast<const UInt8*>(*h),
                                           std::size_t(GetHandleSize(h)), *decoded);
    if (err != noErr)
        return err;
    unsigned long ticket;
    {
        std::lock_guard<std::mutex> lock(chan->lock);
        chan->queue.push_back(decoded);
        // If two sounds were queued before, the ticket is 3 and the wait below ends when finished
        // reaches 3.
        ticket = ++chan->queued;
    }
    chan->changed.notify_all();
    if (!async) {
        std::unique_lock<std::mutex> lock(chan->lock);
        chan->changed.wait(lock, [&] { return chan->finished >= ticket; });
    }
    return noErr;
}

OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow) {
    if (!IsChannel(chan))
        return badChannel;
    {
        std::lock_guard<std::mutex> lock(gChannelsLock);
        gChannels.erase(chan);
    }
    {
        std::lock_guard<std::mutex> lock(chan->lock);
        if (quietNow) {
            // Dropped sounds count as finished. With five queued, one finished, one playing and
            // three waiting, finished goes from 1 to 4, and the one playing brings it to 5.
            chan->finished += chan->queue.size();
            chan->queue.clear();
        }
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        chan->closing = true;
    }
    if (quietNow)
        chan->output->Stop();
    chan->changed.notify_all();
    // Run uses the channel's members until it returns, so the join must come before the delete.
    chan->worker.join();
    delete chan;
    return noErr;
}
