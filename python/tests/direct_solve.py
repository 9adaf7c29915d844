"""A direct solve of a multi-phase switched circuit at one frequency, written
apart from the program: nodal equations in the physical phase samples, one
block per phase, with switches, nullors and sources as extra unknowns.

A node group (nodes tied in one phase by closed switches and by the two
outputs of a voltage source or amplifier) that only capacitors touch keeps
its charge: sum C (dv_q - dv_{q-1}) = 0, where the sample before phase 1 is
phase P of the previous period (a factor 1/z). Any other group balances the
currents of its own phase, and capacitors add nothing to it.

H[q][p] is the response in phase q of the period to a unit source acting in
phase p alone; the program's global function averages the output phases of
an input applied in every phase: T = (1/P) sum_q sum_p H[q][p] w^(p - q).
"""
import numpy as np


def parse(text, phases, cgs_per_gm=None):
    """Elements and structure of a netlist, MOS transistors expanded with
    Gds as read, no Cgd and Cgs = 1 (the default MOSFET parameters) or
    cgs_per_gm times Gm."""
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    nodes = int(lines[0].split()[0])
    elements, switches, nullors = [], [], []
    for line in lines[1:]:
        words = line.split()
        letter, fields = words[0][0].upper(), words[1:]
        if letter == "*":
            continue
        if letter in "RCI":
            elements.append((letter, int(fields[0]), int(fields[1]), float(fields[2])))
        elif letter == "V":
            elements.append(("V", int(fields[0]), int(fields[1]), float(fields[2])))
        elif letter == "G":
            a, b, c, d = map(int, fields[:4])
            elements.append(("G", a, b, float(fields[4]), c, d))
        elif letter == "M":
            d, g, s = map(int, fields[:3])
            gm, gds = float(fields[3]), float(fields[4])
            elements.append(("G", d, s, gm, g, s))
            if gds != 0:
                elements.append(("R", d, s, 1 / gds))
            elements.append(("C", g, s, 1.0 if cgs_per_gm is None else cgs_per_gm * gm))
        elif letter == "E":
            a, b, c, d = map(int, fields[:4])
            elements.append(("E", a, b, float(fields[4]), c, d))
        elif letter == "A":
            vm, vp, vo = map(int, fields[:3])
            elements.append(("E", vo, 0, float(fields[3]), vp, vm))
        elif letter == "S":
            switches.append((int(fields[0]), int(fields[1]), [int(p) for p in fields[2:]]))
        elif letter == "O":
            nullors.append(tuple(int(x) for x in fields[:3]))
        else:
            raise ValueError(line)
    return nodes, elements, switches, nullors


def responses(text, phases, z, output, cgs_per_gm=None):
    """H[q][p] (1-based phases) at the point z of the unit circle."""
    nodes, elements, switches, nullors = parse(text, phases, cgs_per_gm)
    P = phases

    def var(n, q):  # unknown of node n in phase q; None for ground
        return None if n == 0 else (q - 1) * nodes + (n - 1)

    count = nodes * P
    extra = []  # (kind, element, phase) of the additional unknowns
    for q in range(1, P + 1):
        for s in switches:
            if q in s[2]:
                extra.append(("S", s, q))
        for o in nullors:
            extra.append(("O", o, q))
        for e in elements:
            if e[0] in "VE":
                extra.append((e[0], e, q))
    size = count + len(extra)

    # Which node groups keep their charge, per phase.
    def groups(q):
        parent = list(range(nodes + 1))

        def find(x):
            while parent[x] != x:
                x = parent[x]
            return x

        def join(a, b):
            parent[find(a)] = find(b)

        for a, b, ps in switches:
            if q in ps:
                join(a, b)
        for e in elements:
            if e[0] in "VE":
                join(e[1], e[2])
        return find

    capacitive = {}
    for q in range(1, P + 1):
        find = groups(q)
        conductive = {find(0)}
        for o in nullors:
            conductive.add(find(o[2]))  # the output's balance is free
        for e in elements:
            if e[0] != "C":
                conductive.add(find(e[1]))
                conductive.add(find(e[2]))
        capacitive[q] = {n: find(n) not in conductive for n in range(1, nodes + 1)}

    H = np.zeros((P + 1, P + 1), dtype=complex)
    for p in range(1, P + 1):
        A = np.zeros((size, size), dtype=complex)
        b = np.zeros(size, dtype=complex)

        def add(row_node, q, col_node, qc, value):
            r, c = var(row_node, q), var(col_node, qc)
            if r is not None and c is not None:
                A[r, c] += value

        def branch(a, bnode, c, d, q, qc, value, only_capacitive):
            for node, sign in ((a, 1), (bnode, -1)):
                if node == 0 or capacitive[q][node] != only_capacitive:
                    continue
                add(node, q, c, qc, sign * value)
                add(node, q, d, qc, -sign * value)

        for q in range(1, P + 1):
            previous = q - 1 if q > 1 else P
            delay = 1 if q > 1 else 1 / z
            for e in elements:
                kind = e[0]
                if kind == "R":
                    branch(e[1], e[2], e[1], e[2], q, q, 1 / e[3], False)
                elif kind == "G":
                    branch(e[1], e[2], e[4], e[5], q, q, e[3], False)
                elif kind == "C":
                    branch(e[1], e[2], e[1], e[2], q, q, e[3], True)
                    branch(e[1], e[2], e[1], e[2], q, previous, -e[3] * delay, True)
                elif kind == "I" and q == p:
                    # The source drives its current out of node a into node b.
                    for node, sign in ((e[1], -1), (e[2], 1)):
                        if node and not capacitive[q][node]:
                            b[var(node, q)] += sign * e[3]
        for k, (kind, e, q) in enumerate(extra):
            j = count + k
            if kind in "SVE":
                a, bnode = (e[0], e[1]) if kind == "S" else (e[1], e[2])
                for node, sign in ((a, 1), (bnode, -1)):
                    if node:
                        A[var(node, q), j] += sign  # the unknown flows out of a into b
                for node, sign in ((a, 1), (bnode, -1)):
                    if node:
                        A[j, var(node, q)] += sign
                if kind == "V" and q == p:
                    b[j] = e[3]
                if kind == "E":
                    for node, sign in ((e[4], -1), (e[5], 1)):
                        if node:
                            A[j, var(node, q)] += sign * e[3]
            else:  # nullor: equal inputs, a free current at the output
                x, y, out = e
                for node, sign in ((x, 1), (y, -1)):
                    if node:
                        A[j, var(node, q)] += sign
                if out:
                    A[var(out, q), j] += 1
        u = np.linalg.solve(A, b)
        for q in range(1, P + 1):
            H[q, p] = u[var(output, q)] if output else 0
    return H


def global_response(text, phases, theta, output, cgs_per_gm=None):
    """The global function at the angle theta of z = e^(j theta)."""
    z = np.exp(1j * theta)
    w = np.exp(1j * theta / phases)
    H = responses(text, phases, z, output, cgs_per_gm)
    P = phases
    return sum(H[q, p] * w ** (p - q) for q in range(1, P + 1) for p in range(1, P + 1)) / P


def partial_response(text, phases, theta, output, input_phase, output_phase, cgs_per_gm=None):
    z = np.exp(1j * theta)
    w = np.exp(1j * theta / phases)
    H = responses(text, phases, z, output, cgs_per_gm)
    return H[output_phase, input_phase] * w ** (input_phase - output_phase) / phases
