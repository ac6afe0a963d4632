/*
 * Checks the block pool, the fatal allocation wrapper and set_owned_string. A pool hands out
 * memory from the front of its newest block; carve_start and carve_end bracket the latest carve,
 * which pool_undo takes back. pool_mark and pool_reset do the same for a whole run of carves, and
 * a reset may move the mark, so the same PoolMark has to be passed each time.
 */
#include "base/mem_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

int block_count(const MemPool& pool) {
  int count = 0;
  for (const PoolBlock* node = pool.blocks; node != nullptr; node = node->next) ++count;
  return count;
}

TEST(PoolCarve, RoundsEachCarveUpToTheAlignment) {
  MemPool records;
  pool_init(records, 8);
  char* first = static_cast<char*>(pool_carve(records, 1));
  char* second = static_cast<char*>(pool_carve(records, 1));
  // Alignment 8 makes a 1-byte carve take 8 bytes, while alignment 1 below leaves 5 bytes at 5.
  EXPECT_EQ(second - first, 8);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 8, 0u);

  MemPool strings;
  pool_init(strings, 1);
  first = static_cast<char*>(pool_carve(strings, 5));
  second = static_cast<char*>(pool_carve(strings, 5));
  EXPECT_EQ(second - first, 5);
}

TEST(PoolCarve, ACarveThatDoesNotFitTakesAFreshBlockAndAbandonsTheTail) {
  MemPool pool;
  pool_init(pool, 1);
  char* tiny = static_cast<char*>(pool_carve(pool, 1));
  // One byte is already gone, so a full block's worth no longer fits and a second block is taken.
  // That one is then full, which sends the next 10 bytes to a third.
  char* whole = static_cast<char*>(pool_carve(pool, kPoolBlockSize));
  EXPECT_EQ(block_count(pool), 2);
  EXPECT_NE(whole, tiny + 1);
  EXPECT_EQ(pool.block_end, whole + kPoolBlockSize);
  // The first block still has room for this, but it is never used again.
  char* after = static_cast<char*>(pool_carve(pool, 10));
  EXPECT_EQ(block_count(pool), 3);
  EXPECT_EQ(pool.carve_start, after);
  EXPECT_EQ(pool.carve_end, after + 10);
}

TEST(PoolCarve, AnExactFitStaysInTheBlock) {
  MemPool pool;
  pool_init(pool, 1);
  char* head = static_cast<char*>(pool_carve(pool, kPoolBlockSize - 10));
  char* tail = static_cast<char*>(pool_carve(pool, 10));
  EXPECT_EQ(tail, head + kPoolBlockSize - 10);
  EXPECT_EQ(block_count(pool), 1);
}

TEST(PoolUndo, TheNextCarveReusesTheUndoneSpace) {
  MemPool pool;
  pool_init(pool, 1);
  pool_carve(pool, 3);
  char* name = pool_copy(pool, "index.html", 10);
  EXPECT_STREQ(name, "index.html");
  EXPECT_EQ(pool.carve_start, name);
  EXPECT_EQ(pool.carve_end, name + 11);
  pool_undo(pool);
  // The new carve may be larger than the undone one, as 20 bytes over 11 here.
  EXPECT_EQ(pool_carve(pool, 20), name);
}

TEST(Xalloc, ExhaustionIsFatal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts on an impossible size instead of failing";
#else
  EXPECT_EXIT(xalloc(SIZE_MAX / 2), ::testing::ExitedWithCode(1), "Ran out of memory: cannot continue: exiting");
#endif
}

// A string or a table that cannot grow ends the run the same way, not with
// an uncaught exception.
TEST(Xalloc, ExhaustionInACxxAllocationIsFatalToo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts on an impossible size instead of failing";
#else
  EXPECT_EXIT(
      {
        catch_memory_exhaustion();
        std::string huge;
        huge.reserve(SIZE_MAX / 4);
      },
      ::testing::ExitedWithCode(1), "Ran out of memory: cannot continue: exiting");
#endif
}

TEST(SetOwnedString, CopiesEvenFromItsOwnOldValue) {
  char* field = nullptr;
  set_owned_string(&field, "/var/log/access.log");
  // The argument points into the string being replaced, so the copy has to be made before the old
  // value is freed. Skipping the 5 characters of /var/ leaves log/access.log.
  set_owned_string(&field, field + 5);
  EXPECT_STREQ(field, "log/access.log");
  set_owned_string(&field, nullptr);
  EXPECT_EQ(field, nullptr);
}

}  // namespace

namespace {

TEST(PoolReset, GivesBackEverythingSinceTheMarkAndStaysFlat) {
  MemPool pool;
  pool_init(pool, 1);
  pool_carve(pool, 100);
  PoolMark mark = pool_mark(pool);
  char* first_line = static_cast<char*>(pool_carve(pool, 10));
  pool_carve(pool, 20);
  pool_reset(pool, mark);
  EXPECT_EQ(static_cast<char*>(pool_carve(pool, 5)), first_line);

  // A line that needs a fresh block moves the mark to that block's start;
  // from then on every line starts there and no block is added.
  pool_reset(pool, mark);
  // 100 bytes lie before the mark, so a carve of the block size less 50 cannot fit behind them.
  char* big = static_cast<char*>(pool_carve(pool, kPoolBlockSize - 50));
  EXPECT_EQ(block_count(pool), 2);
  for (int line = 0; line < 1000; ++line) {
    pool_reset(pool, mark);
    // If the mark had stayed behind the 100 bytes, each round would need a further block.
    EXPECT_EQ(static_cast<char*>(pool_carve(pool, kPoolBlockSize - 50)), big);
  }
  EXPECT_EQ(block_count(pool), 2);
}

TEST(PoolReset, AMarkOfAnUnusedPoolResetsToItsFirstBlock) {
  MemPool pool;
  pool_init(pool, 1);
  PoolMark mark = pool_mark(pool);
  // The mark was taken before the first carve; a reset with nothing to give back must leave the
  // pool usable.
  pool_reset(pool, mark);
  char* first = static_cast<char*>(pool_carve(pool, 10));
  pool_reset(pool, mark);
  EXPECT_EQ(static_cast<char*>(pool_carve(pool, 10)), first);
  EXPECT_EQ(block_count(pool), 1);
}

}  // namespace
