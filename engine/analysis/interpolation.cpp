#include "engine/analysis/interpolation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "engine/analysis/assembly.h"
#include "engine/analysis/fourier.h"
#include "engine/analysis/parallel.h"
#include "engine/text/numtext.h"

#include "engine/fpguard.h"

namespace {

void releaseAccuracyCheck(PolynomialStore& store) { store.checkPending = false; }

// The angles of the unit circle the check solves at: z = 1 and points of
// the pass bands of oversampled designs, where their roots cluster, and
// three far from them.
constexpr Real checkTurn = 6.283185307179586476925286766559L;
constexpr std::array<Real, unitCheckPoints> unitCheckAngles{
    0, checkTurn * 1e-4L, checkTurn * 1e-3L, checkTurn * 3e-3L, checkTurn * 1e-2L, checkTurn / 30, checkTurn / 4,
    checkTurn / 2};

// Point j of the check on the unit circle (z = e^(j theta), w its
// principal P-th root).
SamplePoint unitCheckPoint(int j, int phases) {
  SamplePoint point;
  point.theta = unitCheckAngles[static_cast<std::size_t>(j)];
  point.w = {std::cos(point.theta / phases), std::sin(point.theta / phases)};
  return point;
}

// What the store keeps of the check's points: the extra point's angle and
// each unit-circle point's angle and verdict; any point solved leaves the
// check to be made.
void keepExtraPoint(PolynomialStore& store, const SamplePoint& extra, bool solved) {
  if (!solved) return;
  store.checkAngle = extra.theta;
  store.checkPending = true;
}
void keepUnitCheckPoint(PolynomialStore& store, int j, bool solved) {
  store.unitCheckAngle[static_cast<std::size_t>(j)] = unitCheckAngles[static_cast<std::size_t>(j)];
  store.unitCheckSolved[static_cast<std::size_t>(j)] = solved;
  if (solved) store.checkPending = true;
}

// Solves the extra point, midway between points 0 and 1, and the points of
// the unit circle straight into their slots of every polynomial's
// checkSample, beside its own samples. A point that cannot be solved (a
// pole on the unit circle) leaves nothing to check there.
void sampleExtraPoints(SamplingContext& sampling, const Circuit& circuit, PolynomialStore& store) {
  const int count = sampling.count;
  const int P = circuit.phaseCount;
  const SamplePoint extra = samplePoint(1, 2 * count, sampling.radius, P);
  sampling.checkSlot = 0;
  const bool extraSolved = solveAtPoint(sampling, extra) == PointOutcome::Solved;
  keepExtraPoint(store, extra, extraSolved);
  // A failed factorisation leaves entries the pattern does not list.
  if (!extraSolved) sampling.pattern = SparsePattern{};
  const Real radius = sampling.radius;
  sampling.radius = 1;
  for (int j = 0; j < unitCheckPoints; ++j) {
    sampling.checkSlot = 1 + j;
    const bool solved = solveAtPoint(sampling, unitCheckPoint(j, P)) == PointOutcome::Solved;
    keepUnitCheckPoint(store, j, solved);
    if (!solved) sampling.pattern = SparsePattern{};
  }
  sampling.radius = radius;
  sampling.checkSlot = -1;
}

// The store's threads for an analysis on inputs.threads threads, started
// on its first analysis that asks for them (or for another count); null
// for one thread, and on the small machines.
WorkerPool* analysisWorkers(const AnalysisInputs& inputs, PolynomialStore& store) {
  if (inputs.threads <= 1 || buildVariant != Variant::Kolp) return nullptr;
  if (!store.workers || store.workers->requested() != inputs.threads) {
    store.workers.reset();
    store.workers = std::make_shared<WorkerPool>(inputs.threads);
  }
  return store.workers.get();
}

// The points after the first, solved side by side: the circle's points 1
// to N/2, then the accuracy check's extra point and its points of the unit
// circle. Each thread solves with a system and a context of its own and
// puts the numerators' samples of a point in the point's own buffer; the
// records get them afterwards, record by record, so no two threads write
// one. Returns the first point of the circle left to solve in turn: N/2 + 1
// when all were solved (and the check's points with them), else the first
// that failed, whose own solve in turn then writes its message or moves the
// circle. Also writes the countdown of the points solved.
int samplePointsSideBySide(SamplingContext& sampling, const Circuit& circuit, PolynomialStore& store,
                           LinearSystem& system, WorkerPool& pool, const ComputationIo& progress) {
  const int count = sampling.count;
  const int P = circuit.phaseCount;
  const int half = count / 2;
  struct Task {
    SamplePoint point;
    Real radius = 1;
    int checkSlot = -1;
    bool solved = false;
  };
  std::vector<Task> tasks;
  for (int k = 1; k <= half; ++k) tasks.push_back({samplePoint(k, count, sampling.radius, P), sampling.radius, -1});
  tasks.push_back({samplePoint(1, 2 * count, sampling.radius, P), sampling.radius, 0});
  for (int j = 0; j < unitCheckPoints; ++j) tasks.push_back({unitCheckPoint(j, P), 1, 1 + j});
  // The systems of the other threads, as many as the budget gives; their
  // matrices are the solutions' (A's entries live in their patterns).
  int helpers = 0;
  while (helpers < pool.threads() - 1) {
    const auto h = static_cast<std::size_t>(helpers);
    if (system.helpers.size() <= h) system.helpers.push_back(std::make_unique<LinearSystem>(system.memory.budget()));
    if (!allocateSolutions(*system.helpers[h], circuit.equationCount, P)) {
      releaseSystem(*system.helpers[h]);
      break;
    }
    ++helpers;
  }
  SparsePattern pattern = std::move(sampling.pattern);
  sampling.pattern = SparsePattern{};
  std::vector<SamplingContext> contexts(static_cast<std::size_t>(helpers) + 1, sampling);
  contexts[0].pattern = std::move(pattern);
  for (std::size_t t = 1; t < contexts.size(); ++t) contexts[t].system = system.helpers[t - 1].get();
  const std::size_t records = 2 * static_cast<std::size_t>(circuit.equationCount) * static_cast<std::size_t>(P);
  // Not cleared: every slot a record reads is written by its point.
  std::vector<StoredReal>& buffers = system.sideSamples;
  if (buffers.size() < 2 * records * tasks.size()) buffers.resize(2 * records * tasks.size());
  std::atomic<bool> circleFailed{false};
  int written = 0;  // countdown entries written
  shareTasks(
      &pool, static_cast<int>(tasks.size()),
      [&](int i, int worker) {
        Task& task = tasks[static_cast<std::size_t>(i)];
        // Past a point of the circle that failed, the rest is solved in turn.
        if (circleFailed.load(std::memory_order_relaxed)) return;
        SamplingContext& context = contexts[static_cast<std::size_t>(worker)];
        context.radius = task.radius;
        context.checkSlot = task.checkSlot;
        context.samples = buffers.data() + 2 * records * static_cast<std::size_t>(i);
        task.solved = solveAtPoint(context, task.point) == PointOutcome::Solved;
        // A failed factorisation leaves entries the pattern does not list.
        if (!task.solved) context.pattern = SparsePattern{};
        if (!task.solved && task.checkSlot < 0) circleFailed.store(true, std::memory_order_relaxed);
      },
      [&](int leading) {
        for (; written < std::min(leading, half) && tasks[static_cast<std::size_t>(written)].solved; ++written)
          progress.writeText(intText(half - 1 - written) + " ");
      },
      static_cast<int>(contexts.size()));
  for (int h = 0; h < helpers; ++h) releaseSystem(*system.helpers[static_cast<std::size_t>(h)]);
  sampling.pattern = std::move(contexts[0].pattern);
  // The leading points of the circle that were solved, and the check's
  // points when all of the circle's were.
  int solvedCircle = 0;
  while (solvedCircle < half && tasks[static_cast<std::size_t>(solvedCircle)].solved) ++solvedCircle;
  const bool checks = solvedCircle == half;
  std::vector<int> kept;
  for (int i = 0; i < static_cast<int>(tasks.size()); ++i) {
    const Task& task = tasks[static_cast<std::size_t>(i)];
    if (task.solved && (task.checkSlot < 0 ? i < solvedCircle : checks)) kept.push_back(i);
  }
  const std::size_t perNetwork = records / 2;
  shareRanges(&pool, static_cast<int>(records), 256, [&](int begin, int end, int) {
    for (int r = begin; r < end; ++r) {
      const auto rr = static_cast<std::size_t>(r);
      Polynomial& target = rr < perNetwork ? store.normalNumerators[rr] : store.adjointNumerators[rr - perNetwork];
      for (int i : kept) {
        const Task& task = tasks[static_cast<std::size_t>(i)];
        const StoredReal* v = buffers.data() + 2 * records * static_cast<std::size_t>(i) + 2 * rr;
        storeSample(target, task.point.k, (count - task.point.k) % count, Complex{v[0], v[1]}, task.checkSlot);
      }
    }
  });
  if (!checks) return solvedCircle + 1;
  const Task& extra = tasks[static_cast<std::size_t>(half)];
  keepExtraPoint(store, extra.point, extra.solved);
  for (int j = 0; j < unitCheckPoints; ++j)
    keepUnitCheckPoint(store, j, tasks[static_cast<std::size_t>(half + 1 + j)].solved);
  return half + 1;
}

// The size of a finished polynomial (times denominatorScale) on the circle:
// the root mean square of its values, sqrt(sum |c_i R^i|^2). The largest of
// a table is the root of the largest square (the root is monotonic and
// correctly rounded: the same bits), one root instead of thousands.
Real squaredSizeOnCircle(const Polynomial& p, Real scale, Real radius) {
  Real squares = 0, power = 1;
  for (int i = 0; i <= p.degree; ++i) {
    const Real c = Real{p.coef[static_cast<std::size_t>(i)]} * scale * power;
    squares += c * c;
    power *= radius;
  }
  return squares;
}
Real sizeOnCircle(const Polynomial& p, Real scale, Real radius) {
  return std::sqrt(squaredSizeOnCircle(p, scale, radius));
}

// The relative error of a finished polynomial at the extra point: |P - S| /
// max(|S|, floor), P its value (times denominatorScale), S the direct
// sample. The floor is 1/F of the largest size on the circle among the
// polynomials of its kind (the denominator, the normal or the adjoint
// numerators): smaller values are what the clean-up calls noise, rounding
// left in functions that are zero. A zero polynomial is the thresholds'
// verdict: 0.
Real polynomialError(const Polynomial& p, Real scale, Complex z, Real floor) {
  if (p.degree == 0 && p.coef[0] == 0) return 0;
  Complex value{0, 0};
  for (int i = p.degree; i >= 0; --i) {
    const Real c = Real{p.coef[static_cast<std::size_t>(i)]} * scale;
    value = {value.re * z.re - value.im * z.im + c, value.re * z.im + value.im * z.re};
  }
  const Complex direct{p.checkSample[0], p.checkSample[1]};
  // Squared magnitudes instead of hypot: the values are far inside the
  // range of their squares.
  const Real size = std::fmax(direct.re * direct.re + direct.im * direct.im, floor * floor);
  if (!(size > 0)) return 0;
  const Complex off{value.re - direct.re, value.im - direct.im};
  return std::sqrt((off.re * off.re + off.im * off.im) / size);
}

// The value P(z) of a finished polynomial at z = e^(j theta); its samples
// are those of P(z), without the factor w^shift.
Complex valueOnUnitCircle(const Polynomial& p, Complex z) {
  Complex value{0, 0};
  for (int i = p.degree; i >= 0; --i) {
    const Real c = p.coef[static_cast<std::size_t>(i)];
    value = {value.re * z.re - value.im * z.im + c, value.re * z.im + value.im * z.re};
  }
  return value;
}

// The values of a finished polynomial at the points zs, one Horner chain
// each, run side by side so that the chains overlap.
void valuesOnUnitCircle(const Polynomial& p, const std::array<Complex, unitCheckPoints>& zs, int count,
                        std::array<Complex, unitCheckPoints>& values) {
  for (int j = 0; j < count; ++j) values[static_cast<std::size_t>(j)] = {0, 0};
  for (int i = p.degree; i >= 0; --i) {
    const Real c = p.coef[static_cast<std::size_t>(i)];
    for (int j = 0; j < count; ++j) {
      Complex& v = values[static_cast<std::size_t>(j)];
      const Complex& z = zs[static_cast<std::size_t>(j)];
      v = {v.re * z.re - v.im * z.im + c, v.re * z.im + v.im * z.re};
    }
  }
}

// The largest relative error on the unit circle of every numerator over
// the denominator, N / D from the coefficients against the ratio of the
// direct samples (which is the solution of the circuit there). A ratio more
// than F times below the largest of its network at that point is measured
// against that largest divided by F, as the clean-up measures coefficients:
// such a value is a zero of the function there.
Real unitCircleError(const Circuit& circuit, PolynomialStore& store, Real dispersion, WorkerPool* pool) {
  const int P = circuit.phaseCount;
  const std::size_t phases = static_cast<std::size_t>(P);
  // Compared as squared magnitudes, with each point's two divisions taken
  // once as reciprocals: thousands of records meet eight points.
  const auto squared = [](Complex x) { return x.re * x.re + x.im * x.im; };
  const auto reciprocal = [](Complex y) {
    const Real e = y.re * y.re + y.im * y.im;
    return Complex{y.re / e, -y.im / e};
  };
  // The points solved, with what each needs: w^shift for every shift.
  struct CheckPoint {
    std::size_t slot;
    Complex overDirect, overD, w;
    std::vector<Complex> turns{Complex{1, 0}};
  };
  std::vector<CheckPoint> points;
  std::array<Complex, unitCheckPoints> zs{};
  for (int j = 0; j < unitCheckPoints; ++j) {
    if (!store.unitCheckSolved[static_cast<std::size_t>(j)]) continue;
    const Real theta = store.unitCheckAngle[static_cast<std::size_t>(j)];
    const std::size_t slot = static_cast<std::size_t>(2 * (1 + j));
    const Complex directD{store.denominator.checkSample[slot], store.denominator.checkSample[slot + 1]};
    if (directD.re == 0 && directD.im == 0) continue;
    const Complex z{std::cos(theta), std::sin(theta)};
    zs[points.size()] = z;
    points.push_back({slot, reciprocal(directD), reciprocal(valueOnUnitCircle(store.denominator, z)),
                      Complex{std::cos(theta / P), std::sin(theta / P)}});
    CheckPoint& c = points.back();
    while (c.turns.size() < phases) c.turns.push_back(complexMultiply(c.turns.back(), c.w));
  }
  const int count = static_cast<int>(points.size());
  std::vector<Real> units(static_cast<std::size_t>(circuit.equationCount) + 2, 1);
  for (std::size_t i = 0; i < units.size() && i < store.equationExponent.size(); ++i)
    units[i] = std::ldexp(Real{1}, store.equationExponent[i]);
  // The largest squared relative error: its root, taken once, is the worst.
  Real worstSquared = 0;
  constexpr int chunk = 256;
  for (bool adjoint : {false, true}) {
    // The records of the analysis' output node add up to its global function.
    std::vector<char> outputs(static_cast<std::size_t>(circuit.equationCount) + 1, 0);
    const int o = store.analysisSensitivityOutput;
    if (o >= 0 && o <= maxSlots) {
      for (int q = 1; q <= P; ++q) {
        const int idx = (adjoint ? circuit.RowMap : circuit.ColumnMap)[static_cast<std::size_t>(q)][static_cast<std::size_t>(o)];
        if (idx > 0 && idx <= circuit.equationCount) outputs[static_cast<std::size_t>(idx)] = 1;
      }
    }
    const std::vector<Polynomial>& table = adjoint ? store.adjointNumerators : store.normalNumerators;
    const int records = static_cast<int>(table.size());
    const int ranges = (records + chunk - 1) / chunk;
    const auto unitOf = [&](std::size_t r) { return adjoint ? units[r / phases + 1] : Real{1}; };
    const auto sampleOf = [&](std::size_t r, const CheckPoint& c) {
      return Complex{table[r].checkSample[c.slot], table[r].checkSample[c.slot + 1]};
    };
    // What one range of records finds, combined afterwards: maxima in any
    // order give the same bits.
    struct Found {
      std::array<Real, unitCheckPoints> largest{};  // |sample| / unit, squared
      std::array<Real, unitCheckPoints> globalLargest{};
      Real worstSquared = 0;
    };
    std::vector<Found> found(static_cast<std::size_t>(ranges));
    shareRanges(pool, records, chunk, [&](int begin, int end, int) {
      Found& f = found[static_cast<std::size_t>(begin / chunk)];
      for (int j = 0; j < count; ++j) {
        const CheckPoint& c = points[static_cast<std::size_t>(j)];
        Real largestSample = 0;
        for (std::size_t r = static_cast<std::size_t>(begin); r < static_cast<std::size_t>(end); ++r) {
          const Real size = squared(sampleOf(r, c)) / (unitOf(r) * unitOf(r));
          if (size > largestSample) largestSample = size;
        }
        f.largest[static_cast<std::size_t>(j)] = largestSample;
      }
    });
    std::array<Real, unitCheckPoints> largest{}, globalLargest{};
    for (int j = 0; j < count; ++j) {
      const auto jj = static_cast<std::size_t>(j);
      Real largestSample = 0;
      for (const Found& f : found)
        if (f.largest[jj] > largestSample) largestSample = f.largest[jj];
      largest[jj] = std::sqrt(largestSample * squared(points[jj].overDirect));
    }
    // The output records' terms of the global functions, summed afterwards
    // in the records' order.
    std::vector<std::size_t> outputRecords;
    std::vector<int> outputOrdinal(table.size(), -1);
    for (std::size_t r = 0; r < table.size(); ++r) {
      if (outputs[r / phases + 1] == 0) continue;
      outputOrdinal[r] = static_cast<int>(outputRecords.size());
      outputRecords.push_back(r);
    }
    std::vector<std::array<Complex, 2 * unitCheckPoints>> terms(outputRecords.size());
    shareRanges(pool, records, chunk, [&](int begin, int end, int) {
      Found& f = found[static_cast<std::size_t>(begin / chunk)];
      std::array<Complex, unitCheckPoints> values{};
      for (std::size_t r = static_cast<std::size_t>(begin); r < static_cast<std::size_t>(end); ++r) {
        const Real unit = unitOf(r);
        valuesOnUnitCircle(table[r], zs, count, values);
        for (int j = 0; j < count; ++j) {
          const auto jj = static_cast<std::size_t>(j);
          const CheckPoint& c = points[jj];
          const Complex x = complexMultiply(sampleOf(r, c), c.overDirect);
          const Complex v = complexMultiply(values[jj], c.overD);
          if (outputOrdinal[r] >= 0) {
            const Complex turn = c.turns[static_cast<std::size_t>(table[r].shift)];
            auto& t = terms[static_cast<std::size_t>(outputOrdinal[r])];
            t[2 * jj] = complexMultiply(x, turn);
            t[2 * jj + 1] = complexMultiply(v, turn);
          }
          const Real floor = largest[jj] * unit / dispersion;
          const Real size = std::max(squared(x), floor * floor);
          if (!(size > 0)) continue;
          const Real error = squared({v.re - x.re, v.im - x.im}) / size;
          if (error > f.worstSquared) f.worstSquared = error;
          if (largest[jj] * unit > f.globalLargest[jj]) f.globalLargest[jj] = largest[jj] * unit;
        }
      }
    });
    for (const Found& f : found) {
      if (f.worstSquared > worstSquared) worstSquared = f.worstSquared;
      for (int j = 0; j < count; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        if (f.globalLargest[jj] > globalLargest[jj]) globalLargest[jj] = f.globalLargest[jj];
      }
    }
    std::array<Complex, unitCheckPoints> globalDirect{}, globalValue{};
    for (const auto& t : terms) {
      for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
        globalDirect[j] = {globalDirect[j].re + t[2 * j].re, globalDirect[j].im + t[2 * j].im};
        globalValue[j] = {globalValue[j].re + t[2 * j + 1].re, globalValue[j].im + t[2 * j + 1].im};
      }
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
      const Real floor = globalLargest[j] / dispersion;
      const Real size = std::max(squared(globalDirect[j]), floor * floor);
      if (!(size > 0)) continue;
      const Real error =
          squared({globalValue[j].re - globalDirect[j].re, globalValue[j].im - globalDirect[j].im}) / size;
      if (error > worstSquared) worstSquared = error;
    }
  }
  return std::sqrt(worstSquared);
}

