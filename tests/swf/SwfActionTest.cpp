// Action records: the bytes of every kind, reading them back, and reading records that lie about
// their length. yaswfp's table of action codes checks the payload-less family.
#include "swf/SwfDoAction.h"
#include "swf/SwfPayloadActions.h"
#include "tests/swf/SwfTestSupport.h"

#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

// The bytes after the code byte, read into a fresh object made for the code as the list reader
// makes it; returns the object and what Read returned.
std::unique_ptr<SwfAction> ReadRecord(const SwfBytes& record, UI32* consumed,
                                      SwfBufferReader** readerOut = nullptr) {
    // Both are static so that the reader handed out through readerOut outlives this call. It may
    // be used only until the next call of ReadRecord, which replaces the bytes and the reader.
    static SwfBytes data;
    static std::unique_ptr<SwfBufferReader> reader;
    data = record;
    reader = std::make_unique<SwfBufferReader>(data, 6, UI32(data.size()));
    // The code byte is taken here, as it decides the class. Read therefore starts at the Length,
    // and its count is one less than the size of the record.
    std::unique_ptr<SwfAction> action = NewActionForCode(reader->ReadUI8(), false);
    *consumed = action->Read(*reader);
    if (readerOut) {
        *readerOut = reader.get();
    }
    return action;
}

// One row: how to build an action, and the exact record it must write.
struct LayoutCase {
    const char* name;
    std::function<std::unique_ptr<SwfAction>()> make;
    // The whole record: the code, then for codes of 0x80 and above a two-byte Length, low byte
    // first, and the payload it counts.
    SwfBytes bytes;
};

