// Command records and AMF0 values: their exact bytes, and a stream of values decoded by an
// AMF0 decoder written apart from the writer (amf0_decode.py, Python's struct for numbers).
#include "swf/SwfScriptData.h"
#include "tests/swf/SwfTestSupport.h"

#include <cstring>
#include <fstream>
#include <functional>

namespace {

std::string Written(const std::function<UI32(ScriptDataWriter&)>& write, UI32* returned) {
    ScriptDataWriter writer;
    *returned = write(writer);
    return Hex(writer.GetBuffer());
}

std::unique_ptr<AmfValue> Number(double n) {
    auto v = std::make_unique<AmfValue>();
    v->type = AmfValue::kNumber;
    v->number = n;
    return v;
}

std::unique_ptr<AmfValue> Text(UI32 type, const WideString& text) {
    auto v = std::make_unique<AmfValue>();
    v->type = type;
    v->text = text;
    return v;
}

std::unique_ptr<AmfValue> Marker(UI32 type) {
    auto v = std::make_unique<AmfValue>();
    v->type = type;
    return v;
}

AmfProperty Property(const WideString& name, std::unique_ptr<AmfValue> value) {
    AmfProperty p;
    p.name = name;
    p.value = std::move(value);
    return p;
}

TEST(SwfScriptDataTest, ValueBytes) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<AmfValue>()> make;
        const char* hex;
    };
    const std::vector<Case> cases = {
        {"number 1.0", [] { return Number(1.0); }, "00 3F F0 00 00 00 00 00 00"},
        {"boolean true",
         [] {
             auto v = Marker(AmfValue::kBoolean);
             v->boolean = 1;
             return v;
         },
         "01 01"},
        {"string abc", [] { return Text(AmfValue::kString, L"abc"); }, "02 00 03 61 62 63"},
        {"string non-ASCII", [] { return Text(AmfValue::kString, L"\u00e9\u20ac"); },
         "02 00 05 C3 A9 E2 82 AC"},
        {"movie clip", [] { return Text(AmfValue::kMovieClip, L"m"); }, "04 00 01 6D"},
        {"null", [] { return Marker(AmfValue::kNull); }, "05"},
        {"undefined", [] { return Marker(AmfValue::kUndefined); }, "06"},
        {"empty ECMA array", [] { return Marker(AmfValue::kEcmaArray); },
         "08 00 00 00 00 00 00 09"},
        {"ECMA array",
         [] {
             auto v = Marker(AmfValue::kEcmaArray);
             v->properties.push_back(Property(L"a", Marker(AmfValue::kNull)));
             return v;
         },
         "08 00 00 00 01 00 01 61 05 00 00 09"},
        {"object",
         [] {
             auto v = Marker(AmfValue::kObject);
             v->properties.push_back(Property(L"k", Text(AmfValue::kString, L"v")));
             return v;
         },
         "03 00 01 6B 02 00 01 76 00 00 09"},
        {"strict array",
         [] {
             auto v = Marker(AmfValue::kStrictArray);
             v->properties.push_back(Property(L"ignored", Number(0)));
             v->properties.push_back(Property(L"", nullptr));
             return v;
         },
         "0A 00 00 00 02 00 00 00 00 00 00 00 00 00 06"},
        {"date",
         [] {
             auto v = Number(1.0);
             v->type = AmfValue::kDate;
             return v;
         },
         "0B 3F F0 00 00 00 00 00 00 00 00"},
        {"long string", [] { return Text(AmfValue::kLongString, L"ab"); }, "0C 00 00 00 02 61 62"},
        {"reference",
         [] {
             auto v = Number(3);
             v->type = AmfValue::kReference;
             return v;
         },
         "07 00 03"},
        {"property without value",
         [] {
             auto v = Marker(AmfValue::kObject);
             v->properties.push_back(Property(L"n", nullptr));
             return v;
         },
         "03 00 01 6E 06 00 00 09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AmfValue> value = c.make();
        UI32 returned = 0;
        std::string hex = Written([&](ScriptDataWriter& w) { return value->Write(w); }, &returned);
        EXPECT_EQ(hex, c.hex);
        EXPECT_EQ(returned, (hex.size() + 1) / 3);
    }
}