// The std::fmax of of(r) over the records 0 to count - 1, ranges of them
// side by side (fmax in any order gives the same bits).
template <class Of>
Real largestOverRecords(WorkerPool* pool, int count, Of&& of) {
  constexpr int chunk = 256;
  std::vector<Real> found(static_cast<std::size_t>((count + chunk - 1) / chunk), 0);
  shareRanges(pool, count, chunk, [&](int begin, int end, int) {
    Real largest = 0;
    for (int r = begin; r < end; ++r) largest = std::fmax(largest, of(static_cast<std::size_t>(r)));
    found[static_cast<std::size_t>(begin / chunk)] = largest;
  });
  Real largest = 0;
  for (Real x : found) largest = std::fmax(largest, x);
  return largest;
}

// The noise of the solves in the records' values at |z| = 1: 1000 times the
// rounding unit of the arithmetic (a margin for the systems' condition) of
// the largest record of the network on the circle, carried to the unit
// circle by the powers of the radius.
void setRecordNoise(const Circuit& circuit, PolynomialStore& store, WorkerPool* pool) {
  const int P = circuit.phaseCount;
  const Real R = store.analysisRadius;
  Real amplification = 0, inverse = 1;
  for (int i = 0; i < store.interpolationCount; ++i) {
    amplification += inverse;
    inverse /= R;
  }
  for (bool adjoint : {false, true}) {
    const std::vector<Polynomial>& table = adjoint ? store.adjointNumerators : store.normalNumerators;
    const Real largest = std::sqrt(largestOverRecords(pool, static_cast<int>(table.size()), [&](std::size_t r) {
      const Real unit = adjoint ? std::ldexp(Real{1}, store.equationExponent[r / static_cast<std::size_t>(P) + 1]) : 1;
      return squaredSizeOnCircle(table[r], 1, R) / (unit * unit);
    }));
    const Real noise = 1000 * std::numeric_limits<Real>::epsilon() * largest * amplification;
    (adjoint ? store.adjointNoise : store.normalNoise) = std::isfinite(noise) ? noise : 0;
  }
}

