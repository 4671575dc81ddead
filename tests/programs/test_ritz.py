#!/usr/bin/python3
"""gspec_ritz: one record per run in "resultats.dat"

    (a,F20.6,F20.6,F20.4)  file name (40 columns), the two Ritz values of
                           L = D - A of largest absolute real part (the largest
                           first), seconds (the slowest process)

Edge lists number their nodes from 0.  The Ritz values are those of the
Arnoldi process gspec_bounds runs, so its second record for the same graph
numbered from 1 must carry the same two fields, character for character; with
at least as many steps as nodes they are eigenvalues of L and are checked
against a dense computation.
"""
import os
import sys
import unittest

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROG = "gspec_ritz"
RESULT = "resultats.dat"
PART_LINE = "Partition type: block"
ABORT_LINE = " Error while reading input matrix "


def ritz_params(name, code, part, steps):
    return pr.params(name, code, part, steps)


def bounds_params(name, code, part, steps):
    return pr.params(name, code, part, "1.0D-8", steps, 0.5, "DIAG", "BICGSTAB")


def edge_list(n, edges):
    """Edge-list text: header "n e", then one record per edge as given."""
    return "%d %d\n" % (n, len(edges)) + "".join("%d %d\n" % e for e in edges)


def zero_based(path):
    """The 1-based edge list at `path` with every node number decreased by 1."""
    with open(path) as f:
        tokens = f.read().split()
    n, e = int(tokens[0]), int(tokens[1])
    return edge_list(n, [(int(tokens[2 + 2 * k]) - 1, int(tokens[3 + 2 * k]) - 1)
                         for k in range(e)])


def path_edges(n, base):
    """Both directions of every edge of the path base, base+1, ..., base+n-1."""
    out = []
    for i in range(base, base + n - 1):
        out += [(i, i + 1), (i + 1, i)]
    return out


