// The analysis does not depend on the scale a circuit is written in: every
// admittance (capacitor, conductance, transconductance, MOS parameters) and
// every current source multiplied by s, every resistance divided by it, and
// voltage sources and amplifier gains left alone give the same listings as
// the unscaled circuit, to the precision they are listed with. Adjoint
// numerators of nodes are transimpedances: they come out 1/s times as large.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/build.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/io.h"
#include "engine/memory.h"
#include "program_run.h"
#include "reports_scratch.h"

namespace {

// Netlist text in which {a:x} is an admittance or current x and {r:x} a
// resistance x; everything else is written as it is.
std::string scaledNetlist(const std::string& text, long double s) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open; (open = text.find('{', at)) != std::string::npos;) {
    const std::size_t close = text.find('}', open);
    out += text.substr(at, open - at);
    const bool admittance = text[open + 1] == 'a';
    const long double x = std::stold(text.substr(open + 3, close - open - 3));
    char number[64];
    std::snprintf(number, sizeof number, "%.20Le", admittance ? x * s : x / s);
    out += number;
    at = close + 1;
  }
  return out + text.substr(at);
}

struct ScaleCircuit {
  const char* name;
  int phases;
  std::string netlist;
  bool mosProportional = false;
  std::vector<int> globalNodes;   // global normal numerators listed
  std::vector<int> adjointNodes;  // global adjoint numerators listed
  int partialNode = 1;            // its partial numerators of every phase pair (normal and adjoint)
  int output = 1;                 // output node of the responses, and of the sensitivities
};

std::string ladder(int phases, int nodes) {
  // Odd nodes conduct to ground; even nodes hold charge and meet their odd
  // neighbours through switches of successive phases; each even node
  // drives the next odd one through a transconductor.
  std::string text = std::to_string(nodes) + "\n* ladder\nI1 0 1 {a:1}\n";
  int phase = 0;
  for (int k = 1; k <= nodes; ++k) {
    const std::string n = std::to_string(k);
    text += "C" + n + " " + n + " 0 {a:" + std::to_string(1 + 0.1 * (k % 7)) + "}\n";
    if (k % 2 == 1) text += "R" + n + " " + n + " 0 {r:" + std::to_string(2 + k % 3) + "}\n";
    if (k < nodes) {
      const std::string next = std::to_string(k + 1);
      if (k % 2 == 0) text += "G" + n + " " + next + " 0 " + n + " 0 {a:0.5}\n";
      text += "S" + n + " " + n + " " + next + " " + std::to_string(phase % phases + 1) + "\n";
      ++phase;
    }
  }
  return text;
}

