// The sampled thermal noise of the circuit at its output node: the density
// and the exact variance with the contribution of every source.
#include "module.h"
#include "engine/noise/noise.h"

namespace kolp_python {

namespace {

// Common first step of both methods below. It gathers the arguments into settings, runs
// analyseNoise and turns a refusal into an AnalysisError, so an analysis that comes back has ok
// set and its callers need not test it again. Both call it after takeTurn and with the interpreter
// lock still held.
NoiseAnalysis noiseOf(Functions& f, std::optional<int> node, int outputPhase, double fs, double temperature,
                      double onResistance, double gamma) {
  checkSampling(fs);
  NoiseSettings s;
  // The optional itself is tested, not its value, so an explicit node 0 is passed on and only an
  // omitted node falls back to the stored output node.
  s.outputNode = node ? *node : f.inputs.sensitivityOutput;
  s.outputPhase = outputPhase;
  s.samplingFrequency = typed(fs);
  s.temperature = typed(temperature);
  s.onResistance = typed(onResistance);
  s.gamma = typed(gamma);
  s.threshold = f.inputs.minimumNonZero;
  NoiseAnalysis a = analyseNoise(f.circuit(), s, f.memory);
  // The messages are the program's, without its "* " mark of a refusal.
  if (!a.ok) fail("AnalysisError", a.message.rfind("* ", 0) == 0 ? a.message.substr(2) : a.message);
  return a;
}

}  // namespace

// Adds noise and noise_total to the Functions class. Both start with noiseOf; the first then
// evaluates densities at the given frequencies, the second reads the variance already in the
// analysis.
void bindNoise(py::module_& m) {
  classOf<PyFunctions>(m, "Functions")
      .def(
          "noise",
          [](const PyFunctions& p, const py::array_t<double, py::array::c_style | py::array::forcecast>& freqs,
             std::optional<int> node, int outputPhase, double fs, double temperature, double onResistance,
             double gamma, bool hold, bool inputReferred) {
            Functions& f = *p.f;
            // Copied to a plain vector while the interpreter lock is held, so the loops after its
            // release touch no Python object.
            const std::vector<double> fr = doublesOf(freqs);
            std::vector<double> out(fr.size());
            {
              // The turn covers both the analysis and the densities, because both use f.memory.
              auto turn = takeTurn(f);
              const NoiseAnalysis a = noiseOf(f, node, outputPhase, fs, temperature, onResistance, gamma);
              // Released only after noiseOf, which can raise. At the end of the block the lock is
              // taken back before the turn is given up, since locals are destroyed in reverse
              // order.
              py::gil_scoped_release released;
              std::vector<Real> at;
              for (double x : fr) at.push_back(typed(x));
              std::vector<NoisePoint> points;
              std::string message;
              if (!noiseDensities(a, at, f.memory, points, message)) {
                // The lock must be held again before a Python exception is raised.
                py::gil_scoped_acquire gil;
                // rfind with position 0 matches only at the start: "* Too large" becomes "Too
                // large", and a message without the mark is kept whole.
                fail("AnalysisError", message.substr(message.rfind("* ", 0) == 0 ? 2 : 0));
              }
              if (inputReferred && !a.hasInput) {
                py::gil_scoped_acquire gil;
                fail("AnalysisError", "Noise: the circuit has no source to refer the noise to");
              }
              // Points are matched to frequencies by index, so noiseDensities must keep their
              // order and give no more points than fr has entries.
              for (std::size_t i = 0; i < points.size(); ++i) {
                const NoisePoint& pt = points[i];
                // input_referred takes precedence, so hold has no effect when both are set. A zero
                // gain is answered with infinity before the quotient is looked at.
                const Real v = inputReferred ? (pt.signalGain2 > 0 ? pt.inputReferred : Real(INFINITY))
                               : hold        ? pt.held
                                             : pt.sampled;
                // A point that is not ok also becomes infinity, whichever density was asked for.
                out[i] = pt.ok ? static_cast<double>(v) : std::numeric_limits<double>::infinity();
              }
            }
            // The result copies the shape of freqs: a 2 by 3 input gives a 2 by 3 output. The flat
            // copy fits because the argument was forced to C order.
            py::array_t<double> result(freqs.request().shape);
            std::copy(out.begin(), out.end(), result.mutable_data());
            return result;
          },
          py::arg("freqs"), py::kw_only(), py::arg("node") = py::none(), py::arg("output_phase") = 1,
          py::arg("fs") = 1.0, py::arg("temperature") = 300.0, py::arg("on_resistance") = 100.0,
          py::arg("gamma") = 2.0 / 3, py::arg("hold") = false, py::arg("input_referred") = false,
          R"(The one-sided noise power spectral density of the output sample (V^2/Hz)
at each frequency in Hz: node at the end of output_phase, once per period.
Every phase settles: each closed switch is its on_resistance (ohms; a switch
line's own Ron= wins), resistors give 4kT/R, MOS channels 4kT gamma Gm;
sources and amplifiers are noiseless. hold: the output held for one phase
(return to zero), with its images, instead of the sampled sequence.
input_referred: the sampled density over the squared gain from the
circuit's sources (all phases) to the sample (inf where that gain is 0). An
output whose noise is unbounded raises AnalysisError naming the node.)")
      .def(
          "noise_total",
          [](const PyFunctions& p, std::optional<int> node, int outputPhase, double fs, double temperature,
             double onResistance, double gamma, std::optional<std::pair<double, double>> band) {
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            const NoiseAnalysis a = noiseOf(f, node, outputPhase, fs, temperature, onResistance, gamma);
            py::dict result;
            result["variance"] = static_cast<double>(a.variance);
            // The root of the variance: 4e-12 V^2 gives 2e-6 V.
            result["rms"] = std::sqrt(static_cast<double>(a.variance));
            py::dict contributions;
            // A Python dict keeps insertion order, so the caller sees the contributions in the
            // order of the analysis.
            for (const NoiseContribution& c : a.contributions)
              contributions[py::make_tuple(c.element, c.phase)] = static_cast<double>(c.variance);
            result["contributions"] = contributions;
            // Without a band the three band keys are absent, not None.
            if (band) {
              std::string message;
              const BandNoise b = bandNoise(a, typed(band->first), typed(band->second), f.memory, message);
              if (!b.ok) fail("AnalysisError", message.substr(message.rfind("* ", 0) == 0 ? 2 : 0));
              result["band_variance"] = static_cast<double>(b.variance);
              result["band_rms"] = std::sqrt(static_cast<double>(b.variance));
              result["band_error"] = static_cast<double>(b.errorEstimate);
            }
            return result;
          },
          py::kw_only(), py::arg("node") = py::none(), py::arg("output_phase") = 1, py::arg("fs") = 1.0,
          py::arg("temperature") = 300.0, py::arg("on_resistance") = 100.0, py::arg("gamma") = 2.0 / 3,
          py::arg("band") = py::none(),
          R"(The exact variance of the output sample (not a sum over frequencies), as a
dict: variance (V^2), rms (V), contributions {(element, phase): variance},
sorted largest first; the phase is the one at whose end the source is
sampled. band=(f1, f2) in Hz adds band_variance, band_rms and band_error
(the estimate of the quadrature's error) for the noise within the band.)");
}

}  // namespace kolp_python
