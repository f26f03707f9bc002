#include "imaging/OctreeQuantize.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <new>

ColorOctree::ColorOctree() {
    nodes_.emplace_back();
    leastReducible_.push_back(0);
}

UInt32 ColorOctree::NewNode(bool leaf) {
    UInt32 index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
        nodes_[index] = OctreeNode();
    } else {
        index = UInt32(nodes_.size());
        nodes_.emplace_back();
        leastReducible_.push_back(0);
    }
    leastReducible_[index] = 0; // walked at the next reduction
    nodes_[index].leaf = leaf;
    ++nodeCount_;
    if (leaf)
        ++leafCount_;
    return index;
}

void ColorOctree::DeleteNode(UInt32 node) {
    for (UInt32& child : nodes_[node].children) {
        if (child != 0) {
            DeleteNode(child);
            child = 0;
        }
    }
    --nodeCount_;
    if (nodes_[node].leaf)
        --leafCount_;
    free_.push_back(node);
}

void ColorOctree::Insert(UInt8 a, UInt8 b, UInt8 c, UInt32 times) {
    pixelsSinceReduction_ += times;
    UInt32 node = 0;
    UInt32 path[8];
    unsigned depth = 0;
    for (unsigned mask = 0x80; mask != 0; mask >>= 1) {
        path[depth++] = node;
        OctreeNode& n = nodes_[node];
        n.pixelCount += times;
        n.sum1 += UInt64(a) * times;
        n.sum2 += UInt64(b) * times;
        n.sum3 += UInt64(c) * times;
        if (n.leaf)
            break;
        const unsigned slot =
            ((a & mask) ? 4u : 0u) + ((b & mask) ? 2u : 0u) + ((c & mask) ? 1u : 0u);
        UInt32 child = n.children[slot];
        if (child == 0) {
            child = NewNode(mask == leafMask_);
            nodes_[node].children[slot] = child; // n may have moved with the pool
            // A new node of a few pixels: the subtrees above it may now reduce sooner.
            for (unsigned i = 0; i < depth; ++i)
                leastReducible_[path[i]] = std::min(leastReducible_[path[i]], times);
        }
        node = child;
    }
    if (nodeCount_ > kNodeLimit)
        ReduceBelowLimit();
}

void ColorOctree::Reduce(UInt32 node, UInt32 threshold) {
    if (nodes_[node].leaf) {
        leastReducible_[node] = nodes_[node].pixelCount;
        return;
    }
    bool allLeaves = true;
    for (unsigned slot = 0; slot < 8; ++slot) {
        const UInt32 child = nodes_[node].children[slot];
        if (child != 0 && !nodes_[child].leaf) {
            if (leastReducible_[child] <= threshold)
                Reduce(child, threshold);
            if (!nodes_[child].leaf)
                allLeaves = false;
        }
    }
    if (allLeaves && nodes_[node].pixelCount <= threshold) {
        for (unsigned slot = 0; slot < 8; ++slot) {
            const UInt32 child = nodes_[node].children[slot];
            if (child != 0) {
                DeleteNode(child);
                nodes_[node].children[slot] = 0;
            }
        }
        nodes_[node].leaf = true;
        ++leafCount_;
        leastReducible_[node] = nodes_[node].pixelCount;
        return;
    }
    for (unsigned slot = 0; slot < 8; ++slot) {
        const UInt32 child = nodes_[node].children[slot];
        if (child == 0 || !nodes_[child].leaf || nodes_[child].pixelCount > threshold)
            continue;
        const OctreeNode pruned = nodes_[child];
        DeleteNode(child);
        nodes_[node].children[slot] = 0;
        // The pruned pixels go down the chain of first children until a leaf takes them.
        UInt32 target = node;
        for (;;) {
            const UInt32* kids = nodes_[target].children;
            const UInt32* first = std::find_if(kids, kids + 8, [](UInt32 k) { return k != 0; });
            if (first == kids + 8)
                break;
            target = *first;
            OctreeNode& t = nodes_[target];
            t.pixelCount += pruned.pixelCount;
            t.sum1 += pruned.sum1;
            t.sum2 += pruned.sum2;
            t.sum3 += pruned.sum3;
            if (t.leaf)
                break;
        }
    }
    // What is left: the least count at which this subtree reduces further.
    UInt32 least = UINT32_MAX;
    bool onlyLeaves = true;
    for (UInt32 child : nodes_[node].children) {
        if (child == 0)
            continue;
        if (nodes_[child].leaf) {
            least = std::min(least, nodes_[child].pixelCount);
        } else {
            least = std::min(least, leastReducible_[child]);
            onlyLeaves = false;
        }
    }
    if (onlyLeaves)
        least = std::min(least, nodes_[node].pixelCount);
    leastReducible_[node] = least;
}

