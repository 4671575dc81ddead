"""Shared helpers of the program tests: launching the gspec executables under
the MPI launcher in a scratch directory, reading their result records, and the
dense reference computations the numbers are checked against.

CTest sets GSPEC_BUILD_DIR (executables) and GSPEC_SOURCE_DIR (sample data and
the fixtures of tests/programs/data); GSPEC_MPIEXEC names the launcher.
"""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import tempfile

import numpy as np
import scipy.io

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("GSPEC_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
BUILD_DIR = os.environ.get("GSPEC_BUILD_DIR", "/tmp/build_prog")
DATA_DIR = os.path.join(SOURCE_DIR, "data")
FIXTURE_DIR = os.path.join(SOURCE_DIR, "tests", "programs", "data")

PROGRAMS = {
    "gspec_bounds": os.path.join(BUILD_DIR, "bin", "gspec_bounds"),
    "gspec_domeig": os.path.join(BUILD_DIR, "bin", "gspec_domeig"),
    "gspec_ritz": os.path.join(BUILD_DIR, "bin", "gspec_ritz"),
    "gspec_tabulate": os.path.join(BUILD_DIR, "bin", "gspec_tabulate"),
    "gspec_convert": os.path.join(BUILD_DIR, "bin", "gspec_convert"),
    "gspec_grow": os.path.join(BUILD_DIR, "bin", "gspec_grow"),
    "frame_probe": os.path.join(BUILD_DIR, "tests", "frame_probe"),
}

TIMEOUT = 120  # seconds for one launch; a hang fails the test instead of blocking
WORKERS = 4


def launcher():
    cmd = [os.environ.get("GSPEC_MPIEXEC") or "mpirun", "--oversubscribe"]
    if os.geteuid() == 0:
        cmd.append("--allow-run-as-root")
    return cmd


class Run:
    """Outcome of one launch."""

    def __init__(self, argv, stdin, returncode, stdout, stderr, timed_out):
        self.argv = argv
        self.stdin = stdin
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.timed_out = timed_out

    def describe(self):
        return ("command: %s\nstdin:\n%s\nexit status: %s%s\n--- stdout ---\n%s--- stderr ---\n%s"
                % (" ".join(self.argv), self.stdin, self.returncode,
                   " (timed out)" if self.timed_out else "", self.stdout, self.stderr))

    def stdout_lines(self):
        return self.stdout.splitlines()

    def message_lines(self):
        """Standard error without the launcher's own notices."""
        return program_messages(self.stderr)


def run_program(name, nprocs, stdin, cwd, timeout=TIMEOUT):
    """Runs program `name` on `nprocs` processes in `cwd`, `stdin` on standard input."""
    argv = launcher() + ["-np", str(nprocs), PROGRAMS[name]]
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = proc.communicate(stdin, timeout=timeout)
        return Run(argv, stdin, proc.returncode, out, err, False)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)  # the group of the launcher started here
        except ProcessLookupError:
            pass
        out, err = proc.communicate()
        return Run(argv, stdin, proc.returncode, out, err, True)


_BANNER = re.compile(r"^-{20,}$")


def program_messages(stderr):
    """The lines of `stderr` that the programs wrote: the launcher's framed
    notices (MPI_ABORT and the like) and its "[host:pid] ..." lines are dropped."""
    lines, inside = [], False
    for line in stderr.splitlines():
        if _BANNER.match(line):
            inside = not inside
            continue
        if inside:
            continue
        if re.match(r"^\[[^\]]*:\d+\] ", line) or line.startswith("mpirun"):
            continue
        lines.append(line)
    return lines


def params(*values):
    """Parameter lines, one per value, for standard input."""
    return "".join("%s\n" % v for v in values)


def data_file(name):
    """A sample graph of data/ or a fixture of tests/programs/data."""
    for d in (FIXTURE_DIR, DATA_DIR):
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    raise FileNotFoundError(name)


class Workdir:
    """A scratch working directory holding copies of the named inputs."""

    def __init__(self, *inputs):
        self._tmp = tempfile.TemporaryDirectory(prefix="gspec_prog_")
        self.path = self._tmp.name
        for name in inputs:
            shutil.copy(data_file(name), os.path.join(self.path, name))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._tmp.cleanup()

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, text):
        with open(self.file(name), "w") as f:
            f.write(text)

    def read(self, name):
        with open(self.file(name)) as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.file(name))

    def lines(self, name):
        """Lines of a result file, without their line ends; [] when missing."""
        if not self.exists(name):
            return []
        text = self.read(name)
        return text.split("\n")[:-1] if text else []

    def run(self, name, nprocs, stdin, timeout=TIMEOUT):
        return run_program(name, nprocs, stdin, self.path, timeout)


