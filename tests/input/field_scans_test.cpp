#include "input/field_scans.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <type_traits>

#include "input/stop_table.h"

namespace {

// What each scan must find, byte by byte.
bool ends_field(uint8_t byte, uint8_t first, uint8_t second) {
  return byte == '\0' || byte == '\r' || byte == '\n' || byte == first || byte == second;
}

bool separates_or_controls(uint8_t byte, uint8_t separator) { return byte <= '\r' || byte == separator; }

// A line's bytes with room after them for the scans' reads past the end.
struct Line {
  explicit Line(std::string text) : bytes(std::move(text)) { bytes.append(64, 'x'); }
  char* at(std::size_t i) { return bytes.data() + i; }
  std::string bytes;
};

// `x` up to `end`, where a LF ends every scan.
Line filler(std::size_t end) { return Line(std::string(end, 'x') + "\n"); }

template <typename Scan>
constexpr std::size_t kSpan = 2 * Scan::kWidth + 1;  // every place in two blocks and the next

// The separators the items pass: one byte twice, or space and tab; a byte
// above 0x7F among them, as a signed char it would be below CR.
struct Separators {
  uint8_t first, second;
};
constexpr Separators kSeparators[] = {{',', ','}, {' ', '\t'}, {'"', '"'}, {0xE9, 0xE9}, {0x8D, 0x8D}};

template <typename Scan>
class FieldEndScan : public ::testing::Test {};

template <typename Scan>
class ControlScan : public ::testing::Test {};

using FieldEndKinds = ::testing::Types<PortableScan
#if defined(VANTREL_SCAN_X86)
                                       ,
                                       Sse2Scan
#elif defined(VANTREL_SCAN_NEON)
                                       ,
                                       NeonScan
#endif
                                       >;
using ControlKinds = ::testing::Types<PortableScan
#if defined(VANTREL_SCAN_X86)
                                      ,
                                      Sse2Scan, Avx2Scan
#elif defined(VANTREL_SCAN_NEON)
                                      ,
                                      NeonScan
#endif
                                      >;
TYPED_TEST_SUITE(FieldEndScan, FieldEndKinds);
TYPED_TEST_SUITE(ControlScan, ControlKinds);

template <typename Scan>
bool runs_here() {
#if defined(VANTREL_SCAN_X86)
  if constexpr (std::is_same_v<Scan, Avx2Scan>) return has_avx2();
#endif
  return true;
}

// Every byte value at every place of two blocks and the first of a third:
// the scan stops there exactly when the byte ends the field, else at the
// sentinel after them.
TYPED_TEST(FieldEndScan, StopsAtEveryByteThatEndsAFieldAndAtNoOther) {
  constexpr std::size_t kEnd = kSpan<TypeParam>;
  for (Separators s : kSeparators) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t at = 0; at < kEnd; ++at) {
        Line line = filler(kEnd);
        line.bytes[at] = static_cast<char>(byte);
        std::size_t expected = ends_field(static_cast<uint8_t>(byte), s.first, s.second) ? at : kEnd;
        ASSERT_EQ(TypeParam::to_field_end(line.at(0), s.first, s.second) - line.at(0), expected)
            << "byte " << byte << " at " << at << ", separators " << int{s.first} << " " << int{s.second};
      }
    }
  }
}

TYPED_TEST(ControlScan, StopsAtTheSeparatorAndEveryControlByteUpToCrAndAtNoOther) {
  if (!runs_here<TypeParam>()) GTEST_SKIP() << "the processor lacks this scan's instructions";
  constexpr std::size_t kEnd = kSpan<TypeParam>;
  for (Separators s : kSeparators) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t at = 0; at < kEnd; ++at) {
        Line line = filler(kEnd);
        line.bytes[at] = static_cast<char>(byte);
        std::size_t expected = separates_or_controls(static_cast<uint8_t>(byte), s.first) ? at : kEnd;
        ASSERT_EQ(TypeParam::to_separator_or_control(line.at(0), s.first) - line.at(0), expected)
            << "byte " << byte << " at " << at << ", separator " << int{s.first};
      }
    }
  }
}

