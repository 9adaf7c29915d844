"""Exports read back with numpy equal what the program prints, to the
printed precision: the response points and the report table, the transient
table, the spectrum listing, the roots and the polynomial listings."""
import json
import re

import numpy as np
import pytest

from conftest import EXAMPLES

SWEEP = f'''set "Netlist File" "Filename" {EXAMPLES}/integrator.net
press "Netlist File" "Read"
set "Analysis and Sampling Parameters" "Output node for sensitivity" 4
press "Analysis and Sampling Parameters" "Analyze"
choose "Sensitivity Analysis Parameters" "Do sensitivity analysis" "yes"
choose "Frequency Response Parameters" "Frequency unit" "Hertz"
set "Frequency Response Parameters" "Minimum frequency" 0.001
set "Frequency Response Parameters" "Maximum frequency" 0.45
set "Frequency Response Parameters" "Segments" 6
press "Frequency Response Parameters" "Plot"
plotmenu "Frequency Response" "save as reference"
set "Sensitivity Analysis Parameters" "Variability" 0.1
choose "Analysis and Sampling Parameters" "Output sampling" "impulse"
press "Frequency Response Parameters" "Plot"
showresponse
clock "2026-03-05 09:07:03"
plotmenu "Frequency Response" "save in report file"
set "Report File" "Filename" table.klp
press "Report File" "Open"
plotmenu "Frequency Response" "close report file"
typefile table.klp
export response.csv
export response.json response
plotmenu "Frequency Response" "export table"
set "Export File" "Filename" menu.csv
press "Export File" "Write"
'''

LATER = '''press "Numerator Parameters" "List"
press "Analysis and Sampling Parameters" "Analyze"
export polynomials.csv polynomials
press "Poles and Zeros Parameters" "List"
export roots.csv roots
export roots.json roots
set "Spectrum Parameters" "Input frequency" 0.1
set "Frequency Response Parameters" "Maximum frequency" 3
press "Spectrum Parameters" "List"
export spectrum.csv spectrum
choose "Transient Response Parameters" "Input" "sinusoid"
set "Transient Response Parameters" "Phase steps" 12
press "Transient Response Parameters" "Plot"
plotmenu "Transient Response" "save in report file"
set "Report File" "Filename" transient.klp
press "Report File" "Open"
plotmenu "Transient Response" "close report file"
typefile transient.klp
export transient.csv
'''


def numbers(line):
    return [float(x) for x in line.split()]


def table_rows(text, heading):
    """The rows of a report table that follows the heading line."""
    lines = text.splitlines()
    start = lines.index(heading)
    rows, seen_heading_row = [], False
    for line in lines[start + 1:]:
        if re.fullmatch(r"\s*(-?\d+\.\d{9}\s*)+", line):
            rows.append(numbers(line))
            seen_heading_row = True
        elif seen_heading_row:
            break
    return np.array(rows)


def read_csv(path):
    return np.genfromtxt(path, delimiter=",", names=True, dtype=None, encoding="utf-8")


def read_json(path):
    with open(path) as file:
        table = json.load(file)
    return table, {c["name"]: np.array(c["values"], dtype=object) for c in table["columns"]}


