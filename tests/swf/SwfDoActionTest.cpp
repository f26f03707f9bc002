// DoAction tags: their bytes, the drop options, reading action lists (whole, truncated or
// lying about their lengths), branch resolution, and an SWF file with a DoAction tag parsed by
// yaswfp.
#include "swf/SwfDoAction.h"
#include "swf/SwfFileWriter.h"
#include "swf/SwfPayloadActions.h"
#include "swf/SwfPlacement.h"
#include "tests/swf/SwfTestSupport.h"

#include <algorithm>
#include <typeinfo>

namespace {

// The long RECORDHEADER, low byte first: 12 x 64 + 63 = 0x033F, then a four-byte length of 2 for
// Play and End. The space at the end lets a body in hex be appended directly.
const char kHeaderPlayOnly[] = "3F 03 02 00 00 00 ";

std::string TagHex(DoActionTag& tag) {
    return Hex(Serialise(tag));
}

// Reads a DoAction body whose tag length is the data's size, unless given.
struct ReadResult {
    // The return value of Read is kept beside the reader's own position so that a test can check
    // that the two agree, above all after a record was refused.
    UI32 consumed;
    UI32 position;
    bool overran;
};

// The body carries no RECORDHEADER, so the length is given to the reader directly. The default
// 0xFFFFFFFF means the body's size; a smaller value makes the tag end before the data does.
ReadResult ReadBody(DoActionTag& tag, const SwfBytes& body, UI32 tagLength = 0xFFFFFFFF) {
    SwfBufferReader reader(body, 6, tagLength == 0xFFFFFFFF ? UI32(body.size()) : tagLength);
    UI32 consumed = tag.Read(reader);
    return {consumed, reader.GetPosition(), reader.Overran()};
}

// A tag without actions writes nothing at all, not even a header or an End byte. With one Play it
// writes 8 bytes: 2 for the code, 4 for the length, then Play and End.
TEST(SwfDoActionTest, TagBytes) {
    DoActionTag empty;
    SwfBitWriter writer(6);
    EXPECT_EQ(empty.Write(writer), 0u);
    EXPECT_EQ(writer.GetBuffer().size(), 0u);

    DoActionTag play;
    // AddAction returns the size of the added record, 1 byte for a Play, and the tag keeps the
    // action from here on.
    EXPECT_EQ(play.AddAction(new PlayAction()), 1);
    SwfBitWriter out(6);
    EXPECT_EQ(play.Write(out), 8u);
    EXPECT_EQ(Hex(out.GetBuffer()), std::string(kHeaderPlayOnly) + "06 00");
    EXPECT_EQ(play.GetTagCode(), 12u);

    // An embedded list leaves out only the RECORDHEADER; its End byte is still written.
    play.SetEmbedded(true);
    EXPECT_EQ(TagHex(play), "06 00");
    play.SetEmbedded(false);
    SwfBitWriter bodyOnly(6);
    EXPECT_EQ(play.WriteBody(bodyOnly, false), 2u);
    EXPECT_EQ(Hex(bodyOnly.GetBuffer()), "06 00");
}

// The drop options act while writing and leave the list alone: once the option is off again, the
// Stop is back in the bytes. The length in the header follows what is really written, 3 with the
// Stop dropped and 4 without.
TEST(SwfDoActionTest, DropOptions) {
    DoActionTag stops;
    stops.AddAction(new PlayAction());
    stops.AddAction(new StopAction());
    stops.AddAction(new NextFrameAction());
    stops.SetDropStop(true);
    EXPECT_EQ(TagHex(stops), "3F 03 03 00 00 00 06 04 00");
    stops.SetDropStop(false);
    EXPECT_EQ(TagHex(stops), "3F 03 04 00 00 00 06 07 04 00");

    DoActionTag gotos;
    gotos.AddAction(new GotoFrameAction(3));
    gotos.AddAction(new PlayAction());
    gotos.AddAction(new StopAction());
    gotos.AddAction(new GotoFrameAction(4));
    gotos.AddAction(new PlayAction());
    gotos.AddAction(new GotoFrameAction(3));
    gotos.AddAction(new StopAction());
    gotos.AddAction(new PlayAction()); // not right after a dropped GotoFrame
    // Dropping GotoFrame 3 also drops a Play directly behind it, so the first two actions vanish
    // together. GotoFrame 4 and its Play stay. The last Play stays too, because a Stop stands
    // between it and the dropped GotoFrame. That leaves 07, five bytes of GotoFrame, 06, 07, 06
    // and End, 10 bytes.
    gotos.SetDropGotoFrame(true, 3);
    EXPECT_EQ(TagHex(gotos), "3F 03 0A 00 00 00 07 81 02 00 04 00 06 07 06 00");

    // A raw record of the GotoFrame code is not taken for a GotoFrame object.
    DoActionTag raw;
    raw.AddAction(new RawAction(kActionGotoFrame));
    raw.SetDropGotoFrame(true, 0);
    EXPECT_EQ(TagHex(raw), "3F 03 04 00 00 00 81 00 00 00");
}

// Play, Stop and NextFrame come back as RawAction although classes for them exist, so code that
// looks at a list it has read must compare action codes, not types. SetVariable does get its own
// class. The 5 consumed bytes include the End byte.
TEST(SwfDoActionTest, ReadCreatesObjectsByCode) {
    DoActionTag tag;
    SwfBytes body = Bytes({0x06, 0x07, 0x1D, 0x04, 0x00});
    ReadResult r = ReadBody(tag, body);
    EXPECT_EQ(r.consumed, 5u);
    EXPECT_FALSE(tag.IsMalformed());
    ASSERT_EQ(tag.GetActions().size(), 4u);
    EXPECT_EQ(typeid(*tag.GetActions()[0]), typeid(RawAction));
    EXPECT_EQ(typeid(*tag.GetActions()[1]), typeid(RawAction));
    EXPECT_EQ(typeid(*tag.GetActions()[2]), typeid(SetVariableAction));
    EXPECT_EQ(typeid(*tag.GetActions()[3]), typeid(RawAction));
    EXPECT_EQ(TagHex(tag), "3F 03 05 00 00 00 06 07 1D 04 00");

    // The codes that give an object of their own class. DefineFunction (0x9B), Call (0x9E) and
    // codes without a class fall back to RawAction.
    const std::vector<std::pair<UI8, const std::type_info*>> payload = {
        {0x81, &typeid(GotoFrameAction)},     {0x83, &typeid(GetURLAction)},
        {0x87, &typeid(StoreRegisterAction)}, {0x88, &typeid(ConstantPoolAction)},
        {0x8A, &typeid(WaitForFrameAction)},  {0x8B, &typeid(SetTargetAction)},
        {0x8C, &typeid(GotoLabelAction)},     {0x8D, &typeid(WaitForFrame2Action)},
        {0x94, &typeid(WithAction)},          {0x96, &typeid(PushAction)},
        {0x99, &typeid(BranchAction)},        {0x9A, &typeid(GetURL2Action)},
        {0x9B, &typeid(RawAction)},           {0x9D, &typeid(BranchIfTrueAction)},
        {0x9E, &typeid(RawAction)},           {0x9F, &typeid(GotoFrame2Action)},
        {0x8E, &typeid(RawAction)},           {0x16, &typeid(RawAction)}};
    for (auto [code, type] : payload) {
        EXPECT_EQ(typeid(*NewActionForCode(code, false)), *type) << int(code);
    }
    // With true as second argument even a Push stays raw, the form that the IdActionList test
    // below finds in its list.
    EXPECT_EQ(typeid(*NewActionForCode(0x96, true)), typeid(RawAction));
}

// Every kind read inside a list and written back gives the same bytes; an unknown code keeps
// its payload byte for byte.
TEST(SwfDoActionTest, ListRoundTrip) {
    SwfBytes body = Bytes({
        0x81, 2,    0, 7,    0,                             // GotoFrame 7
        0x83, 4,    0, 'u',  0,    't',  0,                 // GetURL
        0x87, 1,    0, 3,                                   // StoreRegister
        0x88, 5,    0, 1,    0,    'a',  'b', 0,            // ConstantPool
        0x8A, 3,    0, 1,    0,    2,                       // WaitForFrame
        0x8B, 2,    0, 't',  0,                             // SetTarget
        0x8C, 2,    0, 'l',  0,                             // GotoLabel
        0x8D, 1,    0, 9,                                   // WaitForFrame2
        0x94, 4,    0, 1,    0,    'w',  0,                 // With
        0x96, 7,    0, 0,    's',  0,    5,   1,   4, 2,    // Push
        0x9A, 1,    0, 0x40,                                // GetURL2
        0x9B, 8,    0, 'f',  0,    1,    0,   'p', 0, 0, 0, // DefineFunction (raw)
        0x9E, 0,    0,                                      // Call (raw)
        0x8E, 3,    0, 0xAA, 0xBB, 0xCC,                    // unknown
        0x9F, 2,    0, 1,    0,                             // GotoFrame2 with trailing 0
        0x99, 2,    0, 1,    0,                             // Branch over the Play
        0x06, 0x9F, 1, 0,    0,    0x00,                    // Play, GotoFrame2, End
    });
    DoActionTag tag;
    ReadResult r = ReadBody(tag, body);
    EXPECT_EQ(r.consumed, body.size());
    EXPECT_FALSE(r.overran);
    EXPECT_FALSE(tag.IsMalformed());
    ASSERT_EQ(tag.GetActions().size(), 18u);
    // The two GotoFrame2 records differ only in the extra zero byte. With it the size is 5: the
    // code, two bytes of Length, the flag byte and the extra byte.
    auto* padded = dynamic_cast<GotoFrame2Action*>(tag.GetActions()[14].get());
    ASSERT_TRUE(padded);
    EXPECT_TRUE(padded->trailingByte);
    EXPECT_EQ(padded->GetSize(), 5);
    auto* last = dynamic_cast<GotoFrame2Action*>(tag.GetActions()[17].get());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->trailingByte);

