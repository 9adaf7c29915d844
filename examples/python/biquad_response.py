"""The SC biquad's frequency response and its poles and zeros.

    PYTHONPATH=build/python python3 examples/python/biquad_response.py

Draws biquad_response.png and biquad_poles_zeros.png (in the current
directory) with matplotlib when it
is installed (sudo apt-get install python3-matplotlib, or pip install
matplotlib); without it the numbers are printed only.
"""
import pathlib

import numpy as np

import kolp

HERE = pathlib.Path(__file__).resolve().parent
NETLIST = HERE.parent / "biquad.net"
FS = 1.0  # sampling frequency, Hz

circuit = kolp.read(str(NETLIST), phases=2)
f = circuit.analyze(output_node=9)
freqs = np.geomspace(1e-3, 0.5 * FS, 400)
T = f.frequency_response(freqs, unit="Hz", fs=FS)
gain, phase = kolp.gain_db(T), kolp.phase_deg(T)
poles, zeros = f.poles(fs=FS), f.zeros()

print(circuit)
print("denominator (powers of z):", f.denominator)
print("numerator (powers of z^(1/2)):", f.numerator())
for z, f0, q in zip(poles.z, poles.natural_frequency, poles.q):
    print(f"pole z = {z:.6f}: natural frequency {f0:.5f} Hz, Q = {q:.3f}")
print("zeros in z^(1/2):", zeros.w)
peak = np.argmax(gain)
print(f"peak gain {gain[peak]:.3f} dB at {freqs[peak]:.5f} Hz")

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: sudo apt-get install python3-matplotlib (or pip install matplotlib)")
else:
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(7, 6))
    top.semilogx(freqs, gain)
    top.set_ylabel("gain (dB)")
    bottom.semilogx(freqs, phase)
    bottom.set_ylabel("phase (deg)")
    bottom.set_xlabel("frequency (Hz)")
    top.set_title("SC biquad, output node 9, S/H output")
    fig.savefig("biquad_response.png", dpi=100)

    fig, ax = plt.subplots(figsize=(6, 6))
    circle = np.exp(1j * np.linspace(0, 2 * np.pi, 400))
    ax.plot(circle.real, circle.imag, lw=0.5, color="grey")
    ax.plot(poles.w.real, poles.w.imag, "x", label="poles")
    ax.plot(zeros.w.real, zeros.w.imag, "o", fillstyle="none", label="zeros")
    ax.set_aspect("equal")
    ax.set_xlabel("Re w")
    ax.set_ylabel("Im w")
    ax.set_title("poles and zeros in w = z^(1/2)")
    ax.legend()
    fig.savefig("biquad_poles_zeros.png", dpi=100)
    print("wrote biquad_response.png and biquad_poles_zeros.png")