@pytest.fixture(scope="module")
def exported(tmp_path_factory):
    import os
    import subprocess
    program = os.environ.get("KOLP_PROGRAM")
    if not program:
        pytest.skip("KOLP_PROGRAM names no program (run through ctest)")
    where = tmp_path_factory.mktemp("export")
    (where / "run.script").write_text(SWEEP + LATER)
    done = subprocess.run([program, "--script", "run.script", "--strict"], cwd=where, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr
    return done.stdout, where


def test_response_with_deviations_and_a_reference(exported):
    out, where = exported
    printed = np.array([numbers(l) for l in out.splitlines() if re.fullmatch(r"\s+\d+(\s+-?\d+\.\d{9}){5}", l)])
    csv = np.loadtxt(where / "response.csv", delimiter=",", skiprows=1)
    assert csv.shape == (7, 9)
    header = (where / "response.csv").read_text().splitlines()[0].split(",")
    assert header[:4] == ["frequency (Hz)", "gain (dB)", "phase (deg)", "gain deviation (dB)"]
    assert header[7:] == ["reference 1 gain (dB)", "reference 1 phase (deg)"]
    # showresponse: frequency, gain, phase, and the deviations per unit.
    np.testing.assert_allclose(csv[:, 0:3], printed[:, 1:4], rtol=0, atol=5.1e-10)
    np.testing.assert_allclose(csv[:, 3:5], 0.1 * printed[:, 4:6], rtol=0, atol=1e-10)
    # The report table: the same seven columns as printed there.
    report = table_rows(out, "Frequency response")
    np.testing.assert_allclose(csv[:, 0:7], report, rtol=0, atol=5.1e-10)
    # The reference keeps the sample-and-hold it was saved with.
    assert not np.allclose(csv[:, 7], csv[:, 1])
    table, columns = read_json(where / "response.json")
    assert table["table"] == "frequency response"
    assert table["facts"]["variability"] == 0.1 and table["facts"]["deviation"] == "statistical"
    assert [c["unit"] for c in table["columns"]][:3] == ["Hz", "dB", "deg"]
    np.testing.assert_array_equal(columns["gain"].astype(float), csv[:, 1])
    # The plot menu's item writes the same table.
    assert (where / "menu.csv").read_bytes() == (where / "response.csv").read_bytes()


def test_transient_table(exported):
    out, where = exported
    csv = read_csv(where / "transient.csv")
    assert csv.dtype.names == ("time_s", "phase", "input_V", "output_V")
    report = table_rows(out, "Transient response:")
    assert len(csv) == len(report) == 13
    np.testing.assert_allclose(np.column_stack([csv["time_s"], csv["input_V"], csv["output_V"]]), report,
                               rtol=0, atol=5.1e-10)
    np.testing.assert_array_equal(csv["phase"], np.arange(13) % 2 + 1)


def test_spectrum_listing(exported):
    out, where = exported
    listed = [re.fullmatch(r"f\((-?\d+),\s*(-?\d+)\):\s*(\S+) Hz\s*(\S+) dB\s*(\S+) deg", l) for l in out.splitlines()]
    listed = np.array([[float(x) for x in m.groups()] for m in listed if m])
    csv = np.loadtxt(where / "spectrum.csv", delimiter=",", skiprows=1)
    assert len(listed) == 6
    np.testing.assert_array_equal(csv[:, 0:2], listed[:, 0:2])
    np.testing.assert_allclose(csv[:, 2:5], listed[:, 2:5], rtol=0, atol=5.1e-5)


def scientific(text):
    return float(text.replace("E", "e"))


def test_roots_listing(exported):
    out, where = exported
    lines = out.splitlines()
    roots = []
    for heading, kind in (("Denominator roots in the z^(1/2) domain:", "pole"),
                          ("N(4) roots in the z^(1/2) domain:", "zero")):
        at = lines.index(heading) + 1
        while at < len(lines) and lines[at].startswith("z("):
            parts = lines[at].split(":", 1)[1].replace("j", "").split()
            roots.append((kind, scientific(parts[0]), scientific(parts[1]) if len(parts) > 1 else 0.0))
            at += 1
    csv = read_csv(where / "roots.csv")
    assert list(csv["kind"]) == [r[0] for r in roots]
    for row, (kind, re_, im) in zip(csv, roots):
        assert row["real"] == pytest.approx(re_, rel=5e-7, abs=1e-300)
        assert row["imaginary"] == pytest.approx(im, rel=5e-7, abs=1e-11)
    table, columns = read_json(where / "roots.json")
    assert table["facts"]["plane"] == "w = z^(1/2)"
    np.testing.assert_array_equal(columns["real"].astype(float), csv["real"])


def listing(lines, heading):
    at = lines.index(heading) + 1
    terms = {}
    while at < len(lines) and " z^(" in lines[at]:
        coefficient, power = lines[at].split(" z^(")
        power = power.rstrip(") ").split()
        whole = sum(float(eval(p)) for p in power)  # "1 1/2" is 1.5
        terms[whole] = scientific(coefficient)
        at += 1
    return terms


def test_polynomial_listings(exported):
    out, where = exported
    lines = out.splitlines()
    numerator = listing(lines, "Global numerator N(4):")
    denominator = listing(lines, "Denominator:")
    csv = read_csv(where / "polynomials.csv")
    for row in csv:
        z = row["power_of_z"]
        assert row["power_of_w"] == 2 * z
        assert row["numerator"] == pytest.approx(numerator.get(z, 0.0), rel=5e-7, abs=1e-300)
        assert row["denominator"] == pytest.approx(denominator.get(z, 0.0), rel=5e-7, abs=1e-300)
    assert max(csv["power_of_z"]) == max(max(numerator), max(denominator))


def test_refusals_and_file_faults(run_kolp):
    code, out, where = run_kolp("export none.csv\nexport x.txt response\n")
    assert code == 0
    assert out.splitlines() == ["* Nothing to export", "* Export file name must end in .csv or .json"]
    code, out, where = run_kolp(SWEEP.split("plotmenu")[0] + "export missing/dir/t.csv\n")
    assert code == 5
    assert out.splitlines()[-1] == "* File missing/dir/t.csv not written"