    // Writing must restore the body exactly, including the extra byte of the padded GotoFrame2 and
    // the payloads that were kept raw.
    SwfBitWriter out(6);
    tag.WriteBody(out, false);
    EXPECT_EQ(Hex(out.GetBuffer()), Hex(body));
    // The sum starts at 1 for the End byte, which belongs to no action. The 18 records make up the
    // other 100 of the 101 bytes.
    UI32 sum = 1;
    for (const auto& action : tag.GetActions()) {
        sum += action->GetSize();
    }
    EXPECT_EQ(sum, body.size());
}

TEST(SwfDoActionTest, GotoFrame2TrailingByteNeedsTheBlockEnd) {
    // The same padded record with block-end tracking off: the pad is skipped, not kept.
    SwfBytes body = Bytes({0x9F, 2, 0, 1, 0, 0x06, 0x00});
    DoActionTag tag;
    // The option affects reading, so it has to be set before the body is read.
    tag.SetTrackBlockEnd(false);
    ReadBody(tag, body);
    // Two actions show that the reader moved on by the record's Length. Had it stopped behind the
    // flag byte, the pad would have been taken for the End byte and the Play lost.
    ASSERT_EQ(tag.GetActions().size(), 2u);
    EXPECT_FALSE(dynamic_cast<GotoFrame2Action&>(*tag.GetActions()[0]).trailingByte);
    EXPECT_FALSE(tag.IsMalformed());
}

