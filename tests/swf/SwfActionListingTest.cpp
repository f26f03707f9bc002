// The action listing: the line of each kind of action and the copy it carries, and the texts
// the collector gathers from Push actions.
#include "swf/SwfActionListing.h"
#include "swf/SwfDoAction.h"
#include "tests/swf/SwfTestSupport.h"

#include <functional>
#include <typeinfo>

namespace {

// One row of the table: how to build an action, and the line and copy that PrintAction should give
// for it. A null copyType means that PrintAction returns no entry at all.
struct ListingCase {
    const char* name;
    // A factory and not a finished object: the vector is filled from an initializer list, which
    // copies its rows, and a unique_ptr cannot be copied.
    std::function<std::unique_ptr<SwfAction>()> make;
    const wchar_t* text; // null: no line
    // Objects named by typeid live until the program ends, so a plain pointer to one can be kept.
    const std::type_info* copyType;
};

// Raw actions with a plain code come back as the class of that code, so raw 0x04 gives a
// NextFrameAction. Raw Push and raw DefineFunction stay RawAction and are listed by label alone.
// Fields that a line leaves out are part of the contract too: WaitForFrame shows its frame 9 but
// not its skip count 4.
std::vector<ListingCase> ListingCases() {
    return {
        {"Stop", [] { return std::make_unique<StopAction>(); }, L"\tStop", &typeid(StopAction)},
        {"raw NextFrame", [] { return std::make_unique<RawAction>(0x04); }, L"\tNextFrame",
         &typeid(NextFrameAction)},
        {"raw AND", [] { return std::make_unique<RawAction>(0x10); }, L"\tAND", &typeid(ANDAction)},
        {"Call", [] { return std::make_unique<CallAction>(); }, L"\tCall", &typeid(CallAction)},
        {"code 0x16", [] { return std::make_unique<RawAction>(0x16); }, nullptr, nullptr},
        {"code 0x03", [] { return std::make_unique<RawAction>(0x03); }, nullptr, nullptr},
        {"code 0xA0", [] { return std::make_unique<RawAction>(0xA0); }, nullptr, nullptr},
        {"unknown payload code", [] { return std::make_unique<RawAction>(0x8E); }, nullptr,
         nullptr},
        {"GotoFrame", [] { return std::make_unique<GotoFrameAction>(12); }, L"\tGotoFrame 12",
         &typeid(GotoFrameAction)},
        {"GetURL empty url",
         [] {
             auto a = std::make_unique<GetURLAction>();
             // A target without a url is not listed, so that it cannot be mistaken for the url.
             a->target = L"_top";
             return a;
         },
         L"\tGetURL", &typeid(GetURLAction)},
        {"GetURL url only",
         [] {
             auto a = std::make_unique<GetURLAction>();
             a->url = L"a.html";
             return a;
         },
         L"\tGetURL \"a.html\"", &typeid(GetURLAction)},
        {"GetURL url and target with a percent sign",
         [] {
             auto a = std::make_unique<GetURLAction>();
             // The percent signs must reach the line untouched. Were the url used as part of a
             // format string, %s and %n would be taken as conversions with no arguments behind
             // them.
             a->url = L"q?x=%s%n";
             a->target = L"_top";
             return a;
         },
         L"\tGetURL \"q?x=%s%n\" \"_top\"", &typeid(GetURLAction)},
        {"StoreRegister", [] { return std::make_unique<StoreRegisterAction>(3); },
         L"\tStoreRegister 3", &typeid(StoreRegisterAction)},
        {"ConstantPool",
         [] {
             auto a = std::make_unique<ConstantPoolAction>();
             // The line numbers the strings from 1, while the constant indexes of Push count from
             // 0. "a" is listed as 1 here, but a Push names it with index 0.
             a->GetStrings() = {L"a", L"b"};
             return a;
         },
         L"\tConstantPool 1: a, 2: b", &typeid(ConstantPoolAction)},
        {"WaitForFrame", [] { return std::make_unique<WaitForFrameAction>(9, 4); },
         L"\tWaitForFrame 9", &typeid(WaitForFrameAction)},
        {"SetTarget",
         [] {
             auto a = std::make_unique<SetTargetAction>();
             a->target = L"/mc";
             return a;
         },
         L"\tSetTarget \"/mc\"", &typeid(SetTargetAction)},
        {"GotoLabel",
         [] {
             auto a = std::make_unique<GotoLabelAction>();
             a->label = L"start";
             return a;
         },
         L"\tGotoLabel \"start\"", &typeid(GotoLabelAction)},
        {"GotoLabel empty", [] { return std::make_unique<GotoLabelAction>(); }, L"\tGotoLabel",
         &typeid(GotoLabelAction)},
        {"WaitForFrame2", [] { return std::make_unique<WaitForFrame2Action>(1); },
         L"\tWaitForFrame2", &typeid(WaitForFrame2Action)},
        {"With", [] { return std::make_unique<WithAction>(); }, L"\tWith", &typeid(WithAction)},
        {"Push string integer boolean",
         [] {
             auto a = std::make_unique<PushAction>();
             a->AddString(L"ab");
             a->AddInteger(3);
             // Listed as "True", while the collector further down gives "true" for the same value.
             a->AddBoolean(1);
             return a;
         },
         L"\tPush \"ab\", 3, True", &typeid(PushAction)},
        {"Push register and constant",
         [] {
             auto a = std::make_unique<PushAction>();
             a->AddRegister(2);
             // PrintAction gets the action alone and no constant pool, so the index is listed as a
             // number and not as the string it stands for.
             a->AddConstant16(7);
             return a;
         },
         L"\tPush reg: 2, dict: 7", &typeid(PushAction)},
        {"Push numbers and empties",
         [] {
             auto a = std::make_unique<PushAction>();
             // AddFloat takes the bits of the float, while AddDouble on the next line takes the
             // number itself. Both are listed with four decimals.
             a->AddFloat(0x3FC00000); // 1.5f
             a->AddDouble(-0.25);
             a->AddNull();
             a->AddUndefined();
             a->AddBoolean(0);
             a->AddConstant8(1);
             return a;
         },
         L"\tPush 1.5000, -0.2500, NULL, UNDEF, False, dict: 1", &typeid(PushAction)},
        {"Branch", [] { return std::make_unique<BranchAction>(4); }, L"\tBranch",
         &typeid(BranchAction)},
        {"BranchIfTrue", [] { return std::make_unique<BranchIfTrueAction>(-4); }, L"\tBranchIfTrue",
         &typeid(BranchIfTrueAction)},
        {"GetURL2", [] { return std::make_unique<GetURL2Action>(0x40); }, L"\tGetURL2",
         &typeid(GetURL2Action)},
        {"GotoFrame2", [] { return std::make_unique<GotoFrame2Action>(1); }, L"\tGotoFrame2",
         &typeid(GotoFrame2Action)},
        {"DefineFunction",
         [] {
             auto a = std::make_unique<DefineFunctionAction>();
             a->name = L"f";
             // The parameters are joined with a comma and a space. The code size is not listed.
             a->parameters = {L"x", L"y"};
             return a;
         },
         L"\tDefineFunction f(x, y)", &typeid(DefineFunctionAction)},
        {"DefineFunction anonymous", [] { return std::make_unique<DefineFunctionAction>(); },
         L"\tDefineFunction Anonymous()", &typeid(DefineFunctionAction)},
        // The list reader keeps DefineFunction records raw: listed by label, never taken for a
        // DefineFunction object.
        {"raw DefineFunction", [] { return std::make_unique<RawAction>(0x9B); },
         L"\tDefineFunction", &typeid(RawAction)},
        {"raw Push", [] { return std::make_unique<RawAction>(0x96); }, L"\tPush",
         &typeid(RawAction)},
    };
}

TEST(SwfActionListingTest, LineOfEveryKind) {
    for (const ListingCase& c : ListingCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SwfAction> action = c.make();
        std::unique_ptr<ListingEntry> entry = PrintAction(*action);
        // The checks below dereference the entry, so rows that expect none end here.
        if (!c.copyType) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->action, nullptr);
        // The entry must hold an object of its own, so that a listing does not depend on the
        // action it was made from.
        EXPECT_NE(entry->action.get(), action.get());
        // typeid of the dereferenced pointer gives the dynamic type, which catches a copy made as
        // a base class.
        EXPECT_EQ(typeid(*entry->action), *c.copyType);
        EXPECT_EQ(entry->link, nullptr);
        if (c.text) {
            EXPECT_EQ(entry->text, c.text);
        }
        // The copy writes what the original writes (a fresh plain object for a raw plain code).
        EXPECT_EQ(Hex(Serialise(*entry->action)), Hex(Serialise(*action)));
    }
}