// Sets interpolationError and writes the warning when it exceeds the
// tolerance.
void checkAccuracy(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                   const ComputationIo& progress) {
  store.interpolationError = 0;
  if (!store.checkPending) return;
  // Masked: a coefficient times the scale of a huge polynomial may leave the
  // range; such a point is no measure (and not a fault).
  FpTrapsMasked quiet;
  const Real scale = store.denominatorScale;
  const Real r = store.analysisRadius;
  const Complex z{r * std::cos(store.checkAngle), r * std::sin(store.checkAngle)};
  // Values below 1/F of the largest of their kind are what the clean-up
  // calls noise; beyond F = 1E7 the check still leaves below 1E-7 to the
  // rounding of the stored doubles.
  const Real dispersion = std::fmin(inputs.dispersion, 1e7L);
  WorkerPool* pool = store.workers.get();
  Real worst = polynomialError(store.denominator, scale, z, sizeOnCircle(store.denominator, scale, r) / dispersion);
  for (const auto* table : {&store.normalNumerators, &store.adjointNumerators}) {
    const int records = static_cast<int>(table->size());
    const Real largest = std::sqrt(
        largestOverRecords(pool, records, [&](std::size_t i) { return squaredSizeOnCircle((*table)[i], scale, r); }));
    worst = std::fmax(worst, largestOverRecords(pool, records, [&](std::size_t i) {
                        return polynomialError((*table)[i], scale, z, largest / dispersion);
                      }));
  }
  if (!std::isnan(worst)) worst = std::fmax(worst, unitCircleError(circuit, store, dispersion, pool));
  store.interpolationError = std::isfinite(worst) ? worst : std::numeric_limits<Real>::infinity();
  if (store.interpolationError > interpolationTolerance) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0E", static_cast<double>(store.interpolationError));
    progress.writeLine(std::string("* Interpolation inaccurate: relative error ") + text + " at order " +
                       intText(inputs.complexityEstimate));
  }
}