std::vector<ScaleCircuit> circuits() {
  std::vector<ScaleCircuit> list;
  list.push_back({"SC integrator with an op-amp", 2,
                  "5\n* sc\nV1 1 0 1\nS1 1 2 1\nS2 2 0 2\nC1 2 3 {a:1}\nS3 3 0 1\nS4 3 4 2\nC2 4 5 {a:10}\nO1 4 0 5\n",
                  false, {2, 3, 5}, {4, 5}, 5, 5});
  list.push_back({"SC biquad with two op-amps", 2,
                  "13\n* biquad\nV1 1 0 1\nS1 1 2 1\nS2 2 0 2\nS3 3 0 1\nS4 3 4 2\nC1 2 3 {a:1}\nC2 4 5 {a:10}\n"
                  "O1 4 0 5\nS5 5 6 1\nS6 6 0 2\nS7 7 0 1\nS8 7 8 2\nC3 6 7 {a:1}\nC4 8 9 {a:10}\nO2 8 0 9\n"
                  "S9 9 10 1\nS10 10 0 2\nS11 11 4 1\nS12 11 0 2\nC5 10 11 {a:1}\nS13 9 12 1\nS14 12 0 2\n"
                  "S15 13 8 1\nS16 13 0 2\nC6 12 13 {a:0.2}\n",
                  false, {5, 9}, {5, 9}, 9, 9});
  list.push_back({"SI integrator of MOS cells", 2,
                  "4\n* si\nI1 0 1 {a:1}\nM1 1 2 0 {a:1} {a:0.01}\nS1 1 2 1\nM2 3 4 0 {a:1} {a:0.01}\nS2 3 4 2\n"
                  "S3 1 3 2\nM3 1 4 0 {a:1} {a:0.01}\n",
                  true, {1, 2, 3, 4}, {1, 4}, 1, 1});
  list.push_back({"three-phase SI delay line", 3,
                  "7\n* delay\nI1 0 7 {a:1}\nR1 7 0 {r:1}\nS6 7 1 1\nMA 1 2 0 {a:1} {a:0.1}\nS1 1 2 1\n"
                  "MB 3 4 0 {a:1} {a:0.1}\nS2 3 4 2\nS3 1 3 2\nMC 5 6 0 {a:1} {a:0.1}\nS4 5 6 3\nS5 3 5 3\n",
                  true, {1, 3, 5, 7}, {5, 7}, 5, 5});
  // R, G, E, A, V and I together, in one, three and four phases.
  list.push_back({"mixed, one phase", 1,
                  "6\n* mixed\nV1 1 0 1\nR1 1 2 {r:2}\nC1 2 0 {a:1}\nG1 3 0 2 0 {a:0.5}\nC2 3 0 {a:2}\nR2 3 0 {r:4}\n"
                  "E1 4 0 3 0 2\nR3 4 5 {r:1}\nC3 5 0 {a:0.5}\nA1 5 0 6 1\nI1 0 5 {a:0.3}\nR4 6 2 {r:8}\n",
                  false, {2, 3, 5, 6}, {2, 5}, 5, 5});
  list.push_back({"mixed, three phases", 3,
                  "6\n* mixed\nV1 1 0 1\nS1 1 2 1\nC1 2 0 {a:1}\nS2 2 3 2\nC2 3 0 {a:2}\nG1 4 0 3 0 {a:0.5}\n"
                  "R1 4 0 {r:2}\nE1 5 0 4 0 1\nS3 5 6 3\nC3 6 0 {a:0.7}\nS4 6 2 1\nI1 0 4 {a:0.2}\nA1 3 0 4 0.5\n",
                  false, {2, 3, 4, 6}, {3, 6}, 6, 6});
  list.push_back({"mixed, four phases", 4,
                  "6\n* mixed\nI1 0 1 {a:1}\nR1 1 0 {r:1}\nS1 1 2 1\nC1 2 0 {a:1}\nS2 2 3 2\nC2 3 0 {a:3}\n"
                  "G1 4 0 3 0 {a:2}\nR2 4 0 {r:1}\nS3 4 5 3\nC3 5 0 {a:1}\nS4 5 6 4\nC4 6 0 {a:2}\nV1 6 0 1\n"
                  "E1 1 0 5 0 1\nS5 6 2 3\n",
                  false, {2, 3, 5}, {2, 5}, 5, 5});
  // Three scales in one circuit: pF capacitors, uS transconductors and kOhm
  // resistors, with op-amps and a unit-gain amplifier.
  list.push_back({"pF, uS and kOhm together", 2,
                  "9\n* three scales\nV1 1 0 1\nS1 1 2 1\nS2 2 0 2\nC1 2 3 {a:1e-12}\nS3 3 0 1\nS4 3 4 2\n"
                  "C2 4 5 {a:4.7e-12}\nO1 4 0 5\nE1 6 0 5 0 1\nG1 7 0 6 0 {a:2e-6}\nR1 7 0 {r:1e4}\nC3 7 0 {a:3e-12}\n"
                  "S5 7 8 2\nC4 8 0 {a:1e-12}\nR2 9 0 {r:2.2e3}\nG2 9 0 8 0 {a:5e-6}\n",
                  false, {3, 5, 7, 8, 9}, {5, 8, 9}, 9, 9});
  // Large ladders of 400 equations. The real-mode heap does not hold their
  // numerators next to the screen images of the windows: there the engine
  // runs them (below).
  if (realModeMemory) return list;
  for (int phases : {8, 16}) {
    const int nodes = 400 / phases;
    list.push_back({phases == 8 ? "ladder, 8 phases" : "ladder, 16 phases", phases, ladder(phases, nodes), false,
                    {1, nodes / 2, nodes}, {nodes / 2, nodes}, nodes, nodes});
  }
  return list;
}

