// The noise analysis against closed forms and against an independent
// time-domain computation (noise_reference.cpp) in the settled limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/noise/noise.h"
#include "noise_reference.h"

namespace {

constexpr long double kT = 1.380649e-23L * 300;

// mos: 0 the default expansion, 1 Cgs = 1 pF at 100 uS, 2 also Cgd = 20 fF.
Circuit readCircuit(const std::string& text, int phases, int mos = 0) {
  MosfetOptions options;
  if (mos > 0) {
    options.capacitancesProportional = true;
    options.cgsForUnitGm = 1e-8L;
    options.cgdForUnitGm = mos == 2 ? 2e-10L : 0;
  }
  MosfetOptions& mosOptions = options;
  NetlistReading r = readNetlistText(text, phases, mosOptions);
  EXPECT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
  return r.circuit;
}

NoiseAnalysis analyse(const Circuit& c, int node, int phase, Real fs = 1e6) {
  CountedMemory memory;
  NoiseSettings s;
  s.outputNode = node;
  s.outputPhase = phase;
  s.samplingFrequency = fs;
  return analyseNoise(c, s, memory);
}

std::vector<Real> densities(const NoiseAnalysis& a, const std::vector<Real>& f) {
  CountedMemory memory;
  std::vector<NoisePoint> points;
  std::string message;
  EXPECT_TRUE(noiseDensities(a, f, memory, points, message)) << message;
  std::vector<Real> out;
  for (const NoisePoint& p : points) out.push_back(p.sampled);
  return out;
}

Real contributionSum(const NoiseAnalysis& a) {
  Real sum = 0;
  for (const NoiseContribution& c : a.contributions) sum += c.variance;
  return sum;
}

// The circuits of the comparison with the time-domain reference.
struct Case {
  const char* name;
  const char* netlist;
  int phases, node, phase;
  int mos;
  long double phaseLength;  // seconds: tens of the slowest time constant
};

const Case cases[] = {
    {"sampled capacitor", "2\nV1 2 0 1\nS1 1 2 1\nC1 1 0 1e-12\n", 2, 1, 2, 0, 4e-9L},
    {"charge sharing low-pass", "3\nV1 1 0 1\nS1 1 2 1\nC1 2 0 1e-12\nS2 2 3 2\nC2 3 0 4e-12\n", 2, 3, 2, 0, 4e-8L},
    {"damped SC integrator",
     "7\nV1 1 0 1\nS1 1 2 1\nS2 2 0 2\nC1 2 3 1e-12\nS3 3 0 1\nS4 3 4 2\nC2 4 5 10e-12\nO1 4 0 5\n"
     "C3 6 7 1e-12\nS5 6 0 1\nS6 7 0 1\nS7 6 5 2\nS8 7 4 2\n",
     2, 5, 2, 0, 2e-8L},
    {"SI memory cell", "2\nI1 0 1 1e-6\nM1 1 2 0 1e-4 1e-6\nS1 1 2 1\n", 2, 2, 2, 1, 2e-7L},
    {"SI memory cell with Cgd", "2\nI1 0 1 1e-6\nM1 1 2 0 1e-4 1e-6\nS1 1 2 1\n", 2, 2, 2, 2, 2e-7L},
    {"sampled and amplified", "4\nV1 1 0 1\nS1 1 2 1\nC1 2 0 1e-12\nE1 3 0 2 0 2\nS2 3 4 2\nC2 4 0 2e-12\n", 2, 4,
     2, 0, 8e-9L},
    {"SI cell pair with resistor",
     "3\nI1 0 1 1e-6\nM1 1 2 0 1e-4 1e-6\nS1 1 2 1\nR1 1 0 2e4\nS2 1 3 2\nM2 1 3 0 1e-4 1e-6\n", 2, 3, 1, 1, 2e-7L},
    {"four-phase charge sharing",
     "5\nV1 1 0 1\nS1 1 2 1\nC1 2 0 1e-12\nS2 2 3 2\nC2 3 0 2e-12\nS3 3 4 3\nC3 4 0 0.5e-12\nS4 4 0 4\n"
     "S5 3 5 4\nR1 5 0 1e3\n",
     4, 3, 1, 0, 1e-7L},
    {"eight-phase damped integrator",
     "7\nV1 1 0 1\nS1 1 2 1\nS2 2 0 3\nC1 2 3 1e-12\nS3 3 0 1 2 4 5 6 7 8\nS4 3 4 3\nC2 4 5 10e-12\nO1 4 0 5\n"
     "C3 6 7 2e-12\nS5 6 0 6 7\nS6 7 0 1 2 3 4 6 7 8\nS7 6 5 5\nS8 7 4 5\n",
     8, 5, 8, 0, 2e-8L},
    {"one-phase RC sampled by a held capacitor", "2\nR1 1 0 1e4\nC1 1 0 1e-12\nS1 1 2 1\nC2 2 0 1e-12\n", 1, 2, 1, false,
     1e-6L},
};

ReferenceResult reference(const Circuit& c, const Case& k, long double fs, long double length,
                          const std::vector<long double>& f) {
  ReferenceSettings rs;
  rs.outputNode = k.node;
  rs.outputPhase = k.phase;
  rs.samplingFrequency = fs;
  rs.phaseLength = length;
  rs.parasitic = 1e-18L;
  rs.stiff = 1e3L;
  rs.outputLoad = 1e-12L;
  return referenceNoise(c, rs, f);
}

TEST(NoiseAnalysis, AgreesWithTimeDomainReferenceInTheSettledLimit) {
  long double worstVariance = 0, worstDb = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Circuit c = readCircuit(k.netlist, k.phases, k.mos);
    const NoiseAnalysis a = analyse(c, k.node, k.phase);
    ASSERT_TRUE(a.ok) << a.message;
    std::vector<Real> f;
    std::vector<long double> fl;
    for (int i = 0; i < 10; ++i) {
      f.push_back(Real(0.5e6) * i / 9.5L + 1e3L);
      fl.push_back(static_cast<long double>(f.back()));
    }
    const ReferenceResult r = reference(c, k, 1e6L, k.phaseLength, fl);
    ASSERT_TRUE(r.ok);
    // Settled: twice the phase length changes the reference by nothing visible.
    const ReferenceResult r2 = reference(c, k, 1e6L, 2 * k.phaseLength, {});
    EXPECT_NEAR(r2.variance / r.variance, 1, 1e-4L);
    EXPECT_NEAR(static_cast<long double>(a.variance) / r.variance, 1, 0.01L);
    worstVariance = std::max(worstVariance, std::fabs(static_cast<long double>(a.variance) / r.variance - 1));
    const std::vector<Real> d = densities(a, f);
    for (std::size_t i = 0; i < f.size(); ++i) {
      const long double db = 10 * std::log10(static_cast<long double>(d[i]) / r.density[i]);
      EXPECT_NEAR(db, 0, 0.1L) << "at " << fl[i] << " Hz";
      worstDb = std::max(worstDb, std::fabs(db));
    }
    EXPECT_NEAR(contributionSum(a) / a.variance, 1, 1e-9L);
  }
  RecordProperty("worst_variance_deviation", std::to_string(static_cast<double>(worstVariance)));
  RecordProperty("worst_density_deviation_dB", std::to_string(static_cast<double>(worstDb)));
}