TEST(SwfDoActionTest, ReadResolvesBranches) {
    // A Branch of offset 5 over a 1-byte and a 5-byte action: after the first, 4 bytes remain,
    // so both are jumped over.
    SwfBytes body = Bytes({0x99, 2, 0, 5, 0, 0x06, 0x81, 2, 0, 1, 0, 0x07, 0x00});
    DoActionTag tag;
    ReadBody(tag, body);
    ASSERT_EQ(tag.GetActions().size(), 4u);
    auto& branch = dynamic_cast<BranchAction&>(*tag.GetActions()[0]);
    // The jumped actions are pointers to the list's own objects, not copies, so they are valid
    // only while the list holds those actions. The Stop at index 3 lies beyond the offset and is
    // not among them.
    EXPECT_EQ(branch.GetJumpedActions(),
              (std::vector<SwfAction*>{tag.GetActions()[1].get(), tag.GetActions()[2].get()}));

    // A backward BranchIfTrue at the end covers itself and the actions before it.
    SwfBytes loop = Bytes({0x06, 0x07, 0x9D, 2, 0, 0xF9, 0xFF, 0x00});
    DoActionTag looping;
    ReadBody(looping, loop);
    ASSERT_EQ(looping.GetActions().size(), 3u);
    // The offset bytes F9 FF are -7, counted from the end of the branch: its own 5 bytes plus one
    // each for Play and Stop lead back to the start of the list.
    auto& back = dynamic_cast<BranchIfTrueAction&>(*looping.GetActions()[2]);
    EXPECT_EQ(back.GetJumpedActions().size(), 3u);
    EXPECT_EQ(back.offset, -7);
}