// %.4f of 1e300 has 305 characters: the whole number is listed.
TEST(SwfActionListingTest, HugeNumbersAreListedWhole) {
    PushAction push;
    push.AddDouble(1e300);
    std::unique_ptr<ListingEntry> entry = PrintAction(push);
    ASSERT_NE(entry, nullptr);
    std::wstring text = entry->text;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    ASSERT_EQ(text.rfind(L"\tPush 1", 0), 0u);
    // The tab, "Push" and the space make 6 characters, 1e300 has 301 digits before the point, and
    // ".0000" adds 5: 312 in all, which a small fixed buffer would cut.
    EXPECT_EQ(text.size(), 6u + 301u + 5u);
    EXPECT_EQ(text.substr(text.size() - 5), L".0000");
}

TEST(SwfActionListingTest, FormatListingEntry) {
    // The entry takes over the action it is given and hands it back through its action member. The
    // calls below pass a null action, which is accepted. Wide strings need %ls, since the meaning
    // of %s in a wide format differs between platforms.
    auto entry = FormatListingEntry(std::make_unique<PlayAction>(), L"%ls-%d", L"a", 5);
    EXPECT_EQ(entry->text, L"a-5");
    EXPECT_EQ(typeid(*entry->action), typeid(PlayAction));

    // An empty text is a text, not a failure to retry.
    EXPECT_EQ(FormatListingEntry(nullptr, L"")->text, L"");

    // Longer than the first buffer: the buffer grows.
    std::wstring wide(3000, L'w');
    EXPECT_EQ(FormatListingEntry(nullptr, L"\t%ls", wide.c_str())->text, L"\t" + wide);
}

