#!/usr/bin/python3
"""gspec_domeig: dominant eigenvalue by power iteration, one 140-column record
"(a,F20.6,i20)" per run in "resultats.dat" (file name in 100 columns, the
estimate, the iteration count), the greeting "debut"."""
import os
import sys
import unittest

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROG = "gspec_domeig"
RESULT = "resultats.dat"
WIDTHS = (100, 20, 20)


def record_fields(test, line):
    test.assertEqual(len(line), 140, repr(line))
    name, value, count = pr.fields(line, WIDTHS)
    return name, value, pr.i_value(count)


def first_estimate(a):
    """The estimate after one iteration: the Rayleigh quotient of A 1 / |A 1|."""
    u = a @ np.ones(a.shape[0])
    u /= np.linalg.norm(u)
    return float(u @ a @ u)


class DomeigTest(unittest.TestCase):

    def check_success(self, run):
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())
        self.assertEqual(run.stdout_lines()[:1], ["debut"], run.describe())

    def test_dominant_eigenvalue(self):
        """The estimate matches the dense dominant eigenvalue to 1e-6 on 1, 2 and 4
        processes under every partition choice; the directed graph is not symmetrised."""
        inputs = [("karate.adj", "AD"), ("karate.mtx", "mm"), ("lesmis.rsa", "HB"),
                  ("directed6.adj", "ad"), ("rhs5.rua", "hb")]
        cases = [(name, code, np_, part) for name, code in inputs for np_ in (1, 2, 4)
                 for part in (0, 1, 2)]

        def launch(case):
            name, code, np_, part = case
            with pr.Workdir(name) as wd:
                run = wd.run(PROG, np_, pr.params(name, code, part, "1.0D-10"))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            name, code, np_, part = case
            with self.subTest(file=name, np=np_, partition=part):
                self.check_success(run)
                self.assertEqual(len(lines), 1, run.describe())
                field_name, value, count = record_fields(self, lines[0])
                self.assertEqual(field_name, name.ljust(100))
                want = pr.dominant_eigenvalue(pr.read_matrix(pr.data_file(name)))
                self.assertTrue(pr.close(pr.f_value(value), want, 1e-6),
                                "%s: got %s, dense %.9f" % (name, value, want))
                self.assertTrue(1 <= count < 500, lines[0])
                if name == "karate.adj":
                    self.assertEqual(value, "            6.725698")

    def test_stopping_rule_records(self):
        """Tolerances of 1000 and more run no iteration; 999 stops after the first; a
        negative one runs to the cap of 500; a matrix without entries gives 0 after one
        iteration; an estimate of 1e13 or more fills its field with asterisks."""
        karate = pr.read_matrix(pr.data_file("karate.adj"))
        dominant = pr.dominant_eigenvalue(karate)
        # label, file, code, tolerance, expected value (None: asterisks), expected count
        cases = [
            ("tol 1000", "karate.adj", "AD", "1000", 0.0, 0),
            ("tol 1000.0", "karate.mtx", "MM", "1000.0", 0.0, 0),
            ("tol 1.0D4", "karate.adj", "AD", "1.0D4", 0.0, 0),
            ("tol 999", "karate.adj", "AD", "999", first_estimate(karate), 1),
            ("negative tol", "karate.adj", "AD", "-1.0", dominant, 500),
            ("negative tol, MM", "karate.mtx", "MM", "-1e-3", dominant, 500),
            ("no stored entries", "empty.adj", "AD", "1.0D-8", 0.0, 1),
            ("estimate above 1e13", "bigdiag3.mtx", "MM", "1.0", None, None),
        ]

        def launch(case):
            _, name, code, tol, _, _ = case
            with pr.Workdir(*([] if name == "empty.adj" else [name])) as wd:
                if name == "empty.adj":
                    wd.write(name, "5 0\n")
                run = wd.run(PROG, 2, pr.params(name, code, 0, tol))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            label, name, _, _, value, count = case
            with self.subTest(label):
                self.check_success(run)
                self.assertEqual(len(lines), 1, run.describe())
                field_name, got_value, got_count = record_fields(self, lines[0])
                self.assertEqual(field_name, name.ljust(100))
                if value is None:
                    self.assertEqual(got_value, "*" * 20)
                    self.assertTrue(1 <= got_count <= 500)
                    continue
                self.assertEqual(got_count, count, lines[0])
                if value == 0.0:
                    self.assertEqual(got_value, "            0.000000", lines[0])
                else:
                    self.assertTrue(pr.close(pr.f_value(got_value), value, 1e-6),
                                    "got %s, want %.9f" % (got_value, value))

    def test_runs_append_records(self):
        """The first run creates the file; earlier lines are kept; two runs add two
        records in order."""
        with pr.Workdir("karate.adj", "directed6.adj") as wd:
            run = wd.run(PROG, 1, pr.params("karate.adj", "AD", 0, "1000"))
            self.check_success(run)
            first = "karate.adj".ljust(100) + "            0.000000                   0"
            self.assertEqual(wd.read(RESULT), first + "\n")

            earlier = first + "\nsomething else entirely\n" + "x" * 160 + "\n"
            wd.write(RESULT, earlier)
            for np_ in (3, 2):
                self.check_success(wd.run(PROG, np_, pr.params("directed6.adj", "AD", 1, 1e4)))
            second = "directed6.adj".ljust(100) + "            0.000000                   0"
            self.assertEqual(wd.read(RESULT), earlier + second + "\n" + second + "\n")

    def test_long_edge_list_name(self):
        """A 45-character edge-list name opens the file named by its first 40 characters;
        the record shows all 45."""
        long_name = "karate_club_graph_with_a_rather_long_name.edges"[:45]
        self.assertEqual(len(long_name), 45)
        with pr.Workdir() as wd:
            # Only the 40-character name holds the karate club; the full name holds
            # another graph, which must not be read.
            os.symlink(pr.data_file("karate.adj"), wd.file(long_name[:40]))
            os.symlink(pr.data_file("directed6.adj"), wd.file(long_name))
            run = wd.run(PROG, 2, pr.params(long_name, "AD", 0, "1.0D-10"))
            self.check_success(run)
            lines = wd.lines(RESULT)
            self.assertEqual(len(lines), 1)
            field_name, value, _ = record_fields(self, lines[0])
            self.assertEqual(field_name, long_name.ljust(100))
            self.assertEqual(value, "            6.725698")

    def test_edge_lists_number_nodes_from_1(self):
        """Node numbers are taken from 1: a file using node 0 is rejected, and node n is
        accepted (directed6.adj uses node 6 of 6 in test_dominant_eigenvalue)."""
        with pr.Workdir() as wd:
            wd.write("zero.adj", "3 4\n0 1\n1 0\n1 2\n2 1\n")
            run = wd.run(PROG, 2, pr.params("zero.adj", "AD", 0, "1.0D-8"))
            self.assertFalse(run.timed_out, run.describe())
            self.assertNotEqual(run.returncode, 0)
            msgs = run.message_lines()
            self.assertEqual(len(msgs), 1, run.describe())
            self.assertIn("zero.adj, line 2:", msgs[0])
            self.assertIn("node number 0", msgs[0])
            self.assertFalse(wd.exists(RESULT))

    def test_input_errors_append_nothing(self):
        """A missing edge list, a bad format code and a malformed tolerance end every
        process with their message; nothing is appended."""
        cases = [
            ("missing file", pr.params("absent.adj", "AD", 0, "1e-8"), ["absent.adj"]),
            ("format code", pr.params("karate.adj", "XX", 0, "1e-8"),
             [" Wrong choice for fileformat XX", " Error while reading input matrix "]),
            ("tolerance", pr.params("karate.adj", "AD", 0, "tiny"), ["power_tol", "line 4"]),
        ]

        def launch(case):
            with pr.Workdir("karate.adj") as wd:
                run = wd.run(PROG, 2, case[1])
                return run, wd.exists(RESULT)

        for (label, _, expect), (run, appended) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(label):
                self.assertFalse(run.timed_out, run.describe())
                self.assertNotEqual(run.returncode, 0, run.describe())
                self.assertFalse(appended)
                msgs = run.message_lines()
                if expect[0].startswith(" "):
                    self.assertEqual(msgs, expect, run.describe())
                else:
                    self.assertEqual(len(msgs), 1, run.describe())
                    for word in expect:
                        self.assertIn(word, msgs[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