// The rows are used in both directions, for writing and for reading back, so each must describe a
// record that survives a round trip. The one exception is named in the test that walks the table.
std::vector<LayoutCase> LayoutCases() {
    return {
        {"Add", [] { return std::make_unique<AddAction>(); }, Bytes({0x0A})},
        {"Call", [] { return std::make_unique<CallAction>(); }, Bytes({0x9E, 0, 0})},
        {"GotoFrame", [] { return std::make_unique<GotoFrameAction>(7); },
         Bytes({0x81, 2, 0, 7, 0})},
        {"GetURL",
         [] {
             auto a = std::make_unique<GetURLAction>();
             // Both strings end in a zero byte that counts: 7 for "abcdef" and 7 for "_blank" make
             // the Length 0x0E.
             a->url = L"abcdef";
             a->target = L"_blank";
             return a;
         },
         Bytes({0x83, 0x0E, 0, 'a', 'b', 'c', 'd', 'e', 'f', 0, '_', 'b', 'l', 'a', 'n', 'k', 0})},
        {"GetURLEmpty", [] { return std::make_unique<GetURLAction>(); }, Bytes({0x83, 2, 0, 0, 0})},
        {"StoreRegister", [] { return std::make_unique<StoreRegisterAction>(2); },
         Bytes({0x87, 1, 0, 2})},
        {"ConstantPool",
         [] {
             auto a = std::make_unique<ConstantPoolAction>();
             a->GetStrings() = {L"a", L"bc"};
             return a;
         },
         Bytes({0x88, 7, 0, 2, 0, 'a', 0, 'b', 'c', 0})},
        {"ConstantPoolReRooted",
         [] {
             auto a = std::make_unique<ConstantPoolAction>();
             a->GetStrings() = {L"_root", L"a"};
             // The first character of the prefix is replaced by a dot: "_root" with "Xlv" is
             // written as "_root.lv", while "a" stays as it is. The Length is 2 for the count, 9
             // for the longer string and 2 for "a", which is 0x0D.
             a->SetRerootingPrefix(L"Xlv");
             return a;
         },
         Bytes({0x88, 0x0D, 0, 2, 0, '_', 'r', 'o', 'o', 't', '.', 'l', 'v', 0, 'a', 0})},
        {"WaitForFrame", [] { return std::make_unique<WaitForFrameAction>(3, 2); },
         Bytes({0x8A, 3, 0, 3, 0, 2})},
        {"SetTarget",
         [] {
             auto a = std::make_unique<SetTargetAction>();
             a->target = L"t";
             return a;
         },
         Bytes({0x8B, 2, 0, 't', 0})},
        {"SetTargetPrefixed",
         [] {
             auto a = std::make_unique<SetTargetAction>();
             a->target = L"t";
             // The prefix is joined to the target only in the written bytes, giving "/pt". The
             // target member keeps "t".
             a->targetPrefix = L"/p";
             return a;
         },
         Bytes({0x8B, 4, 0, '/', 'p', 't', 0})},
        {"GotoLabel",
         [] {
             auto a = std::make_unique<GotoLabelAction>();
             a->label = L"go";
             return a;
         },
         Bytes({0x8C, 3, 0, 'g', 'o', 0})},
        {"GotoLabelNonAscii",
         [] {
             auto a = std::make_unique<GotoLabelAction>();
             // Written as UTF-8, so this one character takes two bytes. The Length of 3 counts
             // bytes, with the terminator, and not characters.
             a->label = L"\u00e9";
             return a;
         },
         Bytes({0x8C, 3, 0, 0xC3, 0xA9, 0})},
        {"WaitForFrame2", [] { return std::make_unique<WaitForFrame2Action>(4); },
         Bytes({0x8D, 1, 0, 4})},
        {"WithNoName",
         [] {
             auto a = std::make_unique<WithAction>();
             // Without a name nothing follows the block size, not even a terminator, so the Length
             // is 2.
             a->blockSize = 12;
             return a;
         },
         Bytes({0x94, 2, 0, 12, 0})},
        {"WithName",
         [] {
             auto a = std::make_unique<WithAction>();
             a->blockSize = 12;
             // The name adds its three letters and a terminator to the two bytes of the block
             // size, which makes 6.
             a->name = L"abc";
             return a;
         },
         Bytes({0x94, 6, 0, 12, 0, 'a', 'b', 'c', 0})},
        {"PushStringIntegerNull",
         [] {
             auto a = std::make_unique<PushAction>();
             // Each value starts with its type byte: 0 for the string, 7 for the integer, 2 for
             // the null. They take 3, 5 and 1 bytes, so the Length is 9.
             a->AddString(L"x");
             a->AddInteger(1);
             a->AddNull();
             return a;
         },
         Bytes({0x96, 9, 0, 0, 'x', 0, 7, 1, 0, 0, 0, 2})},
        {"PushDouble",
         [] {
             auto a = std::make_unique<PushAction>();
             // A double is written with its upper 32 bits first, each half low byte first. 1.0 is
             // 0x3FF00000 and 0x00000000, hence 00 00 F0 3F and then four zeros. Writing the eight
             // bytes in plain little-endian order would give another number.
             a->AddDouble(1.0);
             return a;
         },
         Bytes({0x96, 9, 0, 6, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0})},
        {"PushEveryOtherType",
         [] {
             auto a = std::make_unique<PushAction>();
             // With their type bytes the six values take 5, 1, 2, 2, 2 and 3 bytes, which gives
             // the Length 0x0F.
             a->AddFloat(0x3FC00000); // 1.5f
             a->AddUndefined();
             a->AddRegister(3);
             a->AddBoolean(1);
             a->AddConstant8(0xAB);
             a->AddConstant16(0x1234);
             return a;
         },
         Bytes({0x96, 0x0F, 0, 1, 0, 0, 0xC0, 0x3F, 3, 4, 3, 5, 1, 8, 0xAB, 9, 0x34, 0x12})},
        {"PushReRooted",
         [] {
             auto a = std::make_unique<PushAction>();
             a->AddString(L"/x");
             a->AddString(L"_root");
             a->AddString(L"y");
             // The prefix goes into paths of both styles: "/x" becomes "/a/x" and "_root" becomes
             // "_root.a", while "y" is no path from the root and stays. With type bytes and
             // terminators that is 6 + 9 + 3 = 0x12.
             a->SetRerootingPrefix("_a");
             return a;
         },
         Bytes({0x96, 0x12, 0,   0,   '/', 'a', '/', 'x', 0,   0, '_',
                'r',  'o',  'o', 't', '.', 'a', 0,   0,   'y', 0})},
        {"BranchBackward", [] { return std::make_unique<BranchAction>(-5); },
         Bytes({0x99, 2, 0, 0xFB, 0xFF})},
        {"BranchIfTrue", [] { return std::make_unique<BranchIfTrueAction>(5); },
         Bytes({0x9D, 2, 0, 5, 0})},
        {"GetURL2", [] { return std::make_unique<GetURL2Action>(0x81); },
         Bytes({0x9A, 1, 0, 0x81})},
        {"DefineFunction",
         [] {
             auto a = std::make_unique<DefineFunctionAction>();
             a->name = L"f";
             a->parameters = {L"a", L"b"};
             // Only the number is written. The function's body is not part of this record, so the
             // 20 does not count in the Length of 0x0A.
             a->codeSize = 20;
             return a;
         },
         Bytes({0x9B, 0x0A, 0, 'f', 0, 2, 0, 'a', 0, 'b', 0, 0x14, 0})},
        {"GotoFrame2SceneBias",
         [] {
             // Bit 0x02 of the flags says that a scene bias follows, which takes the Length from 1
             // to 3. The next row, with flags 0x01, writes no bias.
             auto a = std::make_unique<GotoFrame2Action>(0x03);
             a->sceneBias = 5;
             return a;
         },
         Bytes({0x9F, 3, 0, 3, 5, 0})},
        {"GotoFrame2Play", [] { return std::make_unique<GotoFrame2Action>(0x01); },
         Bytes({0x9F, 1, 0, 1})},
        {"GotoFrame2Trailing",
         [] {
             auto a = std::make_unique<GotoFrame2Action>(0x01);
             // Adds one zero byte after the flags, and the Length counts it.
             a->trailingByte = true;
             return a;
         },
         Bytes({0x9F, 2, 0, 1, 0})},
        {"RawWithPayload",
         [] {
             auto a = std::make_unique<RawAction>(0x8E);
             // The object already has its code, so the bytes given to Read begin with the Length.
             SwfBytes record = Bytes({3, 0, 1, 2, 3});
             SwfBufferReader reader(record);
             a->Read(reader);
             return a;
         },
         Bytes({0x8E, 3, 0, 1, 2, 3})},
    };
}

