#include "imaging/JpegOptimalHuffman.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>
#include <utility>
#include <vector>

#include <sys/mman.h>

// The interfaces libjpeg offers to programs that bring modules of their own.
#include <jerror.h>
#include <jpegint.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

static_assert(sizeof(JCOEF) == 2, "the non-zero mask reads coefficients as 16-bit lanes");

// The natural (row by row) position of each coefficient in zigzag order.
constexpr std::array<std::uint8_t, 64> kNaturalOfZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr std::array<std::uint8_t, 64> kZigzagOfNatural = [] {
    std::array<std::uint8_t, 64> inverse{};
    for (std::uint8_t k = 0; k < 64; ++k)
        inverse[kNaturalOfZigzag[k]] = k;
    return inverse;
}();

constexpr int kAcTables = 4; // the first AC table's place among the eight
// A block gives at most a DC symbol, 63 AC symbols and an end of block.
constexpr std::size_t kMostSymbolsABlock = 65;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Room for the symbols: an anonymous mapping rather than the heap, so that it grows in place where
// it can (mremap) and, once it is 2 MB or more, is backed by 2 MB pages where the kernel allows
// them. A fresh process then fills a capture's symbols with a page fault every 2 MB instead of
// every 4 KB, which on a virtual machine costs more than the coding itself; a small picture keeps
// 4 KB pages, so that it does not clear a 2 MB page for a few symbols. The size is rounded up to
// whole pages. Null when the mapping fails.
void* MapSymbols(std::size_t& bytes) {
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (bytes < kHugePage) {
        bytes = (bytes + 4095) & ~std::size_t(4095);
        void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, kFlags, -1, 0);
        return room == MAP_FAILED ? nullptr : room;
    }
    bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    // 2 MB more than needed, trimmed to a stretch that starts on a 2 MB boundary.
    void* start = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, kFlags, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (address + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::size_t head = aligned - address; // under 2 MB
    if (head)
        ::munmap(start, head);
    ::munmap(reinterpret_cast<void*>(aligned + bytes), kHugePage - head);
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline int BitLength(unsigned magnitude) {
    return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// The bits that follow a coefficient's symbol: the value itself when positive, its one's
// complement when negative, in `length` bits.
inline std::uint32_t ExtraBits(int value, int length) {
    const int bits = value < 0 ? value - 1 : value;
    return std::uint32_t(bits) & ((1u << length) - 1);
}

// Bit k set where the coefficient at zigzag place k is not zero: the mask of the natural order
// (SSE2 where there is SSE2), its bits moved to their zigzag places one by one.
inline std::uint64_t ZigzagMask(const JCOEF* block) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
        const __m128i packed = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        zeros |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(packed))) << (16 * i);
    }
    std::uint64_t natural = ~zeros;
#else
    std::uint64_t natural = 0;
    for (int n = 0; n < 64; ++n)
        natural |= std::uint64_t(block[n] != 0) << n;
#endif
    std::uint64_t zigzag = 0;
    while (natural) {
        zigzag |= std::uint64_t(1) << kZigzagOfNatural[unsigned(__builtin_ctzll(natural))];
        natural &= natural - 1;
    }
    return zigzag;
}

#if defined(__x86_64__)
// The same with AVX-512: the coefficients put in zigzag order by two word permutations, then
// tested against zero, with no loop over them.
__attribute__((target("avx512bw"))) inline std::uint64_t ZigzagMaskAvx512(const JCOEF* block) {
    alignas(64) static constexpr std::array<std::uint16_t, 64> kOrder = [] {
        std::array<std::uint16_t, 64> order{};
        for (std::size_t k = 0; k < 64; ++k)
            order[k] = kNaturalOfZigzag[k];
        return order;
    }();
    const __m512i low = _mm512_loadu_si512(block);
    const __m512i high = _mm512_loadu_si512(block + 32);
    const __m512i first = _mm512_permutex2var_epi16(low, _mm512_load_si512(kOrder.data()), high);
    const __m512i second =
        _mm512_permutex2var_epi16(low, _mm512_load_si512(kOrder.data() + 32), high);
    return std::uint64_t(_mm512_test_epi16_mask(first, first)) |
           std::uint64_t(_mm512_test_epi16_mask(second, second)) << 32;
}
#endif

bool g_wideVectors = true;

// Puts a 64-bit piece of the coded data out, a zero byte after every 0xFF byte.
inline UINT8* PutWord(UINT8* out, std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const std::uint64_t inverted = ~word;
    if (((inverted - kOnes) & ~inverted & kHighs) == 0) {
        const std::uint64_t bigEndian = __builtin_bswap64(word);
        std::memcpy(out, &bigEndian, 8);
        return out + 8;
    }
    for (int shift = 56; shift >= 0; shift -= 8) {
        const UINT8 byte = UINT8(word >> shift);
        *out++ = byte;
        if (byte == 0xFF)
            *out++ = 0;
    }
    return out;
}

