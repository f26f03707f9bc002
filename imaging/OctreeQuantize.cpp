#include "imaging/OctreeQuantize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr UInt32 kLeafBit = OctreeNode::kLeafBit;
constexpr UInt32 kIndexMask = OctreeNode::kIndexMask;
// The first children entry of a node in the free list: no child's entry is ever this.
constexpr UInt32 kFreeMark = ~0u;

// Each byte with its bit k moved to bit 3k.
constexpr auto kSpreadBits = [] {
    std::array<UInt32, 256> spread{};
    for (UInt32 v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 8; ++k)
            spread[v] |= ((v >> k) & 1u) << (3 * k);
    return spread;
}();

void AddPixels(OctreeNode& to, const OctreeNode& from) {
    to.pixelCount += from.pixelCount;
    to.sum1 += from.sum1;
    to.sum2 += from.sum2;
    to.sum3 += from.sum3;
}

} // namespace

ColorOctree::ColorOctree() {
    // The pool never holds more than the limit and a path's new nodes: reserved once, it never
    // moves (only what is used is touched).
    nodes_.reserve(std::size_t(kNodeLimit) + 16);
    nodes_.emplace_back();
}

UInt32 ColorOctree::NewNode(bool leaf) {
    UInt32 index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
        nodes_[index] = OctreeNode(); // walked at the next reduction
    } else {
        index = UInt32(nodes_.size());
        nodes_.emplace_back();
    }
    ++nodeCount_;
    if (leaf) {
        ++leafCount_;
        return index | kLeafBit;
    }
    return index;
}

void ColorOctree::DeleteNode(UInt32 entry) {
    const UInt32 node = entry & kIndexMask;
    if (entry & kLeafBit) {
        --leafCount_;
    } else {
        for (UInt32& child : nodes_[node].children) {
            if (child != 0) {
                DeleteNode(child);
                child = 0;
            }
        }
    }
    nodes_[node].children[0] = kFreeMark;
    --nodeCount_;
    free_.push_back(node);
}

void ColorOctree::Insert(UInt8 a, UInt8 b, UInt8 c, UInt32 times) {
    pixelsSinceReduction_ += times;
    // The path down to the leaf of the colour's bits. Every node on it holds the pixel in its
    // subtree; only the node where the path ends holds it as its own. A path through a node of
    // the deepest level that is not a leaf (made before the leaves moved up) ends there: it makes
    // the child of the last level but leaves the pixel with its parent.
    UInt32 path[8];
    unsigned depth = 0;
    UInt32 node = 0;
    bool leaf = rootLeaf_;
    // The child slots of every level at once: bit k of a, b and c as bits 3k + 2, 3k + 1, 3k.
    const UInt32 slots = kSpreadBits[a] << 2 | kSpreadBits[b] << 1 | kSpreadBits[c];
    for (unsigned mask = 0x80, shift = 7;; mask >>= 1, --shift) {
        path[depth++] = node;
        if (leaf)
            break;
        const unsigned slot = (slots >> (3 * shift)) & 7u;
        UInt32 child = nodes_[node].children[slot];
        if (child == 0) {
            child = NewNode(mask == leafMask_);
            nodes_[node].children[slot] = child;
            // A new node of a few pixels: the subtrees above it may now reduce sooner.
            for (unsigned i = 0; i < depth; ++i) {
                UInt32& least = nodes_[path[i]].leastReducible;
                least = std::min(least, times);
            }
        }
        if (mask == 1)
            break;
        node = child & kIndexMask;
        leaf = (child & kLeafBit) != 0;
    }
    // The owner's line is fetched now and written a few dozen insertions later, so that the
    // walks go on meanwhile instead of waiting for it.
    __builtin_prefetch(&nodes_[node], 1);
    pending_[pendingCount_++] = {node, times, a, b, c};
    if (pendingCount_ == kPendingSize)
        ApplyPending();
    if (nodeCount_ > kNodeLimit) {
        ApplyPending();
        ReduceBelowLimit();
    }
}

void ColorOctree::ApplyPending() {
    for (unsigned i = 0; i < pendingCount_; ++i) {
        const Pending& p = pending_[i];
        OctreeNode& owner = nodes_[p.node];
        owner.pixelCount += p.times;
        owner.sum1 += UInt64(p.a) * p.times;
        owner.sum2 += UInt64(p.b) * p.times;
        owner.sum3 += UInt64(p.c) * p.times;
    }
    pendingCount_ = 0;
}

void ColorOctree::Reduce(UInt32 threshold) {
    if (rootLeaf_)
        nodes_[0].leastReducible = nodes_[0].pixelCount;
    else if (ReduceNode(0, threshold))
        rootLeaf_ = true;
}

