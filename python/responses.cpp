// What the functions give at frequencies and in time: responses,
// sensitivities and deviations, spectra, transients, gain and phase.
#include "module.h"

namespace kolp_python {

// Adds the evaluating methods to Functions and the two conversions gain_db and phase_deg to the
// module. The methods share a pattern: find fs, take the turn, make the choice of function, bring
// f to that choice, then compute, mostly with the interpreter lock released. Python arrays and
// dicts are built only while the lock is held.
void bindResponses(py::module_& m) {
  classOf<PyFunctions>(m, "Functions")
      .def(
          "frequency_response",
          [](const PyFunctions& p, const py::array_t<double, py::array::c_style | py::array::forcecast>& freqs,
             std::optional<int> node, const std::string& kind, int ip, int op, const std::string& network,
             const std::string& unit, std::optional<double> fsGiven, bool hold) {
            const double fs = samplingOf(p.f->data, fsGiven);
            Functions& f = *p.f;
            const std::vector<double> fr = doublesOf(freqs);
            // All frequencies are checked before the turn is taken, so one bad value fails the
            // call before any point is computed.
            checkFrequencies(fr, fs);
            std::vector<std::complex<double>> out(fr.size());
            // Lets a long loop notice a Python signal such as Ctrl-C while the interpreter lock is
            // released.
            SignalPoll poll;
            std::vector<Real> errors(fr.size()), gains(fr.size());
            {
              // The chosen numerator is kept in f and functionOf reads it back from there, so
              // choosing and evaluating must stay within one turn. Otherwise another call could
              // switch the numerator in between.
              auto turn = takeTurn(f);
              numeratorCoefficients(f, makeChoice(f, node, kind, ip, op, network));
              // The angle itself is dropped. A unit that angleOf refuses is thus reported here,
              // while the lock is still held, and not from inside the loop.
              angleOf(0, fs, unit);
              py::gil_scoped_release released;
              const ResponseFunction function = functionOf(f);
              // An interrupt ends the loop early and leaves the remaining entries at zero; they
              // are not returned, because the check after the block throws.
              for (std::size_t i = 0; i < fr.size() && !poll.interrupted(); ++i) {
                // The angle is 2 pi f / fs for a frequency in Hz: 250 Hz at fs = 1000 Hz gives pi
                // / 2.
                const PointValue v = responseAt(f, function, angleOf(typed(fr[i]), fs, unit), hold);
                out[i] = {static_cast<double>(v.T.re), static_cast<double>(v.T.im)};
                errors[i] = v.error;
                // The gain serves only the accuracy warning below; the caller receives the complex
                // T.
                gains[i] = ToGainPhase(v.T.re, v.T.im).gain;
              }
              // Done after an interrupted loop as well, and still within the turn because f.direct
              // belongs to the shared f.
              releaseDirectPoint(f.direct);
            }
            // error_already_set picks up the Python error that is pending, so it has to be thrown
            // here, where the lock is held again.
            if (poll.seen()) throw py::error_already_set();
            warnInaccurate(errors, gains);
            py::array_t<std::complex<double>> result(freqs.request().shape);
            std::copy(out.begin(), out.end(), result.mutable_data());
            return result;
          },
          py::arg("freqs"), KOLP_FUNCTION_ARGS, py::arg("unit") = "Hz", py::arg("fs") = py::none(), py::arg("hold") = true,
          doc(R"(The complex response T at each frequency, as the program computes its
points: N(w) / D(z) / P, times the sample-and-hold factor (1 - e^(-jx)) / (jx)
with x = theta / P when hold is true (the "S/H" output).

    freqs: frequencies in the unit ("Hz", or "rad/s" for 2 pi f); any shape.
    fs: the sampling frequency in Hz (default: the circuit's, from read();
        one of the two is needed). theta = 2 pi f / fs.
gain_db() and phase_deg() turn T into the program's gain and phase.)")
              .c_str())
      .def(
          "sensitivities",
          [](const PyFunctions& p, double freq, const std::optional<std::vector<std::string>>& elements,
             std::optional<int> node, const std::string& kind, int ip, int op, const std::string& unit, std::optional<double> fsGiven) {
            const double fs = samplingOf(p.f->data, fsGiven);
            checkFrequency(freq, fs, "Invalid frequency");
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            // The network is fixed to the normal one, which is why this method has no network
            // argument.
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, "normal");
            // Refuses a function that has no sensitivities before the selection and the numerator
            // are worked out.
            requireDeviations(f, choice);
            // A separate Circuit value whose selected flags mark the wanted elements. The point
            // below keeps its address, so it must live as long as the point is used.
            const Circuit selection = selectionFor(f, elements, std::nullopt);
            numeratorCoefficients(f, choice);
            // Evaluated without the hold: that factor does not depend on any element value, so it
            // drops out of dLn T / dLn x.
            const PointValue v = responseAt(f, functionOf(f), angleOf(typed(freq), fs, unit), false);
            SensitivityPoint point{&selection, &f.store, selection.phaseCount, v.N, v.D, v.at, v.direct};
            py::dict result;
            // Elements count from 1, hence the inclusive upper bound; entry 0 is not visited.
            for (int e = 1; e <= selection.elementCount; ++e) {
              const Element& element = selection.elements[static_cast<std::size_t>(e)];
              if (!element.selected) continue;
              // A relative derivative: S = 0.5 + 0.1j means that raising the element by 1 % raises
              // |T| by about 0.5 % and turns the phase by about 0.001 radians.
              const Complex S = SensitivityOf(point, element);
              result[py::str(element.name)] = std::complex<double>(static_cast<double>(S.re), static_cast<double>(S.im));
            }
            return result;
          },
          py::arg("freq"), py::arg("elements") = py::none(), py::arg("node") = py::none(), py::arg("kind") = "global",
          py::arg("input_phase") = 1, py::arg("output_phase") = 1, py::arg("unit") = "Hz",
          py::arg("fs") = py::none(),
          R"(dLn T / dLn x of each selected element at one frequency, by the adjoint
method, as a dict name -> complex: the real part is the relative change of
|T|, the imaginary part the change of the phase in radians. elements: names
(default: every transconductor; ParameterError "No element selected for
sensitivity" when none). Only for the normal network's functions of
the analysis's output_node (global, or partial with kind, input_phase and
output_phase). freq is in the unit; fs in Hz (default: the circuit's).)")
      .def(
          "deviations",
          [](const PyFunctions& p, const py::array_t<double, py::array::c_style | py::array::forcecast>& freqs,
             bool statistical, const std::optional<py::dict>& groups,
             const std::optional<std::vector<std::string>>& elements,
             const std::optional<std::vector<std::string>>& selected,
             std::optional<int> node, const std::string& kind, int ip, int op, const std::string& unit,
             std::optional<double> fsGiven) {
            // The two arguments are names for the same list, so giving both would leave it unclear
            // which one counts.
            if (elements && selected)
              fail("ParameterError", "Give selected or elements, not both");
            const double fs = samplingOf(p.f->data, fsGiven);
            Functions& f = *p.f;
            const std::vector<double> fr = doublesOf(freqs);
            checkFrequencies(fr, fs);
            std::vector<double> gain(fr.size()), phase(fr.size());
            SignalPoll poll;
            {
              auto turn = takeTurn(f);
              // As in sensitivities, the choice is tested first, then the selection is made, and
              // the numerator is set last, just before it is used.
              const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, "normal");
              requireDeviations(f, choice);
              // Falls back to elements when selected is absent; when both are absent the empty
              // optional is passed on and selectionFor applies its default.
              const Circuit selection = selectionFor(f, selected ? selected : elements, groups);
              numeratorCoefficients(f, choice);
              const std::string u = lowerCase(unit);
              // Called for its check of the unit alone. The loop below takes everything other than
              // "hz" as rad/s, so a unit that angleOf refuses must be stopped here.
              angleOf(0, fs, unit);
              py::gil_scoped_release released;
              const ResponseFunction function = functionOf(f);
              for (std::size_t i = 0; i < fr.size() && !poll.interrupted(); ++i) {
                // The same angle worked out inline: at fs = 1000, a frequency of 250 gives 0.25 *
                // 2 pi = pi / 2 in Hz and 0.25 in rad/s.
                const PointValue v = responseAt(f, function, typed(fr[i]) / typed(fs) * (u == "hz" ? twoPi : 1), false);
                // Built anew for each frequency, because N, D, the evaluation point and the direct
                // data all come from this value v.
                SensitivityPoint point{&selection, &f.store, selection.phaseCount, v.N, v.D, v.at, v.direct};
                const PointDeviations d = deviationsAtPoint(point, statistical, false, ComputationIo{});
                gain[i] = static_cast<double>(d.gain);
                phase[i] = static_cast<double>(d.phase);
              }
              releaseDirectPoint(f.direct);
            }
            if (poll.seen()) throw py::error_already_set();
            // Two arrays in the shape of freqs, created after the block because making them needs
            // the interpreter lock.
            py::array_t<double> gains(freqs.request().shape), phases(freqs.request().shape);
            std::copy(gain.begin(), gain.end(), gains.mutable_data());
            std::copy(phase.begin(), phase.end(), phases.mutable_data());
            return py::make_tuple(gains, phases);
          },
          py::arg("freqs"), py::arg("statistical") = true, py::arg("groups") = py::none(),
          py::arg("elements") = py::none(), py::arg("selected") = py::none(), py::arg("node") = py::none(), py::arg("kind") = "global",
          py::arg("input_phase") = 1, py::arg("output_phase") = 1, py::arg("unit") = "Hz", py::arg("fs") = py::none(),
          R"((gain, phase): the deviations in dB and degrees per unit of variability of
the selected elements, as the program draws them. statistical: uncorrelated
elements add in quadrature and the members of a group add first; otherwise
every sensitivity adds with its sign. selected (or elements): the names
that vary, uncorrelated (default: every transconductor). groups: {"a":
[names], ...}, correlated groups a..z whose members vary too (or {name:
"a".."z" or "*"}, the group of an element that varies). With nothing
selected: ParameterError "No element selected for sensitivity". kind, input_phase and
output_phase choose the function as for frequency_response(), of the normal
network and the analysis's output_node; freqs, unit and fs as there.)")
      .def(
          "spectrum",
          [](const PyFunctions& p, double fin, double fmin, double fmax, std::optional<int> node, const std::string& kind,
             int ip, int op, const std::string& unit, std::optional<double> fsGiven, bool hold) {
            const double fs = samplingOf(p.f->data, fsGiven);
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, "normal");
            // Comes before the settings, where any unit but "hz" counts as rad/s.
            angleOf(0, fs, unit);
            checkFrequency(fin, fs, "Invalid input frequency");
            checkFrequency(fmin, fs, "Invalid minimum frequency");
            checkFrequency(fmax, fs, "Invalid maximum frequency");
            // The settings below carry no coefficients, only the node and pointers to the circuit
            // and the store, so the function has to be chosen in f before spectrumComponents runs,
            // and within the same turn.
            numeratorCoefficients(f, choice);
            SpectrumSettings settings;
            settings.inputFrequency = fin;
            settings.samplingFrequency = typed(fs);
            settings.hertz = lowerCase(unit) == "hz";
            settings.sampleAndHold = hold;
            settings.minimumFrequency = typed(fmin);
            settings.maximumFrequency = typed(fmax);
            settings.outputNode = choice.outputNode;
            // Pointers into f, valid here because the turn is held until the method returns.
            settings.circuit = &f.circuit();
            settings.store = &f.store;
            std::vector<SpectrumComponent> components;
            {
              // Only the computation runs without the lock; the warning and the arrays below need
              // it.
              py::gil_scoped_release released;
              components = spectrumComponents(settings);
            }
            std::vector<Real> errors, gains;
            for (const SpectrumComponent& c : components) {
              errors.push_back(c.error);
              gains.push_back(c.gain);
            }
            warnInaccurate(errors, gains);
            py::dict fields;
            const auto n = static_cast<py::ssize_t>(components.size());
            // Parallel arrays: entry k of each describes component k. With F = 1000 and fin = 100,
            // image 1 with sign -1 stands for the component at 900. No components give five empty
            // arrays.
            py::array_t<int> i(n), s(n);
            py::array_t<double> fc(n), gain(n), phase(n);
            for (py::ssize_t k = 0; k < n; ++k) {
              const SpectrumComponent& c = components[static_cast<std::size_t>(k)];
              i.mutable_at(k) = c.i;
              s.mutable_at(k) = c.s;
              fc.mutable_at(k) = c.frequency;
              gain.mutable_at(k) = static_cast<double>(c.gain);
              phase.mutable_at(k) = static_cast<double>(c.phase);
            }
            py::dict result;
            result["image"] = i;
            result["sign"] = s;
            result["frequency"] = fc;
            result["gain"] = gain;
            result["phase"] = phase;
            return result;
          },
          py::arg("fin"), py::arg("fmin"), py::arg("fmax"), py::arg("node") = py::none(), py::arg("kind") = "global",
          py::arg("input_phase") = 1, py::arg("output_phase") = 1, py::arg("unit") = "Hz", py::arg("fs") = py::none(),
          py::arg("hold") = true,
          R"(The output spectrum for a sinusoid of frequency fin: the components at
image * F + sign * fin (F the sampling frequency in the unit) between fmin
and fmax, as a dict of arrays "image", "sign", "frequency", "gain" (dB) and
"phase" (degrees). The hold is taken at each component's own frequency.
fin, fmin and fmax are in the unit; fs in Hz (default: the circuit's).)")
      .def(
          "transient",
          [](const PyFunctions& p, const std::string& input, int steps, double amplitude, double frequency,
             double phaseDegrees, std::optional<double> fsGiven, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network) {
            const double fs = samplingOf(p.f->data, fsGiven);
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, network);
            // Compared in lower case, so "Step" and "step" are the same input; the error message
            // quotes the caller's own spelling.
            const std::string in = lowerCase(input);
            TransientRun run;
            // 0 marks an unknown name, which relies on the three input constants being nonzero.
            run.source.kind = in == "step" ? StepInput : in == "impulse" ? ImpulseInput : in == "sinusoid" ? SinusoidInput : 0;
            if (run.source.kind == 0) fail("ParameterError", "Invalid input " + input);
            // The upper bound also limits the memory of the four arrays allocated below, each of
            // steps + 1 entries.
            if (steps < 1 || steps > maxLongTransientSteps) fail("ParameterError", "Invalid number of phase steps");
            // The amplitude, frequency and phase are checked for every kind of input, so an
            // infinite phase is refused even for a step.
            checkFinite(amplitude, "Invalid amplitude");
            checkFrequency(frequency, fs, "Invalid sinusoid frequency");
            checkFinite(phaseDegrees, "Invalid sinusoid phase");
            const int m = f.circuit().phaseCount;
            run.steps = steps;
            // One sample per clock phase: two phases at fs = 1000 Hz give a step of 0.5 ms.
            run.dt = 1 / (m * typed(fs));
            // The program's bound: the time of every sample a finite, nonzero number.
            if (!(run.dt >= 1e-300L && steps * run.dt <= 1e300L)) fail("ParameterError", "Invalid sampling frequency");
            run.source.amplitude = typed(amplitude);
            run.source.frequency = typed(frequency);
            run.source.phaseDegrees = typed(phaseDegrees);
            run.source.phases = m;
            // Built directly from the choice and the store, so this method does not call
            // numeratorCoefficients as the others do.
            run.function = transientFunctionOf(f.circuit(), f.store, choice);
            // Straight into the arrays returned.
            const auto n = static_cast<py::ssize_t>(steps) + 1;
            // Samples 0 to steps are returned, hence one entry more than steps: the default 79
            // gives 80.
            py::array_t<double> t(n), vi(n), vo(n);
            py::array_t<int> ph(n);
            // Plain pointers are taken while the lock is held, so the run can write without it.
            // The arrays stay alive beyond the block that uses them.
            double* times = t.mutable_data();
            double* inputs = vi.mutable_data();
            double* outputs = vo.mutable_data();
            int* phases = ph.mutable_data();
            int last = -1;
            SignalPoll poll;
            {
              py::gil_scoped_release released;
              // The callback is asked during the run whether to stop; an interrupt then surfaces
              // as the Python error below and the partly filled arrays are dropped.
              runLongTransient(run, steps, times, inputs, outputs, last, [&] { return poll.interrupted(); });
              // Phases repeat from 1: with three phases the samples 0, 1, 2, 3 are in phases 1, 2,
              // 3, 1.
              for (py::ssize_t k = 0; k < n; ++k) phases[k] = static_cast<int>(k % m) + 1;
            }
            if (poll.seen()) throw py::error_already_set();
            py::dict result;
            result["time"] = t;
            result["phase"] = ph;
            result["input"] = vi;
            result["output"] = vo;
            return result;
          },
          py::arg("input") = "step", py::arg("steps") = 79, py::arg("amplitude") = 1.0, py::arg("frequency") = 0.1,
          py::arg("phase") = 0.0, py::arg("fs") = py::none(), KOLP_FUNCTION_ARGS,
          doc(R"(The transient response, one sample per clock phase, by the difference
equation of the function: a dict of arrays "time" (s), "phase" (1..P),
"input" and "output" for samples 0..steps (steps 1 to 1000000).

    input: "step", "impulse" (one clock period long) or "sinusoid"
        (amplitude * sin(2 pi frequency t + phase degrees), frequency in Hz).
    fs: the sampling frequency in Hz (default: the circuit's); a sample
        every 1 / (P fs) seconds.
The output samples of a partial function are those of dlti()'s dstep()
and dimpulse().)")
              .c_str())
      .def("__repr__", [](const PyFunctions& p) {
        // Shows the stored output node, which a node argument given to a single call does not
        // change.
        return "<kolp.Functions of " + std::to_string(p.f->circuit().phaseCount) + " phases, output node " +
               std::to_string(p.f->inputs.sensitivityOutput) + ">";
      });

  // Shared body of gain_db and phase_deg. Both bound functions capture it by value, because this
  // local is gone once bindResponses returns.
  auto gainPhase = [](const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>& T,
                      bool wantGain) {
    py::array_t<double> out(T.request().shape);
    // The argument was converted to contiguous C order, so one flat index addresses the same
    // element in the input and the output, whatever the shape.
    const std::complex<double>* in = T.data();
    double* o = out.mutable_data();
    const py::ssize_t n = T.size();
    SignalPoll poll;
    {
      py::gil_scoped_release released;
      for (py::ssize_t i = 0; i < n && !poll.interrupted(); ++i) {
        // Both values are computed for each entry and wantGain picks the one to store.
        const GainPhase gp = ToGainPhase(in[i].real(), in[i].imag());
        o[i] = static_cast<double>(wantGain ? gp.gain : gp.phase);
      }
    }
    if (poll.seen()) throw py::error_already_set();
    return out;
  };
  // The factor is 10 / ln 10, so |T| = 10 gives 4.342944819 * ln 100 = 20 dB.
  m.def("gain_db", [gainPhase](const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>& T) {
    return gainPhase(T, true);
  }, py::arg("T"), "The program's gain in dB of complex responses: 4.342944819 ln |T|^2.");
  m.def("phase_deg", [gainPhase](const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>& T) {
    return gainPhase(T, false);
  }, py::arg("T"), "The program's phase in degrees of complex responses, in [-180, 180).");
}

}  // namespace kolp_python