std::string script(const ScaleCircuit& c) {
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\n"; };
  line("clock \"2026-01-02 03:04:05\"");
  line("set \"Netlist File\" \"Number of phases\" " + std::to_string(c.phases));
  line("set \"Netlist File\" \"Filename\" circuit.net");
  if (c.mosProportional) line("choose \"MOSFET Parameters\" \"Cgs,Cgd\" \"proportional to Gm\"");
  line("press \"Netlist File\" \"Read\"");
  line("set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" " + std::to_string(c.output));
  line("press \"Analysis and Sampling Parameters\" \"Analyze\"");
  for (int node : c.globalNodes) {
    line("set \"Numerator Parameters\" \"Output node\" " + std::to_string(node));
    line("press \"Numerator Parameters\" \"List\"");
  }
  line("choose \"Numerator Parameters\" \"Network\" \"adjoint\"");
  for (int node : c.adjointNodes) {
    line("set \"Numerator Parameters\" \"Output node\" " + std::to_string(node));
    line("press \"Numerator Parameters\" \"List\"");
  }
  line("set \"Numerator Parameters\" \"Output node\" " + std::to_string(c.partialNode));
  line("choose \"Numerator Parameters\" \"Type\" \"Partial\"");
  const int pairs = std::min(c.phases, 4);
  for (const char* network : {"adjoint", "normal"}) {
    line(std::string("choose \"Numerator Parameters\" \"Network\" \"") + network + "\"");
    for (int pin = 1; pin <= pairs; ++pin) {
      for (int pout = 1; pout <= pairs; ++pout) {
        line("set \"Numerator Parameters\" \"Partial numerator input phase \" " + std::to_string(pin));
        line("set \"Numerator Parameters\" \"Partial numerator output phase\" " + std::to_string(pout));
        line("press \"Numerator Parameters\" \"List\"");
      }
    }
  }
  line("choose \"Numerator Parameters\" \"Type\" \"Global\"");
  line("set \"Numerator Parameters\" \"Output node\" " + std::to_string(c.output));
  line("press \"Numerator Parameters\" \"List\"");
  line("press \"Poles and Zeros Parameters\" \"List\"");
  // Responses of the output node: the sweep with its deviations, the
  // sensitivities at two points, the spectrum and a transient run.
  line("set \"Frequency Response Parameters\" \"Segments\" 12");
  line("choose \"Sensitivity Analysis Parameters\" \"Do sensitivity analysis\" \"yes\"");
  line("press \"Frequency Response Parameters\" \"Plot\"");
  line("showresponse");
  line("sensitivities 3");
  line("sensitivities 9");
  line("choose \"Sensitivity Analysis Parameters\" \"Deviation\" \"deterministic\"");
  line("press \"Frequency Response Parameters\" \"Plot\"");
  line("showresponse");
  line("choose \"Frequency Response Parameters\" \"Frequency unit\" \"Hertz\"");
  line("set \"Frequency Response Parameters\" \"Minimum frequency\" 0.01");
  line("set \"Frequency Response Parameters\" \"Maximum frequency\" 2.5");
  line("set \"Spectrum Parameters\" \"Input frequency\" 0.13");
  line("press \"Spectrum Parameters\" \"List\"");
  line("set \"Transient Response Parameters\" \"Phase steps\" 40");
  line("transient");
  line("plotmenu \"Transient Response\" \"save in report file\"");
  line("press \"Report File\" \"Open\"");
  line("plotmenu \"Transient Response\" \"close report file\"");
  line("typefile circuit.klp");
  return text;
}

std::string runScaled(const ScaleCircuit& c, long double s, int& exitCode) {
  ReportsScratch scratch;
  {
    std::ofstream net(scratch.path + "circuit.net", std::ios::binary);
    net << scaledNetlist(c.netlist, s);
  }
  const ProgramRun run = runProgram(script(c), "", scratch.path);
  exitCode = run.exitCode;
  return run.out + run.err;
}

struct Listed {
  std::string text;                  // the line with every number replaced by '#'
  std::vector<std::string> numbers;  // as printed
};

// The length of a number -?d+.d+(E[-+]d+)? at position i of the line, or 0.
std::size_t numberAt(const std::string& line, std::size_t i) {
  auto digits = [&line](std::size_t j) {
    std::size_t k = j;
    while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
    return k - j;
  };
  std::size_t j = i + (line[i] == '-' ? 1 : 0);
  const std::size_t whole = digits(j);
  if (whole == 0 || j + whole >= line.size() || line[j + whole] != '.') return 0;
  j += whole + 1;
  const std::size_t fraction = digits(j);
  if (fraction == 0) return 0;
  j += fraction;
  if (j + 2 < line.size() && line[j] == 'E' && (line[j + 1] == '+' || line[j + 1] == '-')) {
    const std::size_t exponent = digits(j + 2);
    if (exponent > 0) j += 2 + exponent;
  }
  return j - i;
}

std::vector<Listed> listedLines(const std::string& out) {
  std::vector<Listed> lines;
  std::istringstream in(out);
  std::string line;
  bool description = false;
  while (std::getline(in, line)) {
    // The description of the netlist shows the values as written.
    if (line == "Circuit description:") description = true;
    if (line.rfind("Number of effective elements", 0) == 0) description = false;
    if (description) continue;
    Listed listed;
    for (std::size_t i = 0; i < line.size();) {
      const bool starts = i == 0 || !std::isdigit(static_cast<unsigned char>(line[i - 1]));
      const std::size_t length = starts ? numberAt(line, i) : 0;
      if (length == 0) {
        listed.text += line[i++];
        continue;
      }
      listed.numbers.push_back(line.substr(i, length));
      listed.text += '#';
      i += length;
    }
    lines.push_back(listed);
  }
  return lines;
}

// One unit of the last digit printed.
long double lastDigit(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::size_t e = text.find('E');
  const int decimals = static_cast<int>((e == std::string::npos ? text.size() : e) - point - 1);
  const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  return std::pow(10.0L, exponent - decimals);
}

bool isCoefficientLine(const std::string& text) { return text.find("# z^(") != std::string::npos; }

// Compares two listings line by line: the same texts, and numbers equal to
// a unit of their last printed digit, or, for a coefficient, to 1e-12 of the
// largest coefficient of its polynomial (the clean-up keeps coefficients
// down to a millionth of it, whose last digits are rounding). Adjoint
// coefficients of a node are multiplied by s first.
void expectSameListing(const std::string& unit, const std::string& scaled, long double s) {
  const std::vector<Listed> a = listedLines(unit), b = listedLines(scaled);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ASSERT_EQ(a[i].text, b[i].text) << "line " << i << " of the listing, unscaled\n"
                                    << unit << "\nscaled\n" << scaled;
  }
  ASSERT_EQ(a.size(), b.size());
  long double factor = 1;
  long double blockLargest = 0;
  int compared = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].text, b[i].text) << "line " << i;
    ASSERT_EQ(a[i].numbers.size(), b[i].numbers.size());
    const bool coefficient = isCoefficientLine(a[i].text);
    if (!coefficient) {
      const bool adjointHeading = a[i].text.find(")^") != std::string::npos && a[i].text.back() == ':' &&
                                  a[i].text.find("(aux)") == std::string::npos;
      factor = adjointHeading ? s : 1;
      blockLargest = 0;
      for (std::size_t j = i + 1; j < a.size() && isCoefficientLine(a[j].text); ++j)
        blockLargest = std::max(blockLargest, std::fabs(std::stold(a[j].numbers[0])));
    }
    for (std::size_t k = 0; k < a[i].numbers.size(); ++k) {
      const long double x = std::stold(a[i].numbers[k]);
      const long double y = std::stold(b[i].numbers[k]) * (coefficient ? factor : 1);
      long double tolerance = std::max(lastDigit(a[i].numbers[k]), lastDigit(b[i].numbers[k]));
      if (coefficient) tolerance = std::max(tolerance, 1e-12L * blockLargest);
      EXPECT_LE(std::fabs(x - y), tolerance * 1.01L)
          << "line " << i << ": " << a[i].numbers[k] << " and " << b[i].numbers[k] << " (times "
          << static_cast<double>(coefficient ? factor : 1) << ")";
      ++compared;
    }
  }
  EXPECT_GT(compared, 50);
}

