"""Monte Carlo of transconductor mismatch in the SI biquad example, on all cores.

Every run draws each transconductance as gm * (1 + sigma * N(0, 1)),
analyses the circuit again and computes its gain. The spread of the gain
over the runs is compared with KOLP's statistical deviation, the first-order
estimate sigma * sqrt(sum (Re S_i)^2) * 20 / ln 10 from the sensitivities:
how good is the estimate at this mismatch?

    PYTHONPATH=build/python python3 examples/python/monte_carlo.py [runs] [sigma]

The runs go to a pool of threads, one per core: the module releases the GIL
while it computes, so the threads run at once. The same runs in one thread
give the speed-up.
"""
import os
import pathlib
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import kolp

HERE = pathlib.Path(__file__).resolve().parent
NETLIST = HERE.parent / "si_biquad.net"
# As examples/si_biquad.kls reads it: gate capacitances of 0.1 pF per 100 uS.
MOSFET = kolp.Mosfet(proportional_capacitances=True, cgs=1e-9, cgd=0)
OUTPUT_NODE = 8
# The points where spread and estimate are compared, and a dense grid that
# each run also sweeps, as a designer would for the whole curve.
POINTS = np.array([0.01, 0.03, 0.05, 0.08, 0.1, 0.15, 0.2, 0.3, 0.4, 0.49])
DENSE = np.linspace(0.001, 0.499, 20000)


def one_run(circuit, transconductors, sigma, seed):
    rng = np.random.default_rng(seed)
    values = {e["name"]: e["value"] * (1 + sigma * rng.standard_normal()) for e in transconductors}
    f = circuit.with_values(values).analyze(output_node=OUTPUT_NODE)
    dense = kolp.gain_db(f.frequency_response(DENSE))
    return kolp.gain_db(f.frequency_response(POINTS)), dense.max()


def monte_carlo(circuit, sigma, runs, workers):
    transconductors = [e for e in circuit.elements if e["kind"] == "transconductor"]
    seeds = np.random.SeedSequence(2026).generate_state(runs)
    start = time.perf_counter()
    if workers == 1:
        results = [one_run(circuit, transconductors, sigma, s) for s in seeds]
    else:
        with ThreadPoolExecutor(max_workers=workers) as pool:
            results = list(pool.map(lambda s: one_run(circuit, transconductors, sigma, s), seeds))
    elapsed = time.perf_counter() - start
    return np.array([r[0] for r in results]), elapsed


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    sigma = float(sys.argv[2]) if len(sys.argv) > 2 else 0.01
    cores = os.cpu_count() or 1
    # The frequencies are in units of the sampling frequency.
    circuit = kolp.read(str(NETLIST), phases=2, mosfet=MOSFET, fs=1.0)
    nominal = circuit.analyze(output_node=OUTPUT_NODE)
    gain = kolp.gain_db(nominal.frequency_response(POINTS))
    deviation, _ = nominal.deviations(POINTS, statistical=True)  # dB per unit of variability

    gains, threaded = monte_carlo(circuit, sigma, runs, cores)
    gains_alone, alone = monte_carlo(circuit, sigma, runs, 1)
    assert np.array_equal(gains, gains_alone), "threads changed the results"

    print(f"{runs} runs, sigma = {sigma:g} on every transconductance")
    print(f"{'f (Hz)':>8} {'gain (dB)':>10} {'MC mean':>10} {'MC std':>8} {'KOLP est.':>9} {'ratio':>6}")
    spread = gains.std(axis=0, ddof=1)
    for k, fk in enumerate(POINTS):
        estimate = sigma * deviation[k]
        print(f"{fk:8.3f} {gain[k]:10.4f} {gains[:, k].mean():10.4f} {spread[k]:8.4f} {estimate:9.4f} "
              f"{spread[k] / estimate:6.3f}")
    print(f"one thread: {alone:.2f} s; {cores} threads: {threaded:.2f} s; speed-up {alone / threaded:.1f} "
          f"(at least {cores / 2:g} wanted)")


if __name__ == "__main__":
    main()
