/*
 * Checks the bitmap tags from pixels to bytes. The builder takes rows of three-byte RGB pixels and
 * makes a lossless or JPEG tag; the tests own that tag, inflate its data with zlib and compare the
 * result with the source pixels. Other tests fill tags by hand to fix their serialised layout, and
 * read them back through the buffer reader to see that reading stops where the tag does. The last
 * one feeds the compressor data that it can't shrink.
 */
#include "swf/SwfBitmap.h"
#include "tests/swf/SwfTestSupport.h"

#include <zlib.h>

namespace {

// A small picture whose every pixel differs: red runs along x, green along y.
std::vector<UI8> Pixels(UI32 width, UI32 height) {
    std::vector<UI8> pixels(size_t(width) * height * 3);
    for (UI32 y = 0; y < height; ++y) {
        for (UI32 x = 0; x < width; ++x) {
            UI8* p = &pixels[(size_t(y) * width + x) * 3];
            // The casts wrap modulo 256: x = 7 gives 259, stored as 3. As 37 and 53 are odd, red
            // and green repeat only after 256 steps, which keeps the pixels distinct in small
            // pictures.
            p[0] = UI8(x * 37);
            p[1] = UI8(y * 53);
            p[2] = UI8((x + y) * 11);
        }
    }
    return pixels;
}

// The 16 spare bytes let a stream that is slightly too long inflate to its real length, so that a
// caller's size check can report it. zlib takes length as the room available and sets it to the
// bytes written.
SwfBytes Inflate(const SwfBytes& compressed, size_t expected) {
    SwfBytes out(expected + 16);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, compressed.data(), compressed.size()), Z_OK);
    out.resize(length);
    return out;
}

TEST(To5Bits, RoundsToTheNearestLevel) {
    for (int c = 0; c <= 4; ++c) {
        EXPECT_EQ(To5Bits(UI8(c)), 0) << c;
    }
    // One level is 255 / 31, about 8.23, so the first rounding point lies near 4.11: 4 goes to 0
    // and 5 to 1. Merely dropping the low three bits would turn 5 into 0.
    EXPECT_EQ(To5Bits(5), 1);
    EXPECT_EQ(To5Bits(128), 16);
    for (int c = 251; c <= 255; ++c) {
        EXPECT_EQ(To5Bits(UI8(c)), 31) << c;
    }
}

TEST(SwfBitmapBuilder, Lossless24HoldsZeroRedGreenBlue) {
    UI32 w = 3;
    UI32 h = 2;
    std::vector<UI8> pixels = Pixels(w, h);
    SwfBitmapBuilder builder;
    builder.Init();
    // The caller owns the tag, and the builder only keeps a pointer to it. A later build or a
    // Reset must therefore not delete it, as this tag is still read after both.
    std::unique_ptr<CharacterTag> tag(builder.BuildLossless(pixels.data(), w, h, 24));
    ASSERT_TRUE(tag);
    EXPECT_EQ(builder.GetTag(), tag.get());
    EXPECT_EQ(builder.GetWidth(), w);
    EXPECT_EQ(tag->GetCharacterId(), 0);
    auto* lossless = static_cast<DefineBitsLosslessTag*>(tag.get());
    EXPECT_EQ(lossless->GetFormat(), kLossless24);
    EXPECT_EQ(lossless->GetWidth(), w);
    EXPECT_EQ(lossless->GetHeight(), h);
    SwfBytes raw = Inflate(lossless->GetData(), w * h * 4);
    ASSERT_EQ(raw.size(), w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        EXPECT_EQ(raw[i * 4], 0);
        EXPECT_EQ(raw[i * 4 + 1], pixels[i * 3]);
        EXPECT_EQ(raw[i * 4 + 2], pixels[i * 3 + 1]);
        EXPECT_EQ(raw[i * 4 + 3], pixels[i * 3 + 2]);
    }

    // Depth 32 takes the same three-byte pixels and must serialise to the same bytes as depth 24.
    std::unique_ptr<CharacterTag> deep(builder.BuildLossless(pixels.data(), w, h, 32));
    ASSERT_TRUE(deep);
    EXPECT_EQ(Hex(Serialise(*deep)), Hex(Serialise(*tag)));
    builder.Reset();
    EXPECT_EQ(builder.GetTag(), nullptr);
    EXPECT_EQ(lossless->GetWidth(), w); // the tag outlives the reset
}

TEST(SwfBitmapBuilder, Lossless15PadsOddRowsAndPacksBigEndian) {
    UI32 w = 5;
    UI32 h = 2;
    std::vector<UI8> pixels(w * h * 3, 0);
    pixels[0] = 255;         // pure red first
    pixels[3 * 4 + 2] = 128; // half blue at the end of the first row
    pixels[3 * 5 + 1] = 255; // green at the start of the second
    SwfBitmapBuilder builder;
    std::unique_ptr<CharacterTag> tag(builder.BuildLossless(pixels.data(), w, h, 15));
    ASSERT_TRUE(tag);
    auto* lossless = static_cast<DefineBitsLosslessTag*>(tag.get());
    EXPECT_EQ(lossless->GetFormat(), kLossless15);
    // Five pixels of two bytes make 10, and each row is padded to a multiple of four, so 12.
    SwfBytes raw = Inflate(lossless->GetData(), 24);
    ASSERT_EQ(raw.size(), 24u); // two rows of 12 bytes
    // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, high byte first: 31 << 10 is
    // 7C 00, blue 128 rounds to 16 and gives 00 10 at offset 8, and 31 << 5 is 03 E0 at offset 12,
    // where the second row starts.
    EXPECT_EQ(Hex(raw), "7C 00 00 00 00 00 00 00 00 10 00 00 03 E0 00 00 00 00 00 00 00 00 00 00");
}

