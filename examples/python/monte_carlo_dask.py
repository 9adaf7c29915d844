"""The Monte Carlo of examples/python/monte_carlo.py on a Dask cluster.

The batch is cut into parts of consecutive samples; each part goes to a
worker as (circuit, first sample, count), since kolp.Circuit pickles (its
netlist text, settings and values). Sample i depends only on the seed and
i, so the parts put together are exactly the batch run on one machine.

    PYTHONPATH=build/python python3 examples/python/monte_carlo_dask.py [runs] [scheduler]

Without a scheduler address it starts a LocalCluster of two worker
processes; with one (tcp://host:8786, from `dask scheduler` and
`dask worker tcp://host:8786` on the machines, each with kolp importable)
it uses that cluster.
"""
import pathlib
import sys

import numpy as np
from distributed import Client, LocalCluster

import kolp

HERE = pathlib.Path(__file__).resolve().parent
MOSFET = kolp.Mosfet(proportional_capacitances=True, cgs=1e-9, cgd=0)
POINTS = np.array([0.01, 0.05, 0.1, 0.2, 0.4])
SETTINGS = dict(sigma=0.01, seed=2026, freqs=POINTS, fs=1.0, output_node=8)


def part(circuit, first, count):
    """One worker's share: its samples on all the worker's cores."""
    return circuit.monte_carlo(count, start=first, **SETTINGS)["response"]


def run(client, circuit, runs, size):
    futures = [client.submit(part, circuit, first, min(size, runs - first)) for first in range(0, runs, size)]
    return np.vstack(client.gather(futures))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    circuit = kolp.read(str(HERE.parent / "si_biquad.net"), phases=2, mosfet=MOSFET)
    if len(sys.argv) > 2:
        with Client(sys.argv[2]) as client:
            response = run(client, circuit, runs, 500)
    else:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            response = run(client, circuit, runs, 500)
    local = circuit.monte_carlo(runs, **SETTINGS)["response"]
    same = np.array_equal(response, local)
    print(f"{runs} samples on the cluster; identical to the local run: {same}")
    gains = kolp.gain_db(response)
    for fk, mean, std in zip(POINTS, gains.mean(axis=0), gains.std(axis=0, ddof=1)):
        print(f"{fk:6.3f} Hz: mean {mean:9.4f} dB, std {std:7.4f} dB")
    if not same:
        sys.exit(1)


if __name__ == "__main__":
    main()
