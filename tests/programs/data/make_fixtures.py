#!/usr/bin/python3
"""Writes the small input files of the program tests into this directory.

    rhs5.rua       Harwell-Boeing, 5 x 5 weighted symmetric graph (stored in
                   full), with one full right-hand side (sum 15.0)
    norhs5.rua     the same matrix without a right-hand side
    directed6.adj  edge list of a strongly connected aperiodic directed graph
                   (6 nodes, 13 arcs; each arc listed once, nodes from 1)
    bigdiag3.mtx   Matrix Market, symmetric path 1-2-3 with A(1,1) = 1e14

The files are kept in the repository; run this only to rebuild them.
"""
import os

import numpy as np
import scipy.sparse

HERE = os.path.dirname(os.path.abspath(__file__))

WEIGHTED5 = np.array([[0.0, 2.0, 1.0, 3.0, 0.0],
                      [2.0, 0.0, 2.5, 1.0, 0.0],
                      [1.0, 2.5, 0.0, 0.0, 0.5],
                      [3.0, 1.0, 0.0, 0.0, 1.5],
                      [0.0, 0.0, 0.5, 1.5, 0.0]])
RHS5 = [0.5, -1.25, 3.0, 2.0, 10.75]

DIRECTED6 = [(1, 2), (2, 3), (3, 1), (3, 4), (4, 5), (5, 6), (6, 1),
             (2, 5), (5, 3), (6, 4), (1, 4), (2, 6), (6, 2)]


def hb_lines(title, key, rhs=None):
    """A Harwell-Boeing file of WEIGHTED5 in full (unsymmetric) storage, fixed-width
    fields exactly as wide as the formats declare."""
    a = scipy.sparse.csc_matrix(WEIGHTED5)
    n, nnz = a.shape[0], a.nnz

    def cards(values, per_line, fmt):
        return ["".join(fmt % v for v in values[k:k + per_line])
                for k in range(0, len(values), per_line)]

    ptr = cards([int(v) + 1 for v in a.indptr], 16, "%5d")
    ind = cards([int(v) + 1 for v in a.indices], 16, "%5d")
    val = cards([float(v) for v in a.data], 4, "%20.12E")
    rhs_cards = cards(rhs, 4, "%20.12E") if rhs else []
    counts = [len(ptr), len(ind), len(val), len(rhs_cards)]
    lines = [title.ljust(72)[:72] + key.ljust(8)[:8],
             "%14d%14d%14d%14d" % (sum(counts), *counts[:3])
             + ("%14d" % counts[3] if rhs else ""),
             "RUA".ljust(14) + "%14d%14d%14d%14d" % (n, n, nnz, 0),
             "(16I5)".ljust(16) + "(16I5)".ljust(16) + "(4E20.12)".ljust(20)
             + ("(4E20.12)".ljust(20) if rhs else "")]
    if rhs:
        lines.append("F".ljust(14) + "%14d%14d" % (1, 0))
    return lines + ptr + ind + val + rhs_cards


def write_hb_pair():
    with open(os.path.join(HERE, "norhs5.rua"), "w") as f:
        f.write("\n".join(hb_lines("gspec program fixture, no right-hand side", "norhs5"))
                + "\n")
    with open(os.path.join(HERE, "rhs5.rua"), "w") as f:
        f.write("\n".join(hb_lines("gspec program fixture with a right-hand side", "rhs5",
                                    RHS5)) + "\n")


def write_directed():
    with open(os.path.join(HERE, "directed6.adj"), "w") as f:
        f.write("6 %d\n" % len(DIRECTED6))
        for i, j in DIRECTED6:
            f.write("%d %d\n" % (i, j))


def write_bigdiag():
    with open(os.path.join(HERE, "bigdiag3.mtx"), "w") as f:
        f.write("%%MatrixMarket matrix coordinate real symmetric\n")
        f.write("% path 1-2-3 with a huge diagonal entry on node 1\n")
        f.write("3 3 3\n1 1 1.0e14\n2 1 1.0\n3 2 1.0\n")


if __name__ == "__main__":
    write_hb_pair()
    write_directed()
    write_bigdiag()
