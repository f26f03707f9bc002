/*
 * Drives the header and the file writer through real files in a temporary folder and checks the
 * bytes that result. The usual order is settings, Open, WriteTag, Finish, after which the file is
 * read back; Finish returns the length of the whole file, or 0 on failure. The stage RECT varies
 * in size, so the place of the fields behind it depends on the stage that was set. The second
 * argument of WriteTag settles ownership: false hands the tag to the writer, true leaves it with
 * the caller.
 */
#include "swf/SwfFileWriter.h"
#include "swf/SwfBitmap.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"
#include "tests/swf/SwfTestSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

WideString Wide(const std::string& path) {
    return WideString(std::wstring(path.begin(), path.end()));
}

// The top byte is cast before its shift because bytes promote to int, where 0x80 or more shifted
// by 24 would not fit. The bytes 04 03 02 01 give 0x01020304; the caller makes sure that at + 3 is
// in range.
UI32 ReadUI32At(const SwfBytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | UI32(bytes[at + 3]) << 24;
}

UI16 ReadUI16At(const SwfBytes& bytes, size_t at) {
    return UI16(bytes[at] | bytes[at + 1] << 8);
}

// The rate is stored times 256, low byte first: 12.5 gives 3200 = 0x0C80, hence 80 0C. 300 gives
// 0x12C00, of which only the low 16 bits are kept, hence 00 2C.
TEST(SwfHeader, FrameRateIsEightDotEight) {
    for (auto [rate, bytes] : {std::pair{12.0f, "00 0C"}, std::pair{12.5f, "80 0C"},
                               std::pair{0.25f, "40 00"}, std::pair{300.0f, "00 2C"}}) {
        SwfHeader header;
        header.Init(0, 0, 0, 0, rate, 5);
        SwfBytes out = Serialise(header);
        // "FWS", version, length, RECT 08 00, rate, count
        EXPECT_EQ(Hex(SwfBytes(out.begin() + 10, out.begin() + 12)), bytes) << rate;
    }
}

// 2000 needs 11 bits and a sign bit, so the RECT is a 5-bit width field and four 12-bit sides: 53
// bits, padded to 7 bytes.
TEST(SwfHeader, StillOfHundredByFifty) {
    SwfHeader header;
    header.Init(0, 0, 2000, 1000, 12.0f, 5);
    header.SetFileLength(0x01020304);
    header.SetFrameCount(1);
    EXPECT_EQ(Hex(Serialise(header)), "46 57 53 05 04 03 02 01 60 00 3E 80 00 1F 40 00 0C 01 00");
}

class SwfFileWriterTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(SwfFileWriterTest, FinishPatchesLengthAndFrameCount) {
    std::string path = folder.File("movie.swf");
    for (int frames : {0, 1, 3}) {
        SwfFileWriter writer(false);
        writer.SetMovieProperties(2000, 1000, 12.0f, 5);
        // The passes share one path, so replacing has to be allowed from the second pass on.
        ASSERT_TRUE(writer.Open(Wide(path), true));
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(writer.WriteTag(new ShowFrameTag(), false), 2u);
        }
        EXPECT_EQ(writer.WriteTag(new EndTag(), false), 2u);
        UI32 length = writer.Finish();
        SwfBytes bytes = ReadFileBytes(path);
        EXPECT_EQ(length, bytes.size());
        EXPECT_EQ(ReadUI32At(bytes, 4), bytes.size());
        // Signature, version and length take 8 bytes, this stage's RECT 7 and the rate 2, which
        // puts the frame count at 17.
        EXPECT_EQ(ReadUI16At(bytes, 17), frames);
        EXPECT_EQ(Hex(SwfBytes(bytes.begin(), bytes.begin() + 4)), "46 57 53 05");
    }
}

// The Finder information as getfattr shows it: file type, then creator.
std::string TypeAndCreator(const std::string& path) {
    int status = 0;
    std::string info = RunCommand(
        "getfattr --only-values -n user.com.apple.FinderInfo '" + path + "' 2>/dev/null", &status);
    return info.substr(0, 8);
}

