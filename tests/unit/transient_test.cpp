// The transient difference equation on hand-made network functions.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/responses/arrays.h"
#include "engine/responses/transient.h"

namespace {

Polynomial makePolynomial(std::vector<double> coefficients, int shift = 0) {
  Polynomial p;
  for (std::size_t i = 0; i < coefficients.size(); ++i) p.coef[i] = coefficients[i];
  p.degree = static_cast<std::int16_t>(coefficients.size() - 1);
  p.shift = static_cast<std::int16_t>(shift);
  return p;
}

struct Fixture {
  Polynomial denominator;
  std::vector<Polynomial> numerators;
  TransientRun run;
};

// H(z) = z / (z - a), one phase: Vo[k] = Vi[k] + a Vo[k-1].
Fixture firstOrder(double a, int steps) {
  Fixture f;
  f.denominator = makePolynomial({-a, 1});
  f.numerators = {makePolynomial({0, 1})};
  f.run.steps = steps;
  f.run.dt = 0.5;
  f.run.source.phases = 1;
  f.run.function.phases = 1;
  return f;
}

void wire(Fixture& f) {
  f.run.function.denominator = &f.denominator;
  f.run.function.records[1][1] = &f.numerators[0];
}

std::vector<double> outputs(const TransientState& state, int last) {
  return std::vector<double>(state.outputSamples.begin(), state.outputSamples.begin() + last + 1);
}

TEST(Transient, FirstOrderStepMatchesClosedForm) {
  Fixture f = firstOrder(0.5, 20);
  wire(f);
  f.run.source.amplitude = 2;
  TransientState state;
  runTransient(f.run, state, [] { return false; }, nullptr);
  EXPECT_EQ(state.lastSample, 20);
  EXPECT_EQ(state.sampleIndex, 20);
  for (int k = 0; k <= 20; ++k) {
    EXPECT_NEAR(state.outputSamples[k], 2 * (2 - std::pow(0.5, k)), 1e-12) << k;
    EXPECT_DOUBLE_EQ(state.inputSamples[k], 2);
    EXPECT_DOUBLE_EQ(state.timeSamples[k], 0.5 * k);
  }
}

TEST(Transient, InputKinds) {
  TransientSource impulse{ImpulseInput, 3, 0, 0, 4};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(TransientInput(impulse, 0, k), k < 4 ? 3 : 0) << k;
  TransientSource sine{SinusoidInput, 2, 0.25, 90, 2};
  EXPECT_NEAR(static_cast<double>(TransientInput(sine, 0, 0)), 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(TransientInput(sine, 1, 5)), 0, 1e-15);  // sin(pi/2 + pi/2)
  TransientSource step{StepInput, -1.5, 0, 0, 3};
  EXPECT_EQ(TransientInput(step, 7, 9), -1.5);
}

TEST(Transient, ClampsPhaseSteps) {
  const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {79, 79}, {400, 400}, {401, 400}, {1000, 400}};
  for (const auto& c : cases) EXPECT_EQ(clampPhaseSteps(c[0]), c[1]) << c[0];
}

// An interrupted run keeps its samples and the next run computes only the
// rest; the result equals an uninterrupted run.
TEST(Transient, InterruptionThenResume) {
  Fixture f = firstOrder(-0.8, 79);
  wire(f);
  f.run.source = {SinusoidInput, 1, 0.07, 30, 1};
  TransientState whole;
  runTransient(f.run, whole, nullptr, nullptr);
  const std::vector<double> expected = outputs(whole, 79);

  TransientState state;
  int polls = 0;
  std::vector<int> drawn;
  runTransient(f.run, state, [&] { return ++polls == 31; }, [&](int k) { drawn.push_back(k); });
  EXPECT_EQ(state.lastSample, 30);
  EXPECT_EQ(state.sampleIndex, 30);
  EXPECT_EQ(drawn.size(), 30u);

  // Poison what a recomputation of 0..30 would overwrite: the stored values must stay.
  const double kept = state.outputSamples[30];
  drawn.clear();
  runTransient(f.run, state, [] { return false; }, [&](int k) { drawn.push_back(k); });
  EXPECT_EQ(state.lastSample, 79);
  EXPECT_EQ(state.sampleIndex, 79);
  EXPECT_EQ(drawn.size(), 79u);  // every step drawn again, stored or new
  EXPECT_EQ(state.outputSamples[30], kept);
  EXPECT_EQ(outputs(state, 79), expected);
}

// Samples already stored are drawn from the store, not recomputed.
TEST(Transient, StoredSamplesAreNotRecomputed) {
  Fixture f = firstOrder(0.5, 10);
  wire(f);
  TransientState state;
  runTransient(f.run, state, nullptr, nullptr);
  state.outputSamples[5] = 1234;
  runTransient(f.run, state, nullptr, nullptr);
  EXPECT_EQ(state.outputSamples[5], 1234);
  state.lastSample = -1;
  runTransient(f.run, state, nullptr, nullptr);
  EXPECT_NE(state.outputSamples[5], 1234);
}