// Each kind writes its exact record, reports that size, and reads back into the same bytes;
// the re-rooted and prefixed strings read back as the texts that were written.
TEST(SwfActionTest, EveryKindWritesItsRecordAndReadsBack) {
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SwfAction> action = c.make();
        SwfBitWriter writer(6);
        // The count that Write returns, the bytes in the buffer and GetSize have to agree. Branch
        // offsets are worked out from GetSize, so a wrong size would send a jump into the middle
        // of a record.
        UI32 written = action->Write(writer);
        EXPECT_EQ(Hex(writer.GetBuffer()), Hex(c.bytes));
        EXPECT_EQ(written, c.bytes.size());
        EXPECT_EQ(action->GetSize(), c.bytes.size());
        EXPECT_EQ(action->GetActionCode(), c.bytes[0]);

        UI32 consumed = 0;
        SwfBufferReader* reader = nullptr;
        std::unique_ptr<SwfAction> copy = ReadRecord(c.bytes, &consumed, &reader);
        // All but the code byte, which ReadRecord took before calling Read.
        EXPECT_EQ(consumed, c.bytes.size() - 1);
        EXPECT_TRUE(reader->AtEnd());
        if (std::string(c.name) != "GotoFrame2Trailing") { // read whole only inside a list
            EXPECT_EQ(Hex(Serialise(*copy)), Hex(c.bytes));
        }
    }
}

