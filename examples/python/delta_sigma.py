"""The noise and signal transfer functions of a second-order SC delta-sigma
modulator (examples/delta_sigma.net), in the zeros-poles-gain form that
delta-sigma toolboxes read.

The quantizer is a unity-gain amplifier whose reference is the injection
node of a source V2 (its error e): v = y2 + e. With V1 = 1 and V2 = 0 the
function of node 3 is the signal transfer function, with V1 = 0 and V2 = 1
the noise transfer function; both are the partial functions of input and
output phase 1 (every branch samples in phase 1), times the 2 phases that
KOLP's 1/P divides out.

    PYTHONPATH=build/python python3 examples/python/delta_sigma.py

Writes delta_sigma_ntf.json and delta_sigma_stf.json (in the current
directory): {"zeros": [[re, im], ...], "poles": [...], "gain": k} for
H(z) = k prod(z - zeros) / prod(z - poles).
"""
import json
import pathlib

import numpy as np

import kolp

HERE = pathlib.Path(__file__).resolve().parent
PHASE = dict(kind="partial", input_phase=1, output_phase=1)


def transfer(circuit, sources):
    """(b, a) of H(z) in descending powers of z, and the functions."""
    f = circuit.with_values(sources).analyze(output_node=3)
    P = circuit.phases
    # N(w) holds only powers w^(kP) = z^k here: input and output phase agree.
    n = f.numerator(**PHASE)
    b = n[::P]
    a = f.denominator
    return b[::-1], a[::-1], f


def clustered(roots, width=1e-6):
    """The roots with each cluster of a multiple root replaced by its mean: a
    double root moves by the square root of the coefficients' rounding (1e-8),
    but the sum of the cluster, and so its mean, stays right to the rounding."""
    roots = list(roots)
    out = []
    while roots:
        r = roots.pop(0)
        cluster = [r] + [q for q in roots if abs(q - r) < width * max(1.0, abs(r))]
        for q in cluster[1:]:
            roots.remove(q)
        out += [np.mean(cluster)] * len(cluster)
    return np.array(out)


def zpk(b, a):
    """Zeros, poles and gain, with the roots both polynomials share taken out."""
    b = np.trim_zeros(b, "f")
    zeros, poles = list(clustered(np.roots(b))), list(clustered(np.roots(a)))
    for z in list(zeros):
        near = [p for p in poles if abs(p - z) < 1e-9]
        if near:
            zeros.remove(z)
            poles.remove(near[0])
    return np.array(zeros), np.array(poles), b[0] / a[0]


def save(name, zeros, poles, gain):
    pairs = lambda roots: [[float(r.real), float(r.imag)] for r in roots]
    data = {"form": "zpk", "variable": "z", "zeros": pairs(zeros), "poles": pairs(poles), "gain": float(gain)}
    pathlib.Path(name).write_text(json.dumps(data, indent=1) + "\n")


def main():
    circuit = kolp.read(str(HERE.parent / "delta_sigma.net"), phases=2)
    theta = np.linspace(0.001, np.pi, 1000)
    zi = np.exp(-1j * theta)
    for label, sources, closed in (("ntf", {"V1": 0, "V2": 1}, (1 - zi) ** 2), ("stf", {"V1": 1, "V2": 0}, zi ** 2)):
        b, a, f = transfer(circuit, sources)
        H = circuit.phases * f.frequency_response(theta, unit="rad/s", fs=1.0, hold=False, **PHASE)
        error = np.max(np.abs(H - closed))
        zeros, poles, gain = zpk(b, a)
        save(f"delta_sigma_{label}.json", zeros, poles, gain)
        print(f"{label.upper()}: b = {b}, a = {a}; largest difference from the closed form {error:.1e}")
        print(f"  zeros {zeros}, poles {poles}, gain {gain:g}")
    print("wrote delta_sigma_ntf.json and delta_sigma_stf.json")


if __name__ == "__main__":
    main()