// A record whose shift reaches input samples beyond k takes them as 0 and
// never reads what the arrays hold there.
TEST(Transient, InputsBeyondTheSampleCountAsZero) {
  // Two phases, H(w) = w * (z^1) / z: the term q = 1 needs Vi[k + 1].
  Fixture f;
  f.denominator = makePolynomial({0, 1});
  f.numerators = {makePolynomial({0.5, 1}, 1)};
  f.run.steps = 9;
  f.run.dt = 1;
  f.run.function.phases = 2;
  f.run.source.phases = 2;
  f.run.function.denominator = &f.denominator;
  for (int p = 1; p <= 2; ++p)
    for (int j = 1; j <= 2; ++j) f.run.function.records[p][j] = &f.numerators[0];
  TransientState state;
  state.inputSamples.fill(1e30);
  runTransient(f.run, state, nullptr, nullptr);
  // e = q*2 + k - 2 + 1: q = 0 gives Vi[k - 1], q = 1 gives Vi[k + 1] (not yet there).
  // Both input phases use the same record, so each term counts twice.
  EXPECT_EQ(state.outputSamples[0], 0);
  for (int k = 1; k <= 9; ++k) EXPECT_DOUBLE_EQ(state.outputSamples[k], 2 * 0.5) << k;
}

// A partial numerator that excludes a phase leaves its samples at 0.
TEST(Transient, ExcludedPhaseGivesZero) {
  Fixture f;
  f.denominator = makePolynomial({-0.5, 1});
  f.numerators = {makePolynomial({1})};
  f.run.steps = 12;
  f.run.function.phases = 2;
  f.run.source.phases = 2;
  f.run.function.denominator = &f.denominator;
  f.run.function.records[2][1] = &f.numerators[0];  // output phase 2 only
  TransientState state;
  runTransient(f.run, state, nullptr, nullptr);
  for (int k = 0; k <= 12; k += 2) EXPECT_EQ(state.outputSamples[k], 0) << k;
  // Phase-2 samples: Vo[k] = Vi[k - 2] + 0.5 Vo[k - 2].
  EXPECT_EQ(state.outputSamples[1], 0);
  EXPECT_DOUBLE_EQ(state.outputSamples[3], 1);
  EXPECT_DOUBLE_EQ(state.outputSamples[5], 1.5);
  EXPECT_DOUBLE_EQ(state.outputSamples[7], 1.75);
}

}  // namespace