// Hands the bytes [begin, end) to the compressor's destination.
void PutBytes(j_compress_ptr cinfo, const UINT8* begin, const UINT8* end) {
    jpeg_destination_mgr* dest = cinfo->dest;
    while (begin < end) {
        if (dest->free_in_buffer == 0 && !(*dest->empty_output_buffer)(cinfo))
            ERREXIT(cinfo, JERR_CANT_SUSPEND);
        const std::size_t n = std::min<std::size_t>(dest->free_in_buffer, std::size_t(end - begin));
        std::memcpy(dest->next_output_byte, begin, n);
        dest->next_output_byte += n;
        dest->free_in_buffer -= n;
        begin += n;
    }
}

} // namespace

int MakeJpegHuffmanCode(const std::uint32_t frequencies[256], UINT8 bits[17], UINT8 values[256]) {
    // Symbol 256 stands for the one code point kept free, so that no code is all one bits: it
    // has the least frequency of all and, being the last symbol, goes to the longest code.
    constexpr int kSymbols = 257;
    std::uint32_t frequency[kSymbols];
    std::memcpy(frequency, frequencies, 256 * sizeof(std::uint32_t));
    frequency[256] = 1;
    int codeSize[kSymbols] = {};
    int next[kSymbols];
    std::fill(next, next + kSymbols, -1);

    // The two least frequent trees are joined until one is left; of equal frequencies the tree
    // of the higher symbol is taken first. Each tree is named by its first symbol, its symbols
    // chained through next[].
    using Tree = std::pair<std::uint64_t, int>; // frequency, then the higher symbol first
    auto later = [](const Tree& a, const Tree& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    std::priority_queue<Tree, std::vector<Tree>, decltype(later)> trees(later);
    for (int s = 0; s < kSymbols; ++s)
        if (frequency[s])
            trees.push({frequency[s], s});
    while (trees.size() > 1) {
        const Tree first = trees.top();
        trees.pop();
        const Tree second = trees.top();
        trees.pop();
        int s = first.second;
        ++codeSize[s];
        while (next[s] >= 0) {
            s = next[s];
            ++codeSize[s];
        }
        next[s] = second.second;
        for (s = second.second; s >= 0; s = next[s])
            ++codeSize[s];
        trees.push({first.first + second.first, first.second});
    }

    // The number of codes of each length, then those longer than 16 bits moved up: two codes
    // of the longest length become one a bit shorter and the place of a shorter code is split.
    int longest = 0;
    for (int s = 0; s < kSymbols; ++s)
        longest = std::max(longest, codeSize[s]);
    std::vector<int> count(std::size_t(std::max(longest, 16)) + 1, 0);
    for (int s = 0; s < kSymbols; ++s)
        if (codeSize[s])
            ++count[std::size_t(codeSize[s])];
    for (int length = longest; length > 16; --length) {
        while (count[std::size_t(length)] > 0) {
            int shorter = length - 2;
            while (count[std::size_t(shorter)] == 0)
                --shorter;
            count[std::size_t(length)] -= 2;
            ++count[std::size_t(length) - 1];
            count[std::size_t(shorter) + 1] += 2;
            --count[std::size_t(shorter)];
        }
    }
    // The free code point is the last code of the longest length left.
    int length = 16;
    while (count[std::size_t(length)] == 0)
        --length;
    --count[std::size_t(length)];

    bits[0] = 0;
    for (int l = 1; l <= 16; ++l)
        bits[l] = UINT8(count[std::size_t(l)]);
    // The symbols by the length their tree gave them, then by value.
    int n = 0;
    for (int l = 1; l <= longest; ++l)
        for (int s = 0; s < 256; ++s)
            if (codeSize[s] == l)
                values[n++] = UINT8(s);
    return n;
}

void JpegOptimalHuffman::AllowWideVectors(bool allowed) {
    g_wideVectors = allowed;
}

JpegOptimalHuffman::~JpegOptimalHuffman() {
    if (symbols_)
        ::munmap(symbols_, capacity_ * sizeof(std::uint32_t));
}

bool JpegOptimalHuffman::Install(j_compress_ptr cinfo) {
    if (cinfo->optimize_coding || cinfo->arith_code || cinfo->progressive_mode ||
        cinfo->num_scans != 1 || cinfo->restart_interval != 0 || cinfo->restart_in_rows != 0 ||
        cinfo->data_precision != 8 || !cinfo->entropy || !cinfo->marker)
        return false;
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const int component = cinfo->MCU_membership[b];
        const jpeg_component_info* info = cinfo->cur_comp_info[component];
        blockComponent_[b] = component;
        blockDc_[b] = unsigned(info->dc_tbl_no) * 256;
        blockAc_[b] = unsigned(kAcTables + info->ac_tbl_no) * 256;
    }
    cinfo->client_data = this;
#if defined(__x86_64__)
    cinfo->entropy->encode_mcu =
        g_wideVectors && __builtin_cpu_supports("avx512bw") ? EncodeMcuAvx512 : EncodeMcuPortable;
#else
    cinfo->entropy->encode_mcu = EncodeMcuPortable;
#endif
    cinfo->entropy->finish_pass = FinishPass;
    // The headers carry the tables, so they wait until the tables are made.
    writeFrameHeader_ = cinfo->marker->write_frame_header;
    writeScanHeader_ = cinfo->marker->write_scan_header;
    cinfo->marker->write_frame_header = NoHeader;
    cinfo->marker->write_scan_header = NoHeader;
    // A first guess at the symbols' room: sixteen a block, more than most pictures need (it is
    // only reserved; what is not filled costs no memory).
    std::size_t blocks = 0;
    for (int c = 0; c < cinfo->comps_in_scan; ++c)
        blocks += std::size_t(cinfo->cur_comp_info[c]->width_in_blocks) *
                  cinfo->cur_comp_info[c]->height_in_blocks;
    std::size_t bytes = (blocks + 64) * 16 * sizeof(std::uint32_t);
    symbols_ = static_cast<std::uint32_t*>(MapSymbols(bytes));
    if (!symbols_)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    capacity_ = bytes / sizeof(std::uint32_t);
    return true;
}

