#!/usr/bin/python3
"""The shared frame of the parallel programs, run through frame_probe.

frame_probe reads five parameter lines (matrix file, format code, partition
choice, an integer, a real), runs the frame and appends to "probe.dat" one
record "(a,i10,i10,F20.6,F20.6,i10,i10,i10,F20.6)": the file name (100
columns), the row count, the stored entries of the distributed matrix, the sum
of all its entries, the sum of the distributed right-hand side, the rows of
process 0, the number of processes whose parameters differ from process 0's,
and the integer and real parameters.
"""
import math
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROBE = "frame_probe"
RESULT = "probe.dat"
ABORT_LINE = " Error while reading input matrix "
RHS_LINE = "Ok, got an rhs "


def probe_record(name, m, nnz, entry_sum, rhs_sum, rows, mismatches, pint, preal):
    return (name.ljust(100) + "%10d%10d" % (m, nnz) + pr.fmt_f(entry_sum) + pr.fmt_f(rhs_sum)
            + "%10d%10d%10d" % (rows, mismatches, pint) + pr.fmt_f(preal))


def first_lines(name, count):
    with open(pr.data_file(name)) as f:
        return "".join(f.readlines()[:count])


def path_graph(n):
    """Edge list of the path 1-2-...-n, both directions of every edge."""
    edges = []
    for i in range(1, n):
        edges += ["%d %d" % (i, i + 1), "%d %d" % (i + 1, i)]
    return "%d %d\n" % (n, len(edges)) + "".join(e + "\n" for e in edges)


# Inputs of the format tests: file, code, and the right-hand side the run should
# distribute (None: all ones).
INPUTS = [
    ("karate.adj", "AD", None),
    ("karate.mtx", "MM", None),
    ("lesmis.rsa", "HB", None),
    ("norhs5.rua", "HB", None),
    ("rhs5.rua", "HB", [0.5, -1.25, 3.0, 2.0, 10.75]),
]


def reference(name, rhs):
    a = pr.read_matrix(pr.data_file(name))
    m = a.shape[0]
    return m, int((a != 0).sum()), float(a.sum()), float(sum(rhs)) if rhs else float(m)


