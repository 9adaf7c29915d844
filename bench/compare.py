#!/usr/bin/python3
"""KOLP's analysis and sweeps beside a plain sparse-LU sweep in Python.

For every generated ladder (equations x phases) this runs, in one go:
  - kolp's benchmarks: Analyze, the 401-point sweep, the sweep with deviations;
  - the sweep a user would write instead with scipy: at each of the same 401
    frequencies A = A0 + w A1, a sparse LU, the solutions for every input
    phase (and, for the deviations, the transposed solve of the adjoint);
and prints the medians and the ratios kolp / Python. Then, for the
400-equation ladders, what a user waits for: the whole `kolp --script` run
of Read, Analyze, the 401-point plot and `showresponse`, less the run of an
empty script, beside the same Python sweep; and the empty script itself
beside /bin/true.

Run with Debian's python3 (numpy, scipy) from the source tree:
    /usr/bin/python3 bench/compare.py [BUILD_DIR] [--repetitions N] [--whole-only | --no-whole]
One measurement at a time; everything on one thread but kolp's Analyze
and sweeps, which run on the eight threads the program gives them
(Analyze is also shown on one).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

for variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import numpy as np  # noqa: E402
import scipy.sparse as sparse  # noqa: E402
import scipy.sparse.linalg as sparse_linalg  # noqa: E402

SIZES = [100, 200, 400]
PHASES = [2, 3, 8, 16]
SEGMENTS = 400
# The sweep settings of the benchmarks: 0.2 to 5 rad/s, sampling 1 Hz, log scale.
F_MIN, F_MAX, F_SAMPLING = 0.2, 5.0, 1.0


def read_system(build, equations, phases):
    """The ladder's A0, A1, B and output unknowns, as the kolp build writes them."""
    text = subprocess.run([os.path.join(build, "bench", "bench_ladder_system_kolp"), str(equations), str(phases)],
                          check=True, capture_output=True, text=True).stdout.split("\n")
    n, p = map(int, text[0].split())
    output = [int(x) - 1 for x in text[1].split()[1:]]
    matrices = {}
    line = 2
    while line < len(text) and text[line]:
        name, count = text[line].split()
        count = int(count)
        rows, cols, values = [], [], []
        for entry in text[line + 1:line + 1 + count]:
            r, c, re, im = entry.split()
            rows.append(int(r) - 1)
            cols.append(int(c) - 1)
            values.append(complex(float(re), float(im)))
        shape = (n, p) if name == "B" else (n, n)
        matrices[name] = sparse.csc_matrix((values, (rows, cols)), shape=shape, dtype=complex)
        line += 1 + count
    return n, p, matrices["A0"], matrices["A1"], matrices["B"].toarray(), output


def frequencies():
    step = (F_MAX / F_MIN) ** (1.0 / SEGMENTS)
    f = F_MIN
    for _ in range(SEGMENTS + 1):
        yield f
        f *= step


def python_sweep(system, adjoint):
    """The whole frequency response by sparse LU at every point; with adjoint
    also the transposed solve that the sensitivities need."""
    n, p, a0, a1, b, output = system
    response = np.empty(SEGMENTS + 1, dtype=complex)
    excitation = np.zeros((n, p), dtype=complex)
    for k, f in enumerate(frequencies()):
        w = np.exp(1j * f / F_SAMPLING / p)
        lu = sparse_linalg.splu((a0 + w * a1).tocsc())
        x = lu.solve(b)
        response[k] = sum(x[output[q], j] for q in range(p) for j in range(p))
        if adjoint:
            for q in range(p):
                excitation[output[q], q] = -w
            lu.solve(excitation, trans="T")
    return response