void JpegOptimalHuffman::NoHeader(j_compress_ptr) {}

void JpegOptimalHuffman::Grow(j_compress_ptr cinfo) {
    const std::size_t bytes = capacity_ * sizeof(std::uint32_t);
    void* bigger = ::mremap(symbols_, bytes, bytes * 2, MREMAP_MAYMOVE);
    if (bigger == MAP_FAILED)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    if (bytes * 2 >= kHugePage)
        ::madvise(bigger, bytes * 2, MADV_HUGEPAGE);
    symbols_ = static_cast<std::uint32_t*>(bigger);
    capacity_ *= 2;
}

boolean JpegOptimalHuffman::EncodeMcuPortable(j_compress_ptr cinfo, JBLOCKROW* blocks) {
    return EncodeMcu<ZigzagMask>(cinfo, blocks);
}

#if defined(__x86_64__)
// Compiled for AVX-512 as a whole, so that the mask is worked out inline.
__attribute__((target("avx512bw"), flatten)) boolean
JpegOptimalHuffman::EncodeMcuAvx512(j_compress_ptr cinfo, JBLOCKROW* blocks) {
    return EncodeMcu<ZigzagMaskAvx512>(cinfo, blocks);
}
#endif

template <std::uint64_t (*ZigzagMask)(const JCOEF*)>
inline boolean JpegOptimalHuffman::EncodeMcu(j_compress_ptr cinfo, JBLOCKROW* blocks) {
    auto* self = static_cast<JpegOptimalHuffman*>(cinfo->client_data);
    const int count = cinfo->blocks_in_MCU;
    while (self->capacity_ - self->count_ < std::size_t(count) * kMostSymbolsABlock)
        self->Grow(cinfo);
    std::uint32_t* out = self->symbols_ + self->count_;
    for (int b = 0; b < count; ++b)
        out = self->EncodeBlock<ZigzagMask>(out, blocks[b][0],
                                            self->lastDc_[self->blockComponent_[b]],
                                            self->blockDc_[b], self->blockAc_[b]);
    self->count_ = std::size_t(out - self->symbols_);
    return TRUE;
}

template <std::uint64_t (*ZigzagMask)(const JCOEF*)>
inline std::uint32_t* JpegOptimalHuffman::EncodeBlock(std::uint32_t* out, const JCOEF* block,
                                                      int& lastDc, unsigned dcIndex,
                                                      unsigned acIndex) {
    std::uint32_t* frequencies = frequencies_;
    auto put = [&](unsigned index, int length, std::uint32_t extra) {
        ++frequencies[index];
        *out++ = index | unsigned(length) << 11 | extra << 16;
    };

    const int diff = block[0] - lastDc;
    lastDc = block[0];
    const int dcLength = BitLength(unsigned(diff < 0 ? -diff : diff));
    put(dcIndex + unsigned(dcLength), dcLength, ExtraBits(diff, dcLength));

    // The non-zero AC coefficients in zigzag order, as a mask.
    std::uint64_t zigzag = ZigzagMask(block) & ~std::uint64_t(1);
    int last = 0; // the zigzag place of the last coefficient coded
    while (zigzag) {
        const int k = __builtin_ctzll(zigzag);
        zigzag &= zigzag - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16)
            put(acIndex + 0xF0, 0, 0);
        const int value = block[kNaturalOfZigzag[unsigned(k)]];
        const int length = BitLength(unsigned(value < 0 ? -value : value));
        put(acIndex + unsigned(run << 4 | length), length, ExtraBits(value, length));
        last = k;
    }
    if (last < 63)
        put(acIndex, 0, 0); // end of block
    return out;
}