class RitzTest(unittest.TestCase):

    def check_success(self, run, nprocs, part):
        """Exit 0, no message; standard output holds the partition line (choice 0
        only, once) and one empty line per process."""
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())
        self.assertEqual(run.message_lines(), [], run.describe())
        want = [""] * nprocs + ([PART_LINE] if part == 0 else [])
        # The launcher merges the processes' output in no fixed order.
        self.assertEqual(sorted(run.stdout_lines()), sorted(want), run.describe())

    def split_record(self, lines, name):
        """The fields of the single record of a run, its layout checked."""
        self.assertEqual(len(lines), 1, lines)
        self.assertEqual(len(lines[0]), 100, lines)
        field, r1, r2, t = pr.fields(lines[0], (40, 20, 20, 20))
        self.assertEqual(field, name[:40].ljust(40))
        self.assertRegex(t, pr.F20_4)
        self.assertGreaterEqual(float(t), 0.0)
        pr.f_value(r1), pr.f_value(r2)
        return r1, r2

    def bounds_ritz(self, run, lines):
        """The two Ritz fields of gspec_bounds's second record."""
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())
        self.assertEqual(len(lines), 3, run.describe())
        self.assertEqual(len(lines[1]), 60, lines)
        r1, r2, _ = pr.fields(lines[1], (20, 20, 20))
        return r1, r2

    # -- values --------------------------------------------------------------

    def test_same_ritz_values_as_gspec_bounds(self):
        """A graph numbered from 0 gives the Ritz fields gspec_bounds writes for it
        numbered from 1 (Matrix Market and Harwell-Boeing files as they are), on 1, 2
        and 4 processes, under the block partition, the graph partition and the
        partition function; with as many steps as nodes they are the two largest
        eigenvalues of L."""
        # file given to gspec_bounds, code, steps, processes, partition choice
        cases = [("karate.adj", "AD", 6, np_, part) for np_ in (1, 2, 4) for part in (0, 2)]
        cases += [("karate.adj", "AD", 34, np_, 0) for np_ in (1, 2, 4)]
        cases += [("karate.adj", "AD", 10, 3, 1), ("directed6.adj", "AD", 4, 2, 0),
                  ("directed6.adj", "AD", 6, 1, 0), ("lesmis.rsa", "HB", 8, 4, 0),
                  ("lesmis.rsa", "HB", 77, 2, 2), ("karate.mtx", "MM", 5, 2, 0)]

        def launch(case):
            name, code, steps, np_, part = case
            with pr.Workdir(name) as wd:
                ritz_name = name
                if code == "AD":
                    ritz_name = "zero_" + name
                    wd.write(ritz_name, zero_based(wd.file(name)))
                ritz = wd.run(PROG, np_, ritz_params(ritz_name, code, part, steps))
                ritz_lines = wd.lines(RESULT)
                if wd.exists(RESULT):
                    os.remove(wd.file(RESULT))
                bounds = wd.run("gspec_bounds", np_, bounds_params(name, code, part, steps))
                a = pr.read_matrix(wd.file(name))
                return ritz_name, ritz, ritz_lines, bounds, wd.lines(RESULT), a

        for case, result in zip(cases, pr.parallel(launch, cases)):
            name, code, steps, np_, part = case
            ritz_name, ritz, ritz_lines, bounds, bounds_lines, a = result
            with self.subTest(file=name, steps=steps, np=np_, partition=part):
                self.check_success(ritz, np_, part)
                got = self.split_record(ritz_lines, ritz_name)
                self.assertEqual(got, self.bounds_ritz(bounds, bounds_lines))
                if steps >= a.shape[0] and np.allclose(a, a.T):
                    eigs = np.linalg.eigvalsh(pr.laplacian(a))
                    for field, want in zip(got, (eigs[-1], eigs[-2])):
                        self.assertTrue(pr.close(pr.f_value(field), want, 1e-5, 1e-6),
                                        (got, eigs[-2:]))

    def test_small_graphs_numbered_from_zero(self):
        """Dense references on graphs whose nodes are numbered from 0: the last node
        n - 1 fills row n; a path (L maps the all-ones vector to exactly zero, and
        the process deflates instead of dividing by a zero norm), a triangle, a
        graph without edges and an isolated last node."""
        # label, nodes, edges, steps, processes
        cases = [("path4", 4, path_edges(4, 0), 4, 1), ("path4", 4, path_edges(4, 0), 6, 2),
                 ("path7", 7, path_edges(7, 0), 7, 4),
                 ("triangle", 3, [(0, 1), (1, 0), (1, 2), (2, 1), (0, 2), (2, 0)], 3, 2),
                 ("no edges", 5, [], 2, 2), ("no edges", 5, [], 5, 3),
                 ("last node alone", 4, [(0, 1), (1, 0), (1, 2), (2, 1)], 4, 2)]

        def launch(case):
            label, n, edges, steps, np_ = case
            with pr.Workdir() as wd:
                wd.write("g.adj", edge_list(n, edges))
                return wd.run(PROG, np_, ritz_params("g.adj", "AD", 0, steps)), wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            label, n, edges, steps, np_ = case
            with self.subTest(label, steps=steps, np=np_):
                self.check_success(run, np_, 0)
                a = np.zeros((n, n))
                for i, j in edges:
                    a[i, j] = 1.0
                eigs = np.linalg.eigvalsh(pr.laplacian(a))
                got = [pr.f_value(f) for f in self.split_record(lines, "g.adj")]
                want = [eigs[-1], eigs[-2]]
                for g, w in zip(got, want):
                    self.assertTrue(pr.close(g, w, 1e-6, 1e-6), (label, got, want))

    def test_loops_and_repeated_edges_leave_the_laplacian(self):
        """A self-loop (node 0 with a loop and one other edge: diagonal 2 - 1 = 1)
        and an edge listed twice give the record of the plain graph."""
        plain = [(0, 1), (1, 0), (1, 2), (2, 1), (2, 3), (3, 2), (1, 3), (3, 1), (3, 4), (4, 3)]
        variants = {"plain.adj": plain,
                    "loops.adj": [(0, 0)] + plain + [(3, 3)],
                    "twice.adj": plain[:3] + [(1, 2)] + plain[3:] + [(0, 1)]}
        for np_ in (1, 2):
            with self.subTest(np=np_), pr.Workdir() as wd:
                fields = {}
                for name, edges in variants.items():
                    wd.write(name, edge_list(5, edges))
                    run = wd.run(PROG, np_, ritz_params(name, "AD", 0, 3))
                    self.check_success(run, np_, 0)
                    fields[name] = self.split_record(wd.lines(RESULT), name)
                    os.remove(wd.file(RESULT))
                self.assertEqual(fields["loops.adj"], fields["plain.adj"])
                self.assertEqual(fields["twice.adj"], fields["plain.adj"])

    # -- standard output -------------------------------------------------------

    def test_partition_line_and_empty_lines(self):
        """"Partition type: block" once under choice 0 (from process 0, after the
        barrier), none under any other choice; one empty line per process."""
        cases = [(np_, part) for np_ in (1, 2, 4) for part in (0, 1, 2, -1)]

        def launch(case):
            np_, part = case
            with pr.Workdir() as wd:
                wd.write("k.adj", zero_based(pr.data_file("karate.adj")))
                return wd.run(PROG, np_, ritz_params("k.adj", "AD", part, 4)), wd.lines(RESULT)

        for (np_, part), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(np=np_, partition=part):
                self.check_success(run, np_, part)
                self.split_record(lines, "k.adj")
                if np_ == 1 and part == 0:
                    self.assertEqual(run.stdout_lines(), [PART_LINE, ""])

    # -- the record and the result file ----------------------------------------

    def test_long_name_cut_to_40(self):
        """A 45-character name opens the file named by its first 40 characters, and
        the record shows those 40."""
        long_name = "zachary_karate_club_graph_from_node_zero.adj"
        long_name += "x" * (45 - len(long_name))
        self.assertEqual(len(long_name), 45)
        with pr.Workdir("karate.adj") as wd:
            wd.write(long_name[:40], zero_based(wd.file("karate.adj")))
            wd.write(long_name, edge_list(3, path_edges(3, 0)))
            run = wd.run(PROG, 2, ritz_params(long_name, "AD", 0, 34))
            self.check_success(run, 2, 0)
            got = self.split_record(wd.lines(RESULT), long_name)
            self.assertEqual(wd.lines(RESULT)[0][:40], long_name[:40])
            eigs = np.linalg.eigvalsh(pr.laplacian(pr.read_edge_list(wd.file("karate.adj"))))
            for field, want in zip(got, (eigs[-1], eigs[-2])):
                self.assertTrue(pr.close(pr.f_value(field), want, 1e-5), (got, eigs[-2:]))

    def test_runs_append_records(self):
        """Two runs append two records after what the file held; a line another
        program wrote in between stays."""
        with pr.Workdir("lesmis.rsa") as wd:
            wd.write("k.adj", zero_based(pr.data_file("karate.adj")))
            wd.write(RESULT, "an earlier line\n")
            self.check_success(wd.run(PROG, 2, ritz_params("k.adj", "ad", 1, 5)), 2, 1)
            with open(wd.file(RESULT), "a") as f:
                f.write("another program's line\n")
            self.check_success(wd.run(PROG, 1, ritz_params("lesmis.rsa", "HB", 0, 5)), 1, 0)
            lines = wd.lines(RESULT)
            self.assertEqual(len(lines), 4, lines)
            self.assertEqual(lines[0], "an earlier line")
            self.assertEqual(lines[2], "another program's line")
            self.split_record([lines[1]], "k.adj")
            self.split_record([lines[3]], "lesmis.rsa")

    # -- failures --------------------------------------------------------------

    def test_input_errors(self):
        """Unusable arnoldi_steps, a missing or malformed edge list, a node number
        of n (the nodes are 0 to n - 1), a bad format code and an Arnoldi process
        too large for the machine end every process with their message; nothing
        is appended and standard output stays empty."""
        def p(name="k.adj", code="AD", steps=8):
            return ritz_params(name, code, 0, steps)

        # label, stdin, exact message lines or words of the single message
        cases = [
            ("arnoldi_steps 1", p(steps=1), ("arnoldi_steps", "line 4", "at least 2")),
            ("arnoldi_steps 0, missing file", p(name="absent.adj", steps=0), ("arnoldi_steps",)),
            ("arnoldi_steps -3", p(steps=-3), ("arnoldi_steps",)),
            ("arnoldi_steps 2.5", p(steps="2.5"), ("arnoldi_steps", "line 4")),
            ("arnoldi_steps missing", pr.params("k.adj", "AD", 0), ("arnoldi_steps",)),
            ("too many steps", p(steps=2000000000), ("arnoldi_steps", "2000000000")),
            ("missing edge list", p(name="absent.adj"), ("absent.adj",)),
            ("malformed edge record", p(name="bad.adj"), ("bad.adj", "line 4")),
            ("node number n", p(name="one_based.adj"), ("one_based.adj", "line 6")),
            ("format code", p(code="XY"), [" Wrong choice for fileformat XY", ABORT_LINE]),
        ]

        def launch(case):
            with pr.Workdir() as wd:
                wd.write("k.adj", zero_based(pr.data_file("karate.adj")))
                wd.write("bad.adj", "4 3\n0 1\n1 2\n2 three\n")
                wd.write("one_based.adj", edge_list(4, path_edges(4, 1)))
                run = wd.run(PROG, 2, case[1])
                return run, wd.exists(RESULT)

        for (label, _, expect), (run, appended) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(label):
                msgs = pr.check_failed_run(self, run, appended, expect, [])
                if not isinstance(expect, list):
                    if "arnoldi_steps" in expect:
                        self.assertNotIn("absent.adj", msgs[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