TEST(NoiseAnalysis, TextbookKtOverC) {
  // A capacitor sampled through a switch holds kT/C; charge sharing onto C2
  // leaves kT/C2 on the shared node, whatever C1 and the switch resistance.
  const Circuit ca = readCircuit(cases[0].netlist, 2), cb = readCircuit(cases[1].netlist, 2);
  const NoiseAnalysis a = analyse(ca, 1, 2);
  ASSERT_TRUE(a.ok) << a.message;
  EXPECT_NEAR(a.variance / (kT / 1e-12L), 1, 1e-9L);
  // A track-and-hold of its source: gain 1 at every frequency, so the
  // input-referred density is the output's.
  {
    CountedMemory memory;
    std::vector<NoisePoint> points;
    std::string message;
    ASSERT_TRUE(noiseDensities(a, {0, 2e5L, 4.5e5L}, memory, points, message)) << message;
    for (const NoisePoint& p : points) {
      EXPECT_NEAR(p.signalGain2, 1, 1e-12L);
      EXPECT_NEAR(p.inputReferred / p.sampled, 1, 1e-12L);
      EXPECT_NEAR(p.sampled / (2 * kT / 1e-12L / 1e6L), 1, 1e-9L);
    }
  }
  const NoiseAnalysis b = analyse(cb, 3, 2);
  ASSERT_TRUE(b.ok) << b.message;
  EXPECT_NEAR(b.variance / (kT / 4e-12L), 1, 1e-9L);
  // Held on C1, doubled by E1 and sampled onto C2 through S2: 4 kT/C1 + kT/C2.
  const Circuit cc = readCircuit(cases[5].netlist, 2);
  const NoiseAnalysis amp = analyse(cc, 4, 2);
  ASSERT_TRUE(amp.ok) << amp.message;
  EXPECT_NEAR(amp.variance / (4 * kT / 1e-12L + kT / 2e-12L), 1, 1e-9L);
  // Its density is that of a first-order recursion y(n) = a y(n-1) + u(n).
  const long double pole = 4.0L / 5, fs = 1e6L;
  const long double inputVariance = (1 - pole * pole) * kT / 4e-12L;
  const std::vector<Real> f = {0, 1e5L, 2.5e5L, 5e5L};
  const std::vector<Real> d = densities(b, f);
  for (std::size_t i = 0; i < f.size(); ++i) {
    const long double th = 2 * 3.14159265358979323846L * static_cast<long double>(f[i]) / fs;
    const long double expected = 2 / fs * inputVariance / (1 - 2 * pole * std::cos(th) + pole * pole);
    EXPECT_NEAR(static_cast<long double>(d[i]) / expected, 1, 1e-9L);
  }
}