void JpegOptimalHuffman::FinishPass(j_compress_ptr cinfo) {
    auto* self = static_cast<JpegOptimalHuffman*>(cinfo->client_data);
    self->MakeTables(cinfo);
    cinfo->marker->write_frame_header = self->writeFrameHeader_;
    cinfo->marker->write_scan_header = self->writeScanHeader_;
    (*cinfo->marker->write_frame_header)(cinfo);
    (*cinfo->marker->write_scan_header)(cinfo);
    self->WriteSymbols(cinfo);
}

void JpegOptimalHuffman::MakeTables(j_compress_ptr cinfo) {
    bool made[8] = {};
    for (int c = 0; c < cinfo->comps_in_scan; ++c) {
        const jpeg_component_info* info = cinfo->cur_comp_info[c];
        const int tables[2] = {info->dc_tbl_no, kAcTables + info->ac_tbl_no};
        for (int table : tables) {
            if (made[table])
                continue;
            made[table] = true;
            JHUFF_TBL** slot = table < kAcTables ? &cinfo->dc_huff_tbl_ptrs[table]
                                                 : &cinfo->ac_huff_tbl_ptrs[table - kAcTables];
            if (!*slot)
                *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
            JHUFF_TBL* huffman = *slot;
            std::memset(huffman->huffval, 0, sizeof huffman->huffval);
            MakeJpegHuffmanCode(frequencies_ + table * 256, huffman->bits, huffman->huffval);
            huffman->sent_table = FALSE;
            // The canonical codes: of each length in turn, counting up from the shorter ones'
            // last code shifted by a bit.
            std::uint32_t* codes = codes_ + table * 256;
            std::uint32_t code = 0;
            int k = 0;
            for (int length = 1; length <= 16; ++length) {
                for (int i = 0; i < huffman->bits[length]; ++i, ++k)
                    codes[huffman->huffval[k]] = code++ << 8 | std::uint32_t(length);
                code <<= 1;
            }
        }
    }
}

void JpegOptimalHuffman::WriteSymbols(j_compress_ptr cinfo) {
    constexpr std::size_t kStage = 64 * 1024;
    auto* stage = static_cast<UINT8*>(
        (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStage));
    // Room for the most one symbol puts out (eight bytes, each stuffed) and the last bytes.
    UINT8* const full = stage + kStage - 32;
    UINT8* out = stage;
    // The bits go out through a 64-bit word, filled from the top: 8 bytes at a time, stuffed.
    std::uint64_t word = 0;
    int free = 64;
    // Held in locals: the stores through `out` could otherwise change them, as far as the
    // compiler knows.
    const std::uint32_t* codes = codes_;
    const std::uint32_t* const end = symbols_ + count_;
    for (const std::uint32_t* next = symbols_; next < end; ++next) {
        const std::uint32_t symbol = *next;
        const std::uint32_t code = codes[symbol & 2047];
        const int extraLength = int(symbol >> 11 & 15);
        const int length = int(code & 0xFF) + extraLength; // at most 27
        const std::uint64_t bits = std::uint64_t(code >> 8) << extraLength | symbol >> 16;
        if (length < free) {
            word = word << length | bits;
            free -= length;
            continue;
        }
        // The word is filled with the high bits; the `rest` low ones start the next word (the
        // bits above them are shifted out before that word goes).
        const int rest = length - free;
        word = word << free | bits >> rest;
        out = PutWord(out, word);
        word = bits;
        free = 64 - rest;
        if (out >= full) {
            PutBytes(cinfo, stage, out);
            out = stage;
        }
    }
    // What is left, the last byte filled with one bits.
    int used = 64 - free;
    const int padding = (8 - used % 8) % 8;
    word = word << padding | ((std::uint64_t(1) << padding) - 1);
    used += padding;
    for (; used > 0; used -= 8) {
        const UINT8 byte = UINT8(word >> (used - 8));
        *out++ = byte;
        if (byte == 0xFF)
            *out++ = 0;
    }
    PutBytes(cinfo, stage, out);
}
