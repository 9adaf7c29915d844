// The numerator storage counted in the heap budget.
#include <gtest/gtest.h>

#include <limits>

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/numerators.h"
#include "platform/memory.h"

namespace {

class NumeratorStorage : public ::testing::Test {
 protected:
  void TearDown() override {
    releaseNumeratorStorage(store);
    memoryInit(std::numeric_limits<std::int32_t>::max());
  }
  // One block: the P polynomials of one index and one network.
  static constexpr std::int32_t block = 2 * polynomialRecordBytes;
};

TEST_F(NumeratorStorage, BlocksAlternateNormalAndAdjoint) {
  struct Case {
    int blocksOfBudget;
    NumeratorStorageResult result;
  };
  // Five equations need ten blocks: normal 1, adjoint 1, normal 2, ...
  const Case cases[] = {
      {10, NumeratorStorageResult::Obtained},
      {11, NumeratorStorageResult::Obtained},
      {9, NumeratorStorageResult::NoAdjointMemory},
      {8, NumeratorStorageResult::NoNormalMemory},
      {7, NumeratorStorageResult::NoAdjointMemory},
      {0, NumeratorStorageResult::NoNormalMemory},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.blocksOfBudget);
    memoryInit(k.blocksOfBudget * block + block / 2);
    EXPECT_EQ(obtainNumeratorStorage(store, 5, 2, programMemory()), k.result);
    if (k.result == NumeratorStorageResult::Obtained) {
      EXPECT_EQ(numeratorStorageBytes(store), 10 * block);
      EXPECT_EQ(store.normalNumerators.size(), 10u);
      EXPECT_EQ(store.adjointNumerators.size(), 10u);
      EXPECT_EQ(store.equations, 5);
      EXPECT_EQ(store.phases, 2);
    }
    releaseNumeratorStorage(store);
    EXPECT_EQ(memoryTotalFree(), k.blocksOfBudget * block + block / 2);
  }
}

TEST_F(NumeratorStorage, ANewReadingReleasesTheOldStorage) {
  memoryInit(10 * block);
  ASSERT_EQ(obtainNumeratorStorage(store, 5, 2, programMemory()), NumeratorStorageResult::Obtained);
  EXPECT_EQ(memoryTotalFree(), 0);
  ASSERT_EQ(obtainNumeratorStorage(store, 5, 2, programMemory()), NumeratorStorageResult::Obtained);
  releaseNumeratorStorage(store);
  EXPECT_EQ(memoryTotalFree(), 10 * block);
  EXPECT_TRUE(store.normalNumerators.empty());
  EXPECT_TRUE(store.adjointNumerators.empty());
}

}  // namespace