// The radius of a circle near R that does not run through a pole, when
// the circuit solves at z = R' (R' a few per cent off R) but not at z = R;
// 0 when it does not (the circuit itself is singular).
Real movedRadius(SamplingContext& sampling, const Circuit& circuit, Real radius) {
  const Real kept = sampling.radius;
  Real found = 0;
  for (Real factor : {1.05L, 1 / 1.05L, 1.1L, 1 / 1.1L}) {
    sampling.pattern = SparsePattern{};
    sampling.radius = radius * factor;
    if (solveAtPoint(sampling, samplePoint(0, sampling.count, sampling.radius, circuit.phaseCount)) ==
        PointOutcome::Solved) {
      found = sampling.radius;
      break;
    }
  }
  // The scales of the analysis come from its own first point.
  sampling.scaleChosen = false;
  sampling.sampleExponent = 0;
  sampling.store->equationExponent.fill(0);
  sampling.pattern = SparsePattern{};
  sampling.radius = kept;
  return found;
}

// Which numerators are zero: those whose samples are, at every point of
// the circle, below 1E-6 times "Minimum non zero value" (and above the
// arithmetic's rounding) of the largest sample of their network at that
// point, adjoint samples measured in their equation's scale. The test is
// relative to the sources and to the circuit's scale, and it keeps the small
// but exact numerators of oversampled circuits, whose coefficients all
// vanish near z = 1 while their values do not.
// Squared sizes in long double: the stored samples are doubles, whose
// squares stay in its range, and no hypot is needed per sample.
class NoiseTest {
 public:
  NoiseTest(const Circuit& circuit, const AnalysisInputs& inputs, const PolynomialStore& store, WorkerPool* pool)
      : store_(store), phases_(static_cast<std::size_t>(circuit.phaseCount)), count_(store.interpolationCount) {
    const long double noise = std::fmax(1e-6L * inputs.minimumNonZero, 1024 * std::numeric_limits<Real>::epsilon());
    noiseSquared_ = noise * noise;
    // The largest sample of every point in each network, ranges of records
    // side by side (maxima in any order give the same bits).
    constexpr int chunk = 256;
    for (bool adjoint : {false, true}) {
      const std::vector<Polynomial>& table = adjoint ? store.adjointNumerators : store.normalNumerators;
      const int records = static_cast<int>(table.size());
      std::vector<Sizes> found(static_cast<std::size_t>((records + chunk - 1) / chunk));
      shareRanges(pool, records, chunk, [&](int begin, int end, int) {
        Sizes& largest = found[static_cast<std::size_t>(begin / chunk)];
        for (std::size_t r = static_cast<std::size_t>(begin); r < static_cast<std::size_t>(end); ++r) {
          const long double u = unitSquared(adjoint, r);
          for (std::size_t k = 0; k < static_cast<std::size_t>(count_); ++k) {
            const long double s = size(table[r], k, u);
            if (s > largest[k]) largest[k] = s;
          }
        }
      });
      Sizes& largest = largest_[adjoint ? 1 : 0];
      for (const Sizes& f : found)
        for (std::size_t k = 0; k < static_cast<std::size_t>(count_); ++k)
          if (f[k] > largest[k]) largest[k] = f[k];
    }
  }

