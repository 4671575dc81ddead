#!/usr/bin/python3
"""gspec_tabulate: one 120-column row per run in "plot_data.dat"

    (i20,F20.6,F20.6,F20.6,F20.6,F20.4)
    stored entries of A, dominant eigenvalue of A, the last two Ritz values of
    L = D - A (entries k and k - 1), entry k - 1 of the shift-and-invert list,
    total seconds

The parameter lines are those of gspec_bounds with the edge count of an edge
list in front.  The eigenvalue fields are checked against gspec_bounds run with
the same graph and parameters (the same fields, byte for byte) and, with k
equal to the node count, against dense eigenvalues.
"""
import os
import sys
import unittest

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROG = "gspec_tabulate"
RESULT = "plot_data.dat"
GREETING = " This is the gspec_domeig sample program"
ABORT_LINE = " Error while reading input matrix "
WIDTHS = (20, 20, 20, 20, 20, 20)


def tab_params(edges, name, code="AD", part=0, tol="1.0D-10", steps=20, sigma=0.5,
               prec="DIAG", method="BICGSTAB"):
    return pr.params(edges, name, code, part, tol, steps, sigma, prec, method)


def bounds_params(name, code="AD", part=0, tol="1.0D-10", steps=20, sigma=0.5, prec="DIAG",
                  method="BICGSTAB"):
    return pr.params(name, code, part, tol, steps, sigma, prec, method)


def edge_matrix(n, records):
    """Dense adjacency matrix of edge records numbered from 1."""
    a = np.zeros((n, n))
    for i, j in records:
        a[i - 1, j - 1] = 1.0
    return a


def edge_text(records):
    return "".join("%d %d\n" % r for r in records)


# A triangle 1-2-3 with a tail 3-4, both directions listed; not bipartite, so
# the power iteration converges.  Its first six records are the triangle.
GRAPH = [(1, 2), (2, 1), (2, 3), (3, 2), (1, 3), (3, 1), (3, 4), (4, 3)]


