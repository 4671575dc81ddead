#!/usr/bin/python3
"""Writes the sample graphs of this folder from the graphs NetworkX ships.

karate.adj  edge list (both directions), karate.mtx  Matrix Market symmetric,
lesmis.rsa  Harwell-Boeing real symmetric (lower triangle stored), weighted.

SciPy's hb_write writes each "Ew.d" value field one character narrower than
its format declares; the value cards are rewritten at the declared width so
that the file is valid fixed-width input.
"""
import networkx as nx
import scipy.io as sio
import scipy.sparse as sp
from scipy.io._harwell_boeing import HBInfo

G = nx.karate_club_graph()
n = G.number_of_nodes()
recs = []
for u, v in sorted(G.edges()):
    recs += [(u + 1, v + 1), (v + 1, u + 1)]
with open("karate.adj", "w") as f:
    f.write(f"{n} {len(recs)}\n")
    f.writelines(f"{u} {v}\n" for u, v in recs)

A = sp.coo_matrix(nx.to_scipy_sparse_array(G, weight=None, format="coo").astype(float))
sio.mmwrite("karate.mtx", A, comment="Zachary karate club, unweighted, symmetric",
            symmetry="symmetric")

L = nx.les_miserables_graph()
W = sp.csc_matrix(nx.to_scipy_sparse_array(L, nodelist=list(L.nodes()), weight="weight",
                                           format="csc").astype(float))
W = sp.csc_matrix(sp.tril(W))  # symmetric storage: one triangle
info = HBInfo.from_data(W, title="Les Miserables co-appearance network, weighted",
                        key="lesmis")
sio.hb_write("lesmis.rsa", W, info)
lines = open("lesmis.rsa").read().splitlines()
assert lines[2][:3] == "RUA"  # SciPy writes unsymmetric storage only
lines[2] = "RSA" + lines[2][3:]
ptrcrd, indcrd, valcrd = (int(lines[1][k:k + 14]) for k in (14, 28, 42))
fmt = lines[3][32:52].strip()
repeat, rest = fmt.strip("()").split("E")
width, digits = (int(x) for x in rest.split("."))
vals = W.data.tolist()
cards = ["".join("%*.*E" % (width, digits, v) for v in vals[k:k + int(repeat)])
         for k in range(0, len(vals), int(repeat))]
assert len(cards) == valcrd
first = 4 + ptrcrd + indcrd
lines[first:first + valcrd] = cards
open("lesmis.rsa", "w").write("\n".join(lines) + "\n")