TEST(ScaleFreeAnalysis, EveryListedNumberIsTheSameAtEveryScale) {
  for (const ScaleCircuit& c : circuits()) {
    SCOPED_TRACE(c.name);
    int exitCode = -1;
    const std::string unit = runScaled(c, 1, exitCode);
    ASSERT_EQ(exitCode, 0) << unit;
    ASSERT_EQ(unit.find("* Error"), std::string::npos) << unit;
    for (long double s : {1e-15L, 3.3e-12L, 1e-6L, 0.047L, 1e3L}) {
      SCOPED_TRACE(testing::Message() << "s = " << static_cast<double>(s));
      const std::string scaled = runScaled(c, s, exitCode);
      ASSERT_EQ(exitCode, 0) << scaled;
      expectSameListing(unit, scaled, s);
    }
  }
}

// The engine alone, with all the memory it wants: the 400-equation ladders
// in every program (in kolps the determinant of the scaled ladder is far
// below the range of its reals), every coefficient of every polynomial.
struct Analysed {
  CountedMemory memory;
  Circuit circuit;
  PolynomialStore store{memory};
};

std::unique_ptr<Analysed> analyseText(const std::string& text, int phases) {
  auto result = std::make_unique<Analysed>();
  NetlistReading reading = readNetlistText(text, phases, MosfetOptions{});
  EXPECT_EQ(reading.end, ReadingEnd::Complete);
  result->circuit = reading.circuit;
  LinearSystem system{result->memory};
  EXPECT_EQ(obtainNumeratorStorage(result->store, result->circuit.equationCount, phases),
            NumeratorStorageResult::Obtained);
  AnalysisInputs inputs;
  inputs.complexityEstimate = result->circuit.complexityOrder;
  inputs.sensitivityOutput = result->circuit.nodeCount;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  EXPECT_EQ(sampleNetwork(result->circuit, inputs, result->store, system, quiet), AnalysisFailure::None);
  interpolateAll(result->circuit, inputs, result->store, quiet);
  return result;
}