TEST(NoiseAnalysis, DampedIntegratorNeedsTheJointSteadyStateOfItsLoops) {
  // The rule of thumb kT C per switched capacitor and phase, carried to the
  // output by hand, misses the coupling of the damping capacitor to the
  // moving output: the analysis is several per cent above it.
  const Circuit c = readCircuit(cases[2].netlist, 2);
  const NoiseAnalysis a = analyse(c, 5, 2);
  ASSERT_TRUE(a.ok) << a.message;
  // Rule of thumb: C1 samples in phase 1 and dumps kT C1 (phase 2, its switch
  // pair), C3 dumps kT C3: per period the output gets charge noise
  // kT (2 C1 + C3) (C1 sampled and reset) over C2, through the pole
  // p = C2 / (C2 + C3): var = kT (2 C1 + C3) / C2^2 / (1 - p^2).
  const long double c1 = 1e-12L, c2 = 10e-12L, c3 = 1e-12L, p = c2 / (c2 + c3);
  const long double thumb = kT * (2 * c1 + 2 * c3) / (c2 * c2) / (1 - p * p) * (c2 * c2) / ((c2 + c3) * (c2 + c3));
  RecordProperty("ratio", std::to_string(static_cast<double>(a.variance / thumb)));
  EXPECT_GT(static_cast<long double>(a.variance) / thumb, 1.02L);
  EXPECT_LT(static_cast<long double>(a.variance) / thumb, 1.15L);
}