def median_ms(function, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        function()
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def kolp_medians(build, program, repetitions):
    """Median real time in ms of every benchmark of one bench program, by name."""
    result = subprocess.run([os.path.join(build, "bench", program), "--benchmark_format=json",
                             f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
                             "--benchmark_filter=BM_(Analyze|Sweep)/"],
                            check=True, capture_output=True, text=True).stdout
    medians = {}
    for entry in json.loads(result)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[entry["time_unit"]]
            medians[entry["run_name"]] = entry["real_time"] * scale
    return medians


WHOLE_SIZES = [(400, 3), (400, 8), (400, 16)]

WHOLE_SCRIPT = """set "Netlist File" "Number of phases" {phases}
set "Netlist File" "Filename" {netlist}
press "Netlist File" "Read"
set "Analysis and Sampling Parameters" "Polynomial dispersion factor" {dispersion}
press "Analysis and Sampling Parameters" "Analyze"
set "Numerator Parameters" "Output node" {output}
set "Frequency Response Parameters" "Segments" {segments}
press "Frequency Response Parameters" "Plot"
showresponse
"""


def process_ms(command, repetitions):
    """Median wall time in ms of a whole process, its output discarded."""
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def whole_process(build, repetitions):
    """kolp --script runs against the Python sweep, and the empty script against /bin/true."""
    program = os.path.join(build, "kolp")
    runs = max(repetitions, 20)
    with tempfile.TemporaryDirectory() as directory:
        empty = os.path.join(directory, "empty.kls")
        open(empty, "w").close()
        print("Whole process: medians of %d runs in ms; kolp = Read + Analyze + %d-point plot + showresponse, "
              "less an empty script" % (runs, SEGMENTS + 1))
        print("%4s %3s %9s %9s %9s %9s" % ("eq", "P", "script", "kolp", "py sweep", "kolp/py"))
        for equations, phases in WHOLE_SIZES:
            netlist = os.path.join(directory, "ladder_%d_%d.net" % (equations, phases))
            facts = subprocess.run([os.path.join(build, "bench", "bench_ladder_system_kolp"), str(equations),
                                    str(phases), "--netlist", netlist], check=True, capture_output=True,
                                   text=True).stdout.split()
            script = os.path.join(directory, "ladder_%d_%d.kls" % (equations, phases))
            with open(script, "w") as file:
                file.write(WHOLE_SCRIPT.format(phases=phases, netlist=netlist, output=facts[0], dispersion=facts[1],
                                               segments=SEGMENTS))
            system = read_system(build, equations, phases)
            # Interleaved, so that a slow moment of the machine touches all three alike.
            base, full, python = [], [], []
            for _ in range(runs):
                base.append(process_ms([program, "--script", empty], 1))
                full.append(process_ms([program, "--script", script], 1))
                python.append(median_ms(lambda: python_sweep(system, False), 1))
            whole = statistics.median(full) - statistics.median(base)
            plain = statistics.median(python)
            print("%4d %3d %9.2f %9.2f %9.2f %9.3f" % (equations, phases, statistics.median(full), whole, plain,
                                                       whole / plain))
            sys.stdout.flush()
        trues, empties = [], []
        for _ in range(runs):
            trues.append(process_ms(["/bin/true"], 1))
            empties.append(process_ms([program, "--script", empty], 1))
        true_ms, empty_ms = statistics.median(trues), statistics.median(empties)
        print("empty script %.2f ms, /bin/true %.2f ms: empty script - 2 x /bin/true = %.2f ms" %
              (empty_ms, true_ms, empty_ms - 2.0 * true_ms))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--whole-only", action="store_true", help="only the whole-process comparison")
    parser.add_argument("--no-whole", action="store_true", help="leave out the whole-process comparison")
    arguments = parser.parse_args()
    if arguments.whole_only:
        whole_process(arguments.build, arguments.repetitions)
        return
    kolp = kolp_medians(arguments.build, "bench_analysis_kolp", arguments.repetitions)
    kolp.update(kolp_medians(arguments.build, "bench_responses_kolp", arguments.repetitions))

    print("Medians of %d runs in ms; ratio = kolp / Python's sparse sweep" % arguments.repetitions)
    header = ("eq", "P", "Analyze1", "Analyze", "sweep", "sweep+dev", "py sweep", "py +adj", "A+sweep/py",
              "A+dev/py+adj")
    print("%4s %3s %9s %9s %9s %10s %9s %9s %11s %13s" % header)
    for equations in SIZES:
        for phases in PHASES:
            if "BM_Analyze/%d/%d/8" % (equations, phases) not in kolp:
                continue  # no such ladder (two phases leave no room for 400 equations)
            system = read_system(arguments.build, equations, phases)
            plain = median_ms(lambda: python_sweep(system, False), arguments.repetitions)
            with_adjoint = median_ms(lambda: python_sweep(system, True), arguments.repetitions)
            # On one thread, and on the eight the program uses.
            alone = kolp["BM_Analyze/%d/%d/1" % (equations, phases)]
            analyze = kolp["BM_Analyze/%d/%d/8" % (equations, phases)]
            sweep = kolp["BM_Sweep/%d/%d/0/8" % (equations, phases)]
            deviations = kolp["BM_Sweep/%d/%d/1/8" % (equations, phases)]
            print("%4d %3d %9.2f %9.2f %9.2f %10.2f %9.2f %9.2f %11.3f %13.3f" %
                  (equations, phases, alone, analyze, sweep, deviations, plain, with_adjoint, (analyze + sweep) / plain,
                   (analyze + deviations) / with_adjoint))
            sys.stdout.flush()
    if not arguments.no_whole:
        whole_process(arguments.build, arguments.repetitions)


if __name__ == "__main__":
    main()