bool ColorOctree::ReduceNode(UInt32 node, UInt32 threshold) {
    // The pool does not move while reducing: only deleting happens. The children are walked by
    // bit masks of their slots (in slot order), not by tests of each slot.
    OctreeNode& n = nodes_[node];
    unsigned present = 0;
    unsigned leaves = 0;
    for (unsigned slot = 0; slot < 8; ++slot) {
        present |= unsigned(n.children[slot] != 0) << slot;
        leaves |= (n.children[slot] >> 31) << slot;
    }
    // All the children are read below: their lines are asked for at once, not one by one.
    for (unsigned m = present; m != 0; m &= m - 1)
        __builtin_prefetch(&nodes_[n.children[std::countr_zero(m)] & kIndexMask]);
    for (unsigned m = present & ~leaves; m != 0; m &= m - 1) {
        const unsigned slot = unsigned(std::countr_zero(m));
        const UInt32 child = n.children[slot];
        if (nodes_[child].leastReducible <= threshold && ReduceNode(child, threshold)) {
            n.children[slot] = child | kLeafBit;
            leaves |= 1u << slot;
        }
    }
    if (leaves == present) {
        // The subtree's pixels: the node's own and its leaves'.
        OctreeNode total = n;
        for (unsigned m = present; m != 0; m &= m - 1)
            AddPixels(total, nodes_[n.children[std::countr_zero(m)] & kIndexMask]);
        if (total.pixelCount <= threshold) {
            for (unsigned m = present; m != 0; m &= m - 1) {
                UInt32& child = n.children[std::countr_zero(m)];
                DeleteNode(child);
                child = 0;
            }
            n.pixelCount = total.pixelCount;
            n.sum1 = total.sum1;
            n.sum2 = total.sum2;
            n.sum3 = total.sum3;
            n.leastReducible = n.pixelCount;
            ++leafCount_;
            return true;
        }
    }
    for (unsigned m = leaves; m != 0; m &= m - 1) {
        const unsigned slot = unsigned(std::countr_zero(m));
        UInt32& child = n.children[slot];
        if (nodes_[child & kIndexMask].pixelCount > threshold)
            continue;
        const OctreeNode pruned = nodes_[child & kIndexMask];
        DeleteNode(child);
        child = 0;
        present &= ~(1u << slot);
        leaves &= ~(1u << slot);
        // The pruned pixels go down the chain of first children to the leaf (or the node
        // without children) at its end, which takes them as its own; the nodes on the way hold
        // them in their subtrees.
        UInt32 target = node;
        if (present != 0) {
            UInt32 first = n.children[std::countr_zero(present)];
            for (;;) {
                target = first & kIndexMask;
                if (first & kLeafBit)
                    break;
                const UInt32* kids = nodes_[target].children;
                const UInt32* next =
                    std::find_if(kids, kids + 8, [](UInt32 k) { return k != 0; });
                if (next == kids + 8)
                    break;
                first = *next;
            }
        }
        AddPixels(nodes_[target], pruned);
    }
    // What is left: the least count at which this subtree reduces further.
    UInt32 least = UINT32_MAX;
    UInt32 total = n.pixelCount;
    for (unsigned m = present; m != 0; m &= m - 1) {
        const unsigned slot = unsigned(std::countr_zero(m));
        const OctreeNode& c = nodes_[n.children[slot] & kIndexMask];
        if (leaves & (1u << slot)) {
            least = std::min(least, c.pixelCount);
            total += c.pixelCount;
        } else {
            least = std::min(least, c.leastReducible);
        }
    }
    if (leaves == present)
        least = std::min(least, total);
    n.leastReducible = least;
    return false;
}

