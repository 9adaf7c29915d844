// Two circuits worked on at once by two threads, each in its own session,
// against the same work done alone: read, analyze, roots, frequency
// response with deviations, sensitivities, spectrum, transient and the
// report's texts. Links the engine library and nothing else, so it also
// shows the engine needs nothing of the toolkit, the platform or the
// program; run under ThreadSanitizer it shows the sessions share nothing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/interpolation.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/noise/noise.h"
#include "engine/reports/report_file.h"
#include "engine/responses/response_point.h"
#include "engine/responses/sensitivity.h"
#include "engine/responses/spectrum.h"
#include "engine/session.h"
#include "engine/text/numtext.h"

namespace {

// One circuit and the output it is examined at. The same outputNode goes to the analysis, the
// numerator choice, the spectrum and the noise, so that every stage speaks of one node.
struct Job {
  std::string netlist;  // file under examples/
  int phases = 2;
  int outputNode = 1;
};

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, not an error, so the failure shows only in what is later made of the text.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Copies the object as it lies in memory, padding included, so it suits only types whose every
// byte follows from the value. For a RootSet or a Complex the plain overloads below win over the
// template and leave the padding out.
template <typename T>
void appendBits(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The bits of the roots' values: an 80-bit real fills 10 of its 16 bytes,
// and the other 6 hold whatever the stack held, which equal work need not
// leave equal.
void appendBits(std::string& out, const RootSet& set) {
  // A mantissa of 64 digits marks the 80-bit format. Where Real is a plain 53-digit double there
  // is no padding, and its full size is taken.
  constexpr std::size_t valueBytes = std::numeric_limits<Real>::digits == 64 ? 10 : sizeof(Real);
  appendBits(out, set.count);
  // The loop is not bounded by count: whatever set.root holds goes in, so entries past the count
  // must agree between runs too.
  for (const Complex& root : set.root) {
    out.append(reinterpret_cast<const char*>(&root.re), valueBytes);
    out.append(reinterpret_cast<const char*>(&root.im), valueBytes);
  }
}

void appendBits(std::string& out, const Complex& x) {
  constexpr std::size_t valueBytes = std::numeric_limits<Real>::digits == 64 ? 10 : sizeof(Real);
  out.append(reinterpret_cast<const char*>(&x.re), valueBytes);
  out.append(reinterpret_cast<const char*>(&x.im), valueBytes);
}

// Everything the work writes or computes: log text, report texts and the
// bits of every array, so that equal transcripts mean equal numbers.
std::string work(const Job& job, const std::string& text) {
  std::string log;
  // Lines get a CR LF, pieces go in as they come. Both sinks hold a reference to log, so the copy
  // of io given to the sweep below still writes to this one transcript, in order.
  ComputationIo io{[&log](std::string_view line) { log += std::string(line) + "\r\n"; },
                   [&log](std::string_view piece) { log += piece; }};
  // Declared before the session built on it, so it is destroyed after it. The budget is 480 * 1024
  // = 491520 bytes, the figure complete() looks for at the end.
  CountedMemory memory(480 * 1024);
  auto session = std::make_unique<Session>(memory);
  Session& s = *session;

  NetlistReading reading = readNetlistText(text, job.phases, MosfetOptions{});
  // The reader's lines are logged before its outcome is tested, so a failed reading still shows
  // them. An early return here or below leaves out the later marks, and complete() then rejects
  // the transcript.
  for (const std::string& line : reading.lines) io.writeLine(line);
  if (reading.end != ReadingEnd::Complete) return log + "reading failed: " + reading.fatalMessage;
  s.circuit = reading.circuit;
  // Elements are numbered from 1 to elementCount inclusive. They are marked before the analysis,
  // since the later stages work from this copy of the circuit.
  for (int i = 1; i <= s.circuit.elementCount; ++i) s.circuit.elements[static_cast<std::size_t>(i)].selected = true;
  // Two elements share a group. This presumes a circuit of at least two elements.
  s.circuit.elements[1].group = 'a';
  s.circuit.elements[2].group = 'a';
  // The storage is sized by the circuit's equations and phases and must be there before
  // sampleNetwork fills it; it is given back just before the free memory is read.
  if (obtainNumeratorStorage(s.store, s.circuit.equationCount, s.circuit.phaseCount) !=
      NumeratorStorageResult::Obtained)
    return log + "no memory for the numerators";

  AnalysisInputs inputs;
  inputs.complexityEstimate = s.circuit.complexityOrder;
  inputs.sensitivityOutput = job.outputNode;
  const AnalysisFailure failure = sampleNetwork(s.circuit, inputs, s.store, s.linearSystem, io);
  if (failure != AnalysisFailure::None) return log + failureMessage(failure);
  interpolateAll(s.circuit, inputs, s.store, io);
  for (const std::string& line : polynomialLines(s.store.denominator, s.circuit.phaseCount)) io.writeLine(line);

  NumeratorChoice choice;
  choice.outputNode = job.outputNode;
  // Leaves the chosen numerator in the store, where the numerator's listing and the search for
  // zeros take it from. It needs the records that interpolateAll has finished.
  assembleCurrentNumerator(s.circuit, choice, inputs.minimumNonZero, s.store);
  for (const std::string& line : currentNumeratorLines(s.store, s.circuit.phaseCount)) io.writeLine(line);
  const std::string label = numeratorLabel(choice, false, s.circuit.nodeCount);

  findRootsOf(recordProblem(s.store.denominator, s.circuit.phaseCount, true), RootParameters{}, s.poles, io);
  for (const std::string& line : rootLines(s.poles, "Denominator", s.circuit.phaseCount, 1e-11L)) io.writeLine(line);
  findRootsOf(currentNumeratorProblem(s.store, s.circuit.phaseCount), RootParameters{}, s.zeros, io);
  for (const std::string& line : rootLines(s.zeros, label, s.circuit.phaseCount, 1e-11L)) io.writeLine(line);

  SweepSettings sweep;
  sweep.samplingFrequency = 1;
  sweep.circuit = &s.circuit;
  sweep.store = &s.store;
  sweep.io = io;
  // Set before the sweep starts, because the frequency table and the raw bits below both take the
  // deviations it stores.
  s.sweep.deviationsShown = true;
  startResponseSweep(s.sweep, false);
  runResponseSweep(sweep, s.sweep);
  listSensitivitiesAt(sweep, s.sweep, 0.5L);

  SpectrumSettings spectrum;
  spectrum.inputFrequency = 0.3;
  spectrum.minimumFrequency = 0.2L;
  spectrum.maximumFrequency = 40;
  spectrum.outputNode = job.outputNode;
  spectrum.circuit = &s.circuit;
  spectrum.store = &s.store;
  // The heading and the component lines get the same hertz flag, so their units agree.
  io.writeLine(spectrumHeading(label, spectrum.inputFrequency, spectrum.hertz));
  for (const SpectrumComponent& component : spectrumComponents(spectrum))
    io.writeLine(spectrumLine(component, spectrum.hertz));

  TransientRun run;
  run.function = transientFunctionOf(s.circuit, s.store, choice);
  // The program takes 1 / (phases * sampling frequency) as the step. With the 2 phases of both
  // jobs and a sampling frequency of 1 that is 1 / 2 = 0.5.
  run.dt = 0.5L;
  // Input kind, amplitude, frequency, phase, phase count. A frequency of 0.05 has a period of 20,
  // which is 40 steps of 0.5. The function must be set first, as its phase count is used here.
  run.source = {SinusoidInput, 1, 0.05L, 30, run.function.phases};
  // No key query and no drawing step: nothing here can interrupt the run or show it.
  runTransient(run, s.transient, nullptr, nullptr);

  // A fixed clock: the time of day would make the headers of equal runs differ.
  const ReportClock clock{5, 3, 2026, 9, 7, 3};
  std::string out = reportHeaderText(clock, job.netlist, s.circuit.nodeCount, s.circuit.phaseCount);
  FrequencyTable frequencies;
  frequencies.numeratorLabel = label;
  frequencies.deviations = true;
  frequencies.variability = 0.01L;
  // The index of the last point, not the number of points; they count from 0.
  frequencies.lastPoint = s.sweep.computedCount;
  frequencies.frequencies = s.sweep.frequencyValues;
  frequencies.gains = s.sweep.gainValues;
  frequencies.phases = s.sweep.phaseValues;
  frequencies.gainDeviations = s.sweep.gainDeviations;
  frequencies.phaseDeviations = s.sweep.phaseDeviations;
  out += frequencyTableText(frequencies);
  TransientTable samples;
  // The table only describes the input, so these values must be kept equal to those in run.source
  // above.
  samples.input = SinusoidInput;
  samples.sinFrequency = 0.05L;
  samples.sinPhase = 30;
  samples.numeratorLabel = label;
  samples.lastSample = s.transient.lastSample;
  samples.times = s.transient.timeSamples;
  samples.inputs = s.transient.inputSamples;
  samples.outputs = s.transient.outputSamples;
  out += transientTableText(samples);
  // Taken after the last stage that logs, so the report holds the whole log. The noise results
  // further down go straight to out.
  out += messagesText(log);

  // The texts above are rounded. A difference in the last bits of a root or a response shows only
  // in the raw bytes added from here on.
  appendBits(out, s.poles);
  appendBits(out, s.zeros);
  for (const ResponseArray* a : {&s.sweep.gainValues, &s.sweep.phaseValues, &s.sweep.gainDeviations,
                                 &s.sweep.phaseDeviations, &s.transient.outputSamples})
    appendBits(out, *a);
  // The noise of the output at the end of phase 1, and its density.
  NoiseSettings ns;
  ns.outputNode = job.outputNode;
  // Works within the same memory budget while the numerators are still held. A failure does not
  // end the work: its message takes the place of the variance, and the densities are skipped.
  const NoiseAnalysis noise = analyseNoise(s.circuit, ns, memory);
  out += "Noise: " + (noise.ok ? scientificText(noise.variance, 12, 4) : noise.message) + "\n";
  std::vector<NoisePoint> points;
  std::string noiseMessage;
  if (noise.ok && noiseDensities(noise, {0.01L, 0.1L, 0.4L}, memory, points, noiseMessage))
    for (const NoisePoint& p : points) out += scientificText(p.sampled, 12, 4) + "\n";
  releaseNumeratorStorage(s.store);
  // Read after the release, so anything a stage kept from the budget would lower the figure below
  // 491520.
  out += "free after: " + intText(memory.totalFree());
  return out;
}

// A transcript must hold every stage, or equal transcripts would prove little.
bool complete(const std::string& transcript) {
  // The marks are sought anywhere in the transcript, not in order, and the first one lacking is
  // named and ends the check.
  for (const char* mark : {"Interpolating the denominator", "roots in the z^(1/", "Selected sensitivities",
                           "Output spectrum for", "Transient response:", "Frequency response",
                           "Noise: ", "free after: 491520"}) {
    if (transcript.find(mark) == std::string::npos) {
      std::fprintf(stderr, "transcript lacks \"%s\"\n", mark);
      return false;
    }
  }
  return true;
}

// One analysed store read by several threads at once: every record's value
// and every element's sensitivity at a few points, as bits. Reading a
// record writes nothing, so the readers need no lock and agree with one
// reader alone (ThreadSanitizer sees any write).
struct SharedStore {
  // Members are built in the order declared, and the session is built on memory, so memory must
  // stay first.
  CountedMemory memory{480 * 1024};
  Session session{memory};
  // Stays false after any early return of analyseShared, which is how main learns of a failure.
  bool ready = false;
};

// Takes the same steps as work up to the assembled numerator, without the log. The 2 phases and
// node 9 are those of the first job, so text must be that job's netlist.
void analyseShared(SharedStore& shared, const std::string& text) {
  Session& s = shared.session;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  NetlistReading reading = readNetlistText(text, 2, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) return;
  s.circuit = reading.circuit;
  if (obtainNumeratorStorage(s.store, s.circuit.equationCount, s.circuit.phaseCount) !=
      NumeratorStorageResult::Obtained)
    return;
  AnalysisInputs inputs;
  inputs.complexityEstimate = s.circuit.complexityOrder;
  inputs.sensitivityOutput = 9;
  if (sampleNetwork(s.circuit, inputs, s.store, s.linearSystem, quiet) != AnalysisFailure::None) return;
  interpolateAll(s.circuit, inputs, s.store, quiet);
  NumeratorChoice choice;
  choice.outputNode = 9;
  assembleCurrentNumerator(s.circuit, choice, inputs.minimumNonZero, s.store);
  shared.ready = true;
}

std::string readShared(const Session& s) {
  std::string out;
  const ResponseFunction f = currentFunction(s.circuit, s.store, nullptr);
  for (Real theta : {0.01L, 0.3L, 1.7L, 3.1L}) {
    // Gives the point and the N and D there. The records and the sensitivities below are taken at
    // this same point, so they belong together.
    const ResponsePointValue v = responseAt(f, theta, false, 0);
    const EvaluationPoint at{v.z, v.w};
    for (const auto* table : {&s.store.normalNumerators, &s.store.adjointNumerators})
      for (const Polynomial& record : *table) appendBits(out, EvaluateRecord(record, at));
    const SensitivityPoint point{&s.circuit, &s.store, s.circuit.phaseCount, v.N, v.D, at};
    for (int i = 1; i <= s.circuit.elementCount; ++i)
      appendBits(out, SensitivityOf(point, s.circuit.elements[static_cast<std::size_t>(i)]));
  }
  return out;
}

}  // namespace

// The work alone comes first and serves as the reference for the threaded rounds; the shared store
// follows. The first difference ends the program with 1.
int main() {
  const std::vector<Job> jobs = {{"biquad.net", 2, 9}, {"integrator.net", 2, 2}};
  std::vector<std::string> texts, alone;
  for (const Job& job : jobs) {
    texts.push_back(readFile(std::string(KOLP_SOURCE_DIR) + "/examples/" + job.netlist));
    alone.push_back(work(job, texts.back()));
    if (!complete(alone.back())) {
      std::fprintf(stderr, "%s alone:\n%s\n", job.netlist.c_str(), alone.back().c_str());
      return 1;
    }
  }
  // If both circuits gave the same transcript, a session that picked up the other's data could not
  // be noticed.
  if (alone[0] == alone[1]) {
    std::fprintf(stderr, "the two circuits gave the same transcript\n");
    return 1;
  }
  // Threads interleave differently from run to run, so the pair is run three times.
  for (int round = 0; round < 3; ++round) {
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<std::string> together(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i)
      threads.emplace_back([&, i] { together[i] = work(jobs[i], texts[i]); });
    // Joined before the comparison, which reads what the threads wrote and may return; destroying
    // a thread not yet joined would terminate the program.
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (together[i] != alone[i]) {
        std::fprintf(stderr, "round %d: %s in a thread differs from the same work alone\n", round,
                     jobs[i].netlist.c_str());
        return 1;
      }
    }
  }
  auto shared = std::make_unique<SharedStore>();
  analyseShared(*shared, texts[0]);
  if (!shared->ready) {
    std::fprintf(stderr, "the shared store's analysis failed\n");
    return 1;
  }
  // The reference reading is done before the reader threads start, on a store whose analysis is
  // already finished.
  const std::string lone = readShared(shared->session);
  std::vector<std::string> readers(3);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < readers.size(); ++i)
    threads.emplace_back([&, i] { readers[i] = readShared(shared->session); });
  for (std::thread& t : threads) t.join();
  for (const std::string& r : readers) {
    if (r != lone) {
      std::fprintf(stderr, "a reader of the shared store differs from the lone reader\n");
      return 1;
    }
  }
  // Only after the joins above, since the readers use the records that this gives back.
  releaseNumeratorStorage(shared->session.store);
  std::printf("two sessions in two threads: same results as alone; one store read by three threads at once\n");
  return 0;
}