void ColorOctree::CollectReducibleCounts(std::vector<UInt32>& counts) const {
    std::vector<UInt32> stack{0};
    while (!stack.empty()) {
        const OctreeNode& n = nodes_[stack.back()];
        stack.pop_back();
        bool hasChild = false;
        for (UInt32 child : n.children) {
            if (child != 0) {
                stack.push_back(child);
                hasChild = true;
            }
        }
        if (n.leaf || !hasChild)
            counts.push_back(n.pixelCount);
    }
}

void ColorOctree::ReduceBelowLimit() {
    // A tree that fills up again within fewer pixels than it has nodes grows new leaves for
    // nearly every pixel (a noisy picture), and each reduction only prunes them for the next
    // ones to grow again. Such a tree gets its new leaves one level higher (down to depth 4),
    // where they take the following pixels without growing the tree.
    if (pixelsSinceReduction_ < UInt64(kNodeLimit) && leafMask_ < kShallowestLeafMask)
        leafMask_ <<= 1;
    pixelsSinceReduction_ = 0;
    // The threshold that worked last time usually works again; only when it does not free
    // enough is a new one chosen from the counts of the leaves.
    if (insertThreshold_ > 0)
        Reduce(0, insertThreshold_);
    while (nodeCount_ > kNodeLowWater && !nodes_[0].leaf) {
        scratch_.clear();
        CollectReducibleCounts(scratch_);
        if (scratch_.empty())
            break;
        const std::size_t excess = std::size_t(nodeCount_ - kNodeLowWater);
        const std::size_t k = std::min(excess, scratch_.size()) - 1;
        std::nth_element(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(k), scratch_.end());
        insertThreshold_ = std::max({scratch_[k], insertThreshold_ + 1, UInt32(1)});
        Reduce(0, insertThreshold_);
    }
}

UInt32 ColorOctree::BuildPalette(PaletteEntry* palette, UInt32* pixelCounts, UInt32 maxColours) {
    // The thresholds rise one by one until few enough leaves remain; a threshold changes the
    // tree only when some leaf, node left without children or node of leaves holds at most that
    // many pixels. So instead of every threshold, the next one is the least such count above
    // the last, which each reduction leaves at the root: the same reductions in the same order,
    // without the walks that change nothing. A first reduction that cannot change anything
    // brings the counts of the subtrees up to date.
    Reduce(0, 0);
    UInt32 threshold = 0;
    while (UInt32(leafCount_) > maxColours && !nodes_[0].leaf) {
        const UInt32 least = leastReducible_[0];
        if (least == UINT32_MAX)
            break;
        threshold = std::max(least, threshold + 1);
        Reduce(0, threshold);
    }
    return FillPalette(0, palette, pixelCounts, maxColours);
}

UInt32 ColorOctree::FillPalette(UInt32 node, PaletteEntry* palette, UInt32* pixelCounts,
                                UInt32 remaining) {
    if (remaining == 0)
        return 0;
    const OctreeNode& n = nodes_[node];
    if (!n.leaf) {
        UInt32 k = 0;
        for (UInt32 child : n.children) {
            if (child != 0)
                k += FillPalette(child, palette + k, pixelCounts + k, remaining - k);
        }
        if (k > 0 || n.pixelCount == 0)
            return k;
        // A node whose children were all pruned away still stands for its pixels.
    }
    const UInt64 count = n.pixelCount;
    pixelCounts[0] = n.pixelCount;
    palette[0].red = UInt8((count / 2 + n.sum3) / count);
    palette[0].green = UInt8((count / 2 + n.sum2) / count);
    palette[0].blue = UInt8((count / 2 + n.sum1) / count);
    palette[0].zero = 0;
    return 1;
}

