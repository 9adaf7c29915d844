#include "app/responses/transient_plot.h"

#include "app/core/app.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/log.h"
#include "app/core/session.h"
#include "app/responses/plot_frame_text.h"
#include "engine/fpguard.h"
#include "engine/responses/arrays.h"

namespace {
constexpr int plotTop = 18;
constexpr int plotLeft = 40;

bool fitsFloat(Real x, bool nonZero) {
  const Real magnitude = std::fabs(x);
  if (!(magnitude <= std::numeric_limits<float>::max())) return false;  // also NaN
  return !nonZero || magnitude >= std::numeric_limits<float>::min();
}
}  // namespace

bool computeTransientScales(int canvasWidth, int canvasHeight, Real vmin, Real vmax, int steps,
                            TransientScales& out) {
  TransientScales s;
  s.plotRight = canvasWidth - 2;
  s.plotBottom = canvasHeight - 11;
  s.colScale = static_cast<float>(static_cast<Real>(s.plotRight - plotLeft) / std::max(steps, 1));
  {
    // Extreme limits may overflow or underflow on the way; the results are
    // checked instead.
    const FpTrapsMasked masked;
    const Real rowScale = static_cast<Real>(s.plotBottom - plotTop) / (vmin - vmax);
    if (!fitsFloat(rowScale, true)) return false;
    s.rowScale = static_cast<float>(rowScale);
    const Real rowOffset = s.plotBottom - vmin * static_cast<Real>(s.rowScale);
    if (!fitsFloat(rowOffset, false)) return false;
    s.rowOffset = static_cast<float>(rowOffset);
  }
  out = s;
  return true;
}

bool computeTransientTime(Real samplingFrequency, int phases, int steps, Real& dt, Real& end) {
  // Within these the frame and the time readout scale without overflow.
  constexpr Real smallest = 1e-300L, largest = 1e300L;
  const FpTrapsMasked masked;
  const Real step = 1 / (std::max(phases, 1) * samplingFrequency);
  const Real axis = std::max(steps, 1) * step;
  if (!(std::fabs(step) >= smallest && std::fabs(axis) <= largest)) return false;
  dt = step;
  end = axis;
  return true;
}

int App::VoltToRow(Real v) {
  const TransientScales& s = transientPlot.scales;
  // A saturated sample times the scale could overflow; this far out it lies
  // beyond the plot anyway, on the same side.
  const Real far = std::ldexp(std::numeric_limits<Real>::max(), -130);
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, -far, far);
  Real y = v * static_cast<Real>(s.rowScale) + static_cast<Real>(s.rowOffset);
  if (y > s.plotBottom) {
    y = s.plotBottom;
  } else if (y < plotTop) {
    y = plotTop;
  }
  return static_cast<int>(roundToPixel(y));
}

namespace {
int sampleColumnOf(int k, float colScale) {
  return static_cast<int>(roundToPixel(static_cast<Real>(k) * static_cast<Real>(colScale) + plotLeft));
}
}  // namespace

int App::SampleColumn(int k) { return sampleColumnOf(k, transientPlot.scales.colScale); }

std::vector<ColumnExtent> columnExtents(std::span<const StoredReal> samples, float colScale) {
  std::vector<ColumnExtent> columns;
  const std::size_t n = samples.size();
  auto value = [&](std::size_t k) { return std::isnan(samples[k]) ? StoredReal{0} : samples[k]; };
  auto columnAt = [&](std::size_t k) { return sampleColumnOf(static_cast<int>(k), colScale); };
  for (std::size_t k = 0; k < n;) {
    const int column = columnAt(k);
    // Where the next column starts: estimated from the scale, then moved to
    // where the rounded column actually changes (columns never go back).
    std::size_t end = k + 1;
    if (colScale > 0) {
      const double guess = (column + 0.5 - plotLeft) / static_cast<double>(colScale);
      end = std::clamp(static_cast<std::size_t>(std::clamp(guess, 0.0, static_cast<double>(n))), k + 1, n);
      while (end > k + 1 && columnAt(end - 1) != column) --end;
    }
    while (end < n && columnAt(end) == column) ++end;
    ColumnExtent c{column, value(k), value(end - 1), value(k), value(k)};
    for (std::size_t i = k + 1; i < end; ++i) {
      const StoredReal v = value(i);
      c.low = std::min(c.low, v);
      c.high = std::max(c.high, v);
    }
    columns.push_back(c);
    k = end;
  }
  return columns;
}

int App::SampleAtColumn(int x, int lastSample) {
  const Real scale = transientPlot.scales.colScale;
  // A canvas too narrow for a plot area has no column per sample.
  if (!(scale > 0) || lastSample < 0) return 0;
  Real index = (x - plotLeft) / scale;
  index = std::clamp(index, Real(0), static_cast<Real>(lastSample));
  return static_cast<int>(roundToPixel(index));
}

std::string App::transientReadout(int c, int phases, int pixels) {
  Real t = 0, vo = 0, vi = 0;
  // The arrays hold the first samples of every run, a long one's too.
  const TransientView run = transientView(transient);
  if (c >= responsePoints && static_cast<std::size_t>(c) < run.output.size()) {
    const auto at = static_cast<std::size_t>(c);
    t = run.time[at];
    vo = run.output[at];
    vi = run.input[at];
  } else {
    c = std::clamp(c, 0, responsePoints - 1);
    const auto at = static_cast<std::size_t>(c);
    t = timeSamples[at];
    vo = outputSamples[at];
    vi = inputSamples[at];
  }
  const std::string phase = intText(c % std::max(phases, 1) + 1);
  // Each value with a prefix and its unit, with the digits that fit.
  auto text = [](Real v, int digits, const char* unit) { return significantText(v, digits) + unit; };
  return fittedText({"t:" + text(t, 5, " s") + "  phase:" + phase + "  Vo:" + text(vo, 5, " V") + "  Vi:" +
                         text(vi, 5, " V"),
                     "t:" + text(t, 4, "s") + " p:" + phase + " Vo:" + text(vo, 4, "V") + " Vi:" + text(vi, 4, "V"),
                     "t:" + text(t, 3, "s") + " p:" + phase + " Vo:" + text(vo, 3, "V") + " Vi:" + text(vi, 3, "V")},
                    pixels);
}