  // Whether record r of its network, still holding its samples, is noise.
  bool onlyNoise(bool adjoint, std::size_t r) const {
    const Polynomial& p = (adjoint ? store_.adjointNumerators : store_.normalNumerators)[r];
    const long double u = unitSquared(adjoint, r);
    const Sizes& largest = largest_[adjoint ? 1 : 0];
    for (std::size_t k = 0; k < static_cast<std::size_t>(count_); ++k)
      if (size(p, k, u) > noiseSquared_ * largest[k]) return false;
    return true;
  }

 private:
  using Sizes = std::array<long double, maxCoefficients>;
  static long double size(const Polynomial& p, std::size_t k, long double u) {
    const long double a = p.coef[k], b = p.scratch[k];
    return (a * a + b * b) * u;
  }
  long double unitSquared(bool adjoint, std::size_t r) const {
    const long double unit = adjoint ? std::ldexp(1.0L, -store_.equationExponent[r / phases_ + 1]) : 1.0L;
    return unit * unit;
  }
  const PolynomialStore& store_;
  std::size_t phases_;
  int count_;
  long double noiseSquared_ = 0;
  std::array<Sizes, 2> largest_{};
};

}  // namespace

std::string failureMessage(AnalysisFailure failure) {
  switch (failure) {
    case AnalysisFailure::DegreeTooHigh:
      return "The maximum degree is " + intText(maxCoefficients - 1);
    case AnalysisFailure::NoMemory:
      return "Not enough memory for the system of equations";
    case AnalysisFailure::DeterminantTooSmall:
      return "System determinant too small";
    case AnalysisFailure::UnknownElement:
      return "Something is wrong";
    case AnalysisFailure::None:
      break;
  }
  return "";
}