def parallel(fn, cases, workers=WORKERS):
    """fn(case) for every case, at most `workers` at a time; results in order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(fn, cases))


# ---------------------------------------------------------------------------
# Record fields
# ---------------------------------------------------------------------------

def fields(line, widths):
    """Cuts a record into fields of the given widths (the whole line must be used)."""
    out, pos = [], 0
    for w in widths:
        out.append(line[pos:pos + w])
        pos += w
    if pos != len(line):
        raise ValueError("record of %d columns, expected %d: %r" % (len(line), pos, line))
    return out


F20_4 = re.compile(r"^ *-?\d+\.\d{4}$")
I_FIELD = re.compile(r"^ *-?\d+$")


def f_value(field, decimals=6):
    """The value of an F field, after checking its form."""
    pattern = re.compile(r"^ *-?\d+\.\d{%d}$" % decimals)
    if not pattern.match(field):
        raise ValueError("not an F%d.%d field: %r" % (len(field), decimals, field))
    return float(field)


def i_value(field):
    if not I_FIELD.match(field):
        raise ValueError("not an I%d field: %r" % (len(field), field))
    return int(field)


def fmt_f(value, width=20, decimals=6):
    """An Fw.d field as the programs write it (for values that fit)."""
    return "%*.*f" % (width, decimals, value)


# ---------------------------------------------------------------------------
# Dense references
# ---------------------------------------------------------------------------

def read_edge_list(path, base=1):
    """Dense adjacency matrix of an edge-list file: entry 1.0 per distinct pair."""
    with open(path) as f:
        tokens = f.read().split()
    n, e = int(tokens[0]), int(tokens[1])
    a = np.zeros((n, n))
    for k in range(e):
        i, j = int(tokens[2 + 2 * k]), int(tokens[3 + 2 * k])
        a[i - base, j - base] = 1.0
    return a


_HB_FORMAT = re.compile(r"^\(\s*(?:\d*P\s*,?\s*)?(\d*)\s*([IEDFG])\s*(\d+)", re.I)


def _hb_fields(lines, pos, count, fmt):
    """`count` values of fixed-width cards from lines[pos:]; returns (values, next pos)."""
    m = _HB_FORMAT.match(fmt.strip())
    if not m:
        raise ValueError("unsupported Harwell-Boeing format %r" % fmt)
    per_card, width = int(m.group(1) or 1), int(m.group(3))
    values = []
    while len(values) < count:
        card = lines[pos].ljust(per_card * width)
        pos += 1
        for k in range(per_card):
            if len(values) == count:
                break
            text = card[k * width:(k + 1) * width].strip().upper().replace("D", "E")
            values.append(float(text))
    return values, pos


def read_harwell_boeing(path):
    """Dense matrix of a real (or pattern) assembled Harwell-Boeing file, unsymmetric
    or symmetric storage."""
    with open(path) as f:
        lines = f.read().split("\n")
    rhscrd = int(lines[1][56:70] or 0) if len(lines[1]) > 56 else 0
    mxtype = lines[2][:3].upper()
    nrow, ncol, nnz = int(lines[2][14:28]), int(lines[2][28:42]), int(lines[2][42:56])
    ptrfmt, indfmt, valfmt = lines[3][:16], lines[3][16:32], lines[3][32:52]
    pos = 5 if rhscrd > 0 else 4
    ptr, pos = _hb_fields(lines, pos, ncol + 1, ptrfmt)
    ind, pos = _hb_fields(lines, pos, nnz, indfmt)
    if mxtype[0] == "P":
        val = [1.0] * nnz
    else:
        val, pos = _hb_fields(lines, pos, nnz, valfmt)
    a = np.zeros((nrow, ncol))
    for j in range(ncol):
        for k in range(int(ptr[j]) - 1, int(ptr[j + 1]) - 1):
            i = int(ind[k]) - 1
            a[i, j] = val[k]
            if mxtype[1] == "S":
                a[j, i] = val[k]
    return a


def read_matrix(path):
    """Dense matrix of an edge-list, Matrix Market or Harwell-Boeing file."""
    if path.endswith(".adj"):
        return read_edge_list(path)
    if path.endswith(".mtx"):
        return np.asarray(scipy.io.mmread(path).todense(), dtype=float)
    return read_harwell_boeing(path)


def laplacian(a):
    """L = D - A, D the row sums of A (a diagonal entry of A has no effect)."""
    off = a - np.diag(np.diag(a))
    return np.diag(off.sum(axis=1)) - off


def dominant_eigenvalue(a):
    """The eigenvalue of largest modulus (real for the graphs used here)."""
    w = np.linalg.eigvals(a)
    top = w[np.argmax(np.abs(w))]
    assert abs(top.imag) < 1e-9, top
    return float(top.real)


def nearest_eigenvalues(w, sigma, count=2):
    """The `count` eigenvalues of w nearest sigma, the nearest first."""
    w = np.asarray(w, dtype=float)
    return list(w[np.argsort(np.abs(w - sigma), kind="stable")][:count])


def close(got, want, rel, floor=0.0):
    return abs(got - want) <= max(rel * abs(want), floor)


def check_failed_run(test, run, appended, expect, stdout):
    """The group ended (no time-out) with a non-zero status, appended nothing and wrote
    exactly `stdout`; standard error holds exactly the lines `expect` (a list) or one
    message holding every word of `expect` (a tuple).  Returns the message lines."""
    test.assertFalse(run.timed_out, "the group did not end\n" + run.describe())
    test.assertNotEqual(run.returncode, 0, run.describe())
    test.assertFalse(appended, run.describe())
    test.assertEqual(run.stdout_lines(), list(stdout), run.describe())
    msgs = run.message_lines()
    if isinstance(expect, list):
        test.assertEqual(msgs, expect, run.describe())
    else:
        test.assertEqual(len(msgs), 1, run.describe())
        for word in expect:
            test.assertIn(word, msgs[0], run.describe())
    return msgs
