#!/usr/bin/python3
"""gspec_grow: an edge list read in stages, three 60-column records per stage in
"resultats.dat"

    (i20,F20.6,F20.4)    edge records read so far, dominant eigenvalue of A, seconds
    (F20.6,F20.6,F20.4)  the two Ritz values of L = D - A of largest absolute real part
    (F20.6,F20.6,F20.4)  the two shift-and-invert estimates nearest the shift

a stored-entry line "(i10)" on standard output per growth stage, and under
partition choice 0 the lines "on est dans le if" (rank in 10 columns) and
" barriere passée" from every process per growth stage.

The analyses of a stage must give what gspec_bounds gives on a file holding the
records read so far: both programs are run on the same graphs and compared.
"""
import os
import random
import sys
import unittest

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_runner as pr  # noqa: E402

PROG = "gspec_grow"
RESULT = "resultats.dat"
GREETING = " This is the gspec_domeig sample program"
ABORT_LINE = " Error while reading input matrix "
DEBUG_IF = "on est dans le if"
DEBUG_BARRIER = " barriere passée"


def grow_params(name, first, stage, code="AD", part=1, steps=8, sigma=0.5, tol="1.0D-8",
                prec="DIAG", method="BICGSTAB"):
    return pr.params(name, code, part, tol, steps, sigma, prec, method, first, stage)


def edge_file(n, edges, declared=None, tail=""):
    """Edge-list text: header "n e" (e = declared or the record count), the records."""
    e = len(edges) if declared is None else declared
    return "%d %d\n" % (n, e) + "".join("%d %d\n" % ij for ij in edges) + tail


def karate_edges():
    with open(pr.data_file("karate.adj")) as f:
        tokens = f.read().split()
    n, e = int(tokens[0]), int(tokens[1])
    return n, [(int(tokens[2 + 2 * k]), int(tokens[3 + 2 * k])) for k in range(e)]


def shuffled_karate():
    """The karate edges in a fixed random order, so that early stages are sparse graphs
    and later stages add edges all over the matrix; each edge (i, j) is followed by
    (j, i), so that a stage of an even number of records ends on a symmetric graph."""
    n, edges = karate_edges()
    pairs = sorted({(min(i, j), max(i, j)) for i, j in edges})
    random.Random(11).shuffle(pairs)
    return n, [e for i, j in pairs for e in ((i, j), (j, i))]