namespace {

// An unstable circuit saturates at the stored type's range instead of
// raising the overflow trap that the program keeps enabled.
TEST(Transient, UnstableResponseSaturates) {
  Fixture f = firstOrder(-1e12, 400);
  wire(f);
  f.run.source.amplitude = 1e300L;
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  TransientState state;
  runTransient(f.run, state, nullptr, nullptr);
  const int traps = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(traps, FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  EXPECT_EQ(state.lastSample, 400);
  constexpr double largest = std::numeric_limits<double>::max();
  bool sawPositive = false, sawNegative = false;
  for (int k = 0; k <= 400; ++k) {
    ASSERT_TRUE(std::isfinite(state.outputSamples[k])) << k;
    sawPositive = sawPositive || state.outputSamples[k] == largest;
    sawNegative = sawNegative || state.outputSamples[k] == -largest;
  }
  EXPECT_TRUE(sawPositive && sawNegative);
}

}  // namespace

namespace {

// The long run gives runTransient's samples to the bit, on functions with
// shifts reaching beyond the sample, an excluded phase and a sinusoid.
TEST(LongTransient, SameBitsAsTheStepByStepRun) {
  std::vector<Fixture> fixtures;
  fixtures.push_back(firstOrder(-0.8, 400));
  fixtures.back().run.source = {SinusoidInput, 1, 0.07, 30, 1};
  {
    Fixture f;
    f.denominator = makePolynomial({0.25, -0.5, 1});
    f.numerators = {makePolynomial({0.5, 1, -0.25}, 1), makePolynomial({1, 0.125}, 2)};
    f.run.steps = 400;
    f.run.dt = 0.25;
    f.run.function.phases = 3;
    f.run.source = {ImpulseInput, 2, 0, 0, 3};
    fixtures.push_back(f);
  }
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    SCOPED_TRACE(i);
    Fixture& f = fixtures[i];
    f.run.function.denominator = &f.denominator;
    const int m = f.run.function.phases;
    for (int p = 1; p <= m; ++p)
      for (int j = 1; j <= m; ++j)
        if (p != 2 || m == 1) f.run.function.records[p][j] = &f.numerators[static_cast<std::size_t>(j) % f.numerators.size()];
    TransientState state;
    runTransient(f.run, state, nullptr, nullptr);
    TransientSamples samples;
    ASSERT_TRUE(runLongTransient(f.run, 400, samples, nullptr));
    ASSERT_EQ(samples.lastSample, 400);
    for (int k = 0; k <= 400; ++k) {
      const auto at = static_cast<std::size_t>(k);
      EXPECT_EQ(std::memcmp(&samples.output[at], &state.outputSamples[at], sizeof(double)), 0) << k;
      EXPECT_EQ(std::memcmp(&samples.input[at], &state.inputSamples[at], sizeof(double)), 0) << k;
      EXPECT_EQ(std::memcmp(&samples.time[at], &state.timeSamples[at], sizeof(double)), 0) << k;
    }
  }
}

// As many steps as the program allows (a million in kolp, the small heap's
// 400 in kolpx and kolps), against the closed form of a slow pole.
TEST(LongTransient, FirstOrderStepOverTheWholeRun) {
  const double a = 0.99999;
  Fixture f = firstOrder(a, maxLongTransientSteps);
  wire(f);
  f.run.source.amplitude = 0.5;
  TransientSamples samples;
  ASSERT_TRUE(runLongTransient(f.run, maxLongTransientSteps, samples, nullptr));
  ASSERT_EQ(samples.lastSample, maxLongTransientSteps);
  for (int k : {0, 1, 7, 399, maxLongTransientSteps / 3, maxLongTransientSteps}) {
    const double expected = 0.5 * (1 - std::pow(a, k + 1)) / (1 - a);
    EXPECT_NEAR(samples.output[static_cast<std::size_t>(k)], expected, 1e-9 * expected) << k;
    EXPECT_DOUBLE_EQ(samples.time[static_cast<std::size_t>(k)], 0.5 * k) << k;
  }
}

TEST(LongTransient, RefusedLengthsAndAStopKeepTheSamples) {
  Fixture f = firstOrder(0.5, 10);
  wire(f);
  TransientSamples samples;
  for (int steps : {0, -3, maxLongTransientSteps + 1}) {
    EXPECT_FALSE(runLongTransient(f.run, steps, samples, nullptr)) << steps;
    EXPECT_EQ(samples.lastSample, -1) << steps;
  }
  if (maxLongTransientSteps < 20000) GTEST_SKIP() << "a run this long needs kolp's memory";
  TransientSamples whole, stopped;
  ASSERT_TRUE(runLongTransient(f.run, 20000, whole, nullptr));
  int polls = 0;
  EXPECT_FALSE(runLongTransient(f.run, 20000, stopped, [&] { return ++polls == 2; }));
  EXPECT_EQ(polls, 2);
  ASSERT_EQ(stopped.lastSample, 2 * 4096 - 1);
  for (int k = 0; k <= stopped.lastSample; ++k)
    ASSERT_EQ(stopped.output[static_cast<std::size_t>(k)], whole.output[static_cast<std::size_t>(k)]) << k;
}

// The program's state after a long run, a stopped one and a short one: the
// view has every sample of the run the state describes, the arrays its
// first 401, and a short run after a long one reads the arrays again.
TEST(LongTransient, StateViewFollowsTheLatestRun) {
  if (maxLongTransientSteps < 20000) GTEST_SKIP() << "a run this long needs kolp's memory";
  Fixture f = firstOrder(0.5, 10);
  wire(f);
  f.run.source = {SinusoidInput, 1, 0.01, 0, 1};
  TransientSamples whole;
  ASSERT_TRUE(runLongTransient(f.run, 20000, whole, nullptr));
  auto state = std::make_unique<TransientState>();
  struct Case {
    const char* what;
    int steps, stopAtPoll;  // 0: never stopped
    int lastSample;
  };
  const Case cases[] = {
      {"a whole long run", 20000, 0, 20000},
      {"one stopped at its first poll", 20000, 1, 4095},
      {"a long run below the first poll", 1000, 1, 1000},
  };
  for (const Case& c : cases) {
    int polls = 0;
    runLongTransientInto(f.run, c.steps, *state, [&] { return ++polls == c.stopAtPoll; });
    ASSERT_EQ(state->lastSample, c.lastSample) << c.what;
    EXPECT_EQ(state->sampleIndex, c.lastSample) << c.what;
    const TransientView view = transientView(*state);
    ASSERT_EQ(view.output.size(), static_cast<std::size_t>(c.lastSample) + 1) << c.what;
    for (std::size_t k = 0; k < view.output.size(); ++k) {
      ASSERT_EQ(view.output[k], whole.output[k]) << c.what << ", sample " << k;
      ASSERT_EQ(view.input[k], whole.input[k]) << c.what << ", sample " << k;
      ASSERT_EQ(view.time[k], whole.time[k]) << c.what << ", sample " << k;
      if (k <= 400) {
        ASSERT_EQ(state->outputSamples[k], whole.output[k]) << c.what << ", sample " << k;
      }
    }
  }
  // A short run afterwards, of a changed amplitude (which drops the samples,
  // as the plot does): its own samples, from the arrays.
  f.run.source.amplitude = 3;
  f.run.steps = 50;
  state->lastSample = -1;
  runTransient(f.run, *state, nullptr, nullptr);
  EXPECT_EQ(state->lastSample, 50);
  EXPECT_EQ(state->longRun.lastSample, -1);
  const TransientView view = transientView(*state);
  ASSERT_EQ(view.output.size(), 51u);
  EXPECT_EQ(view.output.data(), state->outputSamples.data());
  EXPECT_DOUBLE_EQ(view.output[50], 3 * whole.output[50]);
}

}  // namespace
