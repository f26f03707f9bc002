// Values the format's fields cannot hold are refused where they would be cut or wrapped: the
// writer is marked refused (and the file writer then fails the file), or the setter says no. Tags
// found by their code are checked for their class before their fields are read.
#include "swf/SwfBitmap.h"
#include "swf/SwfDependencies.h"
#include "swf/SwfFileWriter.h"
#include "swf/SwfIndexedTags.h"
#include "swf/SwfMovieIndex.h"
#include "swf/SwfPayloadActions.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"
#include "swf/SwfSprite.h"
#include "swf/SwfStyles.h"
#include "tests/swf/SwfTagListSupport.h"
#include "tests/swf/SwfTestSupport.h"

#include <sys/mman.h>

#include <climits>
#include <functional>

namespace {

// Whether writing the object marks the writer refused.
bool WriteRefused(SwfObject& object, UI8 version = 5) {
    SwfBitWriter out(version);
    object.Write(out);
    return out.IsRefused();
}

// Two values that need 32 bits as signed fields: the UB[5] counts stop at 31.
constexpr SI32 kNeeds32Bits = 1 << 30;
constexpr SI32 kNeeds32BitsNegative = -(1 << 30) - 1;

WideString LongText(size_t length) {
    return WideString(length, L'x');
}

// A bitmap-sized pixel buffer that takes no memory until read: the builds must refuse before
// they read it.
class SparsePixels {
public:
    explicit SparsePixels(size_t bytes) : size_(bytes) {
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                       0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<const UI8*>(p);
    }
    ~SparsePixels() {
        if (data_) {
            munmap(const_cast<UI8*>(data_), size_);
        }
    }
    const UI8* Get() const { return data_; }

private:
    size_t size_;
    const UI8* data_ = nullptr;
};

struct Refusal {
    const char* name;
    // True when the value was refused.
    std::function<bool()> refused;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreNotWrittenCut) {
    EXPECT_TRUE(GetParam().refused());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Refusals,
    ::testing::Values(
        Refusal{"RectNeeding32Bits",
                [] {
                    SwfRect rect(0, 0, kNeeds32Bits, 0);
                    return WriteRefused(rect);
                }},
        Refusal{"MatrixScaleNeeding32Bits",
                [] {
                    SwfMatrix m;
                    m.hasScale = true;
                    m.scaleX = kNeeds32Bits;
                    return WriteRefused(m);
                }},
        Refusal{"MatrixRotateNeeding32Bits",
                [] {
                    SwfMatrix m;
                    m.hasRotate = true;
                    m.rotateSkew1 = kNeeds32BitsNegative;
                    return WriteRefused(m);
                }},
        Refusal{"MatrixTranslateNeeding32Bits",
                [] {
                    SwfMatrix m;
                    m.translateY = INT32_MIN;
                    return WriteRefused(m);
                }},
        Refusal{"MoveToNeeding32Bits",
                [] {
                    StyleChangeRecord change(kStateMoveTo, nullptr);
                    change.moveDeltaX = kNeeds32Bits;
                    return WriteRefused(change);
                }},
        Refusal{"ColourTransformTermBeyond15Bits",
                [] {
                    SwfCxform c;
                    c.hasAdd = true;
                    c.redAdd = 16384;
                    return WriteRefused(c);
                }},
        Refusal{"ColourTransformWithAlphaTermBeyond15Bits",
                [] {
                    SwfCxformWithAlpha c;
                    c.SetMultFraction(1.0);
                    c.alphaMult = -16385;
                    return WriteRefused(c);
                }},
        Refusal{"RectInPixelsOverflowingTwips",
                [] {
                    SwfRect rect(1, 2, 3, 4);
                    bool set = rect.Set(0, 0, INT32_MAX / 20 + 1, 10, true);
                    return !set && rect.xMax == 3 && rect.yMax == 4;
                }},
        Refusal{"SixteenGradientRecords",
                [] {
                    SwfGradient gradient;
                    for (int i = 0; i < 15; ++i) {
                        if (!gradient.Add(new SwfGradRecord())) {
                            return false;
                        }
                    }
                    auto extra = std::make_unique<SwfGradRecord>();
                    bool refusedAdd = !gradient.Add(extra.get());
                    if (refusedAdd) {
                        gradient.records.push_back(std::move(extra)); // set directly
                    } else {
                        extra.release();
                    }
                    return refusedAdd && WriteRefused(gradient);
                }},
        Refusal{"A65536thFillStyle",
                [] {
                    FillStyleArray fills(false);
                    for (int i = 0; i < 65535; ++i) {
                        fills.Add(new FillStyle(false));
                    }
                    auto extra = std::make_unique<FillStyle>(false);
                    if (fills.Add(extra.get())) {
                        extra.release();
                        return false;
                    }
                    return fills.GetCount() == 65535;
                }},
        Refusal{"A65536thLineStyle",
                [] {
                    LineStyleArray lines(false);
                    for (int i = 0; i < 65535; ++i) {
                        lines.Add(new LineStyle(1, nullptr, false));
                    }
                    auto extra = std::make_unique<LineStyle>(1, nullptr, false);
                    if (lines.Add(extra.get())) {
                        extra.release();
                        return false;
                    }
                    return lines.GetCount() == 65535;
                }},
        Refusal{"PushOver65535Bytes",
                [] {
                    PushAction push;
                    push.AddString(LongText(40000));
                    push.AddString(LongText(40000));
                    return WriteRefused(push);
                }},
        Refusal{"GetURLOver65535Bytes",
                [] {
                    GetURLAction url;
                    url.url = LongText(70000);
                    return WriteRefused(url);
                }},
        Refusal{"ConstantPoolOver65535Bytes",
                [] {
                    ConstantPoolAction pool;
                    pool.GetStrings().push_back(LongText(70000));
                    return WriteRefused(pool);
                }},
        Refusal{"DefineFunctionOver65535Bytes",
                [] {
                    DefineFunctionAction function;
                    function.name = L"f";
                    for (int i = 0; i < 20; ++i) {
                        function.parameters.push_back(LongText(4000));
                    }
                    return WriteRefused(function);
                }},
        Refusal{"KeyPressClipActionBelowVersion6",
                [] {
                    PlaceObject2Tag place;
                    place.depth = 1;
                    place.AddClipAction(ClipActionRecord::kClipEventKeyPress).keyCode = 13;
                    return WriteRefused(place, 5);
                }},
        Refusal{"ARefusingTagInASprite",
                [] {
                    PlaceObject2Tag place;
                    place.depth = 1;
                    place.SetMatrix(new SwfMatrix());
                    place.matrix->translateX = INT32_MIN;
                    DefineSpriteTag sprite;
                    sprite.AddTag(&place);
                    return WriteRefused(sprite);
                }},
        Refusal{"Lossless24BitmapOf4GB",
                [] {
                    const UI32 width = 65535, height = 16385; // 4 bytes a pixel: 2^32 and more
                    SparsePixels pixels(size_t(width) * height * 3);
                    SwfBitmapBuilder builder;
                    builder.Init();
                    return pixels.Get() && !builder.BuildLossless(pixels.Get(), width, height, 24);
                }},
        Refusal{"Lossless15BitmapOf4GB", [] {
                    const UI32 width = 65535, height = 32769; // 131072-byte rows
                    SparsePixels pixels(size_t(width) * height * 3);
                    SwfBitmapBuilder builder;
                    builder.Init();
                    return pixels.Get() && !builder.BuildLossless(pixels.Get(), width, height, 15);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refusals, TheLimitsThemselvesAreWritten) {
    SwfRect rect(-kNeeds32Bits, 0, kNeeds32Bits - 1, 0); // both ends of 31 bits
    EXPECT_FALSE(WriteRefused(rect));
    SwfCxform c;
    c.hasAdd = true;
    c.redAdd = -16384;
    c.blueAdd = 16383;
    EXPECT_FALSE(WriteRefused(c));
    PushAction push;
    push.AddString(LongText(65533)); // type byte, text, terminator: Length 65535
    EXPECT_FALSE(WriteRefused(push));
    PlaceObject2Tag place;
    place.AddClipAction(ClipActionRecord::kClipEventKeyPress);
    EXPECT_FALSE(WriteRefused(place, 6));
}

class RefusedTagFiles : public ::testing::Test {
protected:
    WideString Path() const {
        std::string path = folder.File("refused.swf");
        return WideString(std::wstring(path.begin(), path.end()));
    }
    TempFolder folder;
};

TEST_F(RefusedTagFiles, ATagThatCannotBeWrittenFailsTheFile) {
    auto tooWide = [] {
        auto* shape = new DefineShapeTag();
        shape->SetBounds(new SwfRect(0, 0, kNeeds32Bits, 10));
        shape->SetShape(new SwfShapeWithStyle(false));
        return shape;
    };
    const std::function<SwfTag*()> cases[] = {
        tooWide,
        [] { return new OtherControlTag(kSwfTagFrameLabel); }, // a tag only the index reads
    };
    for (const auto& make : cases) {
        SwfFileWriter writer(false);
        ASSERT_TRUE(writer.Open(Path(), true));
        EXPECT_EQ(writer.WriteTag(make(), false), 0u);
        EXPECT_TRUE(writer.HasFailed());
        EXPECT_EQ(writer.WriteTag(new ShowFrameTag(), false), 0u);
        EXPECT_EQ(writer.Finish(), 0u);
    }
}

// Tags of other classes that answer the codes the writer and the collectors look at.
TEST_F(RefusedTagFiles, TagsFoundByCodeAreCheckedForTheirClass) {
    SwfFileWriter writer(false);
    writer.SetRecordDepthFields(true);
    writer.SetRecordClipDepthFields(true);
    ASSERT_TRUE(writer.Open(Path(), true));
    DefineSpriteTag notAPlacement; // writable, but not a PlaceObject2 nor a RemoveObject2
    struct Coded : SwfTag {
        explicit Coded(UI32 c) : code(c) {}
        UI32 GetTagCode() const override { return code; }
        UI32 Write(SwfBitWriter& out) override {
            WriteTagHeader(*this, out, 0, false);
            return 2;
        }
        UI32 code;
    };
    for (UI32 code : {kSwfTagPlaceObject2, kSwfTagRemoveObject2, kSwfTagFrameLabel,
                      kSwfTagSetBackgroundColor}) {
        Coded tag(code);
        EXPECT_EQ(writer.WriteTag(&tag, true), 2u) << code;
    }
    EXPECT_TRUE(writer.GetDepthFields().empty());
    EXPECT_TRUE(writer.GetFrameLabels().empty());
    EXPECT_EQ(writer.GetBackgroundColour(), 0u);
    EXPECT_GT(writer.Finish(), 0u);

    // The index's DoInitAction, the collectors' StartSound, VideoFrame and DefineEditText.
    HandBuiltTags t;
    t.Add<OtherControlTag>(kSwfTagDoInitAction);
    UI16 highestId = 0, highestDepth = 0;
    GetHighestIdAndDepth(t.list, highestId, highestDepth);
    EXPECT_EQ(highestId, 0);

    auto* sprite = t.Add<DefineSpriteTag>();
    sprite->spriteId = 1;
    sprite->tags.push_back(t.Loose<OtherControlTag>(kSwfTagStartSound));
    sprite->tags.push_back(t.Loose<OtherControlTag>(kSwfTagVideoFrame));
    t.Add<OtherCharacterTag>(kSwfTagDefineEditText, 4);
    t.Place2(4, 1, &sprite->tags);
    SpriteDependencies dependencies;
    dependencies.Build(sprite, t.list);
    EXPECT_EQ(dependencies.placedIds, (std::vector<UI16>{4}));
    EXPECT_TRUE(dependencies.fontIds.empty());
}

TEST(ButtonDependencies, NoButtonHasNoPlacement) {
    HandBuiltTags t;
    t.Add<PlaceObject2Tag>()->depth = 1; // a placement without a character: id 0
    ButtonDependencies dependencies;
    dependencies.Build(nullptr, t.list);
    EXPECT_EQ(dependencies.placement, nullptr);
}

} // namespace