TEST(SwfBitmapBuilder, ColourMappedOfOneColourHasOneTableEntry) {
    std::vector<UI8> pixels;
    for (int i = 0; i < 3 * 2; ++i) {
        pixels.insert(pixels.end(), {10, 20, 30});
    }
    SwfBitmapBuilder builder;
    std::unique_ptr<CharacterTag> tag(builder.BuildLossless(pixels.data(), 3, 2, 8));
    ASSERT_TRUE(tag);
    auto* lossless = static_cast<DefineBitsLosslessTag*>(tag.get());
    EXPECT_EQ(lossless->GetFormat(), kLosslessColorMapped);
    // The field holds the number of entries less one, so 0 stands for a single colour.
    EXPECT_EQ(lossless->GetColorTableSize(), 0);
    // One entry of three bytes, then two rows of three indices padded to four.
    EXPECT_EQ(Hex(Inflate(lossless->GetData(), 11)), "0A 14 1E 00 00 00 00 00 00 00 00");
}

TEST(SwfBitmapBuilder, ColourMappedIndicesPointAtTheirColours) {
    UI32 w = 5;
    UI32 h = 3;
    std::vector<UI8> pixels = Pixels(w, h);
    SwfBitmapBuilder builder;
    std::unique_ptr<CharacterTag> tag(builder.BuildLossless(pixels.data(), w, h, 8));
    ASSERT_TRUE(tag);
    auto* lossless = static_cast<DefineBitsLosslessTag*>(tag.get());
    size_t colours = lossless->GetColorTableSize() + 1u;
    EXPECT_EQ(colours, w * h); // every pixel differs in its top 7 bits
    // The table comes first, 15 * 3 = 45 bytes, then three rows of five indices padded to eight:
    // 69 in all.
    SwfBytes raw = Inflate(lossless->GetData(), colours * 3 + 8 * h);
    ASSERT_EQ(raw.size(), colours * 3 + 8 * h);
    for (UI32 y = 0; y < h; ++y) {
        for (UI32 x = 0; x < 8; ++x) {
            UI8 index = raw[colours * 3 + y * 8 + x];
            if (x >= w) {
                EXPECT_EQ(index, 0) << "padding";
                continue;
            }
            const UI8* p = &pixels[(y * w + x) * 3];
            const UI8* c = &raw[index * 3];
            for (int k = 0; k < 3; ++k) {
                EXPECT_LE(std::abs(int(p[k]) - int(c[k])), 1); // the leaf holds 7-bit neighbours
            }
        }
    }
}

TEST(SwfBitmapBuilder, JpegTagHoldsOneCompleteStreamWithIdOne) {
    std::vector<UI8> pixels = Pixels(16, 8);
    SwfBitmapBuilder builder;
    std::unique_ptr<CharacterTag> tag(builder.BuildJpeg(pixels.data(), 16, 8, 150));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->GetCharacterId(), 1);
    EXPECT_EQ(tag->GetTagCode(), kSwfTagDefineBitsJPEG2);
    const SwfBytes& data = static_cast<DefineBitsJPEG2Tag*>(tag.get())->GetData();
    ASSERT_GT(data.size(), 4u);
    EXPECT_EQ(Hex(SwfBytes(data.begin(), data.begin() + 2)), "FF D8");
    EXPECT_EQ(Hex(SwfBytes(data.end() - 2, data.end())), "FF D9");
    EXPECT_EQ(builder.GetHeight(), 8u);
    // Null pixels give no tag, and the builder goes on pointing at the one built before.
    EXPECT_EQ(builder.BuildJpeg(nullptr, 16, 8, 80), nullptr);
    EXPECT_EQ(builder.GetTag(), tag.get());
}

TEST(SwfBitmapBuilder, UnsupportedDepthsAndSizesMakeNoTag) {
    std::vector<UI8> pixels = Pixels(4, 4);
    SwfBitmapBuilder builder;
    std::unique_ptr<CharacterTag> good(builder.BuildLossless(pixels.data(), 4, 4, 24));
    for (int depth : {0, 1, 16, 31, 48}) {
        EXPECT_EQ(builder.BuildLossless(pixels.data(), 4, 4, depth), nullptr) << depth;
    }
    EXPECT_EQ(builder.BuildLossless(pixels.data(), 0, 4, 24), nullptr);
    // Width is stored in 16 bits, so 70000 can't be written. The buffer holds just 16 pixels, so
    // the refusal has to come before any pixel is read.
    EXPECT_EQ(builder.BuildLossless(pixels.data(), 70000, 1, 15), nullptr);
    EXPECT_EQ(builder.GetTag(), good.get()); // failures leave the last build as it was
    EXPECT_EQ(builder.GetWidth(), 4u);
}