void expectSamePolynomial(const Polynomial& a, const Polynomial& b, long double factor, const std::string& what) {
  ASSERT_EQ(a.degree, b.degree) << what;
  EXPECT_EQ(a.shift, b.shift) << what;
  long double largest = 0;
  for (int i = 0; i <= a.degree; ++i) largest = std::max(largest, std::fabs(static_cast<long double>(a.coef[i])));
  for (int i = 0; i <= a.degree; ++i) {
    const long double x = a.coef[i], y = static_cast<long double>(b.coef[i]) * factor;
    EXPECT_LE(std::fabs(x - y), 1e-11L * largest) << what << " coefficient " << i;
  }
}

TEST(ScaleFreeAnalysis, LargeLaddersInTheEngine) {
  for (int phases : {8, 16}) {
    SCOPED_TRACE(testing::Message() << phases << " phases");
    const std::string netlist = ladder(phases, 400 / phases);
    const auto unit = analyseText(scaledNetlist(netlist, 1), phases);
    ASSERT_GT(unit->store.denominator.degree, 5);
    for (long double s : {1e-15L, 1e3L}) {
      SCOPED_TRACE(testing::Message() << "s = " << static_cast<double>(s));
      const auto scaled = analyseText(scaledNetlist(netlist, s), phases);
      expectSamePolynomial(unit->store.denominator, scaled->store.denominator, 1, "denominator");
      for (int i = 1; i <= unit->circuit.equationCount; ++i) {
        for (int p = 1; p <= phases; ++p) {
          const std::string where = std::to_string(i) + ", phase " + std::to_string(p);
          expectSamePolynomial(unit->store.normal(i, p), scaled->store.normal(i, p), 1, "normal " + where);
          // Every row of the ladder is a node's: its adjoint numerators are 1/s times as large.
          expectSamePolynomial(unit->store.adjoint(i, p), scaled->store.adjoint(i, p), s, "adjoint " + where);
        }
      }
    }
  }
}

}  // namespace
