// Huffman tables made for the picture being compressed, in one pass over the pixels.
//
// libjpeg's own way to optimise the tables (optimize_coding) keeps every quantised coefficient
// of the picture in a full-picture buffer, counts the symbols in a second pass over it and codes
// the picture in a third. This coder rides on libjpeg's single-pass pipeline instead: as each
// MCU leaves the DCT it is turned into its Huffman symbols at once (the zero runs found from a
// bit mask of the non-zero coefficients), the symbols are counted and kept in a compact list,
// and once the picture is through, the tables are made from the counts, the frame and scan
// headers are written with them and the list is coded. The file is the one libjpeg writes with
// optimize_coding, byte for byte, without the coefficient buffer and the counting pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio> // jpeglib.h uses FILE

#include <jpeglib.h>

class JpegOptimalHuffman {
public:
    JpegOptimalHuffman() = default;
    ~JpegOptimalHuffman();
    JpegOptimalHuffman(const JpegOptimalHuffman&) = delete;
    JpegOptimalHuffman& operator=(const JpegOptimalHuffman&) = delete;

    // Takes over the entropy coding of cinfo, on which jpeg_start_compress has just run with
    // optimize_coding off, and the writing of its frame and scan headers. False, with cinfo left
    // to code with its standard tables, when the compression is not one this coder handles (not
    // sequential Huffman coding in one scan, or with restart markers). Uses cinfo->client_data.
    // The object must outlive the compression; libjpeg errors (memory running out) go through
    // cinfo's error manager.
    bool Install(j_compress_ptr cinfo);

    // Whether coders installed from now on may use AVX-512 where the processor has it (they do
    // unless told otherwise); the files are the same either way.
    static void AllowWideVectors(bool allowed);

private:
    // The MCU coder, one a way of finding a block's non-zero coefficients.
    template <std::uint64_t (*ZigzagMask)(const JCOEF*)>
    static boolean EncodeMcu(j_compress_ptr cinfo, JBLOCKROW* blocks);
    static boolean EncodeMcuPortable(j_compress_ptr cinfo, JBLOCKROW* blocks);
    static boolean EncodeMcuAvx512(j_compress_ptr cinfo, JBLOCKROW* blocks);
    static void FinishPass(j_compress_ptr cinfo);
    static void NoHeader(j_compress_ptr cinfo);

    template <std::uint64_t (*ZigzagMask)(const JCOEF*)>
    std::uint32_t* EncodeBlock(std::uint32_t* out, const JCOEF* block, int& lastDc,
                               unsigned dcIndex, unsigned acIndex);
    void Grow(j_compress_ptr cinfo);
    void MakeTables(j_compress_ptr cinfo);
    void WriteSymbols(j_compress_ptr cinfo);

    // One word a symbol: bits 0-10 the table (0-3 DC, 4-7 AC) times 256 plus the symbol, bits
    // 11-14 the number of extra bits after its code, bits 16-31 those bits.
    std::uint32_t* symbols_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::uint32_t frequencies_[8 * 256] = {};
    // The code of each symbol: the code in bits 8-31, its length in bits 0-7.
    std::uint32_t codes_[8 * 256] = {};
    int lastDc_[MAX_COMPS_IN_SCAN] = {};
    // For each block of an MCU: its component in the scan and where its DC and AC tables'
    // symbols start in frequencies_ and codes_.
    int blockComponent_[C_MAX_BLOCKS_IN_MCU] = {};
    unsigned blockDc_[C_MAX_BLOCKS_IN_MCU] = {};
    unsigned blockAc_[C_MAX_BLOCKS_IN_MCU] = {};
    void (*writeFrameHeader_)(j_compress_ptr) = nullptr;
    void (*writeScanHeader_)(j_compress_ptr) = nullptr;
};

// Makes the lengths of a Huffman code for the 256 symbols' frequencies, none longer than 16
// bits and none of all one bits (the code is one symbol short of full), as JPEG files need:
// bits[1..16] the number of codes of each length and values[] the symbols by length, then by
// value. Symbols of frequency 0 get no code. Returns the number of values.
int MakeJpegHuffmanCode(const std::uint32_t frequencies[256], UINT8 bits[17], UINT8 values[256]);
