// The scans that find where a field of a logfile line ends, several bytes
// at a time. Each kind of scan is a struct with the same static functions,
// so that a reader takes the kind as a template argument:
//
//   to_field_end(p, first, second)  the first byte from `p` that is NUL,
//                                   CR, LF, `first` or `second`
//   to_separator_or_control(p, separator)
//                                   the first byte from `p` that is
//                                   `separator` or a control byte up to CR
//                                   (NUL, tab, LF and CR among them)
//   classify(p)                     the BlockMasks of the 64 bytes from `p`:
//                                   where the spaces and the quotes stand,
//                                   each with the control bytes up to CR,
//                                   one pass over the block for every field
//                                   that ends in it
//   classify(p, constants)          the same with the bytes it compares
//                                   with made once (constants()) by a
//                                   reader that classifies many blocks
//
// The caller has put a byte that stops the scan at the end of the data; a
// scan reads up to kWidth - 1 bytes past the byte it returns, which the
// line buffer's spare bytes allow for.
//
// PortableScan, eight bytes in a 64-bit word, is built everywhere and is
// the reference; Sse2Scan (x86-64) and NeonScan (arm64) find the same byte
// 16 at a time, and Avx2Scan 32 at a time where the processor has AVX2,
// chosen at run time. NativeScan is the build's own: a build with
// VANTREL_PORTABLE defined uses the portable scans only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if !defined(VANTREL_PORTABLE) && defined(__x86_64__) && defined(__SSE2__)
#define VANTREL_SCAN_X86 1
#include <immintrin.h>
#elif !defined(VANTREL_PORTABLE) && defined(__aarch64__) && defined(__ARM_NEON) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VANTREL_SCAN_NEON 1
#include <arm_neon.h>
#endif

// The delimiters of one 64-byte block, bit i for the byte at i: a field
// of a line ends at a space, a quote or the line's end, and a control byte
// up to CR (tab, CR and LF among them) stops every field. No byte is both
// a space and a quote, so the control bytes are where both masks meet.
struct BlockMasks {
  uint64_t ends[2];  // kSpaceEnds, kQuoteEnds
  uint64_t control() const { return ends[0] & ends[1]; }
};
enum BlockEnds : uint8_t { kSpaceEnds = 0, kQuoteEnds = 1 };
inline constexpr int kBlockBytes = 64;

struct PortableScan {
  static constexpr int kWidth = 8;

  // The bytes compared with are immediates.
  struct Constants {};
  static Constants constants() { return {}; }
  static BlockMasks classify(const char* p, const Constants&) { return classify(p); }

  static BlockMasks classify(const char* p) {
    BlockMasks masks{{0, 0}};
    for (int i = 0; i < kBlockBytes / kWidth; ++i) {
      uint64_t word = load(p + i * kWidth);
      uint64_t control = bytes_below(word, '\r' + 1);
      int shift = i * kWidth;
      masks.ends[kSpaceEnds] |= byte_bits(control | equal_bytes(word, ' ')) << shift;
      masks.ends[kQuoteEnds] |= byte_bits(control | equal_bytes(word, '"')) << shift;
    }
    return masks;
  }

  static char* to_field_end(char* p, uint8_t first, uint8_t second) {
    for (;; p += kWidth) {
      uint64_t word = load(p);
      uint64_t marks = zero_bytes(word) | equal_bytes(word, '\r') | equal_bytes(word, '\n') |
                       equal_bytes(word, first) | equal_bytes(word, second);
      if (marks != 0) return p + first_marked(marks);
    }
  }

  static char* to_separator_or_control(char* p, uint8_t separator) {
    for (;; p += kWidth) {
      uint64_t word = load(p);
      uint64_t marks = bytes_below(word, '\r' + 1) | equal_bytes(word, separator);
      if (marks != 0) return p + first_marked(marks);
    }
  }

 private:
  static constexpr uint64_t kOnes = 0x0101010101010101ull;
  static constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  static constexpr uint64_t kHigh = 0x8080808080808080ull;

  static uint64_t load(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }

