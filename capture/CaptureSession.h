// The resources of a movie recording: the capture data file with its open fork and the
// bookkeeping of the frame stream written into it, the cursor recorder whose samples become the
// cursor track, the microphone recorder with the path of its separate sound movie, the frame
// rate, the grey colour table of the cursor masks and the recording's timer.
//
// The capture data file is a sequence of blocks, integers in the machine's byte order: a 4-byte
// tag, an 8-byte length (of the block from the length field on, the field included) and the
// payload; after the last block come the 4 bytes "ZQ8X". Stop writes the frame stream's tail, the
// cursor track (tag 2) and the end mark, in that order.
#pragma once

#include "capture/CursorRecorder.h"
#include "foundation/WideString.h"
#include "media/SoundRecorder.h"
#include "platform/Owners.h"
#include "platform/base/MacTypes.h"
#include "platform/events/CarbonEvents.h"
#include "platform/files/Files.h"
#include "platform/quickdraw/QuickDraw.h"

#include <atomic>
#include <forward_list>
#include <memory>
#include <mutex>
#include <vector>

// What the frame-capture task and the close of the frame stream share. The task writes the
// stream block's tag and frames into the fork and fills the positions and values below; the close
// asks it to finish, waits for it and then completes the block.
struct FrameStreamState {
    // Frames handed to the task and not yet written.
    std::forward_list<std::unique_ptr<UInt8[]>> pending;
    UInt64 total = 0;          // written at position A
    UInt32 count = 0;          // written at position B
    SInt64 lengthPosition = 0; // C: the stream block's length field
    SInt64 totalPosition = 0;  // A
    SInt64 countPosition = 0;  // B
    double frameRate = 12.0;
    // The task's lock around `pending`; deleted by the close.
    std::unique_ptr<std::mutex> criticalRegion;
    // Non-zero while the task runs; the close sets it to 0 to ask the task to finish. Both flags
    // are read and written across the task's thread and the main one.
    std::atomic<SInt32> running{0};
    // Set by the task once it has finished.
    std::atomic<SInt32> done{0};
    // The fork the task writes to; 0 while no stream block has been begun.
    FSIORefNum fork = 0;
};

class CaptureSession {
public:
    // The value the close appends as the last 4 bytes of the frame stream block.
    static constexpr UInt32 kFrameStreamTail = 16;

    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // The capture data file's path, taken as given.
    void SetCaptureFilePath(const WideString& path);
    // Creates the capture data file anew and opens its fork for writing at its start; false when
    // it cannot be created or opened, or a fork is open already.
    bool OpenCaptureFile();

    // Opens the microphone recorder and prepares a recording into the sound movie.
    bool PrepareSound();
    // Closes the microphone recorder and deletes the sound movie; true when both succeeded.
    bool DiscardSound();
    // Stops the microphone recorder while it records.
    void StopSound();
    // Ends the recording: stops the sound, closes the frame stream, removes the timer, appends
    // the cursor track and the end mark, closes the fork and drops the cursor samples. False
    // when the timer could not be removed or the capture file could not be completed.
    bool Stop();

    const WideString& CaptureFilePath() const { return capturePath_; }
    const WideString& SoundPath() const { return soundPath_; }
    CursorRecorder& Cursor() { return cursor_; }
    SoundRecorder& Sound() { return sound_; }
    FrameStreamState& FrameStream() { return stream_; }
    FSIORefNum CaptureFork() const { return fork_; }
    double FrameRate() const { return frameRate_; }
    CTabHandle GreyTable() const { return greyTable_.get(); }
    size_t FrameBufferCount() const { return frameBuffers_.size(); }
    EventLoopTimerRef Timer() const { return timer_; }
    bool IsSoundRecording() const { return soundRecording_; }
    bool IsAccelerated() const { return accelerated_; }

    // What starting a recording sets: its timer and the recording of the microphone.
    void SetTimer(EventLoopTimerRef timer) { timer_ = timer; }
    void SetSoundRecording(bool recording) { soundRecording_ = recording; }

private:
    // Asks the frame-capture task to finish, waits for it, frees its buffers and lock, and
    // completes the stream block; false when a write failed.
    bool CloseFrameStream(FrameStreamState& state);
    bool WriteEndMark();

    EventLoopTimerRef timer_ = nullptr;
    WideString capturePath_;
    WideString soundPath_;
    CursorRecorder cursor_;
    FrameStreamState stream_;
    SoundRecorder sound_;
    double frameRate_ = 12.0;
    CTableOwner greyTable_;
    FSIORefNum fork_ = 0;
    std::vector<std::unique_ptr<UInt8[]>> frameBuffers_;
    // The display is accelerated: the OpenGL variant of the close. This platform never reports
    // it, so the flag stays false and the plain close is the only one.
    bool accelerated_ = false;
    bool soundRecording_ = false;
};