TEST_F(SwfFileWriterTest, FilesGetTheirTypeAndCreator) {
    std::string path = folder.File("typed.swf");
    SwfFileWriter writer(false);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    ASSERT_GT(writer.Finish(), 0u);
    EXPECT_EQ(TypeAndCreator(path), "SWFLSWF2");
}

class ListeningWriter : public SwfFileWriter {
public:
    ListeningWriter() : SwfFileWriter(false) {}
    using ListenerList::AddCallback;
};

// Numbers start at 0 and come from ShowFrames: the PlaceObject2 between the two adds no entry.
TEST_F(SwfFileWriterTest, ListenersHearEveryFrameNumber) {
    ListeningWriter writer;
    std::vector<int> heard;
    writer.AddCallback([&heard](int frame) { heard.push_back(frame); });
    ASSERT_TRUE(writer.Open(Wide(folder.File("frames.swf")), true));
    writer.WriteTag(new ShowFrameTag(), false);
    writer.WriteTag(new PlaceObject2Tag(), false);
    writer.WriteTag(new ShowFrameTag(), false);
    ASSERT_GT(writer.Finish(), 0u);
    EXPECT_EQ(heard, (std::vector<int>{0, 1}));
}

// 12800 needs 14 bits and a sign, so the RECT grows to 5 + 4 * 15 = 65 bits, or 9 bytes. That
// makes the header 21 bytes long and puts the frame count at 8 + 9 + 2 = 19.
TEST_F(SwfFileWriterTest, LargerStageMovesTheFrameCount) {
    std::string path = folder.File("vga.swf");
    SwfFileWriter writer(false);
    writer.SetMovieProperties(12800, 9600, 12.0f, 5);
    ASSERT_TRUE(writer.Open(Wide(path), false));
    writer.WriteTag(new ShowFrameTag(), false);
    writer.WriteTag(new ShowFrameTag(), false);
    writer.WriteTag(new EndTag(), false);
    EXPECT_EQ(writer.Finish(), 21u + 6u);
    SwfBytes bytes = ReadFileBytes(path);
    EXPECT_EQ(ReadUI16At(bytes, 19), 2);
    EXPECT_EQ(Hex(SwfBytes(bytes.begin() + 8, bytes.begin() + 17)), "78 00 06 40 00 00 12 C0 00");
}

struct StageCase {
    UI32 width;
    UI32 height;
    const char* rect;
};

class EnlargedStage : public ::testing::TestWithParam<StageCase> {
protected:
    TempFolder folder;
};

TEST_P(EnlargedStage, SmallSidesBecomeTheDefaultStage) {
    std::string path = folder.File("stage.swf");
    SwfFileWriter writer(true);
    writer.SetMovieProperties(GetParam().width, GetParam().height, 12.0f, 5);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    ASSERT_GT(writer.Finish(), 0u);
    SwfBytes bytes = ReadFileBytes(path);
    SwfBytes rectBytes(bytes.begin() + 8, bytes.end());
    SwfBufferReader r(rectBytes);
    SwfRect rect;
    rect.Read(r);
    EXPECT_EQ(std::to_string(rect.xMax) + "x" + std::to_string(rect.yMax), GetParam().rect);
}

// 30000x100 shows that one short side replaces both sides, not just itself. The last stage is
// large enough both ways and comes through as given.
INSTANTIATE_TEST_SUITE_P(Stages, EnlargedStage,
                         ::testing::Values(StageCase{12800, 9600, "25600x19200"},
                                           StageCase{30000, 100, "25600x19200"},
                                           StageCase{25600, 19200, "25600x19200"},
                                           StageCase{40000, 20000, "40000x20000"}));

TEST_F(SwfFileWriterTest, ExistingFileIsKeptWithoutReplace) {
    std::string path = folder.File("keep.swf");
    // The temporary stream closes at the end of this statement, so the text is on disk before Open
    // meets the file.
    std::ofstream(path) << "precious";
    SwfFileWriter writer(false);
    EXPECT_FALSE(writer.Open(Wide(path), false));
    EXPECT_EQ(writer.WriteTag(new EndTag(), false), 0u);
    EXPECT_EQ(writer.Finish(), 0u);
    std::ifstream in(path);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
}

