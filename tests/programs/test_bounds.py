#!/usr/bin/python3
"""gspec_bounds: three records per run in "resultats.dat"

    (a,F20.6,i20,F20.4)  file name (100 columns), dominant eigenvalue of A,
                         power iterations, seconds
    (F20.6,F20.6,F20.4)  the two Ritz values of L = D - A of largest absolute
                         real part (the largest first), seconds
    (F20.6,F20.6,F20.4)  the two shift-and-invert estimates of L nearest the
                         shift (the nearest first), seconds

checked against dense eigenvalues: with arnoldi_steps equal to the node count
both Arnoldi processes span the whole space, so their values are eigenvalues.
"""
import os
import sys
import unittest

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROG = "gspec_bounds"
RESULT = "resultats.dat"
GREETING = " This is the gspec_domeig sample program"
ABORT_LINE = " Error while reading input matrix "


def bounds_params(name, code, part, tol, steps, sigma, prec, method):
    return pr.params(name, code, part, tol, steps, sigma, prec, method)


def reference(name):
    """Dominant eigenvalue of A and the ascending eigenvalues of L."""
    a = pr.read_matrix(pr.data_file(name))
    return pr.dominant_eigenvalue(a), np.linalg.eigvalsh(pr.laplacian(a)), a.shape[0]


def eig_close(got, want):
    """1e-5 relative, or 1e-6 absolute for an eigenvalue at 0."""
    return pr.close(got, want, 1e-5, 1e-6)


