// The capture session: its files in the program's temporary subfolder, what Stop and the sound
// discard free, and the capture file's blocks, read back by a reader written in Python from the
// file's layout (tag, 64-bit length counting itself, payload; the end mark "ZQ8X").
#include "capture/CaptureSession.h"

#include "foundation/Paths.h"
#include "platform/screen/MemoryScreen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

WideString Wide(const std::string& text) {
    return WideString(std::wstring(text.begin(), text.end()));
}

std::string Narrow(const WideString& text) {
    return std::string(text.begin(), text.end());
}

std::string RunReader(const std::string& path, const std::string& extraArgs) {
    // Blocks: tag (u32), length (u64, from the length field to the block's end), payload. The
    // frame stream block (tag 1 here) ends with the u32 16; its total and count sit at the
    // offsets given on the command line. A cursor track (tag 2) holds 67-byte records (u64 time,
    // u32 seed, image size, row bytes, depth, components, bits per component, 4 floats of the
    // rectangle, 2 of the hot spot, 2 of the location, 3 undefined bytes), each followed by its
    // image bytes.
    static const char* kReader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
total_at, count_at = int(sys.argv[2]), int(sys.argv[3])
pos, out = 0, []
while True:
    if data[pos:pos + 4] == b'ZQ8X':
        out.append('end')
        pos += 4
        break
    tag, = struct.unpack_from('<I', data, pos)
    length, = struct.unpack_from('<Q', data, pos + 4)
    body = data[pos + 12:pos + 4 + length]
    if tag == 1:
        tail, = struct.unpack_from('<I', body, len(body) - 4)
        total, = struct.unpack_from('<Q', data, total_at)
        count, = struct.unpack_from('<I', data, count_at)
        out.append('frames %d tail=%d total=%d count=%d' % (length, tail, total, count))
    elif tag == 2:
        at, records = 0, []
        while at < len(body):
            f = struct.unpack_from('<QIIIIII4f2f2f', body, at)
            size = f[2]
            records.append('%s/%d/%gx%g@%g,%g' % ('img' if f[1] else '-', size, f[9], f[10],
                                                 f[13], f[14]))
            at += 67 + size
        out.append('cursor %d %s' % (length, ' '.join(records)))
    else:
        out.append('tag%d %d' % (tag, length))
    pos += 4 + length
out.append('rest %d' % (len(data) - pos))
print('; '.join(out))
)PY";
    const std::string script = path + ".py";
    WriteFile(script, kReader);
    std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' " + extraArgs;
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        result += buffer;
    }
    pclose(pipe);
    while (!result.empty() && result.back() == '\n') {
        result.pop_back();
    }
    return result;
}

class CaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/capture-session-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root_ = folder;
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        ASSERT_TRUE(SetAppTempFolder(L"_corvanellite"));
        temp_ = root_ + "/_corvanellite/";
        SetScreenBackend(&screen_);
        screen_.cursor.width = 16;
        screen_.cursor.height = 16;
        screen_.cursor.hotX = 2;
        screen_.cursor.hotY = 3;
        screen_.cursor.serial = 7;
        screen_.cursor.pixels.assign(256, 0xFF336699);
    }
    void TearDown() override {
        SetScreenBackend(nullptr);
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // Two cursor samples: the first with its 16 x 16 image, the second where the cursor moved
    // without changing.
    void SampleCursor(CaptureSession& session) {
        CursorRecorder& cursor = session.Cursor();
        cursor.SetConnection(1);
        cursor.Start();
        screen_.mouseX = 7;
        screen_.mouseY = 9;
        ASSERT_TRUE(cursor.Sample());
        screen_.mouseX = 8;
        ASSERT_TRUE(cursor.Sample());
    }

    std::string root_;
    std::string temp_;
    MemoryScreen screen_{100, 100};
};

