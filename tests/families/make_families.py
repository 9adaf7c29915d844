"""Writes the netlists of the accuracy families: N-path comb filters, cascades
of damped SC integrators at oversampling ratios 10 to 10,000, and long
cascades. Run it here (python3 make_families.py); the files are kept."""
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


if __name__ == "__main__":
    for n in (8, 10, 12, 14, 16):
        open(f"comb{n}.net", "w").write(comb(n))
    for osr in (10, 100, 1000, 10000):
        text, out = cascade_text(5, 2 * math.pi / osr, f"Low-pass at OSR {osr}")
        open(f"lowpass5_osr{osr}.net", "w").write(text)
    text, out = cascade_text(8, 1 / 0.95 - 1, "Cascade with poles at 0.95")
    open("cascade8.net", "w").write(text)
    for n in (16, 24, 30):
        text, out = cascade_text(n, 1 / 0.95 - 1, "Long cascade")
        open(f"cascade{n}.net", "w").write(text)