// The payload-less family is every code below 0x80 that yaswfp knows, but the version-7
// actions and StringGreater; each label is yaswfp's name without "Action", but for the renamed
// rows (and yaswfp's own spellings of two names).
TEST(SwfActionTest, PlainFamilyMatchesTheCodeTableOfAnIndependentParser) {
    int status = 0;
    // The script prints one "code name" pair to a line, and the loop below reads the pairs until
    // no further number comes.
    std::string out =
        RunCommand("/usr/bin/python3 -c 'from yaswfp.swfparser import ACTION_NAMES as n\n"
                   "for k in sorted(n): print(k, n[k])'",
                   &status);
    ASSERT_EQ(status, 0) << out;
    std::map<int, std::string> names;
    std::istringstream in(out);
    for (int code; in >> code;) {
        in >> names[code];
    }
    // Guards against output that parsed to little or nothing, which would make the comparison
    // below meaningless.
    ASSERT_GT(names.size(), 90u);
    const std::map<int, std::string> renamed = {{0x05, "PreviousFrame"},
                                                {0x08, "ToggleQuality"},
                                                {0x0F, "LessThan"},
                                                {0x10, "AND"},
                                                {0x11, "OR"},
                                                {0x12, "NOT"},
                                                {0x32, "CharToASCII"},
                                                {0x33, "ASCIIToChar"},
                                                {0x36, "MBCharToASCII"},
                                                {0x37, "MBASCIIToChar"},
                                                {0x60, "BitAND"},
                                                {0x61, "BitOR"},
                                                {0x62, "BitXOR"},
                                                {0x67, "GreaterThan"}};
    // Codes that are in the parser's table and below 0x80, but for which NewPlainAction must
    // return null.
    const std::set<int> withoutClass = {0x2A, 0x2B, 0x2C, 0x68, 0x69};

    int plain = 0;
    for (int code = 0; code < 0x100; ++code) {
        SCOPED_TRACE(code);
        std::unique_ptr<SwfAction> action = NewPlainAction(UI8(code));
        const wchar_t* label = PlainActionLabel(UI8(code));
        // The factory and the label table have to cover the same codes, or an action could be made
        // that has no name to list.
        EXPECT_EQ(action != nullptr, label != nullptr);
        // Call is the one code of 0x80 or above in the family. The lookup uses count, because
        // operator[] would add an empty name for each unknown code.
        bool expected =
            names.count(code) && (code < 0x80 || code == kActionCall) && !withoutClass.count(code);
        ASSERT_EQ(action != nullptr, expected);
        if (!action) {
            continue;
        }
        ++plain;
        // substr(6) drops the six letters of "Action", so "ActionPlay" gives "Play". The name is
        // sure to exist here, as the assertion above has passed and codes without an action have
        // been skipped.
        std::string name = renamed.count(code) ? renamed.at(code) : names[code].substr(6);
        EXPECT_EQ(std::wstring(label), std::wstring(name.begin(), name.end()));
        EXPECT_EQ(action->GetActionCode(), code);
        // Call has the high bit set, so it carries a Length, which is 0. The other plain actions
        // are their code byte alone.
        SwfBytes bytes = code == kActionCall ? Bytes({code, 0, 0}) : Bytes({code});
        EXPECT_EQ(Hex(Serialise(*action)), Hex(bytes));
        EXPECT_EQ(action->GetSize(), bytes.size());
    }
    // Pins the size of the family, so a code that vanished from the factory and from the parser's
    // table together would still be noticed.
    EXPECT_EQ(plain, 77);
}

TEST(SwfActionTest, BaseAndRawActionsWithoutPayload) {
    SwfAction base;
    EXPECT_EQ(base.GetActionCode(), 0);
    EXPECT_EQ(base.GetSize(), 1);

    // A raw action of a code below 0x80 reads nothing.
    SwfBytes tail = Bytes({0x55});
    SwfBufferReader reader(tail);
    RawAction next(0x04);
    EXPECT_EQ(next.Read(reader), 0u);
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_EQ(Hex(Serialise(next)), "04");
    EXPECT_EQ(next.GetSize(), 1);

    // Call read as raw bytes: an empty payload.
    SwfBytes empty = Bytes({0, 0});
    SwfBufferReader callReader(empty);
    RawAction call(0x9E);
    // The two bytes of the Length itself are all there is to read. GetSize adds the code byte and
    // gives 3.
    EXPECT_EQ(call.Read(callReader), 2u);
    EXPECT_TRUE(call.GetPayload().empty());
    EXPECT_EQ(Hex(Serialise(call)), "9E 00 00");
    EXPECT_EQ(call.GetSize(), 3);
}

