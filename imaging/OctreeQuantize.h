// Octree colour quantiser: reduces 24-bit pixels to a palette of at most 256 colours and one
// palette index per pixel. The GIF writer and the 8-bit lossless SWF bitmap use it.
#pragma once

#include <vector>

#include "platform/base/MacTypes.h"

// One palette colour: red, green, blue, then a 0 byte. Writers emit the first three bytes.
struct PaletteEntry {
    UInt8 red;
    UInt8 green;
    UInt8 blue;
    UInt8 zero;
};
static_assert(sizeof(PaletteEntry) == 4, "a palette entry is 4 bytes");

// One tree node, one cache line. Nodes live in the tree's pool and refer to their children by
// pool index; index 0 is the root, which is never anybody's child, so 0 also means "no child".
// A child's entry carries kLeafBit when that child is a leaf, so that walks over the tree know
// the leaves without reading them.
//
// A node's own pixels are the pixels it stands for itself: all of a leaf's; for a node with
// children only those no child holds (pixels whose path ended at it, or left to it when its
// leaves were pruned). The pixels of a subtree are its nodes' own pixels together; they are
// added up only where a reduction needs them, so that inserting a pixel writes one node.
struct alignas(64) OctreeNode {
    static constexpr UInt32 kLeafBit = 0x80000000u;
    static constexpr UInt32 kIndexMask = ~kLeafBit;

    UInt32 children[8] = {};
    UInt32 pixelCount = 0;
    // At most the smallest pixel count of a leaf, a node without children or a node of leaves
    // in this subtree: the smallest threshold at which reducing it changes anything. Exact for
    // the subtrees the last reduction walked; lower (never higher) where pixels arrived since,
    // which only costs a walk that changes nothing.
    UInt32 leastReducible = 0;
    // Sums of the own pixels' third, second and first bytes. 64 bits wide, so that a large image
    // of bright colours cannot overflow them.
    UInt64 sum1 = 0;
    UInt64 sum2 = 0;
    UInt64 sum3 = 0;
};
static_assert(sizeof(OctreeNode) == 64, "a tree node is one cache line");

// The working tree of one quantisation. Leaves sit at depth 7 at most: colours that agree in
// their top 7 bits share a leaf (a tree that keeps hitting its node limit makes its new leaves
// higher up). The tree owns every node and releases them all with itself.
class ColorOctree {
public:
    // Node count above which inserting reduces the tree.
    static constexpr SInt32 kNodeLimit = 65536;
    // Once the limit is crossed, the tree is reduced to this many nodes, so that the reduction
    // (a walk over the whole tree) runs once per many pixels and not for every new pixel.
    static constexpr SInt32 kNodeLowWater = kNodeLimit / 2;

    ColorOctree();

    // Adds one pixel given as its third, second and first byte.
    void Insert(UInt8 a, UInt8 b, UInt8 c) { Insert(a, b, c, 1); }
    // Adds a run of equal pixels at once.
    void Insert(UInt8 a, UInt8 b, UInt8 c, UInt32 times);
    // Collapses nodes whose children are all leaves and whose subtree holds at most threshold
    // pixels, and prunes leaves of at most threshold pixels into their first sibling's chain.
    // Subtrees whose every node holds more than threshold pixels are not walked: nothing in
    // them would change.
    void Reduce(UInt32 threshold);
    // Reduces the tree to at most maxColours leaves and writes the palette in depth-first child
    // order; pixelCounts receives one count per entry. Returns the number of entries.
    UInt32 BuildPalette(PaletteEntry* palette, UInt32* pixelCounts, UInt32 maxColours);

    SInt32 GetNodeCount() const { return nodeCount_; }
    SInt32 GetLeafCount() const { return leafCount_; }
    // A node (by pool index) with the pixel count and sums of its whole subtree, added up here.
    OctreeNode GetNode(UInt32 index);

private:
    // A pixel run waiting to be added to the node that owns it.
    struct Pending {
        UInt32 node;
        UInt32 times;
        UInt8 a, b, c;
    };
    static constexpr unsigned kPendingSize = 32;

    // Adds the waiting runs to their nodes; done before anything reads a count or a sum.
    void ApplyPending();
    OctreeNode Subtree(UInt32 index) const;
    // A new node's child entry (its index, with kLeafBit for a leaf).
    UInt32 NewNode(bool leaf);
    // Releases a node (given by its child entry) and its whole subtree back to the pool.
    void DeleteNode(UInt32 entry);
    // Reduce below the root, for a node with children; true when the node became a leaf.
    bool ReduceNode(UInt32 node, UInt32 threshold);
    UInt32 FillPalette(UInt32 entry, PaletteEntry* palette, UInt32* pixelCounts,
                       UInt32 remaining) const;
    // Brings the node count down to the low-water mark after the limit was crossed. Each round
    // picks the threshold that prunes about as many leaves as nodes must go, instead of trying
    // the thresholds 1, 2, 3 and so on, each of which would walk the whole tree.
    void ReduceBelowLimit();
    // Appends the pixel counts of the leaves and of the nodes left without children.
    void CollectReducibleCounts(std::vector<UInt32>& counts);

    std::vector<OctreeNode> nodes_;
    std::vector<UInt32> free_;
    std::vector<UInt32> scratch_;
    Pending pending_[kPendingSize];
    unsigned pendingCount_ = 0;
    bool rootLeaf_ = false;
    // The threshold of the last reduction made while inserting.
    UInt32 insertThreshold_ = 0;
    // Pixels inserted since the last reduction, and the bit mask of the level whose new nodes
    // are leaves: 2 gives leaves at depth 7, each doubling one level higher.
    static constexpr unsigned kShallowestLeafMask = 0x10;
    UInt64 pixelsSinceReduction_ = 0;
    unsigned leafMask_ = 2;
    SInt32 nodeCount_ = 1;
    SInt32 leafCount_ = 0;
};

// Index of the palette entry nearest to r, g, b (squared distance; ties keep the earlier entry).
// Each value is clamped to 0..255 first.
UInt8 FindNearestColor(const PaletteEntry* palette, UInt32 count, int r, int g, int b);

// Quantises width x height pixels of 3 bytes each (no row padding; bitsPerPixel is not consulted)
// to at most maxColours (1..256) colours. Fills palette and count and returns a new[] array of
// width x height palette indices owned by the caller; null when an argument is out of range or
// the index array cannot be allocated.
UInt8* OctreeQuantize(const UInt8* pixels, UInt32 width, UInt32 height, UInt16 bitsPerPixel,
                      UInt32 maxColours, PaletteEntry* palette, UInt32* count);