std::string determinantHint(const Circuit& circuit, const LinearSystem& system) {
  const int unknown = system.failedColumn;
  // The first phase, and in it the first slot, that the map sends to the index.
  auto slotOf = [&circuit](const SlotMap& map, int index, int lastSlot, int& phase) {
    for (int q = 1; q <= circuit.phaseCount; ++q) {
      for (int s = 1; s <= lastSlot; ++s) {
        if (map[static_cast<std::size_t>(q)][static_cast<std::size_t>(s)] == index) {
          phase = q;
          return s;
        }
      }
    }
    return 0;
  };
  int phase = 0;
  const int node = slotOf(circuit.ColumnMap, unknown, circuit.nodeCount, phase);
  if (node == 0) return "Equation " + intText(unknown) + " has no usable pivot";
  std::string hint = "Equation " + intText(unknown) + " (node " + intText(node) + " in phase " + intText(phase) +
                     ") has no usable pivot: ";
  // Constraints that depend on each other leave a constraint row with nothing in it.
  int rowPhase = 0;
  const int slot = slotOf(circuit.RowMap, system.failedEquation, circuit.slotCount, rowPhase);
  if (!system.failedColumnEmpty && slot > circuit.nodeCount) {
    for (int e = 1; e <= circuit.elementCount; ++e) {
      const Element& x = circuit.elements[static_cast<std::size_t>(e)];
      const bool source = x.kind == ElementKind::VoltageSource || x.kind == ElementKind::Amplifier;
      if (source && x.sourceSlot == slot) {
        return hint + "the constraint of " + x.name +
               " depends on those of other sources and amplifiers (a loop of voltage sources?)";
      }
    }
  }
  hint += "node " + intText(node) + " may have no conductance to the rest of the circuit in that phase";
  // Read with more phases than its switches use, a netlist leaves its nodes apart in the others.
  const int used = circuit.highestSwitchPhase;
  if (used > 0 && phase > used) {
    hint += "; no switch closes after phase " + intText(used) + ": was the netlist written for " + intText(used) +
            (used == 1 ? " phase?" : " phases?");
  }
  return hint;
}