// While a list is built, each added action extends the offset of the latest branch before it. A
// new branch is still counted into the earlier one and then takes over. So ifTrue ends at 1 + 5 =
// 6, past the Play and the Branch, and branch at 1, past the Stop: the layout of an if with an
// else part.
TEST(SwfDoActionTest, BuildingInCodeSetsForwardOffsets) {
    DoActionTag tag;
    auto* ifTrue = new BranchIfTrueAction(0);
    auto* branch = new BranchAction(0);
    EXPECT_EQ(tag.AddAction(ifTrue), 5);
    tag.AddAction(new PlayAction());
    tag.AddAction(branch);
    tag.AddAction(new StopAction());
    EXPECT_EQ(ifTrue->offset, 6);
    EXPECT_EQ(branch->offset, 1);
    EXPECT_EQ(TagHex(tag), "3F 03 0D 00 00 00 9D 02 00 06 00 06 99 02 00 01 00 07 00");

    // A branch added with an offset of its own has the later sizes added to it.
    DoActionTag other;
    auto* preset = new BranchAction(10);
    other.AddAction(preset);
    other.AddAction(new GotoFrameAction(1));
    // 10 + 5, the size of the GotoFrame added behind it.
    EXPECT_EQ(preset->offset, 15);
    // A null action is refused with size 0 and leaves the list as it was.
    EXPECT_EQ(other.AddAction(nullptr), 0);
    EXPECT_EQ(other.GetActions().size(), 2u);
}

// Only the third argument reaches the frame numbers: 1 becomes 11 and 2 becomes 12. The first two
// arguments are set to 5 so that a mix-up would show in the results.
TEST(SwfDoActionTest, RelocateShiftsEveryFrame) {
    DoActionTag tag;
    tag.AddAction(new GotoFrameAction(1));
    tag.AddAction(new WaitForFrameAction(2, 0));
    tag.AddAction(new PlayAction());
    tag.Relocate(5, 5, 10);
    EXPECT_EQ(dynamic_cast<GotoFrameAction&>(*tag.GetActions()[0]).frame, 11);
    EXPECT_EQ(dynamic_cast<WaitForFrameAction&>(*tag.GetActions()[1]).frame, 12);
}

