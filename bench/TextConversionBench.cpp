// Time of the text conversions every path, preference key and message goes through, each beside
// glibc's iconv doing the same conversion on the same 1 MiB of text. Run:
//   cmake --build --preset default --target text_conversion_bench
//   build/default/bench/text_conversion_bench
#include "foundation/CFStringUtils.h"
#include "platform/text/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>

namespace {

constexpr std::size_t kBytes = 1 << 20;

std::string MacRomanText() {
    std::string s;
    s.reserve(kBytes);
    for (std::size_t i = 0; s.size() < kBytes; ++i) {
        // Every seventh byte comes from the upper half, the others are lower-case letters: i = 1
        // gives 'b', i = 7 gives 0x87. As 7 and 128 share no factor, all values from 0x80 to 0xFF
        // occur.
        s.push_back(static_cast<char>(i % 7 == 0 ? 0x80 + (i % 128) : 'a' + (i % 26)));
    }
    return s;
}

std::string Utf8Text() {
    // Latin, Cyrillic and an emoji, as file names mix them.
    const std::string piece =
        "Capture \xC3\xA9t\xC3\xA9 \xD0\xA1\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA "
        "\xF0\x9F\x93\xB7 ";
    std::string s;
    // Only whole pieces are added, so the text never ends inside a multi-byte sequence. A piece is
    // 32 bytes, so 32768 of them make exactly 1 MiB.
    while (s.size() < kBytes) {
        s += piece;
    }
    return s;
}

void Ours(benchmark::State& state, const std::string& input, TextEncoding encoding) {
    std::u16string out;
    for (auto _ : state) {
        text::DecodeText(reinterpret_cast<const UInt8*>(input.data()), input.size(), encoding,
                         false, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts input bytes, as in Iconv, so the two results compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void Iconv(benchmark::State& state, const std::string& input, const char* from) {
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert this encoding");
        return;
    }
    // Neither a MacRoman nor a UTF-8 byte yields more than two bytes of UTF-16, so four per input
    // byte plus 16 cannot run out.
    std::string out(input.size() * 4 + 16, '\0');
    for (auto _ : state) {
        // Null buffers put the descriptor back into its initial state, so each iteration starts
        // alike.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances the pointers and lowers the counts it is given, so all four are set anew
        // for each pass.
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_MacRomanToUtf16(benchmark::State& state) {
    // Built on the first call and kept, since the library may call a benchmark function several
    // times while it settles the iteration count.
    static const std::string input = MacRomanText();
    Ours(state, input, kTextEncodingMacRoman);
}
void BM_MacRomanToUtf16_iconv(benchmark::State& state) {
    static const std::string input = MacRomanText();
    Iconv(state, input, "MACINTOSH");
}
void BM_Utf8ToUtf16(benchmark::State& state) {
    static const std::string input = Utf8Text();
    Ours(state, input, CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF8Format));
}
void BM_Utf8ToUtf16_iconv(benchmark::State& state) {
    static const std::string input = Utf8Text();
    Iconv(state, input, "UTF-8");
}

// The program's own round trip: wide text to a CFString (through UTF-32LE) and back.
void BM_WideThroughCFString(benchmark::State& state) {
    static const WideString wide = Utf8ToWide(Utf8Text());
    for (auto _ : state) {
        CFStringHolder holder(wide);
        WideString back = holder.ToWide();
        benchmark::DoNotOptimize(back.data());
    }
    // The rate counts four bytes per wide character, not UTF-8 bytes: a 32-byte piece has 21
    // characters and counts as 84 bytes. These figures compare with the iconv round trip below,
    // not with the decoding benchmarks above.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * 4));
}
void BM_WideThroughUtf16_iconv(benchmark::State& state) {
    static const WideString wide = Utf8ToWide(Utf8Text());
    iconv_t there = iconv_open("UTF-16LE", "UTF-32LE");
    iconv_t back = iconv_open("UTF-32LE", "UTF-16LE");
    // A character takes at most four bytes in UTF-16 as in UTF-32, so this size holds either form.
    std::string mid(wide.size() * 4 + 16, '\0');
    std::string out(wide.size() * 4 + 16, '\0');
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(wide.data()));
        std::size_t inLeft = wide.size() * 4;
        char* m = mid.data();
        std::size_t midLeft = mid.size();
        iconv(there, &in, &inLeft, &m, &midLeft);
        char* m2 = mid.data();
        // Only what the first conversion wrote is converted back: a piece fills 44 bytes of UTF-16
        // against 84 of UTF-32, so much of the buffer stays unused.
        std::size_t m2Left = mid.size() - midLeft;
        char* o = out.data();
        std::size_t outLeft = out.size();
        iconv(back, &m2, &m2Left, &o, &outLeft);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(there);
    iconv_close(back);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * 4));
}

} // namespace

// Benchmarks run in the order of registration, so each conversion is reported directly before its
// iconv counterpart.
BENCHMARK(BM_MacRomanToUtf16);
BENCHMARK(BM_MacRomanToUtf16_iconv);
BENCHMARK(BM_Utf8ToUtf16);
BENCHMARK(BM_Utf8ToUtf16_iconv);
BENCHMARK(BM_WideThroughCFString);
BENCHMARK(BM_WideThroughUtf16_iconv);
BENCHMARK_MAIN();