  // 0x80 in each byte of `word` that is zero, and nothing else. The seven
  // low bits are added apart from the top one, so no sum carries into the
  // next byte and no byte is marked for its neighbour.
  static uint64_t zero_bytes(uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); }

  static uint64_t equal_bytes(uint64_t word, uint8_t byte) { return zero_bytes(word ^ (kOnes * byte)); }

  // 0x80 in each byte below `limit` (at most 0x80), taken as unsigned.
  static uint64_t bytes_below(uint64_t word, uint8_t limit) {
    return ~(((word & kLow7) + kOnes * static_cast<uint8_t>(0x80 - limit)) | word) & kHigh;
  }

  // The marks (0x80 of a byte) as eight bits, bit i for the byte at i in
  // memory order: shifted to the low bit of each byte, each byte's bit is
  // multiplied into its own place of the top byte, where no two meet.
  static uint64_t byte_bits(uint64_t marks) {
    uint64_t low = marks >> 7;
    if constexpr (std::endian::native == std::endian::big) low = __builtin_bswap64(low);
    return (low * 0x0102040810204080ull) >> 56;
  }

  // The index of the first byte in memory order whose mark is set.
  static int first_marked(uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(marks) / 8;
    return std::countl_zero(marks) / 8;
  }
};

#if defined(VANTREL_SCAN_X86)
struct Sse2Scan {
  static constexpr int kWidth = 16;

  // The bytes compared with are read from memory as operands.
  struct Constants {};
  static Constants constants() { return {}; }
  static BlockMasks classify(const char* p, const Constants&) { return classify(p); }

  static BlockMasks classify(const char* p) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    BlockMasks masks{{0, 0}};
    for (int i = 0; i < kBlockBytes / kWidth; ++i) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * kWidth));
      __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, cr), bytes);
      int shift = i * kWidth;
      masks.ends[kSpaceEnds] |= bits(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, space))) << shift;
      masks.ends[kQuoteEnds] |= bits(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, quote))) << shift;
    }
    return masks;
  }

  static char* to_field_end(char* p, uint8_t first, uint8_t second) {
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i a = _mm_set1_epi8(static_cast<char>(first));
    const __m128i b = _mm_set1_epi8(static_cast<char>(second));
    for (;; p += kWidth) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, cr));
      __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b));
      int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ends, _mm_cmpeq_epi8(bytes, lf)), separators));
      if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
  }

  static char* to_separator_or_control(char* p, uint8_t separator) {
    const __m128i sep = _mm_set1_epi8(static_cast<char>(separator));
    const __m128i cr = _mm_set1_epi8('\r');
    for (;; p += kWidth) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, cr), bytes);
      int mask = _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(bytes, sep)));
      if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
  }

 private:
  static uint64_t bits(__m128i results) { return static_cast<uint32_t>(_mm_movemask_epi8(results)); }
};

// Only the plan's readers, compiled for AVX2 as a whole, use it.
struct Avx2Scan {
  static constexpr int kWidth = 32;

  // The compiler would otherwise make each of these again, three
  // instructions apiece, for every block: hidden from it, they are made
  // once and stay in registers.
  struct Constants {
    __m256i space, quote, cr;
  };
  [[gnu::target("avx2")]] static Constants constants() {
    Constants c{_mm256_set1_epi8(' '), _mm256_set1_epi8('"'), _mm256_set1_epi8('\r')};
    asm("" : "+x"(c.space), "+x"(c.quote), "+x"(c.cr));
    return c;
  }

  [[gnu::target("avx2")]] static BlockMasks classify(const char* p) { return classify(p, constants()); }

  [[gnu::target("avx2")]] static BlockMasks classify(const char* p, const Constants& c) {
    const __m256i space = c.space;
    const __m256i quote = c.quote;
    const __m256i cr = c.cr;
    __m256i low_half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high_half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kWidth));
    __m256i low_control = _mm256_cmpeq_epi8(_mm256_min_epu8(low_half, cr), low_half);
    __m256i high_control = _mm256_cmpeq_epi8(_mm256_min_epu8(high_half, cr), high_half);
    BlockMasks masks;
    masks.ends[kSpaceEnds] = join(_mm256_or_si256(low_control, _mm256_cmpeq_epi8(low_half, space)),
                                  _mm256_or_si256(high_control, _mm256_cmpeq_epi8(high_half, space)));
    masks.ends[kQuoteEnds] = join(_mm256_or_si256(low_control, _mm256_cmpeq_epi8(low_half, quote)),
                                  _mm256_or_si256(high_control, _mm256_cmpeq_epi8(high_half, quote)));
    return masks;
  }

  [[gnu::target("avx2")]] static char* to_separator_or_control(char* p, uint8_t separator) {
    const __m256i sep = _mm256_set1_epi8(static_cast<char>(separator));
    const __m256i cr = _mm256_set1_epi8('\r');
    for (;; p += kWidth) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, cr), bytes);
      auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(low, _mm256_cmpeq_epi8(bytes, sep))));
      if (mask != 0) return p + std::countr_zero(mask);
    }
  }

 private:
  [[gnu::target("avx2")]] static uint64_t join(__m256i low, __m256i high) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }
};

