/*
 * Checks octree colour quantization from three sides: tiny pictures with palettes worked out by
 * hand, seeded noise compared with a plain reference tree built here, and limits such as the node
 * count, large channel sums and refused arguments. The hand-made pictures go through one helper,
 * which lays the pixels out as a single row of red, green, blue bytes and returns the palette cut
 * to its used length with one index per pixel. The reference tree is filled first and then reduced
 * in place, so each comparison builds a new one. Inserting a pixel into the tested tree takes blue
 * first, hence the byte order 2, 1, 0 in those calls.
 */
#include "imaging/OctreeQuantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

struct Rgb {
    UInt8 r, g, b;
};

struct Quantized {
    std::vector<PaletteEntry> palette;
    std::vector<UInt8> indices;
};

Quantized Quantize(const std::vector<Rgb>& pixels, UInt32 maxColours) {
    std::vector<UInt8> bytes;
    for (const Rgb& p : pixels) {
        bytes.push_back(p.r);
        bytes.push_back(p.g);
        bytes.push_back(p.b);
    }
    Quantized q;
    q.palette.resize(maxColours);
    // Larger than any palette size the cases ask for, so a count that is never written fails the
    // check below.
    UInt32 count = 999;
    std::unique_ptr<UInt8[]> indices(OctreeQuantize(bytes.data(), UInt32(pixels.size()), 1, 24,
                                                    maxColours, q.palette.data(), &count));
    EXPECT_TRUE(indices);
    EXPECT_LE(count, maxColours);
    q.palette.resize(count);
    if (indices)
        q.indices.assign(indices.get(), indices.get() + pixels.size());
    return q;
}

std::vector<UInt8> Entry(const PaletteEntry& e) {
    return {e.red, e.green, e.blue, e.zero};
}

// One row of the table: palette entries are listed as red, green, blue, zero, and indices holds
// one palette position per pixel in input order.
struct PaletteCase {
    const char* name;
    std::vector<Rgb> pixels;
    UInt32 maxColours;
    std::vector<std::vector<UInt8>> palette;
    std::vector<UInt8> indices;
};

class OctreePaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(OctreePaletteTest, GivesThePaletteAndIndices) {
    const PaletteCase& c = GetParam();
    const Quantized q = Quantize(c.pixels, c.maxColours);
    std::vector<std::vector<UInt8>> palette;
    for (const PaletteEntry& e : q.palette)
        palette.push_back(Entry(e));
    EXPECT_EQ(palette, c.palette);
    EXPECT_EQ(q.indices, c.indices);
}

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits or underscores. Averages round half up: SharedLeaf's red is (1 + 10 + 11) / 2 = 11. In
// PrunedIntoFirstSibling five pixels end in one leaf with a red sum of 765 and green and blue sums
// of 255, giving (2 + 765) / 5 = 153 and (2 + 255) / 5 = 51; one entry comes back although two
// were allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, OctreePaletteTest,
    testing::Values(
        // Colours that agree in their top 7 bits share a leaf; the entry is the rounded average.
        PaletteCase{"SharedLeaf", {{10, 20, 30}, {11, 21, 31}}, 256, {{11, 21, 31, 0}}, {0, 0}},
        PaletteCase{"BlackWhite",
                    {{0, 0, 0}, {255, 255, 255}},
                    256,
                    {{0, 0, 0, 0}, {255, 255, 255, 0}},
                    {0, 1}},
        // Palette order is child-slot order: red is slot 1, green 2, blue 4.
        PaletteCase{"PrimariesInSlotOrder",
                    {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}},
                    256,
                    {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}},
                    {0, 2, 1}},
        PaletteCase{"OneColour",
                    {{7, 130, 201}, {7, 130, 201}, {7, 130, 201}},
                    256,
                    {{7, 130, 201, 0}},
                    {0, 0, 0}},
        // Blue and green collapse to leaves and are pruned into the red chain.
        PaletteCase{"PrunedIntoFirstSibling",
                    {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}},
                    2,
                    {{153, 51, 51, 0}},
                    {0, 0, 0, 0, 0}},
        PaletteCase{
            "SingleEntryPalette", {{0, 0, 0}, {255, 255, 255}}, 1, {{128, 128, 128, 0}}, {0, 0}}),
    [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

TEST(FindNearestColorTest, TiesKeepTheEarlierEntryAndValuesAreClamped) {
    const PaletteEntry palette[] = {{0, 0, 0, 0}, {20, 0, 0, 0}, {10, 0, 0, 0}, {255, 255, 255, 0}};
    // The exact match sits behind two entries that are each 10 away, so the search may not settle
    // for the first near one.
    EXPECT_EQ(FindNearestColor(palette, 4, 10, 0, 0), 2);
    // 10 is as far from 0 as from 20: the earlier one wins.
    const PaletteEntry pair[] = {{20, 0, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(FindNearestColor(pair, 2, 10, 0, 0), 0);
    EXPECT_EQ(FindNearestColor(palette, 4, 999, 999, 999), 3);
    EXPECT_EQ(FindNearestColor(palette, 4, -40, 0, 0), 0);
}

// Three bytes per pixel, each the low byte of one generator output. The sequence of std::mt19937
// is fixed by the standard, so a seed gives the same picture on every platform.
std::vector<UInt8> NoisyPixels(UInt32 count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<UInt8> bytes(std::size_t(count) * 3);
    for (UInt8& byte : bytes)
        byte = UInt8(random());
    return bytes;
}

// The palette building as written out step by step, on a tree small enough never to reach
// the node limit: leaves at depth 7, then thresholds 1, 2, 3 and so on until few enough leaves
// remain, each a whole reduction, and the entries in depth-first slot order.
class ReferenceOctree {
public:
    explicit ReferenceOctree(const std::vector<UInt8>& rgb) {
        nodes_.emplace_back();
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            // a is blue, b green and c red, matching the slot weights 4, 2 and 1 below; Fill turns
            // the order round again.
            const UInt8 a = rgb[i + 2], b = rgb[i + 1], c = rgb[i];
            std::size_t node = 0;
            // Each level uses one bit of every channel, from the top. The node made at mask 2 is
            // the leaf at depth 7, and the pass with mask 1 only adds the pixel to it and stops.
            // The lowest bit therefore never picks a slot: 10 and 11 land in the same leaf.
            for (unsigned mask = 0x80; mask != 0; mask >>= 1) {
                Add(node, 1, a, b, c);
                if (nodes_[node].leaf)
                    break;
                const unsigned slot = (a & mask ? 4 : 0) + (b & mask ? 2 : 0) + (c & mask ? 1 : 0);
                if (nodes_[node].children[slot] == 0) {
                    // The index is stored before the node is appended, so it is the position the
                    // new node will get. Links are indices because growing the vector would leave
                    // pointers dangling; 0 can mean "no child" since the root is nobody's child.
                    nodes_[node].children[slot] = nodes_.size();
                    nodes_.emplace_back();
                    nodes_.back().leaf = mask == 2;
                    leaves_ += mask == 2;
                }
                node = nodes_[node].children[slot];
            }
        }
    }

    // Reduces the tree for good, so a later call starts from what this one left. maxColours must
    // be at least 1: a tree that holds pixels keeps at least one leaf, and the loop would not end.
    std::vector<PaletteEntry> Palette(unsigned maxColours) {
        for (UInt32 threshold = 1; leaves_ > maxColours; ++threshold)
            Reduce(0, threshold);
        std::vector<PaletteEntry> palette;
        Fill(0, palette, maxColours);
        return palette;
    }

private:
    struct Node {
        bool leaf = false;
        std::size_t children[8] = {};
        UInt64 count = 0, sum1 = 0, sum2 = 0, sum3 = 0;
    };

    // Inserting calls this for every node on the path, so an inner node already holds the totals
    // of everything below it. Reduce relies on that when it turns such a node into a leaf.
    void Add(std::size_t node, UInt64 count, UInt64 a, UInt64 b, UInt64 c) {
        nodes_[node].count += count;
        nodes_[node].sum1 += a;
        nodes_[node].sum2 += b;
        nodes_[node].sum3 += c;
    }

    // Unlinks the whole subtree and takes its leaves off the count. The nodes stay in the vector,
    // so other indices remain valid; the caller must clear its own link to this node.
    void Delete(std::size_t node) {
        for (std::size_t& child : nodes_[node].children) {
            if (child != 0)
                Delete(child);
            child = 0;
        }
        leaves_ -= nodes_[node].leaf;
    }

    // Works from the bottom up, so children that collapse in this pass can let their parent
    // collapse in the same pass. The pointer n stays valid because nothing is appended to nodes_
    // here.
    void Reduce(std::size_t node, UInt32 threshold) {
        Node* n = &nodes_[node];
        if (n->leaf)
            return;
        bool allLeaves = true;
        for (std::size_t child : n->children) {
            if (child != 0 && !nodes_[child].leaf) {
                Reduce(child, threshold);
                allLeaves = allLeaves && nodes_[child].leaf;
            }
        }
        // The node becomes a leaf with the sums it already has. With three leaf children the count
        // falls by three and rises by one.
        if (allLeaves && n->count <= threshold) {
            for (std::size_t& child : n->children) {
                if (child != 0)
                    Delete(child);
                child = 0;
            }
            n->leaf = true;
            ++leaves_;
            return;
        }
        for (std::size_t& child : n->children) {
            if (child == 0 || !nodes_[child].leaf || nodes_[child].count > threshold)
                continue;
            // The totals are copied and the link cleared before a new home is sought; otherwise
            // the search for the first child could find the pruned leaf itself.
            const Node pruned = nodes_[child];
            Delete(child);
            child = 0;
            // Walks down through the first used slot of each level to a leaf, adding the pruned
            // totals on the way. The starting node is left out, as its totals include those pixels
            // already.
            for (std::size_t target = node;;) {
                const std::size_t* kids = nodes_[target].children;
                const std::size_t* first =
                    std::find_if(kids, kids + 8, [](std::size_t k) { return k != 0; });
                if (first == kids + 8)
                    break;
                target = *first;
                Add(target, pruned.count, pruned.sum1, pruned.sum2, pruned.sum3);
                if (nodes_[target].leaf)
                    break;
            }
        }
    }

    void Fill(std::size_t node, std::vector<PaletteEntry>& palette, std::size_t maxColours) {
        const Node& n = nodes_[node];
        if (palette.size() == maxColours)
            return;
        if (!n.leaf) {
            const std::size_t before = palette.size();
            for (std::size_t child : n.children) {
                if (child != 0)
                    Fill(child, palette, maxColours);
            }
            // An inner node gives an entry of its own only if its children gave none. The test for
            // a zero count keeps the root of an empty tree from reaching the divisions below.
            if (palette.size() > before || n.count == 0)
                return;
        }
        // Adding half the count before dividing rounds to nearest. Red comes from sum3 and blue
        // from sum1, undoing the order used on insertion.
        palette.push_back({UInt8((n.count / 2 + n.sum3) / n.count),
                           UInt8((n.count / 2 + n.sum2) / n.count),
                           UInt8((n.count / 2 + n.sum1) / n.count), 0});
    }

    std::vector<Node> nodes_;
    UInt32 leaves_ = 0;
};

// The palette of a few seeded random pictures of 4,096 pixels is the one the step-by-step
// thresholds give: jumping to the next count that changes the tree skips only steps that do not.
TEST(OctreeQuantizeTest, PaletteFollowsTheThresholdStepsOneByOne) {
    for (unsigned seed : {1u, 2u, 3u, 7u, 11u, 2024u}) {
        for (UInt32 maxColours : {256u, 64u, 5u}) {
            const std::vector<UInt8> bytes = NoisyPixels(4096, seed);
            PaletteEntry palette[256];
            UInt32 count = 0;
            std::unique_ptr<UInt8[]> indices(
                OctreeQuantize(bytes.data(), 64, 64, 24, maxColours, palette, &count));
            ASSERT_TRUE(indices);
            // A new tree for each size, since Palette reduces the one it is called on. The count
            // is asserted before the loop so that expected is not read past its end.
            const std::vector<PaletteEntry> expected = ReferenceOctree(bytes).Palette(maxColours);
            ASSERT_EQ(count, expected.size()) << "seed " << seed << ", " << maxColours;
            for (UInt32 i = 0; i < count; ++i) {
                EXPECT_EQ(palette[i].red, expected[i].red) << "seed " << seed << " entry " << i;
                EXPECT_EQ(palette[i].green, expected[i].green) << "seed " << seed << " entry " << i;
                EXPECT_EQ(palette[i].blue, expected[i].blue) << "seed " << seed << " entry " << i;
            }
        }
    }
}

// A noisy picture fills the tree past its node limit, so the insert-time reduction runs.
TEST(OctreeQuantizeTest, NoisyImageStaysWithinLimitsAndMapsEveryPixelToItsNearestEntry) {
    const UInt32 width = 600, height = 400;
    const std::vector<UInt8> bytes = NoisyPixels(width * height, 42);
    PaletteEntry palette[256];
    UInt32 count = 0;
    std::unique_ptr<UInt8[]> indices(
        OctreeQuantize(bytes.data(), width, height, 24, 256, palette, &count));
    ASSERT_TRUE(indices);
    // The lower bound catches a reduction that throws away far more colours than it has to.
    EXPECT_GT(count, 200u);
    EXPECT_LE(count, 256u);
    // Indices must follow the finished palette, not the leaf a pixel was inserted into. ASSERT
    // stops at the first mismatch instead of reporting up to 240,000 of them.
    for (UInt32 i = 0; i < width * height; ++i) {
        const UInt8* p = &bytes[std::size_t(i) * 3];
        ASSERT_EQ(indices[i], FindNearestColor(palette, count, p[0], p[1], p[2])) << "pixel " << i;
    }
}

TEST(OctreeQuantizeTest, InsertingKeepsTheNodeCountBoundedAndReachesEveryLimit) {
    ColorOctree tree;
    const std::vector<UInt8> bytes = NoisyPixels(300000, 7);
    SInt32 largest = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        tree.Insert(bytes[i + 2], bytes[i + 1], bytes[i]);
        // Checked after every insertion, because a peak could be gone again by the end.
        largest = std::max(largest, tree.GetNodeCount());
    }
    EXPECT_LE(largest, ColorOctree::kNodeLimit);
    EXPECT_EQ(tree.GetNode(0).pixelCount, 300000u);
    // One tree serves all four sizes, from large to small. Whatever is merged, the entry counts
    // must still add up to every pixel inserted.
    for (UInt32 maxColours : {256u, 17u, 2u, 1u}) {
        PaletteEntry palette[256];
        UInt32 counts[256];
        const UInt32 entries = tree.BuildPalette(palette, counts, maxColours);
        EXPECT_GE(entries, 1u);
        EXPECT_LE(entries, maxColours);
        UInt64 total = 0;
        for (UInt32 i = 0; i < entries; ++i)
            total += counts[i];
        EXPECT_EQ(total, 300000u) << maxColours;
    }
}

TEST(OctreeQuantizeTest, ManyDistinctCellsGiveAtMost256EntriesAndValidIndices) {
    // Every 7-bit cell of a 16 x 16 x 2 grid: 512 distinct leaves.
    std::vector<UInt8> bytes;
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 2; ++b) {
                // Steps of 16 and 128 change bits well above the ignored lowest one, so no two of
                // these colours share a leaf.
                bytes.push_back(UInt8(r * 16));
                bytes.push_back(UInt8(g * 16));
                bytes.push_back(UInt8(b * 128));
            }
    PaletteEntry palette[256];
    UInt32 count = 0;
    const UInt32 pixels = UInt32(bytes.size() / 3);
    std::unique_ptr<UInt8[]> indices(
        OctreeQuantize(bytes.data(), pixels, 1, 24, 256, palette, &count));
    ASSERT_TRUE(indices);
    EXPECT_LE(count, 256u);
    EXPECT_GE(count, 2u);
    std::set<UInt8> used(indices.get(), indices.get() + pixels);
    // The set is sorted, so checking its largest index covers them all.
    EXPECT_LT(*used.rbegin(), count);
}

