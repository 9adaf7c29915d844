// The numerator storage counted in the heap budget.
#include <gtest/gtest.h>

#include <memory>

#include "engine/analysis/kernel.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/numerators.h"
#include "engine/memory.h"
#include "engine/session.h"

namespace {

// One block: the P polynomials of one index and one network.
constexpr std::int32_t block = 2 * polynomialRecordBytes;

// A budget of fewer than ten blocks fails at the first block that no longer fits, and the message
// names the network that wanted it. With 9 blocks that is the fifth adjoint, the tenth block; with
// 8 the fifth normal; with 7 the fourth adjoint, the eighth block.
TEST(NumeratorStorage, BlocksAlternateNormalAndAdjoint) {
  struct Case {
    int blocksOfBudget;
    NumeratorStorageResult result;
    const char* message;
  };
  // Five equations need ten blocks: normal 1, adjoint 1, normal 2, ...
  const Case cases[] = {
      {10, NumeratorStorageResult::Obtained, ""},
      {11, NumeratorStorageResult::Obtained, ""},
      {9, NumeratorStorageResult::NoAdjointMemory, "Not enough memory for the adjoint numerators"},
      {8, NumeratorStorageResult::NoNormalMemory, "Not enough memory for the normal numerators"},
      {7, NumeratorStorageResult::NoAdjointMemory, "Not enough memory for the adjoint numerators"},
      {0, NumeratorStorageResult::NoNormalMemory, "Not enough memory for the normal numerators"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.blocksOfBudget);
    // The half block on top is too small for one more block; it must neither help nor get lost.
    CountedMemory memory(k.blocksOfBudget * block + block / 2);
    PolynomialStore store(memory);
    const NumeratorStorageResult result = obtainNumeratorStorage(store, 5, 2);
    EXPECT_EQ(result, k.result);
    EXPECT_EQ(numeratorStorageMessage(result), k.message);
    if (k.result == NumeratorStorageResult::Obtained) {
      EXPECT_EQ(numeratorStorageBytes(store), 10 * block);
      EXPECT_EQ(store.normalNumerators.size(), 10u);
      EXPECT_EQ(store.adjointNumerators.size(), 10u);
      EXPECT_EQ(store.equations, 5);
      EXPECT_EQ(store.phases, 2);
    }
    // Called after failures too: whatever the store still holds then goes back, so the budget must
    // be whole after success and failure alike.
    releaseNumeratorStorage(store);
    EXPECT_EQ(memory.totalFree(), k.blocksOfBudget * block + block / 2);
  }
}

TEST(NumeratorStorage, ANewReadingReleasesTheOldStorage) {
  // Room for one storage of 5 equations and no more: the second request can succeed only if the
  // first storage is given back before new blocks are taken.
  CountedMemory memory(10 * block);
  PolynomialStore store(memory);
  ASSERT_EQ(obtainNumeratorStorage(store, 5, 2), NumeratorStorageResult::Obtained);
  EXPECT_EQ(memory.totalFree(), 0);
  ASSERT_EQ(obtainNumeratorStorage(store, 5, 2), NumeratorStorageResult::Obtained);
  releaseNumeratorStorage(store);
  EXPECT_EQ(memory.totalFree(), 10 * block);
  EXPECT_TRUE(store.normalNumerators.empty());
  EXPECT_TRUE(store.adjointNumerators.empty());
}

// Two stores on two budgets: each counts and gives back only its own blocks.
TEST(NumeratorStorage, StoresCountAgainstTheirOwnBudgets) {
  // 10 equations take 20 blocks, so both budgets are used up exactly and a block counted in the
  // wrong one would show.
  CountedMemory first(10 * block), second(20 * block);
  PolynomialStore a(first), b(second);
  ASSERT_EQ(obtainNumeratorStorage(a, 5, 2), NumeratorStorageResult::Obtained);
  ASSERT_EQ(obtainNumeratorStorage(b, 10, 2), NumeratorStorageResult::Obtained);
  EXPECT_EQ(first.totalFree(), 0);
  EXPECT_EQ(second.totalFree(), 0);
  releaseNumeratorStorage(a);
  EXPECT_EQ(first.totalFree(), 10 * block);
  EXPECT_EQ(second.totalFree(), 0);
  releaseNumeratorStorage(b);
  EXPECT_EQ(second.totalFree(), 20 * block);
}

// What a store, a system or a session holds goes back to its budget when it
// ends, released or not, and a failed reservation takes nothing.
TEST(NumeratorStorage, HoldersGiveTheirMemoryBackWhenTheyEnd) {
  CountedMemory memory(20 * block);
  {
    // Not released here: the end of the scope must do it.
    PolynomialStore store(memory);
    ASSERT_EQ(obtainNumeratorStorage(store, 5, 2), NumeratorStorageResult::Obtained);
    EXPECT_EQ(memory.totalFree(), 10 * block);
  }
  EXPECT_EQ(memory.totalFree(), 20 * block);
  {
    LinearSystem system(memory);
    ASSERT_TRUE(allocateSystem(system, 4, 2));
    // Shows that the system really took memory; otherwise the check after the scope would prove
    // nothing.
    EXPECT_LT(memory.totalFree(), 20 * block);
  }
  EXPECT_EQ(memory.totalFree(), 20 * block);
  {
    // The session holds a store and a linear system on the same budget; destroying it must return
    // both.
    auto session = std::make_unique<Session>(memory);
    ASSERT_EQ(obtainNumeratorStorage(session->store, 5, 2), NumeratorStorageResult::Obtained);
    ASSERT_TRUE(allocateSystem(session->linearSystem, 4, 2));
  }
  EXPECT_EQ(memory.totalFree(), 20 * block);

  MemoryReservation reservation(memory);
  // One byte more than the whole budget is refused outright, and the holding stays at 0.
  EXPECT_FALSE(reservation.obtain(20 * block + 1));
  EXPECT_EQ(reservation.bytes(), 0);
  ASSERT_TRUE(reservation.obtain(3 * block));
  reservation.release(5 * block);  // no more than is held goes back
  EXPECT_EQ(reservation.bytes(), 0);
  // Just the 3 blocks held came back; crediting the 5 asked for would make 22.
  EXPECT_EQ(memory.totalFree(), 20 * block);
}

}  // namespace
