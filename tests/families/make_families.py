"""Writes the netlists of the accuracy families: N-path comb filters, cascades
of damped SC integrators at oversampling ratios 10 to 10,000, long
cascades, and an LDI ladder. Run it here (python3 make_families.py); the files are kept."""
import math


def comb(paths):
    """One op-amp visits `paths` 10 pF capacitors in turn, one per phase:
    y[k] = a y[k - N] + b x[k - 1], a = 10/11, b = 1/11. Two input and two
    damping capacitors of 1 pF take turns (odd and even phases)."""
    N = paths
    odd = [p for p in range(1, N + 1) if p % 2 == 1]
    even = [p for p in range(1, N + 1) if p % 2 == 0]
    ph = lambda ps: " ".join(map(str, ps))
    nodes = 11 + 2 * N
    lines = [str(nodes),
             f"* {N}-path SC comb: y[k] = (10/11) y[k-{N}] + (1/11) x[k-1]; 0 dB at DC and every multiple of fs (read with {N} phases)",
             "V1 1 0 1", "O1 2 0 3",
             "CA 4 5 1e-12", f"S1 4 1 {ph(odd)}", f"S2 4 0 {ph(even)}", f"S3 5 0 {ph(odd)}", f"S4 5 2 {ph(even)}",
             "CB 6 7 1e-12", f"S5 6 1 {ph(even)}", f"S6 6 0 {ph(odd)}", f"S7 7 0 {ph(even)}", f"S8 7 2 {ph(odd)}",
             "CC 8 9 1e-12", f"S9 8 3 {ph(even)}", f"S10 8 0 {ph(odd)}", f"S11 9 2 {ph(even)}", f"S12 9 0 {ph(odd)}",
             "CD 10 11 1e-12", f"S13 10 3 {ph(odd)}", f"S14 10 0 {ph(even)}", f"S15 11 2 {ph(odd)}", f"S16 11 0 {ph(even)}"]
    for i in range(1, N + 1):
        a, b = 12 + 2 * (i - 1), 13 + 2 * (i - 1)
        others = [p for p in range(1, N + 1) if p != i]
        lines += [f"CP{i} {a} {b} 10e-12", f"SA{i} {a} 2 {i}", f"SG{i} {a} 0 {ph(others)}", f"SB{i} {b} 3 {i}"]
    return "\n".join(lines) + "\n"




def cascade_text(stages, c3_over_c2, what):
    c2 = 10e-12
    c3 = c2 * c3_over_c2
    out = []
    inp = 1
    next_node = 2
    for s in range(1, stages + 1):
        n1, n2, n3, n4, n5, n6 = range(next_node, next_node + 6)
        next_node += 6
        out += [f"S{s}A {inp} {n1} 1", f"S{s}B {n1} 0 2", f"C{s}A {n1} {n2} {c3:.12g}", f"S{s}C {n2} 0 1",
                f"S{s}D {n2} {n3} 2", f"C{s}B {n3} {n4} {c2:.12g}", f"O{s} {n3} 0 {n4}",
                f"S{s}E {n4} {n5} 2", f"S{s}F {n5} 0 1", f"C{s}C {n5} {n6} {c3:.12g}", f"S{s}G {n6} 0 1",
                f"S{s}H {n6} {n3} 2"]
        inp = n4
    head = [str(next_node - 1),
            f"* {what}: {stages} damped SC integrators, pole a = {1 / (1 + c3_over_c2):.12g}, 0 dB at DC; output node {inp} (read with 2 phases)",
            "V1 1 0 1"]
    return "\n".join(head + out) + "\n", inp


def ldi_ladder(osr):
    """A 5th-order Butterworth low-pass from a doubly terminated ladder
    (Rs = RL, so -6.0206 dB in the pass band): five stray-insensitive SC
    integrators of 10 pF, 1, 3 and 5 charged in phase 2 and 2 and 4 in
    phase 1, so that each reads its neighbours half a period apart (LDI).
    A branch is non-inverting (sampled in the other phase) or inverting
    (sampled while it transfers); the terminations are inverting branches
    on the integrator's own output."""
    g = [2 * math.sin((2 * k - 1) * math.pi / 10) for k in range(1, 6)]
    ci = 10e-12
    k = [2 * math.pi / osr / gi * ci for gi in g]
    # integrator i: inputs as (source node, sign); vin = node 1, outputs 3, 5, ... 11
    vg = {i: 2 * i for i in range(1, 6)}
    out = {i: 2 * i + 1 for i in range(1, 6)}
    inputs = {1: [(1, +1), (out[1], -1), (out[2], -1)],
              2: [(out[1], +1), (out[3], -1)],
              3: [(out[2], +1), (out[4], -1)],
              4: [(out[3], +1), (out[5], -1)],
              5: [(out[4], +1), (out[5], -1)]}
    lines = []
    node = 12
    for i in range(1, 6):
        t = 2 if i % 2 else 1  # the phase in which integrator i takes charge
        o = 3 - t
        lines += [f"CI{i} {vg[i]} {out[i]} {ci:.12g}", f"O{i} {vg[i]} 0 {out[i]}"]
        for j, (src, sign) in enumerate(inputs[i], start=1):
            a, b = node, node + 1
            node += 2
            name = f"{i}{'ABC'[j - 1]}"
            sample = o if sign > 0 else t
            lines += [f"S{name}1 {src} {a} {sample}", f"S{name}2 {a} 0 {3 - sample}", f"C{name} {a} {b} {k[i - 1]:.12g}",
                      f"S{name}3 {b} 0 {o}", f"S{name}4 {b} {vg[i]} {t}"]
    head = [str(node - 1),
            f"* LDI ladder low-pass at OSR {osr}: 5th-order Butterworth, f0 = fs/{osr}, -6.0206 dB in the pass band; output node {out[5]} (read with 2 phases)",
            "V1 1 0 1"]
    return "\n".join(head + lines) + "\n"


if __name__ == "__main__":
    for n in (8, 10, 12, 14, 16):
        open(f"comb{n}.net", "w").write(comb(n))
    for osr in (10, 100, 1000, 10000):
        text, out = cascade_text(5, 2 * math.pi / osr, f"Low-pass at OSR {osr}")
        open(f"lowpass5_osr{osr}.net", "w").write(text)
    open("ladder5_osr1000.net", "w").write(ldi_ladder(1000))
    text, out = cascade_text(8, 1 / 0.95 - 1, "Cascade with poles at 0.95")
    open("cascade8.net", "w").write(text)
    for n in (16, 24, 30):
        text, out = cascade_text(n, 1 / 0.95 - 1, "Long cascade")
        open(f"cascade{n}.net", "w").write(text)