class FrameTest(unittest.TestCase):

    def check_success(self, run):
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())

    def check_failure(self, run, wd):
        """A run that must end every process with a non-zero status and append nothing."""
        self.assertFalse(run.timed_out, "the group did not end\n" + run.describe())
        self.assertNotEqual(run.returncode, 0, run.describe())
        self.assertEqual(wd.lines(RESULT), [], run.describe())

    # -- reading and distribution ------------------------------------------

    def test_formats_partitions_and_process_counts(self):
        """Every format, partition choice and process count gives the same matrix,
        right-hand side and parameters; block rows for every choice but 2."""
        cases = []
        for name, code, rhs in INPUTS:
            for part in (0, 1, 2, 5, -1):
                for np_ in (1, 2, 4):
                    cases.append((name, code, rhs, part, np_))

        def launch(case):
            name, code, _, part, np_ = case
            with pr.Workdir(name) as wd:
                run = wd.run(PROBE, np_, pr.params(name, code, part, -7 - np_, 0.125 * part))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            name, code, rhs, part, np_ = case
            with self.subTest(file=name, partition=part, np=np_):
                self.check_success(run)
                m, nnz, entry_sum, rhs_sum = reference(name, rhs)
                self.assertEqual(len(lines), 1, run.describe())
                rows = int(lines[0][160:170])
                if part == 2:
                    self.assertTrue(0 <= rows <= m, lines[0])
                    if np_ == 1:
                        self.assertEqual(rows, m)
                else:
                    self.assertEqual(rows, math.ceil(m / np_))
                self.assertEqual(lines[0], probe_record(name, m, nnz, entry_sum, rhs_sum, rows, 0,
                                                        -7 - np_, 0.125 * part))
                self.assertEqual(run.message_lines(), [RHS_LINE] if rhs else [], run.describe())

    def test_block_rows_of_process_0(self):
        """Blocks of ceil(m/np) rows: 10 and 9 rows on 4 processes give 3 to process 0,
        3 rows on 4 give 1; processes left without rows do not disturb the run."""
        cases = [(m, np_, part) for m, np_ in ((10, 4), (9, 4), (3, 4), (10, 3), (1, 4))
                 for part in (0, 1)]
        expected_rows = {10: {4: 3, 3: 4}, 9: {4: 3}, 3: {4: 1}, 1: {4: 1}}

        def launch(case):
            m, np_, part = case
            with pr.Workdir() as wd:
                wd.write("path.adj", path_graph(m))
                run = wd.run(PROBE, np_, pr.params("path.adj", "AD", part, 1, 1.0))
                return run, wd.lines(RESULT)

        for (m, np_, part), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(rows=m, np=np_, partition=part):
                self.check_success(run)
                nnz = 2 * (m - 1)
                self.assertEqual(lines, [probe_record("path.adj", m, nnz, nnz, m,
                                                      expected_rows[m][np_], 0, 1, 1.0)])

    def test_graph_partition_of_degenerate_graphs(self):
        """The graph partition gives every row an owner when processes outnumber rows
        and when the graph has no edges."""
        graphs = {"path3.adj": path_graph(3), "empty5.adj": "5 0\n", "one.adj": "1 0\n"}
        cases = [(name, np_) for name in graphs for np_ in (1, 4)]

        def launch(case):
            name, np_ = case
            with pr.Workdir() as wd:
                wd.write(name, graphs[name])
                run = wd.run(PROBE, np_, pr.params(name, "AD", 2, 1, 1.0))
                return run, wd.lines(RESULT)

        for (name, np_), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(file=name, np=np_):
                self.check_success(run)
                m = int(graphs[name].split()[0])
                nnz = int(graphs[name].split()[1])
                self.assertEqual(len(lines), 1, run.describe())
                rows = int(lines[0][160:170])
                self.assertTrue(0 <= rows <= m)
                self.assertEqual(lines[0], probe_record(name, m, nnz, nnz, m, rows, 0, 1, 1.0))

    def test_format_code_case_and_length(self):
        """Codes in any case select the same reader; a longer code is cut to two characters."""
        cases = [("karate.adj", c) for c in ("ad", "Ad", "aD", "ADX", "adjacency", "'ad'")]
        cases += [("lesmis.rsa", c) for c in ("hb", "Hb", "HBX")]
        cases += [("karate.mtx", c) for c in ("mm", "mM", "MMM")]
        canonical = {}
        for name, _, rhs in INPUTS:
            m, nnz, entry_sum, rhs_sum = reference(name, rhs)
            canonical[name] = probe_record(name, m, nnz, entry_sum, rhs_sum, math.ceil(m / 2), 0,
                                           3, 0.5)

        def launch(case):
            name, code = case
            with pr.Workdir(name) as wd:
                run = wd.run(PROBE, 2, pr.params(name, code, 0, 3, 0.5))
                return run, wd.lines(RESULT)

        for (name, code), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(file=name, code=code):
                self.check_success(run)
                self.assertEqual(lines, [canonical[name]], run.describe())

    def test_rejected_format_codes(self):
        """Any other code: the code as typed (two columns), the read-failure line, every
        process ends, nothing appended."""
        cases = [("A", "A "), ("a", "a "), ("xy", "xy"), ("H", "H "), ("M1", "M1"), ("AA", "AA")]

        def launch(case):
            with pr.Workdir("karate.adj") as wd:
                run = wd.run(PROBE, 2, pr.params("karate.adj", case[0], 0, 1, 1.0))
                return run, wd

        for (code, shown), (run, wd) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(code=code):
                self.check_failure(run, wd)
                self.assertEqual(run.message_lines(),
                                 [" Wrong choice for fileformat " + shown, ABORT_LINE],
                                 run.describe())

    # -- parameter lines ---------------------------------------------------

    def test_parameter_line_forms(self):
        """Blank lines, trailing text, quotes, exponent letters and signs are read by the
        free-form rules; every variant gives the record of the plain input."""
        plain = ["karate.adj", "AD", "1", "-12", "2.5"]
        variants = {
            "plain": pr.params(*plain),
            "blank lines before and between": "\n  \n\t\nkarate.adj\n\n\nAD\n \t \n1\n\n-12\n\n2.5\n",
            "rest of each line ignored": ("karate.adj the karate club\nAD, edge list\n1 / block\n"
                                          "-12\tanother value\n2.5 1.0 7\n"),
            "leading blanks and tabs": " \tkarate.adj\n   AD\n\t1\n  -12\n \t2.5\n",
            "apostrophes": pr.params("'karate.adj'", "'AD'", 1, -12, 2.5),
            "quotation marks": pr.params('"karate.adj"', '"AD"', 1, -12, 2.5),
            "signs": pr.params("karate.adj", "AD", "+1", "-12", "+2.5"),
            "exponent D": pr.params("karate.adj", "AD", 1, -12, "0.25D+1"),
            "exponent d": pr.params("karate.adj", "AD", 1, -12, "25d-1"),
            "exponent E": pr.params("karate.adj", "AD", 1, -12, "2.5E0"),
            "exponent e": pr.params("karate.adj", "AD", 1, -12, "250e-2"),
            "carriage returns": "karate.adj\r\nAD\r\n1\r\n-12\r\n2.5\r\n",
            "no final line end": "karate.adj\nAD\n1\n-12\n2.5",
        }
        want = probe_record("karate.adj", 34, 156, 156.0, 34.0, 17, 0, -12, 2.5)
        cases = list(variants.items())

        def launch(case):
            with pr.Workdir("karate.adj") as wd:
                run = wd.run(PROBE, 2, case[1])
                return run, wd.lines(RESULT)

        for (label, _), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(label):
                self.check_success(run)
                self.assertEqual(lines, [want], run.describe())

    def test_real_and_integer_values(self):
        """The real parameter as 1.0D-6, 1e-6, 0 and more; it reaches every process."""
        cases = [("1.0D-6", 1e-6), ("1e-6", 1e-6), ("1.0d-6", 1e-6), ("1E-6", 1e-6), ("0", 0.0),
                 ("0.0", 0.0), ("-3", -3.0), ("12345.678901", 12345.678901), ("7.", 7.0)]

        def launch(case):
            with pr.Workdir("karate.mtx") as wd:
                run = wd.run(PROBE, 3, pr.params("karate.mtx", "MM", 0, 2147483647, case[0]))
                return run, wd.lines(RESULT)

        for (text, value), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(real=text):
                self.check_success(run)
                self.assertEqual(lines, [probe_record("karate.mtx", 34, 156, 156.0, 34.0, 12, 0,
                                                      2147483647, value)], run.describe())

    def test_quoted_file_name_with_blank(self):
        """A quoted name keeps its blank; the record shows it padded to 100 columns."""
        cases = ["'my karate.adj'", '"my karate.adj"']

        def launch(quoted):
            with pr.Workdir() as wd:
                os.symlink(pr.data_file("karate.adj"), wd.file("my karate.adj"))
                run = wd.run(PROBE, 2, pr.params(quoted, "AD", 0, 5, 0.5))
                return run, wd.lines(RESULT)

        for quoted, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(quoted):
                self.check_success(run)
                self.assertEqual(lines, [probe_record("my karate.adj", 34, 156, 156.0, 34.0, 17,
                                                      0, 5, 0.5)], run.describe())

    def test_malformed_parameter_lines(self):
        """A missing or malformed value: one message naming the parameter, its line and
        what was expected; every process ends at once; nothing appended."""
        good = ["karate.adj", "AD", "0", "4", "1.5"]

        def with_line(k, text):
            v = list(good)
            v[k] = text
            return pr.params(*v)

        # stdin, parameter named, line number named (None: input ended)
        cases = [
            (with_line(2, "2.0"), "partition_kind", 3),
            (with_line(2, "1e3"), "partition_kind", 3),
            (with_line(2, "3000000000"), "partition_kind", 3),
            (with_line(3, "four"), "probe_int", 4),
            (with_line(4, "x1.5"), "probe_real", 5),
            (with_line(4, "1.5.2"), "probe_real", 5),
            (with_line(4, "NaN"), "probe_real", 5),
            (with_line(4, "-Infinity"), "probe_real", 5),
            (with_line(4, "inf"), "probe_real", 5),
            (with_line(4, "1D400"), "probe_real", 5),
            ("\n\nkarate.adj\n\nAD\n2.0\n4\n1.5\n", "partition_kind", 6),
            (pr.params(*good[:4]), "probe_real", None),
            ("karate.adj\nAD\n\n\n", "partition_kind", None),
            ("", "matrix_file", None),
        ]

        def launch(case):
            with pr.Workdir("karate.adj") as wd:
                run = wd.run(PROBE, 2, case[0])
                return run, wd

        for (stdin, name, line), (run, wd) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(stdin=stdin):
                self.check_failure(run, wd)
                msgs = run.message_lines()
                self.assertEqual(len(msgs), 1, run.describe())
                self.assertIn(name, msgs[0])
                if line is not None:
                    self.assertRegex(msgs[0], r"\bline %d\b" % line)
                else:
                    self.assertIn("end of input", msgs[0])
                self.assertNotIn(ABORT_LINE, run.stderr)
                self.assertEqual(run.stdout_lines(), [" probe"], run.describe())

    # -- matrix files that cannot be read -----------------------------------

    def test_unreadable_matrix_files(self):
        """Edge lists that cannot be opened or hold a malformed or missing record end the
        run with one message naming the file (and the line), node numbers outside 1..n
        and negative counts included; Matrix Market and Harwell-Boeing
        failures end through the read-failure line.  Nothing is appended."""
        # label, file name given, file content (None: no file), code, line named,
        # whether the read-failure line follows
        cases = [
            ("missing edge list", "absent.adj", None, "AD", None, False),
            ("unquoted blank", "my karate.adj", None, "AD", None, False),
            ("malformed edge record", "bad.adj", "3 2\n1 2\n2 x\n", "AD", 3, False),
            ("decimal point", "bad.adj", "3 1\n1.5 2\n", "AD", 2, False),
            ("comment first", "bad.adj", "# a graph\n3 1\n1 2\n", "AD", 1, False),
            ("fewer records than the header", "short.adj", "3 4\n1 2\n2 3\n", "AD", None, False),
            ("empty file", "empty.adj", "", "AD", None, False),
            ("node above n", "range.adj", "3 2\n1 2\n1 4\n", "AD", 3, False),
            ("node 0 with base 1", "range.adj", "3 1\n0 1\n", "AD", 2, False),
            ("negative node count", "neg.adj", "-3 1\n1 1\n", "AD", 1, False),
            ("negative edge count", "neg.adj", "3 -1\n", "AD", 1, False),
            ("missing Matrix Market file", "absent.mtx", None, "MM", None, True),
            ("missing Harwell-Boeing file", "absent.rsa", None, "HB", None, True),
            ("truncated Harwell-Boeing file", "cut.rsa", first_lines("lesmis.rsa", 12), "HB",
             None, True),
            ("rectangular matrix", "rect.mtx",
             "%%MatrixMarket matrix coordinate real general\n3 4 2\n1 2 1.0\n2 4 1.0\n", "MM",
             None, True),
        ]

        def launch(case):
            _, name, content, code, _, _ = case
            with pr.Workdir() as wd:
                if content is not None:
                    wd.write(name, content)
                run = wd.run(PROBE, 2, pr.params(name, code, 0, 1, 1.0))
                return run, wd

        for case, (run, wd) in zip(cases, pr.parallel(launch, cases)):
            label, name, _, _, line, abort_line = case
            with self.subTest(label):
                self.check_failure(run, wd)
                msgs = run.message_lines()
                shown = name.split(" ")[0]
                if abort_line:
                    self.assertEqual(len(msgs), 2, run.describe())
                    self.assertEqual(msgs[1], ABORT_LINE)
                else:
                    self.assertEqual(len(msgs), 1, run.describe())
                self.assertRegex(msgs[0], r"(^|[\s:\"'])%s([\s:,\"']|$)" % re.escape(shown),
                                 run.describe())
                if line is not None:
                    self.assertRegex(msgs[0], r"\bline %d\b" % line)

    # -- the result file ---------------------------------------------------

    def test_result_file_appended(self):
        """A missing result file is created; earlier lines of any layout are kept and
        every run adds its record at the end."""
        with pr.Workdir("karate.adj", "lesmis.rsa") as wd:
            run = wd.run(PROBE, 2, pr.params("karate.adj", "AD", 0, 1, 1.0))
            self.check_success(run)
            first = probe_record("karate.adj", 34, 156, 156.0, 34.0, 17, 0, 1, 1.0)
            self.assertEqual(wd.read(RESULT), first + "\n")

            earlier = "a line of another program\n      12.5000  3\n\n" + first + "\n"
            wd.write(RESULT, earlier)
            run = wd.run(PROBE, 4, pr.params("lesmis.rsa", "HB", 1, 2, 2.0))
            self.check_success(run)
            run = wd.run(PROBE, 1, pr.params("karate.adj", "AD", 1, 3, 3.0))
            self.check_success(run)
            self.assertEqual(
                wd.read(RESULT),
                earlier
                + probe_record("lesmis.rsa", 77, 508, 1640.0, 77.0, 20, 0, 2, 2.0) + "\n"
                + probe_record("karate.adj", 34, 156, 156.0, 34.0, 34, 0, 3, 3.0) + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