TEST_F(CaptureSessionTest, ConstructionSetsItsFilesAndDeletesALeftoverSoundMovie) {
    WriteFile(temp_ + "_0aacc01.mov", "old recording");
    CaptureSession session;
    EXPECT_FALSE(Exists(temp_ + "_0aacc01.mov"));
    EXPECT_EQ(Narrow(session.SoundPath()), temp_ + "_0aacc01.mov");
    EXPECT_EQ(Narrow(session.CaptureFilePath()), temp_ + "_0ffcc01.dat");
    EXPECT_EQ(session.FrameRate(), 12.0);
    EXPECT_EQ(session.FrameStream().frameRate, 12.0);
    EXPECT_NE(session.GreyTable(), nullptr);
    EXPECT_EQ(session.CaptureFork(), 0);
    EXPECT_EQ(session.Timer(), nullptr);
    EXPECT_EQ(session.FrameBufferCount(), 0u);
    EXPECT_FALSE(session.IsSoundRecording());
    EXPECT_FALSE(session.IsAccelerated());
    EXPECT_FALSE(session.Sound().IsOpen());
    EXPECT_EQ(session.Cursor().Count(), 0u);

    // The path is taken as given, not made absolute.
    for (const wchar_t* path : {L"relative/capture.dat", L"/elsewhere/_00aa199.dat", L""}) {
        session.SetCaptureFilePath(path);
        EXPECT_EQ(session.CaptureFilePath(), WideString(path));
    }
}

TEST_F(CaptureSessionTest, DestructionDeletesTheSoundMovie) {
    {
        CaptureSession session;
        WriteFile(Narrow(session.SoundPath()), "recorded");
    }
    EXPECT_FALSE(Exists(temp_ + "_0aacc01.mov"));
}

TEST_F(CaptureSessionTest, SoundPreparationDiscardAndStop) {
    CaptureSession session;
    // No sound input here: preparing fails before the sound movie is made.
    EXPECT_FALSE(session.PrepareSound());
    EXPECT_FALSE(Exists(Narrow(session.SoundPath())));

    WriteFile(Narrow(session.SoundPath()), "recorded");
    EXPECT_TRUE(session.DiscardSound());
    EXPECT_FALSE(Exists(Narrow(session.SoundPath())));
    EXPECT_FALSE(session.Sound().IsOpen());
    EXPECT_TRUE(session.DiscardSound()); // nothing left to delete is no failure

    session.StopSound(); // no recording: nothing happens
    EXPECT_FALSE(session.IsSoundRecording());
    session.SetSoundRecording(true);
    session.StopSound();
    EXPECT_FALSE(session.IsSoundRecording());
}