TEST(NoiseAnalysis, Invariances) {
  // Scaling every capacitor of a passive-switch circuit by s scales the
  // variance by 1 / s.
  const Circuit c1 = readCircuit(cases[7].netlist, 4);
  const NoiseAnalysis one = analyse(c1, 3, 1);
  std::string scaled = cases[7].netlist;
  for (const char* from : {"1e-12", "2e-12", "0.5e-12"}) {
    const std::string f = from;
    const std::string to = f == "1e-12" ? "3e-12" : f == "2e-12" ? "6e-12" : "1.5e-12";
    scaled.replace(scaled.find(" " + f), f.size() + 1, " " + to);
  }
  const Circuit c3 = readCircuit(scaled, 4);
  const NoiseAnalysis three = analyse(c3, 3, 1);
  ASSERT_TRUE(one.ok && three.ok) << one.message << three.message;
  EXPECT_NEAR(one.variance / three.variance, 3, 3e-9L);

  // The variance is the integral of the density over 0..fs/2.
  CountedMemory memory;
  std::string message;
  for (const NoiseAnalysis* a : {&one, &three}) {
    const BandNoise band = bandNoise(*a, 0, 5e5L, memory, message);
    ASSERT_TRUE(band.ok) << message;
    EXPECT_NEAR(band.variance / a->variance, 1, 1e-7L);
    EXPECT_LT(band.errorEstimate, 1e-7L * a->variance);
  }

  // Switches open in every phase but one: only that phase's noise.
  const Circuit single = readCircuit("3\nV1 1 0 1\nS1 1 2 2\nC1 2 0 1e-12\nC2 2 3 1e-12\nS2 3 0 2\n", 3);
  const NoiseAnalysis s = analyse(single, 2, 3);
  ASSERT_TRUE(s.ok) << s.message;
  ASSERT_FALSE(s.contributions.empty());
  for (const NoiseContribution& k : s.contributions) EXPECT_EQ(k.phase, 2) << k.element;
  EXPECT_NEAR(contributionSum(s) / s.variance, 1, 1e-9L);
}

TEST(NoiseAnalysis, ContributionTableNamesSourcesAndPhases) {
  const Circuit ci = readCircuit(cases[2].netlist, 2);
  const NoiseAnalysis a = analyse(ci, 5, 2);
  ASSERT_TRUE(a.ok) << a.message;
  ASSERT_GE(a.contributions.size(), 6u);
  for (std::size_t i = 1; i < a.contributions.size(); ++i)
    EXPECT_GE(a.contributions[i - 1].variance, a.contributions[i].variance);
  for (const NoiseContribution& k : a.contributions) EXPECT_EQ(k.element[0], 'S');
  const Circuit cm = readCircuit(cases[3].netlist, 2, 1);
  const NoiseAnalysis m = analyse(cm, 2, 2);
  ASSERT_TRUE(m.ok) << m.message;
  ASSERT_EQ(m.contributions.size(), 2u);  // the channel of M1, the switch S1; no noise of gds
  EXPECT_TRUE((m.contributions[0].element == "M1" && m.contributions[1].element == "S1") ||
              (m.contributions[0].element == "S1" && m.contributions[1].element == "M1"));
}

TEST(NoiseAnalysis, UnboundedNoiseNamesTheNode) {
  struct Bad {
    const char* netlist;
    int phases, node, phase;
    const char* named;
  } bad[] = {
      {"1\nR1 1 0 1e3\n", 1, 1, 1, "node 1 "},
      {"3\nI1 0 1 1e-6\nM1 1 2 0 1e-4 1e-6\nS1 1 2 1\nM2 3 2 0 1e-4 1e-6\nR3 3 0 1e4\n", 2, 3, 2, "node 3 "},
  };
  for (const Bad& b : bad) {
    const Circuit c = readCircuit(b.netlist, b.phases, 1);
    const NoiseAnalysis a = analyse(c, b.node, b.phase);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.message.find(b.named), std::string::npos) << a.message;
    EXPECT_NE(a.message.find("unbounded"), std::string::npos) << a.message;
  }
  // An undamped integrator accumulates its noise without bound.
  const Circuit cu = readCircuit("5\nV1 1 0 1\nS1 1 2 1\nS2 2 0 2\nC1 2 3 1e-12\nS3 3 0 1\nS4 3 4 2\n"
                                 "C2 4 5 10e-12\nO1 4 0 5\n",
                                 2);
  const NoiseAnalysis u = analyse(cu, 5, 2);
  EXPECT_FALSE(u.ok);
  EXPECT_NE(u.message.find("unbounded"), std::string::npos) << u.message;
}