UInt8 FindNearestColor(const PaletteEntry* palette, UInt32 count, int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    UInt32 best = 0;
    int bestDistance = INT_MAX;
    for (UInt32 i = 0; i < count; ++i) {
        const int dr = r - palette[i].red;
        int d = dr * dr;
        if (d >= bestDistance)
            continue;
        const int dg = g - palette[i].green;
        d += dg * dg;
        if (d >= bestDistance)
            continue;
        const int db = b - palette[i].blue;
        d += db * db;
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return UInt8(best);
}

namespace {

// Nearest-colour search for a whole image. Gives exactly FindNearestColor's answers, faster:
// colour space is cut into 16 x 16 x 16 cells, and each cell keeps the entries that can be nearest
// to some colour inside it (those whose least distance to the cell does not exceed the smallest
// greatest distance of any entry to it); recent answers are kept in a small cache.
class NearestColorMap {
public:
    NearestColorMap(const PaletteEntry* palette, UInt32 count)
        : palette_(palette), count_(count) {
        std::fill(std::begin(cacheKeys_), std::end(cacheKeys_), 0u);
        std::fill(std::begin(cellStart_), std::end(cellStart_), -1);
    }

    UInt8 Find(UInt8 r, UInt8 g, UInt8 b) {
        const UInt32 key = (UInt32(r) << 16 | UInt32(g) << 8 | b) + 1; // 0 marks an empty slot
        const UInt32 slot = (key * 2654435761u) >> (32 - kCacheBits);
        if (cacheKeys_[slot] == key)
            return cacheValues_[slot];
        const UInt8 index = Search(r, g, b);
        cacheKeys_[slot] = key;
        cacheValues_[slot] = index;
        return index;
    }

private:
    static constexpr unsigned kCacheBits = 16;
    static constexpr int kCellShift = 4;
    static constexpr int kCells = 256 >> kCellShift;

    static int Squared(int v) { return v * v; }

    void BuildCell(int cell) {
        const int lo[3] = {(cell / (kCells * kCells)) << kCellShift,
                           ((cell / kCells) % kCells) << kCellShift, (cell % kCells) << kCellShift};
        const int hi[3] = {lo[0] + (1 << kCellShift) - 1, lo[1] + (1 << kCellShift) - 1,
                           lo[2] + (1 << kCellShift) - 1};
        int nearest[256], farthest[256];
        int limit = INT_MAX;
        for (UInt32 i = 0; i < count_; ++i) {
            const int e[3] = {palette_[i].red, palette_[i].green, palette_[i].blue};
            nearest[i] = farthest[i] = 0;
            for (int c = 0; c < 3; ++c) {
                nearest[i] += Squared(e[c] < lo[c]   ? lo[c] - e[c]
                                      : e[c] > hi[c] ? e[c] - hi[c]
                                                     : 0);
                farthest[i] += std::max(Squared(e[c] - lo[c]), Squared(e[c] - hi[c]));
            }
            limit = std::min(limit, farthest[i]);
        }
        cellStart_[cell] = int(candidates_.size());
        for (UInt32 i = 0; i < count_; ++i) {
            if (nearest[i] <= limit)
                candidates_.push_back(UInt8(i));
        }
        cellEnd_[cell] = int(candidates_.size());
    }

    UInt8 Search(int r, int g, int b) {
        const int cell =
            ((r >> kCellShift) * kCells + (g >> kCellShift)) * kCells + (b >> kCellShift);
        if (cellStart_[cell] < 0)
            BuildCell(cell);
        // Candidates are in palette order, so a strict comparison keeps the earlier of two
        // entries at equal distance.
        int best = 0;
        int bestDistance = INT_MAX;
        for (int k = cellStart_[cell]; k < cellEnd_[cell]; ++k) {
            const PaletteEntry& e = palette_[candidates_[std::size_t(k)]];
            int d = Squared(r - e.red);
            if (d >= bestDistance)
                continue;
            d += Squared(g - e.green);
            if (d >= bestDistance)
                continue;
            d += Squared(b - e.blue);
            if (d < bestDistance) {
                bestDistance = d;
                best = candidates_[std::size_t(k)];
            }
        }
        return UInt8(best);
    }

    const PaletteEntry* palette_;
    UInt32 count_;
    std::vector<UInt8> candidates_;
    int cellStart_[kCells * kCells * kCells];
    int cellEnd_[kCells * kCells * kCells];
    UInt32 cacheKeys_[1u << kCacheBits];
    UInt8 cacheValues_[1u << kCacheBits];
};

} // namespace

UInt8* OctreeQuantize(const UInt8* pixels, UInt32 width, UInt32 height, UInt16 /*bitsPerPixel*/,
                      UInt32 maxColours, PaletteEntry* palette, UInt32* count) {
    if (!pixels || !palette || !count || width == 0 || height == 0 || maxColours < 1 ||
        maxColours > 256)
        return nullptr;
    const std::size_t pixelCount = std::size_t(width) * height;
    if (pixelCount / width != height)
        return nullptr;

    UInt8* indices = new (std::nothrow) UInt8[pixelCount];
    if (!indices)
        return nullptr;

    UInt32 entries;
    {
        ColorOctree tree;
        // Runs of equal pixels, common in screen pictures, go in as one insertion.
        const UInt8* p = pixels;
        const UInt8* end = pixels + pixelCount * 3;
        while (p < end) {
            const UInt8* run = p + 3;
            while (run < end && run - p < 3 * 0xFFFF && run[0] == p[0] && run[1] == p[1] &&
                   run[2] == p[2])
                run += 3;
            tree.Insert(p[2], p[1], p[0], UInt32((run - p) / 3));
            p = run;
        }
        UInt32 pixelCounts[256];
        entries = tree.BuildPalette(palette, pixelCounts, maxColours);
    }
    *count = entries;

    auto map = std::make_unique<NearestColorMap>(palette, entries);
    const UInt8* p = pixels;
    for (std::size_t i = 0; i < pixelCount; ++i, p += 3)
        indices[i] = map->Find(p[0], p[1], p[2]);
    return indices;
}
