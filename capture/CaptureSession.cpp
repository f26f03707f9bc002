#include "capture/CaptureSession.h"

#include "foundation/Files.h"
#include "foundation/Paths.h"

#include <thread>

namespace {

// The grey colour table of the cursor masks.
constexpr short kGreyTableId = 40;

bool WriteBytes(FSIORefNum fork, UInt16 mode, SInt64 offset, const void* bytes, ByteCount size) {
    ByteCount written = 0;
    return FSWriteFork(fork, mode, offset, size, bytes, &written) == noErr && written == size;
}

template <typename T> bool WriteValueAt(FSIORefNum fork, SInt64 position, T value) {
    return WriteBytes(fork, fsFromStart, position, &value, sizeof value);
}

template <typename T> bool WriteValueHere(FSIORefNum fork, T value) {
    return WriteBytes(fork, fsAtMark, 0, &value, sizeof value);
}

} // namespace

CaptureSession::CaptureSession() : greyTable_(GetCTable(kGreyTableId)) {
    sound_.Reset();
    GetTempFilePath(capturePath_, L"_0ffcc01.dat", true);
    GetTempFilePath(soundPath_, L"_0aacc01.mov", true);
    // A sound movie left by an earlier run is not taken for this one's.
    if (!soundPath_.empty()) {
        DeletePath(soundPath_, false);
    }
}

CaptureSession::~CaptureSession() {
    frameBuffers_.clear();
    sound_.Close();
    if (!soundPath_.empty()) {
        DeletePath(soundPath_, false);
    }
    // A capture file still open is closed, not left to the process's end.
    if (fork_ != 0) {
        FSCloseFork(fork_);
        fork_ = 0;
    }
}

void CaptureSession::SetCaptureFilePath(const WideString& path) {
    capturePath_ = path;
}

bool CaptureSession::OpenCaptureFile() {
    if (fork_ != 0 || capturePath_.empty() || !CreateFileAtPath(capturePath_, nullptr, true)) {
        return false;
    }
    FSRef ref;
    if (!PathToFSRef(capturePath_, &ref)) {
        return false;
    }
    FSIORefNum fork = 0;
    if (FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork) != noErr) {
        return false;
    }
    fork_ = fork;
    return true;
}

bool CaptureSession::PrepareSound() {
    if (!sound_.Open()) {
        return false;
    }
    return sound_.PrepareRecording(soundPath_, nullptr);
}

bool CaptureSession::DiscardSound() {
    const bool closed = sound_.Close();
    const bool deleted = soundPath_.empty() || DeletePath(soundPath_, true);
    return closed && deleted;
}

void CaptureSession::StopSound() {
    if (soundRecording_) {
        sound_.Stop();
        soundRecording_ = false;
    }
}

bool CaptureSession::Stop() {
    StopSound();
    // The accelerated display (the OpenGL variant of the close) is never reported here, so the
    // plain close is the only one.
    bool complete = CloseFrameStream(stream_);

    bool result = true;
    if (timer_) {
        if (SetEventLoopTimerNextFireTime(timer_, 0) != noErr) {
            result = false;
        }
        if (RemoveEventLoopTimer(timer_) != noErr) {
            result = false;
        }
        timer_ = nullptr;
    }

    if (fork_ != 0) {
        complete = cursor_.WriteTrack(fork_) && complete;
        complete = WriteEndMark() && complete;
        complete = FSCloseFork(fork_) == noErr && complete;
        fork_ = 0;
    }
    cursor_.Clear();
    // A capture file that could not be completed is reported: its cursor track or end mark is
    // missing, and a reader would take it for a whole one otherwise.
    return result && complete;
}

bool CaptureSession::CloseFrameStream(FrameStreamState& state) {
    // Ask the task to finish and wait for it while the event loop goes on. Without a task that
    // was started there is nobody to set the done flag, so there is nothing to wait for.
    const bool taskStarted = state.running != 0;
    state.running = 0;
    if (taskStarted) {
        const EventTimeout slice =
            kEventDurationSecond / (state.frameRate > 0.0 ? state.frameRate : 12.0);
        while (state.done == 0) {
            ReceiveNextEvent(0, nullptr, slice, false, nullptr);
            std::this_thread::yield();
        }
    }
    state.pending.clear();
    state.criticalRegion.reset();

    // Only a stream block that was begun is completed: with no block the positions are not
    // known, and patching them would overwrite the start of the file.
    const FSIORefNum fork = state.fork;
    if (fork == 0) {
        return true;
    }
    bool ok = WriteValueHere(fork, kFrameStreamTail);
    SInt64 end = 0;
    ok = FSGetForkPosition(fork, &end) == noErr && ok;
    ok = WriteValueAt(fork, state.totalPosition, state.total) && ok;
    ok = WriteValueAt(fork, state.countPosition, state.count) && ok;
    ok = WriteValueAt(fork, state.lengthPosition, SInt64(end - state.lengthPosition)) && ok;
    ok = FSSetForkPosition(fork, fsFromLEOF, 0) == noErr && ok;
    state.fork = 0;
    return ok;
}

bool CaptureSession::WriteEndMark() {
    const char mark[4] = {'Z', 'Q', '8', 'X'};
    return WriteBytes(fork_, fsAtMark, 0, mark, sizeof mark);
}