// Lists that end early or whose records lie about their lengths: reading stops at the first
// record that does not fit, keeps what came before, never reads past the tag's body and says
// the list was malformed.
TEST(SwfDoActionTest, MalformedListsStopSafely) {
    struct Case {
        const char* name;
        SwfBytes body;
        UI32 tagLength; // 0xFFFFFFFF: the body's size
        // The number of complete records kept from before the one that did not fit.
        size_t actions;
        bool malformed;
        // For a malformed list this is the offset at which the first refused record starts, or the
        // end of the body if only the End byte is lacking.
        UI32 consumed;
    };
    // A record has to fit twice: its Length within the tag, and its fields within that Length. In
    // the second GotoFrame group the Length is 0, so the frame number is refused even where the
    // data goes on. A Push of Length 2 has one byte left after the type, too few for the integer's
    // four. With a tag length of 4, the GotoFrame starting at byte 1 needs bytes up to 5 and is
    // refused.
    const std::vector<Case> cases = {
        {"no End byte", Bytes({0x06, 0x07}), 0xFFFFFFFF, 2, true, 2},
        {"empty body", Bytes({}), 0xFFFFFFFF, 0, true, 0},
        {"Length past the end", Bytes({0x06, 0x83, 0x20, 0x00, 'a', 0, 0}), 0xFFFFFFFF, 1, true, 1},
        {"Length cut off", Bytes({0x06, 0x96, 0x01}), 0xFFFFFFFF, 1, true, 1},
        {"Raw Length past the end", Bytes({0x8E, 0xFF, 0xFF, 1, 2, 0}), 0xFFFFFFFF, 0, true, 0},
        {"fields past the Length", Bytes({0x07, 0x81, 0x00, 0x00, 0x05, 0x00, 0x00}), 0xFFFFFFFF, 1,
         true, 1},
        {"fields past the Length at the data end", Bytes({0x07, 0x81, 0x00, 0x00}), 0xFFFFFFFF, 1,
         true, 1},
        {"Push value past the Length", Bytes({0x96, 2, 0, 7, 1, 0, 0, 0, 0}), 0xFFFFFFFF, 0, true,
         0},
        {"tag ends before the data", Bytes({0x06, 0x07, 0x04, 0x00}), 2, 2, true, 2},
        {"record crosses the tag end", Bytes({0x06, 0x81, 2, 0, 1, 0, 0}), 4, 1, true, 1},
        {"unknown codes kept", Bytes({0x16, 0x8E, 1, 0, 9, 0}), 0xFFFFFFFF, 2, false, 6},
        {"padding after the End byte", Bytes({0x06, 0x00, 0xEE, 0xEE}), 0xFFFFFFFF, 1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoActionTag tag;
        ReadResult r = ReadBody(tag, c.body, c.tagLength);
        EXPECT_EQ(tag.GetActions().size(), c.actions);
        EXPECT_EQ(tag.IsMalformed(), c.malformed);
        EXPECT_EQ(r.consumed, c.consumed);
        // The reader has to be set back to the start of the refused record, so its position equals
        // the returned count even though it had already looked at that record's code and Length.
        EXPECT_EQ(r.position, c.consumed);
        EXPECT_FALSE(r.overran);
        // What was kept writes as a well-formed list that reads back whole.
        if (!tag.GetActions().empty()) {
            // Writing adds the End byte the source may have lacked, so the copy is no longer
            // malformed. Empty lists are skipped because an empty body itself reads as malformed.
            SwfBitWriter out(6);
            tag.WriteBody(out, false);
            SwfBytes again = out.GetBuffer();
            DoActionTag copy;
            ReadBody(copy, again);
            EXPECT_FALSE(copy.IsMalformed());
            EXPECT_EQ(copy.GetActions().size(), c.actions);
        }
    }
}

// Read does not clear the list first: the Play added in code stays and the Stop is added to it. A
// caller that reuses a tag has to call Clear. After Clear the tag again writes nothing.
TEST(SwfDoActionTest, ReadAppendsAndClearEmpties) {
    DoActionTag tag;
    tag.AddAction(new PlayAction());
    SwfBytes body = Bytes({0x07, 0x00});
    ReadBody(tag, body);
    EXPECT_EQ(tag.GetActions().size(), 2u);
    tag.Clear();
    EXPECT_TRUE(tag.GetActions().empty());
    EXPECT_EQ(TagHex(tag), "");
}

TEST(SwfDoActionTest, IdActionListKeepsPushRaw) {
    // Two bytes of identifier, low byte first (34 12 is 0x1234), then a 5-byte Push, a 5-byte
    // Branch, Play and End: 14 bytes, all consumed.
    SwfBytes body = Bytes({0x34, 0x12, 0x96, 2, 0, 5, 1, 0x99, 2, 0, 1, 0, 0x06, 0x00});
    SwfBufferReader reader(body, 6, UI32(body.size()));
    IdActionList list;
    EXPECT_EQ(list.Read(reader), body.size());
    EXPECT_FALSE(list.malformed);
    EXPECT_EQ(list.identifier, 0x1234);
    ASSERT_EQ(list.actions.size(), 3u);
    EXPECT_EQ(typeid(*list.actions[0]), typeid(RawAction));
    auto& branch = dynamic_cast<BranchAction&>(*list.actions[1]);
    EXPECT_TRUE(branch.GetJumpedActions().empty()); // no branch resolution

    // The End byte is lacking: the identifier and the Play, 3 bytes, are consumed and kept, and
    // the list is marked as malformed.
    SwfBytes cut = Bytes({0x01, 0x00, 0x06});
    SwfBufferReader cutReader(cut, 6, UI32(cut.size()));
    IdActionList partial;
    EXPECT_EQ(partial.Read(cutReader), 3u);
    EXPECT_TRUE(partial.malformed);
    EXPECT_EQ(partial.actions.size(), 1u);
}

// A whole SWF file with a DoAction tag, parsed by yaswfp: it decodes the GetURL, ConstantPool,
// Push, If and DefineFunction records field by field (checking each consumes its Length) and
// keeps the others' payloads raw.
TEST(SwfDoActionTest, IndependentParserReadsTheTag) {
    TempFolder folder;
    std::string path = folder.File("actions.swf");
    {
        // The inner scope ends the writer's life before the file is opened for reading.
        SwfFileWriter writer(false);
        writer.SetMovieProperties(200, 200, 12.0f, 6);
        ASSERT_TRUE(writer.Open(WideString(std::wstring(path.begin(), path.end())), true));
        auto* tag = new DoActionTag();
        auto* pool = new ConstantPoolAction();
        pool->GetStrings() = {L"a", L"\u00e9t\u00e9"};
        tag->AddAction(pool);
        // One Push with seven values of different types. yaswfp reports a line for each value,
        // while the library keeps a single action.
        auto* push = new PushAction();
        push->AddString(L"x");
        push->AddInteger(1);
        push->AddDouble(1.5);
        push->AddBoolean(1);
        push->AddConstant8(1);
        push->AddRegister(2);
        push->AddNull();
        tag->AddAction(push);
        auto* url = new GetURLAction();
        url->url = L"http://example.com/";
        url->target = L"_self";
        tag->AddAction(url);
        // Starts at 0 and grows with every action added below: 5 + 13 + 6 + 3 + 1 = 28, the
        // BranchOffset expected from yaswfp. The End byte is not counted.
        auto* branch = new BranchIfTrueAction(0);
        tag->AddAction(branch);
        tag->AddAction(new GotoFrameAction(7));
        auto* function = new DefineFunctionAction();
        function->name = L"f";
        function->parameters = {L"p", L"q"};
        tag->AddAction(function);
        auto* label = new GotoLabelAction();
        label->label = L"go";
        tag->AddAction(label);
        tag->AddAction(new CallAction());
        tag->AddAction(new StopAction());
        // 6 bytes of long RECORDHEADER and 103 of body. The nine records take 13, 27, 29, 5, 5,
        // 13, 6, 3 and 1 bytes, and the End byte makes 103. The accented string takes 6 bytes with
        // its terminator, since version 6 strings are UTF-8. Passing false hands the tag over to
        // the writer, so it must not be used afterwards.
        EXPECT_EQ(writer.WriteTag(tag, false), 6u + 103u);
        writer.WriteTag(new ShowFrameTag(), false);
        writer.WriteTag(new EndTag(), false);
        ASSERT_GT(writer.Finish(), 0u);
    }
    std::vector<std::string> lines = SwfOracleLines(path);
    // The count of 15 is eight records with one line each and seven lines for the Push. Payloads
    // that yaswfp does not decode appear as hex, such as 0700 for frame 7, low byte first.
    const std::vector<std::string> expected = {
        "doaction 15",
        "action ActionConstantPool Count=2 ConstantPool=['a', '\xC3\xA9t\xC3\xA9']",
        "action ActionPush Type=0 String=x",
        "action ActionPush Type=7 Integer=1",
        "action ActionPush Type=6 Double=1.5",
        "action ActionPush Type=5 Boolean=1",
        "action ActionPush Type=8 Constant8=1",
        "action ActionPush Type=4 RegisterNumber=2",
        "action ActionPush Type=2 Null=None",
        "action ActionGetURL UrlString=http://example.com/ TargetString=_self",
        "action ActionIf BranchOffset=28",
        "action ActionGotoFrame raw_payload=0700",
        "action ActionDefineFunction FunctionName=f NumParams=2 param1=p param2=q CodeSize=0",
        "action ActionGoToLabel raw_payload=676f00",
        "action ActionCall raw_payload=",
        "action ActionStop",
    };
    // Skips the lines before the DoAction; the comparison starts at its first line.
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("doaction", 0) != 0) {
        ++at;
    }
    ASSERT_LT(at, lines.size()) << ::testing::PrintToString(lines);
    // The end is limited to the number of lines there are, so output that is too short fails in
    // the comparison and does not run past the vector.
    std::vector<std::string> got(lines.begin() + at,
                                 lines.begin() + std::min(lines.size(), at + expected.size()));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lines.back(), "end");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("tag ShowFrame")), 1);

    // Our reader takes the file's tag back to the same actions.
    SwfBytes file = ReadFileBytes(path);
    SwfBytes tagBytes;
    // Looks for the first 3F 03, the long header of a DoAction. The copy runs to the end of the
    // file and so holds the following tags too; the length in the header is what bounds the read.
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0x3F && file[i + 1] == 0x03) { // DoAction, long form
            tagBytes.assign(file.begin() + i, file.end());
            break;
        }
    }
    ASSERT_FALSE(tagBytes.empty());
    SwfBufferReader reader(tagBytes, 6);
    // The header has to be read first, because it gives the reader the tag length that Read keeps
    // to and that is compared with its result.
    ASSERT_EQ(reader.ReadTagHeader(), kSwfTagDoAction);
    DoActionTag back;
    EXPECT_EQ(back.Read(reader), reader.GetTagLength());
    EXPECT_FALSE(back.IsMalformed());
    EXPECT_EQ(back.GetActions().size(), 9u);
    auto& ifTrue = dynamic_cast<BranchIfTrueAction&>(*back.GetActions()[3]);
    // The offset of 28 covers GotoFrame, DefineFunction, GotoLabel, Call and Stop exactly, so the
    // branch that was built in code resolves to the same five actions when read.
    EXPECT_EQ(ifTrue.GetJumpedActions().size(), 5u);
}

} // namespace