TEST_F(SwfFileWriterTest, FoldersAndMissingFoldersAreRefused) {
    SwfFileWriter writer(false);
    EXPECT_FALSE(writer.Open(Wide(folder.Path()), true));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path()));
    EXPECT_FALSE(writer.Open(Wide(folder.File("missing/movie.swf")), true));
}

TEST_F(SwfFileWriterTest, NullTagWritesNothing) {
    // Without SetMovieProperties the sides are 20, which needs 5 bits and a sign: 5 + 4 * 6 = 29
    // bits, so the RECT takes 4 bytes.
    SwfFileWriter writer(false);
    ASSERT_TRUE(writer.Open(Wide(folder.File("n.swf")), true));
    EXPECT_EQ(writer.WriteTag(nullptr, false), 0u);
    // Header only: signature and version 4, length 4, the default 20-twip stage in 4, rate 2,
    // count 2.
    EXPECT_EQ(writer.Finish(), 16u);
}

TEST_F(SwfFileWriterTest, KeptTagsStayWithTheCaller) {
    SwfFileWriter writer(false);
    ASSERT_TRUE(writer.Open(Wide(folder.File("k.swf")), true));
    // The tag lives on the stack, so the writer must not delete it. Being kept, it can be written
    // twice, and each write counts as a frame.
    ShowFrameTag show;
    EXPECT_EQ(writer.WriteTag(&show, true), 2u);
    EXPECT_EQ(writer.WriteTag(&show, true), 2u);
    EXPECT_EQ(writer.GetFrameCount(), 2);
    EXPECT_GT(writer.Finish(), 0u);
}

// A sound tag stand-in: only its code matters to the writer.
class CodeOnlyTag : public SwfTag {
public:
    explicit CodeOnlyTag(UI32 code, bool* deleted, bool writable = true)
        : code_(code), deleted_(deleted), writable_(writable) {}
    ~CodeOnlyTag() override { *deleted_ = true; }
    UI32 GetTagCode() const override { return code_; }
    bool IsWritable() const override { return writable_; }
    UI32 Write(SwfBitWriter& out) override {
        WriteTagHeader(*this, out, 0, false);
        return 2;
    }

private:
    UI32 code_;
    // Has to outlive the tag, since the destructor writes through it.
    bool* deleted_;
    bool writable_;
};