// 17 million white pixels: their channel sums pass 2^32.
TEST(OctreeQuantizeTest, SumsDoNotOverflowOnLargeBrightImages) {
    ColorOctree tree;
    // Even the smallest channel passes the 32-bit limit: 253 * 17,000,000 = 4,301,000,000 against
    // 4,294,967,296. A wrapped sum would give a far darker entry.
    const UInt32 pixels = 17'000'000;
    for (UInt32 i = 0; i < pixels; ++i)
        tree.Insert(255, 254, 253);
    PaletteEntry palette[1];
    UInt32 counts[1];
    ASSERT_EQ(tree.BuildPalette(palette, counts, 1), 1u);
    // Insert took blue 255 first, so the entry reads 253, 254, 255 as red, green, blue.
    EXPECT_EQ(Entry(palette[0]), (std::vector<UInt8>{253, 254, 255, 0}));
    EXPECT_EQ(counts[0], pixels);
}

// Null pixels, a zero width, and palette sizes just outside 1 to 256 each give a null result.
TEST(OctreeQuantizeTest, RefusesBadArguments) {
    const UInt8 pixel[3] = {1, 2, 3};
    PaletteEntry palette[256];
    UInt32 count = 0;
    EXPECT_EQ(OctreeQuantize(nullptr, 1, 1, 24, 256, palette, &count), nullptr);
    EXPECT_EQ(OctreeQuantize(pixel, 0, 1, 24, 256, palette, &count), nullptr);
    EXPECT_EQ(OctreeQuantize(pixel, 1, 1, 24, 0, palette, &count), nullptr);
    EXPECT_EQ(OctreeQuantize(pixel, 1, 1, 24, 257, palette, &count), nullptr);
}

} // namespace