// Word-wide tests of bytes can mark a byte for what its neighbour holds (a
// carry or borrow between bytes): no pair of bytes that end nothing stops a
// scan, inside a block or across the boundary of two.
template <typename Scan, typename Stops, typename Run>
void expect_no_pair_stops(Stops&& stops, Run&& run) {
  for (std::size_t at : {std::size_t{3}, std::size_t{Scan::kWidth - 1}}) {
    Line line = filler(kSpan<Scan>);
    for (int a = 0; a < 256; ++a) {
      if (stops(static_cast<uint8_t>(a))) continue;
      for (int b = 0; b < 256; ++b) {
        if (stops(static_cast<uint8_t>(b))) continue;
        line.bytes[at] = static_cast<char>(a);
        line.bytes[at + 1] = static_cast<char>(b);
        ASSERT_EQ(run(line.at(0)) - line.at(0), kSpan<Scan>) << "bytes " << a << " " << b << " at " << at;
      }
    }
  }
}

TYPED_TEST(FieldEndScan, NoPairOfOtherBytesStopsIt) {
  expect_no_pair_stops<TypeParam>([](uint8_t byte) { return ends_field(byte, ' ', '\t'); },
                                  [](char* p) { return TypeParam::to_field_end(p, ' ', '\t'); });
}

TYPED_TEST(ControlScan, NoPairOfOtherBytesStopsIt) {
  if (!runs_here<TypeParam>()) GTEST_SKIP() << "the processor lacks this scan's instructions";
  expect_no_pair_stops<TypeParam>([](uint8_t byte) { return separates_or_controls(byte, '"'); },
                                  [](char* p) { return TypeParam::to_separator_or_control(p, '"'); });
}

// Where the masks of a block must have their bits, byte by byte.
uint64_t expected_bits(const std::string& block, uint8_t delimiter) {
  uint64_t bits = 0;
  for (int i = 0; i < kBlockBytes; ++i) {
    auto byte = static_cast<uint8_t>(block[static_cast<std::size_t>(i)]);
    if (byte <= '\r' || byte == delimiter) bits |= uint64_t{1} << i;
  }
  return bits;
}

// Every byte value at every place of a block, among bytes that mark
// nothing and beside bytes that each mark one mask: each mask has a bit
// exactly where its delimiter or a control byte up to CR stands, and the
// control bytes are where both meet.
TYPED_TEST(ControlScan, ClassifiesEveryByteOfABlockAndNoOther) {
  if (!runs_here<TypeParam>()) GTEST_SKIP() << "the processor lacks this scan's instructions";
  for (const char* around : {"x", " \"", "\x7f\x80\xff\x0e"}) {
    std::string base;
    while (base.size() < kBlockBytes) base += around;
    base.resize(kBlockBytes);
    for (int byte = 0; byte < 256; ++byte) {
      for (int at = 0; at < kBlockBytes; ++at) {
        std::string block = base;
        block[static_cast<std::size_t>(at)] = static_cast<char>(byte);
        BlockMasks masks = TypeParam::classify(block.data());
        ASSERT_EQ(masks.ends[kSpaceEnds], expected_bits(block, ' ')) << "byte " << byte << " at " << at;
        ASSERT_EQ(masks.ends[kQuoteEnds], expected_bits(block, '"')) << "byte " << byte << " at " << at;
        ASSERT_EQ(masks.control(), expected_bits(block, '\r')) << "byte " << byte << " at " << at;
      }
    }
  }
}

// The field scan of the items finds its separators itself: the stop table
// holds only NUL, CR and LF while a plain field is read.
TEST(FieldScans, TheItemsFieldScanStopsAtSeparatorsTheStopTableLacks) {
  StopTable table;
  ASSERT_FALSE(stops_at(table, ','));
  ASSERT_FALSE(stops_at(table, '\t'));
  struct Case {
    const char* text;
    uint8_t first, second;
    std::ptrdiff_t stop;
  };
  const Case cases[] = {
      {"a,b\n", ',', ',', 1},
      {"host ident\n", ' ', '\t', 4},
      {"host\tident\n", ' ', '\t', 4},
      {"no separator\r\n", ',', ',', 12},
  };
  for (const Case& c : cases) {
    Line line(c.text);
    EXPECT_EQ(scan_to_field_end(line.at(0), c.first, c.second) - line.at(0), c.stop) << c.text;
  }
}

}  // namespace