class GrowTest(unittest.TestCase):

    def check_success(self, run):
        self.assertFalse(run.timed_out, run.describe())
        self.assertEqual(run.returncode, 0, run.describe())
        self.assertEqual(run.stdout_lines()[:1], [GREETING], run.describe())
        self.assertEqual(run.message_lines(), [], run.describe())

    def stages(self, lines):
        """The records of a run, three per stage, as (edges read, lambda, ritz, shifted)
        with the field texts; the layout of every record checked."""
        self.assertEqual(len(lines) % 3, 0, lines)
        out = []
        for k in range(0, len(lines), 3):
            self.assertEqual([len(l) for l in lines[k:k + 3]], [60, 60, 60], lines[k:k + 3])
            count, lam, t1 = pr.fields(lines[k], (20, 20, 20))
            r1, r2, t2 = pr.fields(lines[k + 1], (20, 20, 20))
            s1, s2, t3 = pr.fields(lines[k + 2], (20, 20, 20))
            for t in (t1, t2, t3):
                self.assertRegex(t, pr.F20_4)
            for v in (lam, r1, r2, s1, s2):
                pr.f_value(v)
            out.append((pr.i_value(count), lam, (r1, r2), (s1, s2)))
        return out

    def stored_entry_lines(self, run):
        """Standard output after the greeting, without the debug lines."""
        return [l for l in run.stdout_lines()[1:]
                if not l.startswith(DEBUG_IF) and l != DEBUG_BARRIER]

    # -- stages ------------------------------------------------------------------

    def test_stage_counts(self):
        """How many stages run and how many records each reads: field 1 of every
        stage, the stored-entry lines (one per growth stage: distinct pairs so far,
        (i, j) and (j, i) counted apart) and the records never read."""
        # Records 9 and 10 are malformed: reading them would fail the run.
        ten = edge_file(6, [(1, 2), (2, 3), (3, 4), (4, 5), (5, 6), (6, 1), (1, 3), (2, 4)],
                        declared=10, tail="x y\n9 9\n")
        # Stage 3 repeats stage 2's pairs, stage 4 holds their reverses.
        repeats = edge_file(5, [(1, 2), (2, 3), (3, 4), (4, 5), (1, 3), (2, 4), (3, 5), (1, 5),
                                (1, 3), (1, 5), (2, 4), (3, 5), (3, 1), (4, 2), (5, 3), (5, 1)])
        n, kar = karate_edges()
        karate = edge_file(n, kar)
        # label, file text, first_edges, stage_edges, field 1 of each stage,
        # stored-entry lines
        cases = [
            ("first_edges = total_edges", karate, 156, 10, [156], []),
            ("first_edges > total_edges", karate + "1 1\n", 157, 1, [157], []),
            ("total 10, first 4, stage 4", ten, 4, 4, [4, 8], [8]),
            ("repeated and reversed edges", repeats, 4, 4, [4, 8, 12, 16], [8, 8, 12]),
            ("stages of one record", edge_file(3, [(1, 2), (1, 2), (2, 1)]), 1, 1, [1, 2, 3],
             [1, 2]),
            ("first stage empty", edge_file(3, [(1, 2), (2, 3), (3, 1)]), 0, 2, [0, 2], [2]),
            ("karate, last records unread", karate, 100, 25, [100, 125, 150], [125, 150]),
        ]

        def launch(case):
            label, text, first, stage, _, _ = case
            with pr.Workdir() as wd:
                wd.write("g.adj", text)
                run = wd.run(PROG, 2, grow_params("g.adj", first, stage, steps=3))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            label, _, _, _, counts, stored = case
            with self.subTest(label):
                self.check_success(run)
                self.assertEqual([s[0] for s in self.stages(lines)], counts, run.describe())
                self.assertEqual(self.stored_entry_lines(run), ["%10d" % c for c in stored],
                                 run.describe())

    def test_debug_lines_and_process_counts(self):
        """Partition choice 0 on p processes: no debug line in the first stage, then p
        lines of each text per growth stage ("on est dans le if" with ranks 0 to p-1 in
        10 columns, 27 characters) and as many " barriere passée"; the stages, their
        field 1 and their stored-entry lines do not depend on p or on the partition."""
        n, edges = shuffled_karate()
        cases = [(np_, part) for np_ in (1, 2, 4) for part in (0, 1, 2)]

        def launch(case):
            np_, part = case
            with pr.Workdir() as wd:
                wd.write("g.adj", edge_file(n, edges))
                run = wd.run(PROG, np_, grow_params("g.adj", 60, 30, part=part, steps=6))
                return run, wd.lines(RESULT)

        stored = []
        for (np_, part), (run, lines) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(np=np_, partition=part):
                self.check_success(run)
                self.assertEqual([s[0] for s in self.stages(lines)], [60, 90, 120, 150])
                stored.append(self.stored_entry_lines(run))
                self.assertEqual(stored[-1], stored[0], run.describe())
                self.assertEqual(len(stored[-1]), 3, run.describe())
                out = run.stdout_lines()[1:]
                ifs = [l for l in out if l.startswith(DEBUG_IF)]
                bars = [l for l in out if l == DEBUG_BARRIER]
                if part != 0:
                    self.assertEqual(ifs + bars, [], run.describe())
                    continue
                want = sorted(DEBUG_IF + "%10d" % r for r in range(np_)) * 3
                self.assertEqual(sorted(ifs), sorted(want), run.describe())
                self.assertTrue(all(len(l) == 27 for l in ifs))
                self.assertEqual(len(bars), 3 * np_, run.describe())
                self.assertEqual(len(DEBUG_BARRIER.encode()), 17)  # blank + 16 bytes

    def test_stages_match_bounds_on_the_records_read(self):
        """The lambda, Ritz and shift-and-invert fields of every stage equal those of
        gspec_bounds run on a file holding the first edges_read records, on 1, 2 and 3
        processes; with as many Arnoldi steps as nodes the Ritz values are dense
        eigenvalues."""
        n, edges = shuffled_karate()
        first, stage, steps, sigma = 40, 28, n, -0.5
        counts = [40, 68, 96, 124, 152]
        cases = [(np_, part) for np_ in (1, 2, 3) for part in (0, 2)]

        def launch(case):
            np_, part = case
            with pr.Workdir() as wd:
                wd.write("g.adj", edge_file(n, edges))
                grow = wd.run(PROG, np_, grow_params("g.adj", first, stage, part=part,
                                                     steps=steps, sigma=sigma, tol="1.0D-10"))
                grown = wd.lines(RESULT)
                os.remove(wd.file(RESULT))
                bounds = []
                for c in counts:
                    wd.write("p.adj", edge_file(n, edges[:c]))
                    run = wd.run("gspec_bounds", np_, pr.params(
                        "p.adj", "AD", part, "1.0D-10", steps, sigma, "DIAG", "BICGSTAB"))
                    self.check_success(run)
                    bounds.append(wd.lines(RESULT)[-3:])
                return grow, grown, bounds

        for (np_, part), (run, grown, bounds) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(np=np_, partition=part):
                self.check_success(run)
                got = self.stages(grown)
                self.assertEqual([s[0] for s in got], counts)
                for c, stage_rec, bound in zip(counts, got, bounds):
                    lam = pr.fields(bound[0], (100, 20, 20, 20))[1]
                    ritz = tuple(pr.fields(bound[1], (20, 20, 20))[:2])
                    shifted = tuple(pr.fields(bound[2], (20, 20, 20))[:2])
                    self.assertEqual(stage_rec[1:], (lam, ritz, shifted),
                                     "stage of %d records" % c)
                    # Dense check of the same graph.
                    a = np.zeros((n, n))
                    for i, j in edges[:c]:
                        a[i - 1, j - 1] = 1.0
                    eigs = np.linalg.eigvalsh(pr.laplacian(a))
                    if c == counts[-1]:
                        # Early stages are forests, bipartite graphs whose eigenvalues
                        # -lambda and lambda share the largest modulus, where the power
                        # iteration does not settle; the last one holds triangles.
                        dominant = pr.dominant_eigenvalue(a)
                        self.assertTrue(pr.close(pr.f_value(lam), dominant, 1e-6),
                                        (c, lam, dominant))
                    for g, w in zip(ritz, (eigs[-1], eigs[-2])):
                        self.assertTrue(pr.close(pr.f_value(g), w, 1e-5, 1e-6), (c, ritz, eigs))

    def test_long_name_and_lower_case_code(self):
        """A 45-character name is opened by its whole name (a file named by its first
        40 characters is not read); the code "ad" selects the edge-list reading."""
        long_name = "zachary_karate_club_graph_both_directions.adj"
        n, edges = karate_edges()
        with pr.Workdir() as wd:
            wd.write(long_name, edge_file(n, edges))
            wd.write(long_name[:40], "2 1\n1 2\n")
            run = wd.run(PROG, 2, grow_params(long_name, 150, 3, code="ad"))
            self.check_success(run)
            self.assertEqual([s[0] for s in self.stages(wd.lines(RESULT))], [150, 153, 156])

    # -- failures ----------------------------------------------------------------

    def test_rejected_before_anything_is_read(self):
        """Parameters the stages cannot run with, and format codes other than AD, end
        every process with their message; the edge list is not opened (its absence is
        not what is reported) and nothing is appended."""
        # label, stdin, exact message lines or words of the single message
        cases = [
            ("stage_edges 0", grow_params("absent.adj", 4, 0), ("stage_edges", "line 10")),
            ("stage_edges -2", grow_params("absent.adj", 4, -2), ("stage_edges", "-2")),
            ("first_edges -1", grow_params("absent.adj", -1, 4), ("first_edges", "line 9")),
            ("arnoldi_steps 1", grow_params("absent.adj", 4, 4, steps=1), ("arnoldi_steps",)),
            ("stage_edges missing", pr.params("absent.adj", "AD", 0, "1e-8", 4, 0.5, "DIAG",
                                              "BICGSTAB", 4), ("stage_edges", "end of input")),
            ("HB", grow_params("absent.adj", 4, 4, code="HB"),
             [" Wrong choice for fileformat HB", ABORT_LINE]),
            ("mm as typed", grow_params("absent.adj", 4, 4, code="mm"),
             [" Wrong choice for fileformat mm", ABORT_LINE]),
        ]

        def launch(case):
            with pr.Workdir() as wd:
                run = wd.run(PROG, 2, case[1])
                return run, wd.exists(RESULT)

        for (label, _, expect), (run, appended) in zip(cases, pr.parallel(launch, cases)):
            with self.subTest(label):
                msgs = pr.check_failed_run(self, run, appended, expect, [GREETING])
                if not isinstance(expect, list):
                    self.assertNotIn("absent.adj", msgs[0])

    def test_bad_edge_lists(self):
        """A bad header, a missing file or a bad record ends every process with the
        file, the line and what was wrong.  In a growth stage the message names the
        stage, and the records of the stages before stay in the result file; none of
        the failing stage is written."""
        six = [(1, 2), (2, 3), (3, 4), (4, 1), (1, 3), (2, 4)]
        # label, file text (None: no file), first, stage, processes,
        # words of the message, records left in the result file
        cases = [
            ("missing file", None, 2, 2, 2, ("g.adj", "cannot open"), 0),
            ("negative node count", "-4 6\n1 2\n", 2, 2, 2, ("g.adj", "line 1", "node count"), 0),
            ("header not numbers", "four 6\n", 2, 2, 2, ("g.adj", "line 1"), 0),
            ("first stage short", edge_file(4, six[:3], declared=6), 4, 2, 2,
             ("g.adj", "3 of 6 edge records"), 0),
            ("node 0 in the first stage", edge_file(4, [(1, 2), (0, 3)]), 2, 1, 3,
             ("g.adj", "line 3", "out of range"), 0),
            ("file ends in growth stage 2", edge_file(4, six, declared=12), 2, 3, 3,
             ("g.adj", "line 7", "growth stage 2", "edge records 6 to 8"), 6),
            ("file ends in growth stage 2, one process", edge_file(4, six, declared=12), 2, 3, 1,
             ("g.adj", "growth stage 2"), 6),
            ("node 5 of 4 in growth stage 1", edge_file(4, six[:3] + [(5, 1)]), 2, 2, 4,
             ("g.adj", "line 5", "out of range", "growth stage 1"), 3),
            # Counts far beyond what the file holds: room is taken from the file, so
            # the run ends at the end of the file, not for want of memory.
            ("header promises 2e9 records", edge_file(4, six, declared=2000000000), 2,
             1000000000, 2, ("g.adj", "growth stage 1", "6 of 2000000000"), 3),
            ("first_edges 2e9", edge_file(4, six), 2000000000, 1, 2,
             ("g.adj", "6 of 2000000000"), 0),
            ("malformed record in growth stage 3", edge_file(4, six, tail="1 x\n", declared=8),
             2, 2, 2, ("g.adj", "line 8", "growth stage 3"), 9),
        ]

        def launch(case):
            _, text, first, stage, np_, _, _ = case
            with pr.Workdir() as wd:
                if text is not None:
                    wd.write("g.adj", text)
                run = wd.run(PROG, np_, grow_params("g.adj", first, stage, part=0, steps=2))
                return run, wd.lines(RESULT)

        for case, (run, lines) in zip(cases, pr.parallel(launch, cases)):
            label, _, _, _, _, words, kept = case
            with self.subTest(label):
                self.assertFalse(run.timed_out, "the group did not end\n" + run.describe())
                self.assertNotEqual(run.returncode, 0, run.describe())
                self.assertEqual(len(lines), kept, run.describe())
                self.stages(lines)
                msgs = run.message_lines()
                self.assertEqual(len(msgs), 1, run.describe())
                for word in words:
                    self.assertIn(word, msgs[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