TEST(SwfScriptDataTest, StringBodiesAndObjectEnd) {
    UI32 returned = 0;
    WideString name = L"ab";
    EXPECT_EQ(
        Written([&](ScriptDataWriter& w) { return WriteAmfStringValue(&name, w); }, &returned),
        "00 02 61 62");
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(
        Written([](ScriptDataWriter& w) { return WriteAmfStringValue(nullptr, w); }, &returned),
        "00 00");
    EXPECT_EQ(Written([](ScriptDataWriter& w) { return WriteAmfObjectEnd(w); }, &returned),
              "00 00 09");
    EXPECT_EQ(returned, 3u);
    AmfProperty property = Property(L"p", Number(1.0));
    EXPECT_EQ(Written([&](ScriptDataWriter& w) { return property.Write(w); }, &returned),
              "00 01 70 00 3F F0 00 00 00 00 00 00");
    EXPECT_EQ(returned, 12u);
}

// A string whose UTF-8 form does not fit a 16-bit length is written as a long string; a name
// that does not fit is cut at the last whole character within 65535 bytes.
TEST(SwfScriptDataTest, TextsBeyondSixteenBitLengths) {
    WideString big(70000, L'a');
    ScriptDataWriter writer;
    Text(AmfValue::kString, big)->Write(writer);
    const SwfBytes& bytes = writer.GetBuffer();
    ASSERT_EQ(bytes.size(), 1u + 4u + 70000u);
    EXPECT_EQ(Hex(SwfBytes(bytes.begin(), bytes.begin() + 5)), "0C 00 01 11 70");

    WideString euros(30000, L'\u20ac'); // 90000 bytes in UTF-8
    ScriptDataWriter names;
    names.WriteAmfString(euros);
    const SwfBytes& cut = names.GetBuffer();
    ASSERT_EQ(cut.size(), 2u + 65535u / 3u * 3u);
    EXPECT_EQ(cut[0] * 256 + cut[1], 65535 / 3 * 3);
    EXPECT_EQ(Hex(SwfBytes(cut.end() - 3, cut.end())), "E2 82 AC");
}

TEST(SwfScriptDataTest, WriterBitsAndSizes) {
    ScriptDataWriter writer;
    writer.WriteField(5, 3);
    EXPECT_EQ(writer.GetSize(), 1u); // the pending byte counts
    writer.WriteUI16(0x1234);        // flushes first
    writer.WriteField(0xABC, 12);
    EXPECT_EQ(writer.GetSize(), 5u);
    writer.Flush();
    writer.Flush();
    writer.WriteUI32(0x01020304);
    writer.WriteDouble(-2.0);
    EXPECT_EQ(Hex(writer.GetBuffer()), "A0 12 34 AB C0 01 02 03 04 C0 00 00 00 00 00 00 00");
}

TEST(SwfScriptDataTest, CommandRecords) {
    UI32 returned = 0;
    CommandRecord plain;
    EXPECT_EQ(plain.GetType(), 0u);
    EXPECT_EQ(Written([&](ScriptDataWriter& w) { return plain.Write(w); }, &returned), "00");
    EXPECT_EQ(returned, 1u);

    struct Preset {
        int preset;
        const char* command;
        const char* argument;
    };
    const std::vector<Preset> presets = {
        {0, "", ""},
        {1, "fullscreen", "true"},
        {2, "fullscreen", "false"},
        {3, "allowscale", "true"},
        {4, "allowscale", "false"},
        {5, "showmenu", "true"},
        {6, "showmenu", "false"},
        {7, "trapallkeys", "true"},
        {8, "trapallkeys", "false"},
        {9, "exec", ""},
        {10, "quit", ""},
        {11, "", ""},
        {-1, "", ""},
    };
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.preset);
        FsCommandRecord record(p.preset);
        EXPECT_EQ(record.GetType(), 6u);
        SwfBytes expected = {6, 0, UI8(strlen(p.command))};
        expected.insert(expected.end(), p.command, p.command + strlen(p.command));
        expected.push_back(0);
        expected.push_back(UI8(strlen(p.argument)));
        expected.insert(expected.end(), p.argument, p.argument + strlen(p.argument));
        expected.push_back(0);
        EXPECT_EQ(Written([&](ScriptDataWriter& w) { return record.Write(w); }, &returned),
                  Hex(expected));
        EXPECT_EQ(returned, expected.size());
    }
    FsCommandRecord quit(10);
    EXPECT_EQ(Written([&](ScriptDataWriter& w) { return quit.Write(w); }, &returned),
              "06 00 04 71 75 69 74 00 00 00");
}