TEST(DefineBitsLossless, SmallBodiesStillTakeTheLongHeader) {
    DefineBitsLosslessTag tag(kLossless24);
    tag.SetCharacterId(1);
    tag.SetWidth(2);
    tag.SetHeight(3);
    UI8 data[] = {9, 8, 7};
    tag.SetData(data, 3);
    // The length 10 is made up of id 2, format 1, width 2, height 2 and data 3. It would fit the
    // short header, but this tag uses the long form regardless.
    EXPECT_EQ(Hex(Serialise(tag)), "3F 05 0A 00 00 00 01 00 05 02 00 03 00 09 08 07");
    DefineBitsLosslessTag mapped(kLosslessColorMapped);
    mapped.SetColorTableSize(0);
    // The colour-mapped format has one more byte after the height, the table size, so an empty
    // body is 8 bytes long.
    EXPECT_EQ(Hex(Serialise(mapped)), "3F 05 08 00 00 00 00 00 03 00 00 00 00 00");
    mapped.SetColorTableSize(7);
    mapped.ClearData();
    EXPECT_EQ(mapped.GetColorTableSize(), 0);
}

TEST(DefineBitsJPEG2, ShortHeaderAndIdBeforeTheStream) {
    UI8 jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    DefineBitsJPEG2Tag tag(1, jpeg, 4);
    EXPECT_EQ(Hex(Serialise(tag)), "46 05 01 00 FF D8 FF D9");
    tag.Relocate(65535, 3, 4);
    EXPECT_EQ(tag.GetCharacterId(), 0);
}

TEST(DefineBitsJPEG2, ReadStaysInsideItsTag) {
    // One JPEG stream has one EOI: a reader hunting for a second one would run into the next tag.
    UI8 jpeg[] = {0xFF, 0xD8, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9};
    DefineBitsJPEG2Tag tag(1, jpeg, sizeof jpeg);
    ExpectTagRoundTrip(tag, [] { return std::make_unique<DefineBitsJPEG2Tag>(); });

    SwfBytes bytes = Serialise(tag);
    SwfBufferReader r(bytes);
    r.ReadTagHeader();
    DefineBitsJPEG2Tag limited;
    limited.SetLength(6); // id and four bytes of data
    EXPECT_EQ(limited.Read(r), 6u);
    EXPECT_EQ(Hex(limited.GetData()), "FF D8 12 FF");

    SwfBufferReader again(bytes);
    again.ReadTagHeader();
    DefineBitsJPEG2Tag tooLong;
    tooLong.SetLength(500);
    // Only 10 bytes are left after the header, two of id and eight of stream. AtEnd also fails if
    // a read ran past the data, so the tag must stop without trying for the other 490.
    EXPECT_EQ(tooLong.Read(again), 10u);
    EXPECT_TRUE(again.AtEnd());
}

TEST(BitmapRoundTrip, LosslessTags) {
    std::vector<UI8> pixels = Pixels(7, 5);
    SwfBitmapBuilder builder;
    for (int depth : {15, 24}) {
        std::unique_ptr<CharacterTag> tag(builder.BuildLossless(pixels.data(), 7, 5, depth));
        ASSERT_TRUE(tag);
        tag->SetCharacterId(1);
        // The receiving tag starts with format 0, so the right format can only come from the bytes
        // read.
        ExpectTagRoundTrip(*tag, [] { return std::make_unique<DefineBitsLosslessTag>(0); });
    }
    DefineBitsLosslessTag mapped(kLosslessColorMapped);
    mapped.SetColorTableSize(200);
    UI8 data[] = {1, 2, 3, 4, 5};
    mapped.SetData(data, 5);
    ExpectTagRoundTrip(mapped, [] { return std::make_unique<DefineBitsLosslessTag>(0); });
}

TEST(CompressWithZlib, IncompressibleDataGetsLargerBuffers) {
    std::vector<UI8> noise(5000);
    UI32 state = 12345;
    for (UI8& b : noise) {
        // Unsigned arithmetic wraps, and the fixed start value gives the same noise on every run.
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        state = state * 1103515245 + 12345;
        b = UI8(state >> 24);
    }
    UI32 length = 0;
    std::unique_ptr<UI8[]> out = CompressWithZlib(noise.data(), UI32(noise.size()), &length);
    ASSERT_TRUE(out);
    EXPECT_GT(length, noise.size() / 2 + 12); // did not fit the first buffer
    SwfBytes compressed(out.get(), out.get() + length);
    EXPECT_EQ(Inflate(compressed, noise.size()), SwfBytes(noise.begin(), noise.end()));

    UI32 emptyLength = 0;
    // Even empty input compresses to a few bytes, since a zlib stream has a header and a checksum.
    EXPECT_TRUE(CompressWithZlib(noise.data(), 0, &emptyLength));
    EXPECT_GT(emptyLength, 0u);
}

} // namespace