class BoundsTest(unittest.TestCase):

    def check_success(self, run):
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())
        self.assertEqual(run.stdout_lines()[:1], [GREETING], run.describe())

    def split_records(self, lines):
        """The three records of one run: their fields, layouts checked."""
        self.assertEqual([len(l) for l in lines], [160, 60, 60], lines)
        name, value, count, t1 = pr.fields(lines[0], (100, 20, 20, 20))
        r1, r2, t2 = pr.fields(lines[1], (20, 20, 20))
        s1, s2, t3 = pr.fields(lines[2], (20, 20, 20))
        for t in (t1, t2, t3):
            self.assertRegex(t, pr.F20_4)
        return name, value, pr.i_value(count), (r1, r2), (s1, s2)

    def check_values(self, lines, name, sigma, dominant, eigs, label=""):
        field_name, value, count, ritz, shifted = self.split_records(lines)
        self.assertEqual(field_name, name.ljust(100))
        self.assertTrue(pr.close(pr.f_value(value), dominant, 1e-6),
                        "%s power iteration: got %s, dense %.9f" % (label, value, dominant))
        self.assertTrue(1 <= count < 500, lines[0])
        for got, want in zip(ritz, (eigs[-1], eigs[-2])):
            self.assertTrue(eig_close(pr.f_value(got), want),
                            "%s Ritz values: got %s, dense %.9f and %.9f"
                            % (label, ritz, eigs[-1], eigs[-2]))
        nearest = pr.nearest_eigenvalues(eigs, sigma)
        for got, want in zip(shifted, nearest):
            self.assertTrue(eig_close(pr.f_value(got), want),
                            "%s shift %g: got %s, dense nearest %s" % (label, sigma, shifted, nearest))

    # -- values --------------------------------------------------------------

    def test_records_on_each_format_and_process_count(self):
        """AD, MM and HB graphs on 1, 2 and 4 processes, block and graph partition: the
        dominant eigenvalue, the two largest eigenvalues of L and the two nearest the
        shift; greeting; nothing on standard error."""
        inputs = [("karate.adj", "AD", 0.5), ("karate.adj", "ad", 0.5), ("karate.mtx", "MM", 0.5),
                  ("lesmis.rsa", "HB", 0.5)]
        cases = [(name, code, sigma, np_, part) for name, code, sigma in inputs
                 for np_ in (1, 2, 4) for part in (0, 2)]
        refs = {name: reference(name) for name, _, _ in inputs}

        def launch(case):
            name, code, sigma, np_, part = case
            n = refs[name][2]
            with pr.Workdir(name) as wd:
                run = wd.run(PROG, np_, bounds_params(name, code, part, "1.0D-10", n, sigma,
                                                      "DIAG", "BICGSTAB"))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            name, code, sigma, np_, part = case
            with self.subTest(file=name, code=code, np=np_, partition=part):
                self.check_success(run)
                self.assertEqual(run.message_lines(), [], run.describe())
                self.assertEqual(len(lines), 3, run.describe())
                dominant, eigs, _ = refs[name]
                self.check_values(lines, name, sigma, dominant, eigs, name)

    def test_krylov_methods_and_preconditioners(self):
        """Every Krylov method with the preconditioners, CG with the shift below the
        lowest eigenvalue (L + 0.5 I positive definite): the same eigenvalues, no message."""
        cases = [
            ("BICG", "NONE", 0.5, 1), ("BICG", "BJAC", 0.5, 4), ("BICG", "NOPREC", 0.5, 2),
            ("BICGSTAB", "NONE", -0.5, 4), ("BICGSTAB", "BJAC", 0.5, 1),
            ("BICGSTABL", "DIAG", -0.5, 2), ("BICGSTABL", "BJAC", 0.5, 1),
            ("CG", "NONE", -0.5, 2), ("CG", "DIAG", -0.5, 4), ("CG", "BJAC", -0.5, 1),
            ("CGS", "BJAC", 0.5, 2), ("CGS", "DIAG", -0.5, 1),
            ("RGMRES", "DIAG", -0.5, 4), ("RGMRES", "BJAC", -0.5, 2), ("RGMRES", "NONE", -0.5, 1),
            ("cgs", "bjac", 0.5, 2),
            # sigma = 1 zeroes the shifted diagonal of every leaf: block ILU(0) meets a
            # zero pivot on some processes only.
            ("BICGSTAB", "BJAC", 1.0, 4), ("BICGSTAB", "BJAC", 1.0, 3),
        ]
        dominant, eigs, n = reference("karate.adj")

        def launch(case):
            method, prec, sigma, np_ = case
            with pr.Workdir("karate.adj") as wd:
                run = wd.run(PROG, np_, bounds_params("karate.adj", "AD", 1, "1.0D-10", n, sigma,
                                                      prec, method))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            method, prec, sigma, np_ = case
            with self.subTest(method=method, prec=prec, sigma=sigma, np=np_):
                self.check_success(run)
                # PETSc's BiCGStab(l) can break down on a right-hand side that is nearly
                # an eigenvector of the shifted matrix; the run says so and the values
                # still hold.
                msgs = [m for m in run.message_lines()
                        if not (method.upper() == "BICGSTABL"
                                and " BICGSTABL solves stopped before the tolerance " in m)]
                self.assertEqual(msgs, [], run.describe())
                self.assertEqual(len(lines), 3, run.describe())
                self.check_values(lines, "karate.adj", sigma, dominant, eigs,
                                  "%s/%s" % (method, prec))

    def test_more_steps_than_nodes_and_tiny_graphs(self):
        """More Arnoldi steps than nodes give the records of as many steps as nodes; a
        triangle (a repeated eigenvalue of L) and a graph without edges (A = L = 0)."""
        tiny = {"triangle.adj": "3 6\n1 2\n2 1\n2 3\n3 2\n1 3\n3 1\n", "empty5.adj": "5 0\n"}
        # file, code, steps, shift, processes
        cases = [("karate.adj", "AD", 40, 0.5, 2), ("karate.adj", "AD", 68, 0.5, 1),
                 ("lesmis.rsa", "HB", 80, 0.5, 3), ("triangle.adj", "AD", 3, 0.4, 2),
                 ("triangle.adj", "AD", 5, 0.4, 1), ("empty5.adj", "AD", 5, 0.4, 2),
                 ("empty5.adj", "AD", 2, 0.4, 4)]

        def launch(case):
            name, code, steps, sigma, np_ = case
            with pr.Workdir(*([] if name in tiny else [name])) as wd:
                if name in tiny:
                    wd.write(name, tiny[name])
                run = wd.run(PROG, np_, bounds_params(name, code, 0, "1.0D-10", steps, sigma,
                                                      "NONE", "BICGSTAB"))
                a = pr.read_matrix(wd.file(name))
                return run, wd.lines(RESULT), a

        for case, (run, lines, a) in zip(cases, pr.parallel(launch, cases)):
            name, _, steps, sigma, np_ = case
            with self.subTest(file=name, steps=steps, np=np_):
                self.check_success(run)
                self.assertEqual(run.message_lines(), [], run.describe())
                self.assertEqual(len(lines), 3, run.describe())
                dominant = pr.dominant_eigenvalue(a)
                self.check_values(lines, name, sigma, dominant,
                                  np.linalg.eigvalsh(pr.laplacian(a)), name)

    def test_ritz_values_do_not_depend_on_distribution(self):
        """With fewer steps than nodes the Ritz values of L are still the same on any
        number of processes and under either partition."""
        inputs = [("karate.adj", "AD"), ("lesmis.rsa", "HB")]
        cases = [(name, code, np_, part) for name, code in inputs for np_ in (1, 2, 4)
                 for part in (0, 2)]

        def launch(case):
            name, code, np_, part = case
            with pr.Workdir(name) as wd:
                run = wd.run(PROG, np_, bounds_params(name, code, part, "1.0D-8", 6, 0.5,
                                                      "DIAG", "BICGSTAB"))
                return run, wd.lines(RESULT)

        results = pr.parallel(launch, cases)
        first = {}
        for case, (run, lines) in zip(cases, results):
            name, _, np_, part = case
            with self.subTest(file=name, np=np_, partition=part):
                self.check_success(run)
                ritz = [pr.f_value(f) for f in self.split_records(lines)[3]]
                first.setdefault(name, ritz)
                for got, want in zip(ritz, first[name]):
                    self.assertTrue(pr.close(got, want, 1e-6), (ritz, first[name]))

    def test_estimate_too_large_for_its_field(self):
        """An estimate of 1e13 or more fills its field with asterisks; the other fields
        of the record and the other records are written as usual (a diagonal entry of A
        does not enter L)."""
        _, eigs, n = reference("bigdiag3.mtx")
        with pr.Workdir("bigdiag3.mtx") as wd:
            run = wd.run(PROG, 2, bounds_params("bigdiag3.mtx", "MM", 0, "1.0", n, 0.4, "NONE",
                                                "BICGSTAB"))
            self.check_success(run)
            lines = wd.lines(RESULT)
            self.assertEqual(len(lines), 3, run.describe())
            name, value, count, ritz, shifted = self.split_records(lines)
            self.assertEqual(name, "bigdiag3.mtx".ljust(100))
            self.assertEqual(value, "*" * 20)
            self.assertTrue(1 <= count <= 500)
            for got, want in zip(ritz, (eigs[-1], eigs[-2])):
                self.assertTrue(eig_close(pr.f_value(got), want), (ritz, eigs))
            for got, want in zip(shifted, pr.nearest_eigenvalues(eigs, 0.4)):
                self.assertTrue(eig_close(pr.f_value(got), want), (shifted, eigs))

    def test_long_edge_list_name(self):
        """A 45-character edge-list name opens the file named by its first 40
        characters; record 1 shows all 45."""
        long_name = "zachary_karate_club_graph_both_directions.adj"
        self.assertEqual(len(long_name), 45)
        dominant, eigs, n = reference("karate.adj")
        with pr.Workdir() as wd:
            os.symlink(pr.data_file("karate.adj"), wd.file(long_name[:40]))
            os.symlink(pr.data_file("directed6.adj"), wd.file(long_name))
            run = wd.run(PROG, 2, bounds_params(long_name, "AD", 0, "1.0D-10", n, 0.5, "DIAG",
                                                "BICGSTAB"))
            self.check_success(run)
            self.check_values(wd.lines(RESULT), long_name, 0.5, dominant, eigs)

    # -- the result file -------------------------------------------------------

    def test_three_runs_append_nine_lines(self):
        """Each run appends its three records after what the file held."""
        runs = [("karate.adj", "AD", 2), ("lesmis.rsa", "HB", 1), ("karate.mtx", "MM", 4)]
        with pr.Workdir(*[r[0] for r in runs]) as wd:
            wd.write(RESULT, "an earlier line\n")
            for name, code, np_ in runs:
                self.check_success(wd.run(PROG, np_, bounds_params(name, code, 1, "1.0D-6", 8, 0.5,
                                                                   "DIAG", "BICGSTAB")))
            lines = wd.lines(RESULT)
            self.assertEqual(len(lines), 10)
            self.assertEqual(lines[0], "an earlier line")
            for k, (name, _, _) in enumerate(runs):
                group = lines[1 + 3 * k:4 + 3 * k]
                self.assertEqual(self.split_records(group)[0], name.ljust(100))

    def test_runs_side_by_side_keep_their_groups(self):
        """Runs started together in one directory append their three records at once:
        the file holds one unbroken group per run."""
        inputs = [("karate.adj", "AD"), ("karate.mtx", "MM"), ("lesmis.rsa", "HB"),
                  ("norhs5.rua", "HB")] * 2
        with pr.Workdir(*{name for name, _ in inputs}) as wd:
            def launch(case):
                name, code = case
                return wd.run(PROG, 2, bounds_params(name, code, 0, "1.0D-6", 5, 0.5, "DIAG",
                                                     "BICGSTAB"))

            for run in pr.parallel(launch, inputs, workers=len(inputs)):
                self.check_success(run)
            lines = wd.lines(RESULT)
            self.assertEqual(len(lines), 3 * len(inputs), lines)
            names = [self.split_records(lines[k:k + 3])[0].rstrip()
                     for k in range(0, len(lines), 3)]
            self.assertEqual(sorted(names), sorted(name for name, _ in inputs))

    # -- failures --------------------------------------------------------------

    def test_input_errors(self):
        """A bad format code, a missing or malformed edge list and unusable
        arnoldi_steps end every process with their message; nothing is appended.
        arnoldi_steps below 2 is rejected before the matrix is read."""
        def p(name="karate.adj", code="AD", steps=34):
            return bounds_params(name, code, 0, "1.0D-8", steps, 0.5, "DIAG", "BICGSTAB")

        # label, stdin, exact message lines or words of the single message
        cases = [
            ("format code", p(code="XY"), [" Wrong choice for fileformat XY", ABORT_LINE]),
            ("one-letter code", p(code="M"), [" Wrong choice for fileformat M ", ABORT_LINE]),
            ("missing edge list", p(name="absent.adj"), ("absent.adj",)),
            ("malformed edge record", p(name="bad.adj"), ("bad.adj", "line 4")),
            ("arnoldi_steps 1", p(steps=1), ("arnoldi_steps",)),
            ("arnoldi_steps 0, missing file", p(name="absent.adj", steps=0), ("arnoldi_steps",)),
            ("arnoldi_steps -3", p(steps=-3), ("arnoldi_steps",)),
            ("arnoldi_steps 2.5", p(steps="2.5"), ("arnoldi_steps", "line 5")),
            ("krylov_method missing", pr.params("karate.adj", "AD", 0, "1e-8", 34, 0.5, "DIAG"),
             ("krylov_method", "end of input")),
        ]

        def launch(case):
            with pr.Workdir("karate.adj") as wd:
                wd.write("bad.adj", "4 3\n1 2\n2 3\n3 four\n")
                run = wd.run(PROG, 2, case[1])
                return run, wd.exists(RESULT)

        for (label, _, expect), (run, appended) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(label):
                msgs = pr.check_failed_run(self, run, appended, expect, [GREETING])
                if not isinstance(expect, list):
                    if "arnoldi_steps" in expect:
                        self.assertNotIn("absent.adj", msgs[0])

    def test_values_beyond_what_a_run_can_use(self):
        """Parameter values that would exhaust the machine or give no number end every
        process within seconds, with a message naming the parameter and its line, and
        append nothing: Arnoldi step counts beyond memory, and non-finite or overflowing
        reals."""
        def p(tol="1.0D-8", steps=8, sigma="0.5"):
            return bounds_params("karate.adj", "AD", 0, tol, steps, sigma, "DIAG", "BICGSTAB")

        # label, stdin, words of the single message
        cases = [
            ("largest 32-bit step count", p(steps=2147483647),
             ("arnoldi_steps", "line 5", "2147483647")),
            ("step count beyond memory", p(steps=100000), ("arnoldi_steps", "line 5", "GiB")),
            ("tolerance NaN", p(tol="NaN"), ("power_tol", "line 4")),
            ("tolerance Infinity", p(tol="Infinity"), ("power_tol", "line 4")),
            ("tolerance overflow", p(tol="1D400"), ("power_tol", "line 4")),
            ("shift NaN", p(sigma="nan"), ("spectral_shift", "line 6")),
            ("shift -Inf", p(sigma="-Inf"), ("spectral_shift", "line 6")),
        ]
        runs = [(c, np_) for c in cases for np_ in (1, 3)]

        def launch(item):
            (_, stdin, _), np_ = item
            with pr.Workdir("karate.adj") as wd:
                run = wd.run(PROG, np_, stdin, timeout=60)
                return run, wd.exists(RESULT)

        for ((label, _, words), np_), (run, appended) in zip(runs, pr.parallel(launch, runs)):
            with self.subTest(label, np=np_):
                pr.check_failed_run(self, run, appended, words, [GREETING])

    def test_row_count_beyond_memory(self):
        """An edge-list header that declares far more nodes than the machine can give a
        row each ends every process at once, naming the row count and the file whose
        header set it; nothing is appended."""
        with pr.Workdir() as wd:
            wd.write("huge.adj", "2147483647 2\n1 2\n2 1\n")
            run = wd.run(PROG, 4, bounds_params("huge.adj", "AD", 0, "1.0D-8", 4, 0.5, "DIAG",
                                                "BICGSTAB"), timeout=60)
            pr.check_failed_run(self, run, wd.exists(RESULT),
                                ("2147483647 rows", "header of huge.adj", "memory"), [GREETING])

    def test_unknown_preconditioner(self):
        """Every process writes "on est la"; the error stack goes to standard error;
        the run fails without a record."""
        for np_ in (1, 3):
            with self.subTest(np=np_), pr.Workdir("karate.adj") as wd:
                run = wd.run(PROG, np_, bounds_params("karate.adj", "AD", 0, "1.0D-8", 8, 0.5,
                                                      "ILUX", "BICGSTAB"))
                self.assertFalse(run.timed_out, run.describe())
                self.assertNotEqual(run.returncode, 0, run.describe())
                self.assertFalse(wd.exists(RESULT))
                # The launcher merges the processes' output in no fixed order.
                self.assertEqual(sorted(run.stdout_lines()),
                                 sorted([GREETING] + ["on est la"] * np_), run.describe())
                msgs = run.message_lines()
                self.assertTrue(any("ILUX" in m for m in msgs), run.describe())
                self.assertTrue(any("psb_d_shift_invert" in m for m in msgs), run.describe())

    def test_unknown_krylov_method(self):
        """A warning from process 0 at every solve; BICGSTAB is used and the values are
        right."""
        dominant, eigs, n = reference("karate.adj")
        with pr.Workdir("karate.adj") as wd:
            run = wd.run(PROG, 2, bounds_params("karate.adj", "AD", 0, "1.0D-10", n, 0.5, "DIAG",
                                                "GMRESX"))
            self.check_success(run)
            msgs = run.message_lines()
            self.assertEqual(len(msgs), n, run.describe())
            self.assertEqual(len(set(msgs)), 1, msgs)
            self.assertIn("GMRESX", msgs[0])
            self.assertIn("BICGSTAB", msgs[0])
            self.check_values(wd.lines(RESULT), "karate.adj", 0.5, dominant, eigs)

    def test_solves_that_do_not_converge(self):
        """A shift at the eigenvalue 0 makes L - sigma I singular: process 0 writes one
        line after the last step and the run still writes its three records."""
        for np_ in (1, 2, 4):
            with self.subTest(np=np_), pr.Workdir("karate.adj") as wd:
                run = wd.run(PROG, np_, bounds_params("karate.adj", "AD", 0, "1.0D-8", 6, 0.0,
                                                      "DIAG", "BICGSTAB"))
                self.check_success(run)
                msgs = run.message_lines()
                self.assertEqual(len(msgs), 1, run.describe())
                self.assertIn("BICGSTAB", msgs[0])
                lines = wd.lines(RESULT)
                self.assertEqual(len(lines), 3)
                self.split_records(lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