// The listing of a small action list read from its bytes.
TEST(SwfActionListingTest, ListingOfAReadList) {
    // Each Length is two bytes, low byte first, and does not count the code or itself. For
    // ConstantPool it is 7: two for the count, two for "a" and three for "bc" with their
    // terminators. DefineFunction's 6 covers "g", a parameter count of 0 and a code size of 0, and
    // the last zero byte is the code that ends the list.
    const SwfBytes body = {0x88, 7,    0, 2, 0,   'a', 0, 'b', 'c', 0,     // ConstantPool
                           0x96, 4,    0, 8, 1,   5,   0,                  // Push
                           0x1D,                                           // SetVariable
                           0x81, 2,    0, 3, 0,                            // GotoFrame
                           0x06, 0x9B, 6, 0, 'g', 0,   0, 0,   0,   0, 0}; // DefineFunction
    SwfBufferReader reader(body, 6, UI32(body.size()));
    DoActionTag tag;
    tag.Read(reader);
    std::wstring listing;
    for (const auto& action : tag.GetActions()) {
        // Some actions have no line, and PrintAction returns null for them.
        if (auto entry = PrintAction(*action)) {
            listing += entry->text + L"\n";
        }
    }
    // Push was decoded by the list reader, so its values are listed. DefineFunction was kept raw,
    // so its name g does not appear. The code that ends the list has no line.
    EXPECT_EQ(listing, L"\tConstantPool 1: a, 2: bc\n"
                       L"\tPush dict: 1, False\n"
                       L"\tSetVariable\n"
                       L"\tGotoFrame 3\n"
                       L"\tPlay\n"
                       L"\tDefineFunction\n");
}

TEST(SwfActionListingTest, CollectorTexts) {
    PushAction push;
    push.AddString(L"s");
    push.AddFloat(0x3FC00000);
    push.AddDouble(2.0);
    push.AddNull();
    push.AddUndefined();
    push.AddBoolean(1);
    push.AddBoolean(0);
    // Passed as 0xFFFFFFFC and collected as "-4": the collector reads the 32 bits as signed.
    push.AddInteger(UI32(-4));
    push.AddRegister(1);
    push.AddConstant8(1);
    push.AddConstant16(9);

    // GetTexts gives pointers to the texts, so they are copied out to be compared by value.
    auto texts = [](const ActionTextCollector& c) {
        std::vector<std::wstring> out;
        for (const auto& t : c.GetTexts()) {
            out.push_back(*t);
        }
        return out;
    };

    // Eleven values give eight texts: the register has no text, and the two constants cannot be
    // resolved without a pool. Numbers come with six decimals here, not the four of the listing.
    ActionTextCollector withoutPool;
    withoutPool.AddPushValues(push);
    EXPECT_EQ(texts(withoutPool),
              (std::vector<std::wstring>{L"s", L"1.500000", L"2.000000", L"NULL", L"UNDEF", L"true",
                                         L"false", L"-4"}));

    ConstantPoolAction pool;
    pool.GetStrings() = {L"zero", L"one", L"two"};
    ActionTextCollector withPool;
    // The pool has to be set before the values are added, because constants are looked up then.
    withPool.SetConstantPool(&pool);
    withPool.AddText(L"first");
    withPool.AddPushValues(push);
    std::vector<std::wstring> got = texts(withPool);
    // One text from AddText, the eight from before, and one for each of the two constants. The
    // register still adds nothing.
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], L"first");
    EXPECT_EQ(got[9], L"one");
    EXPECT_EQ(got[10], L"two"); // index 9 past the pool: its last string
}

} // namespace