TEST(SwfActionTest, GotoFramesRelocateModulo65536) {
    GotoFrameAction gotoFrame(7);
    // Only the third argument moves the frame here: 7 + 3 = 10, whatever the first two are.
    gotoFrame.Relocate(100, 100, 3);
    EXPECT_EQ(gotoFrame.frame, 10);
    // 10 - 11 = -1, which wraps to 65535 in the 16-bit frame number.
    gotoFrame.Relocate(0, 0, -11);
    EXPECT_EQ(gotoFrame.frame, 65535);
    WaitForFrameAction wait(65535, 1);
    // 65535 + 2 wraps to 1. The skip count is a number of actions and not a frame, so it must not
    // move.
    wait.Relocate(0, 0, 2);
    EXPECT_EQ(wait.frame, 1);
    EXPECT_EQ(wait.skipCount, 1);
    GotoFrame2Action other(1); // holds no frame number
    other.Relocate(0, 0, 5);
    EXPECT_EQ(Hex(Serialise(other)), "9F 01 00 01");
}

// Records whose contents do not fill or do not fit their Length: the Length decides where the
// record ends, and fields that run past it show in the bytes Read reports.
TEST(SwfActionTest, ReadingHonoursTheRecordLength) {
    struct Case {
        const char* name;
        SwfBytes record; // code, Length, payload, then the next record's bytes
        // For a sound record this is 2 for the Length plus the payload, as in the first row: 2 + 7
        // = 9. A fixed-size field is read whole even when the Length is too small, so GotoFrame
        // with Length 1 reports 2 + 2 = 4, and the Push integer with Length 3 reports 2 + 1 + 4 =
        // 7. A caller can compare the two numbers to find such records. Strings are cut at the end
        // of the record instead.
        UI32 consumed;   // by Read, the code byte not counted
        // Null where only the reported count matters.
        std::function<void(const SwfAction&)> check;
    };
    const std::vector<Case> cases = {
        {"GetURL without target", Bytes({0x83, 7, 0, 'a', 'b', 'c', 'd', 'e', 'f', 0, 0x06}), 9,
         [](const SwfAction& a) {
             auto& url = dynamic_cast<const GetURLAction&>(a);
             // "abcdef" and its terminator use up all 7 bytes, so the target stays empty and the
             // 0x06 is left for the next record.
             EXPECT_EQ(url.url, L"abcdef");
             EXPECT_EQ(url.target, L"");
         }},
        {"GetURL url unterminated", Bytes({0x83, 3, 0, 'a', 'b', 'c', 'd', 0}), 5,
         [](const SwfAction& a) { EXPECT_EQ(dynamic_cast<const GetURLAction&>(a).url, L"abc"); }},
        {"GotoFrame padded", Bytes({0x81, 4, 0, 9, 0, 0xEE, 0xEE, 0x06}), 6,
         [](const SwfAction& a) { EXPECT_EQ(dynamic_cast<const GotoFrameAction&>(a).frame, 9); }},
        {"GotoFrame too short", Bytes({0x81, 1, 0, 9, 0x06}), 4, nullptr},
        {"Push unknown type is a null", Bytes({0x96, 2, 0, 0x0C, 0x02, 0x06}), 4,
         [](const SwfAction& a) {
             auto& push = dynamic_cast<const PushAction&>(a);
             ASSERT_EQ(push.GetValues().size(), 2u);
             // The unknown type 0x0C takes no data with it, so the 0x02 after it is read as a type
             // of its own, a null. That makes two values of one byte each.
             EXPECT_EQ(push.GetValues()[0].type, PushValue::kNull);
             EXPECT_EQ(push.GetValueSizeTotal(), 2);
         }},
        {"Push string cut at the record end", Bytes({0x96, 3, 0, 0, 'a', 'b', 'c', 0}), 5,
         [](const SwfAction& a) {
             auto& push = dynamic_cast<const PushAction&>(a);
             ASSERT_EQ(push.GetValues().size(), 1u);
             // The Length of 3 covers the type byte, 'a' and 'b'. The 'c' and the terminator lie
             // outside it and are not taken.
             EXPECT_EQ(push.GetValues()[0].text, L"ab");
         }},
        {"Push integer past the Length", Bytes({0x96, 3, 0, 7, 1, 0, 0, 0}), 7, nullptr},
        {"Push double", Bytes({0x96, 9, 0, 6, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0}), 11,
         [](const SwfAction& a) {
             // The upper half comes first: 0x3FF80000 and 0 make 1.5.
             EXPECT_EQ(dynamic_cast<const PushAction&>(a).GetValues()[0].number, 1.5);
         }},
        {"ConstantPool count ignored", Bytes({0x88, 7, 0, 9, 0, 'a', 0, 'b', 'c', 0, 0x06}), 9,
         [](const SwfAction& a) {
             auto& pool = dynamic_cast<const ConstantPoolAction&>(a);
             // The record claims nine strings. The reader goes by the Length instead and stops
             // after the two that fill it.
             EXPECT_EQ(pool.GetStrings(), (std::vector<WideString>{L"a", L"bc"}));
         }},
        {"ConstantPool string overruns", Bytes({0x88, 4, 0, 1, 0, 'a', 'b', 'c', 0}), 6,
         [](const SwfAction& a) {
             auto& pool = dynamic_cast<const ConstantPoolAction&>(a);
             // Two of the 4 bytes are the count, which leaves two for the string.
             EXPECT_EQ(pool.GetStrings(), (std::vector<WideString>{L"ab"}));
         }},
        {"ConstantPool Length below the count", Bytes({0x88, 1, 0, 0, 0x06}), 4, nullptr},
        {"With name in the Length", Bytes({0x94, 5, 0, 12, 0, 'a', 'b', 0, 0x06}), 7,
         [](const SwfAction& a) {
             auto& with = dynamic_cast<const WithAction&>(a);
             EXPECT_EQ(with.blockSize, 12);
             // The Length of 5 goes past the two-byte block size, and what remains is read as the
             // name.
             EXPECT_EQ(with.name, L"ab");
         }},
        {"Raw Length kept", Bytes({0x8E, 3, 0, 1, 2, 3, 0x06}), 5,
         [](const SwfAction& a) {
             EXPECT_EQ(Hex(dynamic_cast<const RawAction&>(a).GetPayload()), "01 02 03");
             // The code, two bytes of Length and three of payload.
             EXPECT_EQ(a.GetSize(), 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI32 consumed = 0;
        std::unique_ptr<SwfAction> action = ReadRecord(c.record, &consumed);
        EXPECT_EQ(consumed, c.consumed);
        if (c.check) {
            c.check(*action);
        }
    }
}

TEST(SwfActionTest, DefineFunctionReads) {
    SwfBytes record = Bytes({10, 0, 'f', 0, 2, 0, 'a', 0, 'b', 0, 0x14, 0, 0x06});
    SwfBufferReader reader(record);
    DefineFunctionAction function;
    // Left over from before the read: Read must replace the parameters and not add to them.
    function.parameters = {L"old"};
    // 2 for the Length and 10 for what it counts. The trailing 0x06 belongs to the next record.
    EXPECT_EQ(function.Read(reader), 12u);
    EXPECT_EQ(function.name, L"f");
    EXPECT_EQ(function.parameters, (std::vector<WideString>{L"a", L"b"}));
    EXPECT_EQ(function.codeSize, 0x14);
    DefineFunctionAction copy;
    copy.Assign(function);
    // The input has no code byte in front and one foreign byte at its end, so the first is added
    // and the last dropped before comparing.
    EXPECT_EQ(Hex(Serialise(copy)), "9B " + Hex(SwfBytes(record.begin(), record.end() - 1)));
    copy.Clear();
    EXPECT_EQ(copy.name, L"");
    EXPECT_TRUE(copy.parameters.empty());
    // Clear empties the name and the parameters but keeps the code size.
    EXPECT_EQ(copy.codeSize, 0x14);

    // A parameter count of 0xFFFF in a record that holds one parameter stops at the record's
    // end, and the code size read after it shows the record overran.
    SwfBytes lying = Bytes({6, 0, 'f', 0, 0xFF, 0xFF, 'a', 0, 0x14, 0, 0x06, 0, 0});
    SwfBufferReader lyingReader(lying);
    // The name, the count and the one parameter take 2 bytes each and fill the Length of 6. The
    // code size is read beyond them, which takes the result past 8.
    EXPECT_GT(function.Read(lyingReader), 2u + 6u);
    EXPECT_EQ(function.parameters, (std::vector<WideString>{L"a"}));
}

TEST(SwfActionTest, PushValueOperations) {
    PushAction push;
    push.AddString(L"a");
    push.AddNull();
    // The second argument is the position, so the integer goes in front and the string moves to
    // index 1. The result is the size of the added value: a type byte and four bytes of data.
    EXPECT_EQ(push.AddInteger(5, 0), 5);
    ASSERT_EQ(push.GetValues().size(), 3u);
    EXPECT_EQ(push.GetValues()[0].type, PushValue::kInteger);
    EXPECT_EQ(push.GetValues()[1].type, PushValue::kString);
    // The string takes 3 (type, letter, terminator), the null 1 and the integer 5.
    EXPECT_EQ(push.GetValueSizeTotal(), 3 + 1 + 5);
    EXPECT_EQ(push.AddBoolean(1, 7), 2); // past the end: appended
    EXPECT_EQ(push.GetValues().back().type, PushValue::kBoolean);

    push.SetRerootingPrefix("_p");
    PushAction copy;
    // Given a value of its own first, to show that Assign replaces the values and does not append
    // to them.
    copy.AddDouble(2.0);
    copy.Assign(push);
    EXPECT_EQ(Hex(Serialise(copy)), Hex(Serialise(push)));
    EXPECT_EQ(copy.GetRerootingPrefix(), "_p");

    push.Clear();
    EXPECT_TRUE(push.GetValues().empty());
    EXPECT_EQ(push.GetValueSizeTotal(), 0);
    EXPECT_EQ(push.GetRerootingPrefix(), "");
    // An empty Push still writes its Length.
    EXPECT_EQ(Hex(Serialise(push)), "96 00 00");
}

TEST(SwfActionTest, ConstantPoolGetString) {
    ConstantPoolAction pool;
    // An empty pool has no last string to fall back on, so the result is an empty one.
    EXPECT_EQ(pool.GetString(0), L"");
    pool.GetStrings() = {L"a", L"b", L"c"};
    EXPECT_EQ(pool.GetString(1), L"b");
    // An index past the end gives the last string, and so does a negative one on the next line.
    // Callers can pass an index read from a record without checking it first.
    EXPECT_EQ(pool.GetString(5), L"c");
    EXPECT_EQ(pool.GetString(-1), L"c");
    ConstantPoolAction other;
    other.Assign(pool);
    EXPECT_EQ(other.GetStrings(), pool.GetStrings());
    other.Clear();
    EXPECT_TRUE(other.GetStrings().empty());
}

TEST(SwfActionTest, CopiesOfBranchesAndTargets) {
    SwfActionList list;
    list.push_back(std::make_unique<BranchIfTrueAction>(1));
    list.push_back(std::make_unique<PlayAction>());
    auto* held = static_cast<BranchIfTrueAction*>(list[0].get());
    // Takes the branch's own slot in the list, then how many actions follow it and how many come
    // before it. The offset of 1 covers the one-byte Play.
    held->CollectJumpedActions(&list[0], 1, 0);
    ASSERT_EQ(held->GetJumpedActions().size(), 1u);
    BranchIfTrueAction copy(*held);
    EXPECT_EQ(copy.offset, 1);
    // The jumped actions are plain pointers to objects that the list owns. A copy stands in no
    // list yet, so it starts without them and keeps only the offset.
    EXPECT_TRUE(copy.GetJumpedActions().empty());

    SetTargetAction target;
    target.target = L"t";
    target.targetPrefix = L"/p";
    SetTargetAction targetCopy(target);
    EXPECT_EQ(targetCopy.target, L"t");
    // The copy constructor takes the target but not the prefix, which has to be set again on the
    // copy.
    EXPECT_EQ(targetCopy.targetPrefix, L"");
}

// Branch offsets: a 0 offset is written as the size of the jumped-over actions; the jumped-over
// list is collected forward, or backward from the branch itself.
TEST(SwfActionTest, BranchOffsetsAndJumpedActions) {
    SwfActionList list;
    list.push_back(std::make_unique<PlayAction>());           // 1 byte
    list.push_back(std::make_unique<GotoFrameAction>(2));     // 5 bytes
    list.push_back(std::make_unique<BranchAction>(0));        // 5 bytes
    list.push_back(std::make_unique<StopAction>());           // 1 byte
    list.push_back(std::make_unique<GotoFrameAction>(3));     // 5 bytes
    list.push_back(std::make_unique<BranchIfTrueAction>(-7)); // 5 bytes

    auto* forward = static_cast<BranchAction*>(list[2].get());
    forward->offset = 6;
    // Three actions follow the branch and two come before it. Offset 6 is used up exactly by Stop
    // (1) and GotoFrame (5).
    forward->CollectJumpedActions(&list[2], 3, 2);
    EXPECT_EQ(forward->GetJumpedActions(), (std::vector<SwfAction*>{list[3].get(), list[4].get()}));
    // The list must be collected before the offset is set to 0, because collecting with offset 0
    // empties it. Writing then adds up the sizes, 1 + 5 = 6.
    forward->offset = 0;
    EXPECT_EQ(Hex(Serialise(*forward)), "99 02 00 06 00");

    // An offset beyond the list stops at its end.
    forward->offset = 100;
    forward->CollectJumpedActions(&list[2], 3, 2);
    // The three actions after the branch hold only 11 bytes, so all of them are taken and the
    // search ends there.
    EXPECT_EQ(forward->GetJumpedActions().size(), 3u);

    // Backward from the last action: itself (5) and the GotoFrame before it (5) cover 7.
    auto* backward = static_cast<BranchIfTrueAction*>(list[5].get());
    backward->CollectJumpedActions(&list[5], 0, 5);
    // Backward collection starts with the branch, since an offset counts from its end, and then
    // takes the nearest action first. After the branch's 5 bytes, 2 of the 7 are left, and they
    // fall inside the GotoFrame, which is taken whole.
    EXPECT_EQ(backward->GetJumpedActions(),
              (std::vector<SwfAction*>{list[5].get(), list[4].get()}));
    // An offset other than 0 is written as it stands: -7 is 0xFFF9, although the collected actions
    // add up to 10 bytes.
    EXPECT_EQ(Hex(Serialise(*backward)), "9D 02 00 F9 FF");

    // Backward as the first action: only itself.
    SwfActionList alone;
    alone.push_back(std::make_unique<BranchAction>(-100));
    alone.push_back(std::make_unique<PlayAction>());
    auto* first = static_cast<BranchAction*>(alone[0].get());
    // Nothing comes before this branch, so the search ends after the branch, with 95 of the 100
    // bytes still open.
    first->CollectJumpedActions(&alone[0], 1, 0);
    EXPECT_EQ(first->GetJumpedActions(), (std::vector<SwfAction*>{alone[0].get()}));

    // Offset 0 collects nothing.
    first->offset = 0;
    first->CollectJumpedActions(&alone[0], 1, 0);
    // The branch collected by the call above must be gone. With an empty list the written offset
    // stays 0.
    EXPECT_TRUE(first->GetJumpedActions().empty());
    EXPECT_EQ(Hex(Serialise(*first)), "99 02 00 00 00");
}

} // namespace