TEST(SwfScriptDataTest, ShortStrings) {
    ShortString s;
    SetShortString(s, L"A\u0142"); // U+0142: its low eight bits are 0x42
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(s.bytes[0], 'A');
    EXPECT_EQ(s.bytes[1], 0x42);
    SetShortString(s, WideString(300, L'x'));
    EXPECT_EQ(s.length, 255);
    ScriptDataWriter writer;
    writer.WriteField(1, 1);
    writer.WriteShortString(s);
    EXPECT_EQ(writer.GetBuffer().size(), 1u + 1u + 255u);
    EXPECT_EQ(writer.GetBuffer()[1], 255);
}

// A stream of every kind of value, nested, decoded by the independent decoder.
TEST(SwfScriptDataTest, IndependentDecoderReadsTheStream) {
    std::vector<std::unique_ptr<AmfValue>> values;
    values.push_back(Number(-1234.5e-3));
    values.push_back(Number(1e300));
    auto yes = Marker(AmfValue::kBoolean);
    yes->boolean = 1;
    values.push_back(std::move(yes));
    values.push_back(Text(AmfValue::kString, L"h\u00e9llo \U0001F600"));
    values.push_back(Text(AmfValue::kString, L""));
    values.push_back(Marker(AmfValue::kNull));
    values.push_back(Marker(AmfValue::kUndefined));
    auto array = Marker(AmfValue::kEcmaArray);
    array->properties.push_back(Property(L"duration", Number(12.5)));
    array->properties.push_back(Property(L"title", Text(AmfValue::kString, L"t")));
    auto inner = Marker(AmfValue::kObject);
    inner->properties.push_back(Property(L"x", Marker(AmfValue::kNull)));
    array->properties.push_back(Property(L"inner", std::move(inner)));
    values.push_back(std::move(array));
    auto strict = Marker(AmfValue::kStrictArray);
    strict->properties.push_back(Property(L"", Number(1)));
    strict->properties.push_back(Property(L"", Text(AmfValue::kString, L"two")));
    values.push_back(std::move(strict));
    auto date = Number(1.5e12);
    date->type = AmfValue::kDate;
    values.push_back(std::move(date));
    values.push_back(Text(AmfValue::kLongString, L"long"));
    values.push_back(Text(AmfValue::kString, WideString(70000, L'z')));
    values.push_back(Text(AmfValue::kXmlDocument, L"<a/>"));
    auto typed = Text(AmfValue::kTypedObject, L"Cls");
    typed->properties.push_back(Property(L"f", Number(0)));
    values.push_back(std::move(typed));
    auto reference = Number(2);
    reference->type = AmfValue::kReference;
    values.push_back(std::move(reference));

    ScriptDataWriter writer;
    UI32 sum = 0;
    for (const auto& v : values) {
        sum += v->Write(writer);
    }
    const SwfBytes& bytes = writer.GetBuffer();
    EXPECT_EQ(sum, bytes.size());

    TempFolder folder;
    std::string path = folder.File("values.amf");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    int status = 0;
    std::string out = RunCommand(
        std::string("/usr/bin/python3 ") + AMF0_DECODER_SCRIPT + " '" + path + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "number(-1.2345)\n"
                   "number(1e+300)\n"
                   "boolean(1)\n"
                   "string(\"h\xC3\xA9llo \xF0\x9F\x98\x80\")\n"
                   "string(\"\")\n"
                   "null\n"
                   "undefined\n"
                   "ecma[3]{\"duration\": number(12.5), \"title\": string(\"t\"), "
                   "\"inner\": object{\"x\": null}}\n"
                   "strict(number(1.0), string(\"two\"))\n"
                   "date(1500000000000.0, 0)\n"
                   "longstring(\"long\")\n"
                   "longstring(70000:\"zzzzzzzz\")\n"
                   "xml(\"<a/>\")\n"
                   "typed(\"Cls\"){\"f\": number(0.0)}\n"
                   "reference(2)\n");
}

} // namespace