TEST(NoiseAnalysis, SwitchOnResistanceOnTheSwitchLine) {
  NetlistReading r = readNetlistText("2\nV1 2 0 1\nS1 1 2 1 Ron=1e3\nC1 1 0 1e-12\n", 2, {});
  ASSERT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
  EXPECT_EQ(r.lines[3], "S1: 1(a),2(b),1,Ron=1000");
  ASSERT_EQ(r.circuit.switches.size(), 1u);
  EXPECT_EQ(r.circuit.switches[0].onResistance, 1000);
  EXPECT_EQ(r.circuit.switches[0].phases, 1u);
  for (const char* bad : {"2\nS1 1 2 1 Ron=0\n", "2\nS1 1 2 1 Ron=x\n", "2\nS1 1 2 Ron=5 1\n"}) {
    NetlistReading b = readNetlistText(bad, 2, {});
    EXPECT_NE(b.end, ReadingEnd::Complete) << bad;
  }
}

}  // namespace

namespace {

// Random small circuits of every element kind: the analysis answers with a
// number or a refusal, never a crash, a hang or a non-finite value.
TEST(NoiseAnalysis, RandomCircuitsGetANumberOrARefusal) {
  std::uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  const char* values[] = {"1e-12", "2e-12", "1e3", "1e-4", "-1e-4", "0", "1", "3e5"};
  int answered = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int nodes = 1 + next(5), phases = 1 + next(4);
    std::string text = std::to_string(nodes) + "\n";
    const int lines = 1 + next(7);
    for (int l = 0; l < lines; ++l) {
      const int a = next(nodes + 1), b = next(nodes + 1), c = next(nodes + 1), d = next(nodes + 1);
      const std::string ab = std::to_string(a) + " " + std::to_string(b);
      const std::string cd = std::to_string(c) + " " + std::to_string(d);
      const std::string v = values[next(8)], id = std::to_string(l);
      switch (next(8)) {
        case 0: text += "R" + id + " " + ab + " " + (v == "0" ? "1" : v) + "\n"; break;
        case 1: text += "C" + id + " " + ab + " " + v + "\n"; break;
        case 2: text += "S" + id + " " + ab + " " + std::to_string(1 + next(phases)) + "\n"; break;
        case 3: text += "G" + id + " " + ab + " " + cd + " " + v + "\n"; break;
        case 4: text += "M" + id + " " + ab + " " + std::to_string(c) + " 1e-4 1e-6\n"; break;
        case 5: text += "V" + id + " " + ab + " 1\n"; break;
        case 6: text += "E" + id + " " + ab + " " + cd + " 2\n"; break;
        default: text += "O" + id + " " + ab + " " + std::to_string(c) + "\n"; break;
      }
    }
    MosfetOptions mos;
    mos.capacitancesProportional = true;
    mos.cgsForUnitGm = 1e-8L;
    NetlistReading r = readNetlistText(text, phases, mos);
    if (r.end != ReadingEnd::Complete) continue;
    const NoiseAnalysis a = analyse(r.circuit, 1 + next(nodes), 1 + next(phases));
    if (!a.ok) {
      EXPECT_EQ(a.message.rfind("* Noise: ", 0), 0u) << text << a.message;
      continue;
    }
    ++answered;
    EXPECT_TRUE(std::isfinite(static_cast<long double>(a.variance)) && a.variance >= 0) << text;
    CountedMemory memory;
    std::vector<NoisePoint> points;
    std::string message;
    ASSERT_TRUE(noiseDensities(a, {0, 1e5L, 5e5L}, memory, points, message)) << message;
    for (const NoisePoint& p : points) {
      if (p.ok) {
        EXPECT_TRUE(std::isfinite(static_cast<long double>(p.sampled)) && p.sampled >= 0) << text;
      }
    }
  }
  EXPECT_GT(answered, 50);
}

}  // namespace