// Steps: the identity order and the phase of every index; the number of
// points N; the system's matrices, once for all points; the upper half of
// the circle solved (the lower half are the mirrors); one point more for the
// accuracy check; the matrices given back.
AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, const ComputationIo& progress) {
  AnalysisPlan plan;
  return sampleNetwork(circuit, inputs, store, system, plan, progress);
}

AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, AnalysisPlan& plan, const ComputationIo& progress) {
  releaseAccuracyCheck(store);
  SamplingContext sampling;
  sampling.plan = &plan;
  sampling.circuit = &circuit;
  sampling.store = &store;
  sampling.system = &system;
  sampling.radius = inputs.radius;
  sampling.threshold = inputs.minimumNonZero;
  sampling.sensitivityOutput = inputs.sensitivityOutput;
  prepareSampling(sampling);
  int count = 1, levels = 0;
  while (count <= inputs.complexityEstimate && count <= maxCoefficients) {
    count *= 2;
    ++levels;
  }
  progress.writeLine("Interpolation degree (in z): " + intText(count));
  if (count > maxCoefficients) return AnalysisFailure::DegreeTooHigh;
  store.interpolationCount = count;
  store.interpolationLog = levels;
  sampling.count = count;
  const MemoryBudget& memory = system.memory.budget();
  const std::int32_t freeBefore = memory.totalFree();
  if (!allocateSystem(system, circuit.equationCount, circuit.phaseCount)) {
    releaseSystem(system);
    return AnalysisFailure::NoMemory;
  }
  progress.writeLine("Allocated " + intText(freeBefore - memory.totalFree()) + " bytes");
  progress.writeText("Analyzing...");
  store.analysisRadius = inputs.radius;
  bool moved = false;
  // Side by side only where memory is not the small machines' and there
  // are points after the first; the check's points come with them.
  // The threads start while the first point is solved.
  const bool sideBySide = analysisWorkers(inputs, store) != nullptr && count / 2 > 0;
  bool checked = false;
  for (int k = 0; k <= count / 2; ++k) {
    progress.writeText(intText(count / 2 - k) + " ");
    const PointOutcome outcome = solveAtPoint(sampling, samplePoint(k, count, sampling.radius, circuit.phaseCount));
    if (outcome == PointOutcome::DeterminantTooSmall && !moved) {
      // Not the circuit but the point: a pole on the circle. The circle
      // moves off it, once, and the sampling starts again.
      const Real radius = movedRadius(sampling, circuit, sampling.radius);
      if (radius > 0) {
        moved = true;
        progress.writeText("\r\n");
        progress.writeLine("A pole lies on the interpolation circle: its radius is " + realText(radius, 10, 6) +
                           " instead");
        progress.writeText("Analyzing...");
        sampling.radius = radius;
        store.analysisRadius = radius;
        k = -1;
        continue;
      }
    }
    if (outcome != PointOutcome::Solved) {
      releaseSystem(system);
      return outcome == PointOutcome::DeterminantTooSmall ? AnalysisFailure::DeterminantTooSmall
                                                          : AnalysisFailure::UnknownElement;
    }
    if (k == 0 && sideBySide && !checked) {
      const int next = samplePointsSideBySide(sampling, circuit, store, system, *store.workers, progress);
      checked = next > count / 2;
      k = next - 1;
    }
  }
  store.sampleExponent = sampling.sampleExponent;
  store.analysisThreshold = inputs.minimumNonZero;
  store.analysisSensitivityOutput = inputs.sensitivityOutput;
  // Points more, for the accuracy check after the interpolation.
  if (!checked) sampleExtraPoints(sampling, circuit, store);
  progress.writeText("\r\n");
  releaseSystem(system);
  return AnalysisFailure::None;
}