// The owning form writes what the raw form writes, and deletes the tag whether it was written,
// dropped or refused.
TEST_F(SwfFileWriterTest, TheOwningFormDeletesEveryTag) {
    struct Case {
        const char* name;
        UI32 code;
        bool writable;
        bool noSound;
        UI32 written;
        bool fails;
    };
    // Dropping is not failing: a dropped sound tag writes 0 bytes and Finish still returns the
    // 16-byte header, while a tag that is not writable marks the writer as failed and Finish
    // returns 0.
    const Case cases[] = {
        {"written", 16, true, false, 2, false},
        {"sound tag dropped in no-sound mode", 15, true, true, 0, false},
        {"a tag that cannot be written", 16, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SwfFileWriter writer(false);
        writer.SetNoSoundMode(c.noSound);
        ASSERT_TRUE(writer.Open(Wide(folder.File("owned.swf")), true));
        bool deleted = false;
        EXPECT_EQ(writer.WriteTag(std::make_unique<CodeOnlyTag>(c.code, &deleted, c.writable)),
                  c.written)
            << c.name;
        EXPECT_TRUE(deleted) << c.name;
        EXPECT_EQ(writer.HasFailed(), c.fails) << c.name;
        EXPECT_EQ(writer.Finish(), c.fails ? 0u : 16u + c.written) << c.name;
    }
    SwfFileWriter writer(false);
    EXPECT_EQ(writer.WriteTag(std::unique_ptr<SwfTag>()), 0u);
}

TEST_F(SwfFileWriterTest, NoSoundModeDropsSoundTags) {
    SwfFileWriter writer(false);
    writer.SetNoSoundMode(true);
    ASSERT_TRUE(writer.Open(Wide(folder.File("quiet.swf")), true));
    for (UI32 code : {14u, 15u, 17u, 18u, 19u}) {
        bool deleted = false;
        EXPECT_EQ(writer.WriteTag(new CodeOnlyTag(code, &deleted), false), 0u) << code;
        EXPECT_TRUE(deleted);
        CodeOnlyTag kept(code, &deleted);
        // The heap tag above has already set the flag, so it is cleared before the kept tag is
        // tried. The check must run while kept is alive, as its own destructor sets the flag at
        // the end of the pass.
        deleted = false;
        EXPECT_EQ(writer.WriteTag(&kept, true), 0u);
        EXPECT_FALSE(deleted);
    }
    bool deleted = false;
    EXPECT_EQ(writer.WriteTag(new CodeOnlyTag(16, &deleted), false), 2u);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(writer.Finish(), 16u + 2u);
}

TEST_F(SwfFileWriterTest, DepthFieldNotesPointAtTheFields) {
    std::string path = folder.File("depths.swf");
    SwfFileWriter writer(false);
    writer.SetRecordDepthFields(true);
    writer.SetRecordClipDepthFields(true);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    auto* first = new PlaceObject2Tag();
    first->SetCharacterId(2);
    // The depths and clip depths all differ, so a note pointing at the wrong one of these fields
    // cannot match by chance. Behind the 16-byte file header the first depth lies at 16 + 2 + 1 =
    // 19; the second tag starts at 23 and has its fields at 26 and 30.
    first->depth = 0x0102;
    writer.WriteTag(first, false);
    auto* second = new PlaceObject2Tag();
    second->SetCharacterId(3);
    second->depth = 0x0304;
    second->hasClipDepth = true;
    second->clipDepth = 0x0506;
    writer.WriteTag(second, false);
    // A name long enough for the long RECORDHEADER moves both fields by four bytes.
    auto* third = new PlaceObject2Tag();
    third->SetCharacterId(4);
    third->depth = 0x0708;
    third->hasName = true;
    third->name = WideString(70, L'n');
    third->hasClipDepth = true;
    third->clipDepth = 0x090A;
    writer.WriteTag(third, false);
    ASSERT_GT(writer.Finish(), 0u);
    SwfBytes bytes = ReadFileBytes(path);
    const auto& notes = writer.GetDepthFields();
    // One note for the first tag and two for each of the others, depth before clip depth, in the
    // order written.
    ASSERT_EQ(notes.size(), 5u);
    for (const DepthFieldRecord& note : notes) {
        EXPECT_EQ(ReadUI16At(bytes, note.offset), note.value);
    }
    EXPECT_EQ(notes[2].value, 0x0506);
    EXPECT_EQ(notes[4].value, 0x090A);
}

TEST_F(SwfFileWriterTest, AFullDiskMakesFinishFail) {
    std::string path = folder.File("full.swf");
    SwfFileWriter writer(false);
    writer.SetMovieProperties(2000, 1000, 12.0f, 5);
    ASSERT_TRUE(writer.Open(Wide(path), true));
    std::vector<UI8> noise(200000);
    for (size_t i = 0; i < noise.size(); ++i) {
        // The bytes vary because a constant fill would compress to almost nothing, and the tag has
        // to outgrow the 4096-byte limit below.
        noise[i] = UI8(i * 7919 >> 3);
    }
    auto* bitmap = new DefineBitsLosslessTag(kLossless24);
    bitmap->SetData(noise.data(), UI32(noise.size()));
    UI32 length = 0;
    {
        // Finish belongs inside this scope, since buffered data may reach the file only then. The
        // results of WriteTag are ignored: the failure just has to be known once Finish returns.
        FileSizeLimit limit(4096);
        writer.WriteTag(bitmap, false);
        writer.WriteTag(new EndTag(), false);
        length = writer.Finish();
    }
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(writer.HasFailed());
}

} // namespace