// The plan's wide readers also take the bit instructions (BMI1, BMI2)
// that every processor with AVX2 has beside it, and are chosen only where
// all three are.
inline bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

using NativeScan = Sse2Scan;
#elif defined(VANTREL_SCAN_NEON)
struct NeonScan {
  static constexpr int kWidth = 16;

  // The bytes compared with are one instruction each.
  struct Constants {};
  static Constants constants() { return {}; }
  static BlockMasks classify(const char* p, const Constants&) { return classify(p); }

  static BlockMasks classify(const char* p) {
    const uint8x16_t space = vdupq_n_u8(' ');
    const uint8x16_t quote = vdupq_n_u8('"');
    const uint8x16_t cr = vdupq_n_u8('\r');
    uint8x16_t spaces[4], quotes[4];
    for (int i = 0; i < 4; ++i) {
      uint8x16_t bytes = vld1q_u8(reinterpret_cast<const uint8_t*>(p + i * kWidth));
      uint8x16_t control = vcleq_u8(bytes, cr);
      spaces[i] = vorrq_u8(control, vceqq_u8(bytes, space));
      quotes[i] = vorrq_u8(control, vceqq_u8(bytes, quote));
    }
    return BlockMasks{{bits64(spaces), bits64(quotes)}};
  }

  static char* to_field_end(char* p, uint8_t first, uint8_t second) {
    const uint8x16_t cr = vdupq_n_u8('\r');
    const uint8x16_t lf = vdupq_n_u8('\n');
    const uint8x16_t a = vdupq_n_u8(first);
    const uint8x16_t b = vdupq_n_u8(second);
    for (;; p += kWidth) {
      uint8x16_t bytes = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
      uint8x16_t ends = vorrq_u8(vceqzq_u8(bytes), vorrq_u8(vceqq_u8(bytes, cr), vceqq_u8(bytes, lf)));
      uint64_t marks = nibble_marks(vorrq_u8(ends, vorrq_u8(vceqq_u8(bytes, a), vceqq_u8(bytes, b))));
      if (marks != 0) return p + std::countr_zero(marks) / 4;
    }
  }

  static char* to_separator_or_control(char* p, uint8_t separator) {
    const uint8x16_t sep = vdupq_n_u8(separator);
    const uint8x16_t cr = vdupq_n_u8('\r');
    for (;; p += kWidth) {
      uint8x16_t bytes = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
      uint64_t marks = nibble_marks(vorrq_u8(vcleq_u8(bytes, cr), vceqq_u8(bytes, sep)));
      if (marks != 0) return p + std::countr_zero(marks) / 4;
    }
  }

 private:
  // NEON has no byte mask: the 16 results (each 0 or 0xFF) are narrowed to
  // four bits each, byte i to bits 4i to 4i + 3 of one word.
  static uint64_t nibble_marks(uint8x16_t results) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(results), 4)), 0);
  }

  // Four blocks of 16 results as one bit each: every result keeps the one
  // bit of its place in its group of eight, and three rounds of pairwise
  // adds gather the 64 bytes into eight, the first in the lowest.
  static uint64_t bits64(const uint8x16_t (&results)[4]) {
    static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weights = vld1q_u8(kWeights);
    uint8x16_t a = vandq_u8(results[0], weights);
    uint8x16_t b = vandq_u8(results[1], weights);
    uint8x16_t c = vandq_u8(results[2], weights);
    uint8x16_t d = vandq_u8(results[3], weights);
    uint8x16_t sum = vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d));
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
  }
};

using NativeScan = NeonScan;
#else
using NativeScan = PortableScan;
#endif