// Steps: the denominator first, which sets the scale of every numerator;
// then the numerators of the normal and of the adjoint network, one dot each.
void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ComputationIo& progress) {
  const int count = store.interpolationCount;
  WorkerPool* pool = analysisWorkers(inputs, store);
  // The zero test of the numerators is made on their samples (NoiseTest);
  // the clean-up itself only clears a polynomial left without coefficients.
  const CleanUpLimits limits{count, store.analysisRadius, inputs.dispersion, 0};
  const InterpolationTables tables = makeInterpolationTables(count, store.analysisRadius);
  const NoiseTest noise(circuit, inputs, store, pool);
  progress.writeLine("Interpolating the denominator");
  fourierTransform(store.denominator.coef, store.denominator.scratch, tables);
  cleanUpCoefficients(store.denominator, true, limits, store.denominatorScale, tables);
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  // Equations a task, side by side; their dots written in order as they end.
  constexpr int equationsPerTask = 8;
  for (bool adjoint : {false, true}) {
    progress.writeText("Interpolating the " + intText(E * P) + " numerators of the " + (adjoint ? "adjoint" : "normal") +
             " network");
    const std::string dots(static_cast<std::size_t>(P), '.');
    int dotted = 0;
    shareTasks(
        pool, (E + equationsPerTask - 1) / equationsPerTask,
        [&](int task, int) {
          Real scale = store.denominatorScale;
          const int last = std::min(E, (task + 1) * equationsPerTask);
          for (int i = task * equationsPerTask + 1; i <= last; ++i) {
            const Real unitSize =
                adjoint ? std::ldexp(Real{1}, store.equationExponent[static_cast<std::size_t>(i)]) : Real{1};
            for (int p = 1; p <= P; ++p) {
              Polynomial& numerator = adjoint ? store.adjoint(i, p) : store.normal(i, p);
              const bool zero = noise.onlyNoise(adjoint, static_cast<std::size_t>((i - 1) * P + (p - 1)));
              fourierTransform(numerator.coef, numerator.scratch, tables);
              cleanUpCoefficients(numerator, false, limits, scale, tables, unitSize);
              if (zero) {
                numerator.degree = 0;
                numerator.coef[0] = 0;
              }
            }
          }
        },
        [&](int leading) {
          // One write per equation: the log draws it at once.
          for (const int upTo = std::min(E, leading * equationsPerTask); dotted < upTo; ++dotted)
            progress.writeText(dots);
        });
    progress.writeText("\r\n");
  }
  setRecordNoise(circuit, store, pool);
  checkAccuracy(circuit, inputs, store, progress);
  releaseAccuracyCheck(store);
}