TEST_F(CaptureSessionTest, StopCompletesTheStreamAppendsTheCursorTrackAndTheEndMark) {
    CaptureSession session;
    const std::string path = root_ + "/capture.dat";
    session.SetCaptureFilePath(Wide(path));
    ASSERT_TRUE(session.OpenCaptureFile());
    SampleCursor(session);

    // What the frame-capture task leaves: the block's tag and a length to be patched at C, room
    // for the total at A and the count at B, two frames of data, its buffers and lock; finished.
    FrameStreamState& stream = session.FrameStream();
    const FSIORefNum fork = session.CaptureFork();
    ASSERT_NE(fork, 0);
    const UInt32 tag = 1;
    const UInt64 placeholder = 0;
    const UInt32 smallPlaceholder = 0;
    const char frames[] = "FRAME-ONE/FRAME-TWO";
    ByteCount written = 0;
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 4, &tag, &written), noErr);
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 8, &placeholder, &written), noErr);
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 8, &placeholder, &written), noErr);
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 4, &smallPlaceholder, &written), noErr);
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, sizeof frames - 1, frames, &written), noErr);
    stream.fork = fork;
    stream.lengthPosition = 4;
    stream.totalPosition = 12;
    stream.countPosition = 20;
    stream.total = 123456789012ull;
    stream.count = 2;
    stream.pending.push_front(std::make_unique<UInt8[]>(64));
    stream.pending.push_front(std::make_unique<UInt8[]>(64));
    stream.criticalRegion = std::make_unique<std::mutex>();
    stream.running = 1;
    stream.done = 1;

    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(
                  GetMainEventLoop(), 3600, 0, [](EventLoopTimerRef, void*) {}, nullptr, &timer),
              noErr);
    session.SetTimer(timer);

    EXPECT_TRUE(session.Stop());

    // Everything the recording held is let go.
    EXPECT_EQ(session.CaptureFork(), 0);
    EXPECT_EQ(session.Cursor().Count(), 0u);
    EXPECT_TRUE(stream.pending.empty());
    EXPECT_EQ(stream.criticalRegion, nullptr);
    EXPECT_EQ(stream.running.load(), 0);
    EXPECT_EQ(session.Timer(), nullptr);
    EXPECT_NE(RemoveEventLoopTimer(timer), noErr); // removed already

    // Frame block: 4 + 8 + 8 + 4 + 19 bytes + the tail; its length counts from its own field.
    const UInt64 framesLength = 8 + 8 + 4 + 19 + 4;
    const UInt64 cursorLength = 8 + 67 + 1024 + 67;
    EXPECT_EQ(RunReader(path, "12 20"), "frames " + std::to_string(framesLength) +
                                            " tail=16 total=123456789012 count=2; cursor " +
                                            std::to_string(cursorLength) +
                                            " img/1024/16x16@7,9 -/0/0x0@8,9; end; rest 0");
}

TEST_F(CaptureSessionTest, StopWithoutAStreamBlockLeavesTheFileStartAlone) {
    // No frame-capture task ever ran: the close waits for nobody and patches nothing, so the
    // file is the cursor track and the end mark from its first byte on.
    CaptureSession session;
    const std::string path = root_ + "/capture.dat";
    WriteFile(path, "an older capture that is replaced");
    session.SetCaptureFilePath(Wide(path));
    ASSERT_TRUE(session.OpenCaptureFile());
    EXPECT_FALSE(session.OpenCaptureFile()); // open already
    SampleCursor(session);
    EXPECT_TRUE(session.Stop());
    EXPECT_EQ(RunReader(path, "0 0"), "cursor " + std::to_string(8 + 67 + 1024 + 67) +
                                          " img/1024/16x16@7,9 -/0/0x0@8,9; end; rest 0");
}

TEST_F(CaptureSessionTest, StopReportsWhatItCouldNotDo) {
    const struct {
        const char* name;
        bool openFile;
        bool closeForkUnderneath; // the capture file cannot be written
        bool staleTimer;          // the timer cannot be removed
        bool result;
    } cases[] = {
        {"no capture file", false, false, false, true},
        {"file written", true, false, false, true},
        {"writes fail", true, true, false, false},
        {"timer not removed", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSession session;
        const std::string path = root_ + "/capture-" + std::to_string(&c - cases) + ".dat";
        session.SetCaptureFilePath(Wide(path));
        if (c.openFile) {
            ASSERT_TRUE(session.OpenCaptureFile());
        }
        SampleCursor(session);
        if (c.closeForkUnderneath) {
            FSCloseFork(session.CaptureFork());
        }
        if (c.staleTimer) {
            EventLoopTimerRef timer = nullptr;
            ASSERT_EQ(
                InstallEventLoopTimer(
                    GetMainEventLoop(), 3600, 0, [](EventLoopTimerRef, void*) {}, nullptr, &timer),
                noErr);
            RemoveEventLoopTimer(timer);
            session.SetTimer(timer);
        }
        EXPECT_EQ(session.Stop(), c.result);
        EXPECT_EQ(session.CaptureFork(), 0);
        EXPECT_EQ(session.Cursor().Count(), 0u);
        EXPECT_EQ(session.Timer(), nullptr);
        EXPECT_EQ(Exists(path), c.openFile);
    }
}

} // namespace