void ColorOctree::CollectReducibleCounts(std::vector<UInt32>& counts) {
    // The nodes without children entries (leaves and nodes left without children) in pool order:
    // one pass through memory in order instead of a walk of the tree (the order of the counts
    // does not matter to the caller).
    for (const OctreeNode& n : nodes_) {
        if (n.children[0] == kFreeMark)
            continue;
        UInt32 any = 0;
        for (UInt32 child : n.children)
            any |= child;
        if (any == 0)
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
        Reduce(insertThreshold_);
    while (nodeCount_ > kNodeLowWater && !rootLeaf_) {
        scratch_.clear();
        CollectReducibleCounts(scratch_);
        if (scratch_.empty())
            break;
        const std::size_t excess = std::size_t(nodeCount_ - kNodeLowWater);
        const std::size_t k = std::min(excess, scratch_.size()) - 1;
        std::nth_element(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(k), scratch_.end());
        insertThreshold_ = std::max({scratch_[k], insertThreshold_ + 1, UInt32(1)});
        Reduce(insertThreshold_);
    }
}

OctreeNode ColorOctree::GetNode(UInt32 index) {
    ApplyPending();
    return Subtree(index);
}

OctreeNode ColorOctree::Subtree(UInt32 index) const {
    // A leaf has no children entries.
    OctreeNode node = nodes_[index];
    for (UInt32 child : node.children) {
        if (child != 0)
            AddPixels(node, Subtree(child & kIndexMask));
    }
    return node;
}

UInt32 ColorOctree::BuildPalette(PaletteEntry* palette, UInt32* pixelCounts, UInt32 maxColours) {
    ApplyPending();
    // The thresholds rise one by one until few enough leaves remain; a threshold changes the
    // tree only when some leaf, node left without children or node of leaves holds at most that
    // many pixels. So instead of every threshold, the next one is the least such count above
    // the last, which each reduction leaves at the root: the same reductions in the same order,
    // without the walks that change nothing. A first reduction that cannot change anything
    // brings the counts of the subtrees up to date.
    Reduce(0);
    UInt32 threshold = 0;
    while (UInt32(leafCount_) > maxColours && !rootLeaf_) {
        const UInt32 least = nodes_[0].leastReducible;
        if (least == UINT32_MAX)
            break;
        threshold = std::max(least, threshold + 1);
        Reduce(threshold);
    }
    return FillPalette(rootLeaf_ ? kLeafBit : 0, palette, pixelCounts, maxColours);
}

UInt32 ColorOctree::FillPalette(UInt32 entry, PaletteEntry* palette, UInt32* pixelCounts,
                                UInt32 remaining) const {
    if (remaining == 0)
        return 0;
    const OctreeNode& n = nodes_[entry & kIndexMask];
    if (!(entry & kLeafBit)) {
        UInt32 k = 0;
        for (UInt32 child : n.children) {
            if (child != 0)
                k += FillPalette(child, palette + k, pixelCounts + k, remaining - k);
        }
        // A node whose children were all pruned away still stands for its pixels, which are
        // then all its own (a subtree that gives no entry holds no pixels).
        if (k > 0 || n.pixelCount == 0)
            return k;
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
        // Nearest to the cell first: a search stops at the first candidate that cannot come
        // nearer than the best so far, and every later one is as far from the cell.
        const std::size_t start = candidates_.size();
        for (UInt32 i = 0; i < count_; ++i) {
            if (nearest[i] <= limit)
                candidates_.push_back({palette_[i].red, palette_[i].green, palette_[i].blue,
                                       UInt8(i), nearest[i]});
        }
        std::sort(candidates_.begin() + std::ptrdiff_t(start), candidates_.end(),
                  [](const Candidate& x, const Candidate& y) { return x.nearest < y.nearest; });
        cellStart_[cell] = int(start);
        cellEnd_[cell] = int(candidates_.size());
    }

    UInt8 Search(int r, int g, int b) {
        const int cell =
            ((r >> kCellShift) * kCells + (g >> kCellShift)) * kCells + (b >> kCellShift);
        if (cellStart_[cell] < 0)
            BuildCell(cell);
        // The nearest entry is the least of distance x 256 + index: of two entries at equal
        // distance the earlier one, in whatever order they are tried. The least is kept without
        // branches, which are not to be foreseen.
        int best = INT_MAX;
        const Candidate* c = candidates_.data();
        for (int k = cellStart_[cell]; k < cellEnd_[cell] && c[k].nearest <= best >> 8; ++k) {
            const int d = Squared(r - c[k].red) + Squared(g - c[k].green) + Squared(b - c[k].blue);
            best = std::min(best, d << 8 | c[k].index);
        }
        return UInt8(best & 0xFF);
    }

    // A candidate entry's colour and its index in the palette.
    struct Candidate {
        UInt8 red;
        UInt8 green;
        UInt8 blue;
        UInt8 index;
        // The least squared distance from the entry to a colour of the cell.
        int nearest;
    };

    const PaletteEntry* palette_;
    UInt32 count_;
    std::vector<Candidate> candidates_;
    int cellStart_[kCells * kCells * kCells];
    int cellEnd_[kCells * kCells * kCells];
    UInt32 cacheKeys_[1u << kCacheBits];
    UInt8 cacheValues_[1u << kCacheBits];
};

// Calls visit(pixel, first, length) for each run of equal 3-byte pixels in order, runs of at
// most 65,535 pixels.
template <typename Visit>
void ForEachRun(const UInt8* pixels, std::size_t pixelCount, Visit visit) {
    const auto colour = [](const UInt8* q) {
        return UInt32(q[0]) | UInt32(q[1]) << 8 | UInt32(q[2]) << 16;
    };
    const UInt8* p = pixels;
    const UInt8* end = pixels + pixelCount * 3;
    while (p < end) {
        const UInt32 first = colour(p);
        const UInt8* last = p + 3 * std::min<std::size_t>(std::size_t(end - p) / 3, 0xFFFF);
        const UInt8* run = p + 3;
        while (run < last && colour(run) == first)
            run += 3;
        visit(p, std::size_t(p - pixels) / 3, std::size_t(run - p) / 3);
        p = run;
    }
}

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
        ForEachRun(pixels, pixelCount, [&](const UInt8* p, std::size_t, std::size_t length) {
            tree.Insert(p[2], p[1], p[0], UInt32(length));
        });
        UInt32 pixelCounts[256];
        entries = tree.BuildPalette(palette, pixelCounts, maxColours);
    }
    *count = entries;

    // Each run of equal pixels is looked up once.
    auto map = std::make_unique<NearestColorMap>(palette, entries);
    ForEachRun(pixels, pixelCount, [&](const UInt8* p, std::size_t first, std::size_t length) {
        std::memset(indices + first, map->Find(p[0], p[1], p[2]), length);
    });
    return indices;
}