class TabulateTest(unittest.TestCase):

    def check_success(self, run):
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())
        self.assertEqual(run.stdout_lines()[:1], [GREETING], run.describe())

    def row(self, lines, run=None):
        """The single row of a run, cut into its six fields, layout checked."""
        self.assertEqual(len(lines), 1, run.describe() if run else lines)
        self.assertEqual(len(lines[0]), 120, repr(lines[0]))
        f = pr.fields(lines[0], WIDTHS)
        pr.i_value(f[0])
        for v in f[1:5]:
            pr.f_value(v)
        self.assertRegex(f[5], pr.F20_4)
        return f

    def check_dense(self, f, a, sigma, label):
        """Fields 1 to 5 against the dense matrix, k being its node count."""
        eigs = np.linalg.eigvalsh(pr.laplacian(a))
        self.assertEqual(pr.i_value(f[0]), int(np.count_nonzero(a)), label)
        self.assertTrue(pr.close(pr.f_value(f[1]), pr.dominant_eigenvalue(a), 1e-6),
                        "%s: lambda %s" % (label, f[1]))
        for got, want in zip(f[2:4], (eigs[-1], eigs[-2])):
            self.assertTrue(pr.close(pr.f_value(got), want, 1e-5, 1e-6),
                            "%s: Ritz values %s, dense %s" % (label, f[2:4], eigs[-2:]))
        # Entry k - 1 of the shift list is the second nearest the shift.
        second = pr.nearest_eigenvalues(eigs, sigma)[1]
        self.assertTrue(pr.close(pr.f_value(f[4]), second, 1e-5, 1e-6),
                        "%s: shift estimate %s, dense %.9f" % (label, f[4], second))

    # -- values ----------------------------------------------------------------

    def test_fields_match_bounds_and_dense(self):
        """For AD, MM and HB graphs on 1, 2 and 4 processes and k = 2, 6 and the node
        count: fields 2, 3 and 4 are gspec_bounds's lambda and record 2, field 5 is
        gspec_bounds's record 3 field 2 (entry k - 1, not k), byte for byte; field 1
        is the entry count of A whatever the process count; with k = n the values are
        the dense eigenvalues."""
        inputs = [("karate.adj", "AD", 156), ("karate.mtx", "MM", 7), ("lesmis.rsa", "hb", 0)]
        dense = {name: pr.read_matrix(pr.data_file(name)) for name, _, _ in inputs}
        cases = [(name, code, edges, np_, part, k)
                 for name, code, edges in inputs
                 for np_, part in ((1, 0), (2, 2), (4, 0))
                 for k in (2, 6, dense[name].shape[0])]

        def launch(case):
            name, code, edges, np_, part, k = case
            with pr.Workdir(name) as wd:
                tab = wd.run(PROG, np_, tab_params(edges, name, code, part, steps=k))
                bnd = wd.run("gspec_bounds", np_, bounds_params(name, code, part, steps=k))
                return tab, wd.lines(RESULT), bnd, wd.lines("resultats.dat")

        for case, (tab, row, bnd, records) in zip(cases, pr.parallel(launch, cases)):
            name, code, edges, np_, part, k = case
            with self.subTest(file=name, np=np_, partition=part, k=k):
                self.check_success(tab)
                self.check_success(bnd)
                self.assertEqual(tab.message_lines(), [], tab.describe())
                f = self.row(row, tab)
                self.assertEqual(len(records), 3, bnd.describe())
                lam = pr.fields(records[0], (100, 20, 20, 20))[1]
                ritz = pr.fields(records[1], (20, 20, 20))[:2]
                shifted = pr.fields(records[2], (20, 20, 20))[:2]
                self.assertEqual(f[1:5], [lam, ritz[0], ritz[1], shifted[1]],
                                 (row, records))
                self.assertEqual(pr.i_value(f[0]), int(np.count_nonzero(dense[name])))
                if k == dense[name].shape[0]:
                    self.check_dense(f, dense[name], 0.5, name)

    def test_edge_list_reading(self):
        """The header's first number is the node count and nothing else on its line
        counts; edge_count records are read, the rest of the file never; a repeated
        edge is one entry, (i, j) and (j, i) are two."""
        # label, file text, edge_count, records read
        cases = [
            ("node count alone", "4\n" + edge_text(GRAPH), 8, GRAPH),
            ("node and edge count", "4 8\n" + edge_text(GRAPH), 8, GRAPH),
            ("header count ignored", "4 2 extra\n" + edge_text(GRAPH), 8, GRAPH),
            ("header count beyond the file", "4 99\n" + edge_text(GRAPH), 8, GRAPH),
            ("fewer than the file holds", "4 8\n" + edge_text(GRAPH), 6, GRAPH[:6]),
            ("rest of the file unread", "4\n" + edge_text(GRAPH[:6]) + "not an edge\n", 6,
             GRAPH[:6]),
            ("repeated edges", "4\n" + edge_text(GRAPH[:2] + GRAPH + GRAPH[6:]), 12, GRAPH),
            ("header on two lines", "\n4\n\n" + edge_text(GRAPH), 8, GRAPH),
            ("commas, tabs, weights",
             "4\n1,2\n2\t1\n2 3 0.5\n3\n2\n" + edge_text(GRAPH[4:]), 8, GRAPH),
            ("no edge read", "3 2\n1 2\n2 1\n", 0, []),
        ]
        runs = [(c, np_) for c in cases for np_ in (1, 3)]

        def launch(run_case):
            (label, text, edges, _), np_ = run_case
            with pr.Workdir() as wd:
                wd.write("g.adj", text)
                run = wd.run(PROG, np_, tab_params(edges, "g.adj", steps=2, sigma=0.3,
                                                   prec="NONE"))
                return run, wd.lines(RESULT)

        rows = {}
        for ((label, text, edges, records), np_), (run, lines) in zip(runs,
                                                                      pr.parallel(launch, runs)):
            with self.subTest(label, np=np_):
                self.check_success(run)
                self.assertEqual(run.message_lines(), [], run.describe())
                f = self.row(lines, run)
                n = int(text.split()[0])
                a = edge_matrix(n, records)
                self.assertEqual(pr.i_value(f[0]), int(np.count_nonzero(a)), lines)
                if records:
                    self.assertTrue(pr.close(pr.f_value(f[1]), pr.dominant_eigenvalue(a), 1e-6),
                                    lines)
                rows.setdefault(label, []).append(f[:5])
        # The process count changes no field; every header form reads the path alike.
        for label, got in rows.items():
            self.assertEqual(got[0], got[1], label)
        whole = [rows[c[0]][0] for c in cases if c[3] == GRAPH]
        for r in whole[1:]:
            self.assertEqual(r, whole[0])

    def test_edge_count_has_no_effect_on_other_formats(self):
        """For MM and HB files the first line must be an integer, but its value,
        negative or not, changes nothing."""
        for name, code in (("karate.mtx", "MM"), ("lesmis.rsa", "HB")):
            rows = []
            for edges in (0, -5, 123456789):
                with self.subTest(file=name, edge_count=edges), pr.Workdir(name) as wd:
                    run = wd.run(PROG, 2, tab_params(edges, name, code, steps=6))
                    self.check_success(run)
                    rows.append(self.row(wd.lines(RESULT), run)[:5])
            self.assertEqual(rows[1:], rows[:1] * 2, name)

    def test_long_file_names(self):
        """A 45-character edge-list name opens the file named by its first 40
        characters; Harwell-Boeing and Matrix Market files are opened by the whole
        name."""
        long_name = "zachary_karate_club_graph_both_directions.xyz"
        self.assertEqual(len(long_name), 45)
        # code, file behind the first 40 characters, file behind all 45, file read
        cases = [("AD", "karate.adj", "directed6.adj", "karate.adj"),
                 ("MM", "bigdiag3.mtx", "karate.mtx", "karate.mtx"),
                 ("HB", "norhs5.rua", "lesmis.rsa", "lesmis.rsa")]
        for code, short_target, long_target, read in cases:
            with self.subTest(code=code), pr.Workdir() as wd:
                os.symlink(pr.data_file(short_target), wd.file(long_name[:40]))
                os.symlink(pr.data_file(long_target), wd.file(long_name))
                a = pr.read_matrix(pr.data_file(read))
                run = wd.run(PROG, 2, tab_params(156, long_name, code, steps=a.shape[0]))
                self.check_success(run)
                self.check_dense(self.row(wd.lines(RESULT), run), a, 0.5, code)

    # -- the result file ---------------------------------------------------------

    def test_rows_accumulate(self):
        """The first run creates the file; each run appends one 120-column row after
        what the file held."""
        runs = [(156, "karate.adj", "AD", 1), (0, "lesmis.rsa", "HB", 2),
                (0, "karate.mtx", "MM", 4)]
        with pr.Workdir(*[r[1] for r in runs]) as wd:
            self.assertFalse(wd.exists(RESULT))
            self.check_success(wd.run(PROG, 2, tab_params(*runs[0][:3], steps=4)))
            self.assertEqual(len(wd.lines(RESULT)), 1)
            for edges, name, code, np_ in runs[1:]:
                self.check_success(wd.run(PROG, np_, tab_params(edges, name, code, steps=4)))
            lines = wd.lines(RESULT)
            self.assertEqual([len(l) for l in lines], [120] * 3, lines)
            self.assertEqual([pr.i_value(l[:20]) for l in lines], [156, 508, 156])

        with pr.Workdir("karate.adj") as wd:
            wd.write(RESULT, "an earlier line\n")
            self.check_success(wd.run(PROG, 3, tab_params(156, "karate.adj", steps=4)))
            lines = wd.lines(RESULT)
            self.assertEqual(lines[0], "an earlier line")
            self.assertEqual(len(lines), 2)
            self.row(lines[1:])

    # -- failures ----------------------------------------------------------------

    def test_input_errors(self):
        """Bad parameters, edge lists short of edge_count or otherwise unusable end
        every process with one message naming the file or parameter and the line; a
        non-zero exit; nothing appended.  arnoldi_steps and edge_count are checked
        before the matrix is read."""
        short = "4 3\n1 2\n2 3\n3 4\n"
        files = {"short.adj": short, "zero.adj": "4\n1 2\n0 1\n", "big.adj": "4\n1 2\n2 5\n",
                 "negn.adj": "-4 3\n1 2\n", "head.adj": "n = 4\n1 2\n",
                 "bad.adj": "4\n1 2\n2 x\n"}

        # label, stdin, process count, exact message lines or words of the single message
        cases = [
            ("edge_count past the records", tab_params(5, "short.adj"), 1,
             ("short.adj", "line 4", "3 of 5")),
            ("edge_count past the records, 2 processes", tab_params(4, "short.adj"), 2,
             ("short.adj", "line 4", "3 of 4")),
            ("edge_count past the records, 4 processes", tab_params(9, "short.adj"), 4,
             ("short.adj", "line 4", "3 of 9")),
            # The working copy is sized by what the file can hold, not by edge_count.
            ("edge_count far past the file", tab_params(2000000000, "short.adj"), 2,
             ("short.adj", "line 4", "3 of 2000000000")),
            ("negative edge_count", tab_params(-1, "short.adj"), 2, ("edge_count", "line 1")),
            ("negative edge_count, missing file", tab_params(-1, "absent.adj"), 2,
             ("edge_count", "line 1")),
            ("edge_count not an integer", tab_params("3.0", "short.adj"), 2,
             ("edge_count", "line 1")),
            ("arnoldi_steps 1", tab_params(3, "short.adj", steps=1), 2,
             ("arnoldi_steps", "line 6")),
            ("arnoldi_steps 0, missing file", tab_params(3, "absent.adj", steps=0), 2,
             ("arnoldi_steps", "line 6")),
            ("arnoldi_steps -4", tab_params(3, "short.adj", steps=-4), 2,
             ("arnoldi_steps", "line 6")),
            ("arnoldi_steps beyond memory", tab_params(3, "short.adj", steps=100000000), 2,
             ("arnoldi_steps", "line 6", "would need")),
            ("node number 0", tab_params(2, "zero.adj"), 2, ("zero.adj", "line 3", "range")),
            ("node number above n", tab_params(2, "big.adj"), 2, ("big.adj", "line 3", "range")),
            ("negative node count", tab_params(1, "negn.adj"), 2,
             ("negn.adj", "line 1", "negative node count")),
            ("header not a number", tab_params(1, "head.adj"), 2, ("head.adj", "line 1")),
            ("malformed record", tab_params(2, "bad.adj"), 2, ("bad.adj", "line 3")),
            ("missing edge list", tab_params(2, "absent.adj"), 2, ("absent.adj",)),
            ("format code", tab_params(2, "short.adj", "XY"), 2,
             [" Wrong choice for fileformat XY", ABORT_LINE]),
            ("krylov_method missing", pr.params(3, "short.adj", "AD", 0, "1e-8", 2, 0.5, "DIAG"),
             2, ("krylov_method", "end of input")),
        ]

        def launch(case):
            with pr.Workdir() as wd:
                for name, text in files.items():
                    wd.write(name, text)
                run = wd.run(PROG, case[2], case[1])
                return run, wd.exists(RESULT)

        for (label, stdin, _, expect), (run, appended) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(label):
                msgs = pr.check_failed_run(self, run, appended, expect, [GREETING])
                if not isinstance(expect, list):
                    if "absent.adj" in stdin and "absent.adj" not in expect:
                        # the parameter was rejected before the file was looked for
                        self.assertNotIn("absent.adj", msgs[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
