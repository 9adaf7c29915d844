"""Monte Carlo of transconductor mismatch in the SI biquad example, on all cores.

Every run draws each transconductance as gm * (1 + sigma * N(0, 1)),
analyses the circuit again and computes its gain. The spread of the gain
over the runs is compared with KOLP's statistical deviation, the first-order
estimate sigma * sqrt(sum (Re S_i)^2) * 20 / ln 10 from the sensitivities:
how good is the estimate at this mismatch?

    PYTHONPATH=build/python python3 examples/python/monte_carlo.py [runs] [sigma]

Circuit.monte_carlo() runs the whole batch inside the engine on a pool of
threads, one per core, with the GIL released once; the same batch on one
thread gives the speed-up, and the same numbers.
"""
import os
import pathlib
import sys
import time

import numpy as np

import kolp

HERE = pathlib.Path(__file__).resolve().parent
NETLIST = HERE.parent / "si_biquad.net"
# As examples/si_biquad.kls reads it: gate capacitances of 0.1 pF per 100 uS.
MOSFET = kolp.Mosfet(proportional_capacitances=True, cgs=1e-9, cgd=0)
OUTPUT_NODE = 8
FS = 1.0  # Hz
# The points where spread and estimate are compared.
POINTS = np.array([0.01, 0.03, 0.05, 0.08, 0.1, 0.15, 0.2, 0.3, 0.4, 0.49])


def monte_carlo(circuit, sigma, runs, threads):
    start = time.perf_counter()
    run = circuit.monte_carlo(runs, sigma=sigma, seed=2026, freqs=POINTS, fs=FS, threads=threads,
                              output_node=OUTPUT_NODE)
    return kolp.gain_db(run["response"]), time.perf_counter() - start


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    sigma = float(sys.argv[2]) if len(sys.argv) > 2 else 0.01
    cores = os.cpu_count() or 1
    # The frequencies are in units of the sampling frequency.
    circuit = kolp.read(str(NETLIST), phases=2, mosfet=MOSFET, fs=1.0)
    nominal = circuit.analyze(output_node=OUTPUT_NODE)
    gain = kolp.gain_db(nominal.frequency_response(POINTS, fs=FS))
    deviation, _ = nominal.deviations(POINTS, statistical=True, fs=FS)  # dB per unit of variability

    gains, threaded = monte_carlo(circuit, sigma, runs, 0)
    gains_alone, alone = monte_carlo(circuit, sigma, runs, 1)
    assert np.array_equal(gains, gains_alone), "threads changed the results"

    print(f"{runs} runs, sigma = {sigma:g} on every transconductance")
    print(f"{'f (Hz)':>8} {'gain (dB)':>10} {'MC mean':>10} {'MC std':>8} {'KOLP est.':>9} {'ratio':>6}")
    spread = gains.std(axis=0, ddof=1)
    for k, fk in enumerate(POINTS):
        estimate = sigma * deviation[k]
        print(f"{fk:8.3f} {gain[k]:10.4f} {gains[:, k].mean():10.4f} {spread[k]:8.4f} {estimate:9.4f} "
              f"{spread[k] / estimate:6.3f}")
    print(f"one thread: {alone:.3f} s; {cores} threads: {threaded:.3f} s; speed-up {alone / threaded:.1f} "
          f"(bench/monte_carlo.cpp measures it)")


if __name__ == "__main__":
    main()
