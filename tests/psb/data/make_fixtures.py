#!/usr/bin/python3
"""Writes the reader fixtures of tests/psb/data.

Run with Debian's /usr/bin/python3 (it has SciPy) from any directory:

    /usr/bin/python3 tests/psb/data/make_fixtures.py

SciPy writes the ordinary files (scipy.io.mmwrite, scipy.io.hb_write) and,
as a reader independent of ours, reads the Matrix Market ones back for the
expectations; the Harwell-Boeing expectations are the matrices SciPy was
given (SciPy 1.10 writes its E fields one column narrower than their format
says, so the value cards are rewritten at the declared width, and its hb_read
reads unsymmetric files only).  The files SciPy cannot write (Harwell-Boeing pattern matrices, D exponents, a
right-hand side, Matrix Market layouts SciPy never produces) are written here
by hand, each from a SciPy-written file or from plain text, as said where it
is made.

Every matrix fixture NAME has NAME.expect beside it: a line "rows columns
entries", then one line "i j v" per stored entry counted from 1, sorted by
row then column, v in Python's repr (it reads back to the same double).  A
right-hand side is in NAME.rhs, one repr value per line.
"""
import io
import os

import numpy as np
import scipy.io
import scipy.sparse as sp
from scipy.io._harwell_boeing.hb import HBInfo

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def write_text(name, text, newline="\n"):
    with open(path(name), "w", newline=newline) as f:
        f.write(text)


def write_expect(name, m):
    """Expectation of fixture `name`: every stored entry of sparse matrix m."""
    c = sp.coo_matrix(m)
    entries = sorted(zip(c.row.tolist(), c.col.tolist(), c.data.tolist()))
    lines = ["%d %d %d" % (c.shape[0], c.shape[1], len(entries))]
    lines += ["%d %d %r" % (i + 1, j + 1, float(v)) for i, j, v in entries]
    write_text(name + ".expect", "\n".join(lines) + "\n")


def write_expect_triplets(name, rows, cols, entries):
    """Expectation written by hand: entries {(i, j): v} counted from 1."""
    lines = ["%d %d %d" % (rows, cols, len(entries))]
    lines += ["%d %d %r" % (i, j, float(v)) for (i, j), v in sorted(entries.items())]
    write_text(name + ".expect", "\n".join(lines) + "\n")


def mmwrite_file(name, m, **kw):
    buf = io.BytesIO()
    scipy.io.mmwrite(buf, m, **kw)
    with open(path(name), "wb") as f:
        f.write(buf.getvalue())


def mmread_file(name):
    return sp.coo_matrix(scipy.io.mmread(path(name)))


rng = np.random.default_rng(20240611)


def random_values(k):
    # Values across the whole double range, both signs, a subnormal among them.
    v = rng.standard_normal(k) * 10.0 ** rng.integers(-300, 300, k)
    v[0] = 5e-324
    v[1] = -1.0 / 3.0
    return v


# ---------------------------------------------------------------------------
# Matrix Market, written by SciPy.
# ---------------------------------------------------------------------------
# 7 x 5 real general; row 4 and column 3 empty.
rows = [0, 0, 1, 2, 2, 4, 5, 5, 6, 6, 1, 4]
cols = [0, 4, 1, 0, 3, 4, 0, 1, 3, 4, 3, 0]
general = sp.coo_matrix((random_values(len(rows)), (rows, cols)), shape=(7, 5))
mmwrite_file("mm_general.mtx", general)
write_expect("mm_general.mtx", mmread_file("mm_general.mtx"))

# 6 x 6 real symmetric: SciPy stores the lower triangle, reads back both.
lower = sp.coo_matrix(
    ([4.0, -1.25, 2.5e-8, 3.0, 7.75e10, 0.1, -6.0, 1e300, 9.0],
     ([0, 1, 1, 2, 3, 3, 4, 5, 5], [0, 0, 1, 1, 0, 3, 2, 3, 5])), shape=(6, 6))
symmetric = lower + sp.tril(lower, -1).T
mmwrite_file("mm_symmetric.mtx", symmetric, symmetry="symmetric")
back = mmread_file("mm_symmetric.mtx")
assert (back != symmetric).nnz == 0
write_expect("mm_symmetric.mtx", back)

# 5 x 8 pattern general.
pat = sp.coo_matrix((np.ones(7), ([0, 0, 1, 3, 3, 4, 4], [0, 7, 2, 1, 5, 0, 7])), shape=(5, 8))
mmwrite_file("mm_pattern.mtx", pat, field="pattern")
write_expect("mm_pattern.mtx", mmread_file("mm_pattern.mtx"))

# 5 x 5 pattern symmetric (diagonal entry (3,3) once).
plow = sp.coo_matrix((np.ones(5), ([1, 2, 3, 4, 4], [0, 2, 1, 0, 3])), shape=(5, 5))
psym = plow + sp.tril(plow, -1).T
mmwrite_file("mm_pattern_symmetric.mtx", psym, field="pattern", symmetry="symmetric")
write_expect("mm_pattern_symmetric.mtx", mmread_file("mm_pattern_symmetric.mtx"))

# 4 x 3 integer general, values beyond 32 bits.
ints = sp.coo_matrix((np.array([7, -123456789012, 1, 2**53, -3], dtype=np.int64),
                      ([0, 1, 2, 3, 3], [2, 0, 1, 0, 2])), shape=(4, 3))
mmwrite_file("mm_integer.mtx", ints, field="integer")
write_expect("mm_integer.mtx", mmread_file("mm_integer.mtx"))

# ---------------------------------------------------------------------------
# Matrix Market, by hand.
# ---------------------------------------------------------------------------
# Layout latitude: banner words in any case, CR LF line ends, comments and
# blank lines before the size line and among the entries, tabs, a leading
# '+', numbers without digits on one side of the point, a Fortran D
# exponent, a value below the double range (read as zero, as strtod does),
# and lines after the last entry (not read).
write_text("mm_freeform.mtx", "\n".join([
    "%%MatrixMarket MATRIX Coordinate REAL General",
    "% a comment",
    "",
    "   ",
    "%another comment",
    "  3\t4   6  ",
    "1 1 +2.5e-3",
    "",
    "% between entries",
    "\t2\t4\t1.5D+02",
    "3 2 .5",
    "2 1 1.0e-400",
    "3 3 7.",
    "1 4 -1.25E-02   trailing words",
    "2 2 99",
    "this is not an entry",
]) + "\n", newline="\r\n")
write_expect_triplets("mm_freeform.mtx", 3, 4, {
    (1, 1): 2.5e-3, (2, 4): 150.0, (3, 2): 0.5, (2, 1): 0.0, (3, 3): 7.0, (1, 4): -1.25e-2})

# Entries given twice: the last one read stays (the mirror of (3,1) too).
write_text("mm_duplicates.mtx", "\n".join([
    "%%MatrixMarket matrix coordinate real symmetric",
    "3 3 6",
    "3 1 1.0",
    "2 2 2.0",
    "3 1 3.0",
    "1 1 4.0",
    "2 2 5.0",
    "3 2 6.0",
]) + "\n")
write_expect_triplets("mm_duplicates.mtx", 3, 3, {
    (1, 1): 4.0, (1, 3): 3.0, (2, 2): 5.0, (2, 3): 6.0, (3, 1): 3.0, (3, 2): 6.0})

# No entries at all.
write_text("mm_empty.mtx", "%%MatrixMarket matrix coordinate pattern general\n3 4 0\n")
write_expect_triplets("mm_empty.mtx", 3, 4, {})

# ---------------------------------------------------------------------------
# Harwell-Boeing, written by SciPy.
# ---------------------------------------------------------------------------
def cards(values, fmt_one, per_card):
    out = []
    for k in range(0, len(values), per_card):
        out.append("".join(fmt_one(v) for v in values[k:k + per_card]))
    return out


def hbwrite_file(name, m):
    """scipy.io.hb_write, then the value cards rewritten at the width their
    format declares: SciPy 1.10 writes each "Ew.d" field w - 1 characters wide
    (Python "%(w-1).dE"), so its cards are not valid fixed-width cards (a
    negative value with a three-digit exponent even runs into the field
    before).  Header, pointers and indices stay as SciPy wrote them."""
    m = sp.csc_matrix(m)
    info = HBInfo.from_data(m, title="gspec reader fixture " + name, key=name[:8])
    scipy.io.hb_write(path(name), m, info)
    with open(path(name)) as f:
        lines = f.read().splitlines()
    ptrcrd, indcrd, valcrd = (int(lines[1][k:k + 14]) for k in (14, 28, 42))
    fmt = lines[3][32:52].strip()
    repeat, rest = fmt.strip("()").split("E")
    width, digits = (int(x) for x in rest.split("."))
    first = 4 + ptrcrd + indcrd
    values = m.data.tolist()
    val_cards = cards(values, lambda v: "%*.*E" % (width, digits, v), int(repeat))
    assert len(val_cards) == valcrd
    lines[first:first + valcrd] = val_cards
    write_text(name, "\n".join(lines) + "\n")


def set_hb_type(name, mxtype):
    """SciPy 1.10 writes and reads unsymmetric matrices only: a symmetric
    fixture is written as RUA (its stored triangle) and then retyped."""
    with open(path(name)) as f:
        lines = f.read().split("\n")
    assert lines[2][:3] == "RUA"
    lines[2] = mxtype + lines[2][3:]
    write_text(name, "\n".join(lines))


def fixed_width_check(name, m):
    """The values of the file, cut by the widths of its value format, are
    those of m (exact: 17 significant digits)."""
    with open(path(name)) as f:
        lines = f.read().splitlines()
    ptrcrd, indcrd, valcrd = (int(lines[1][k:k + 14]) for k in (14, 28, 42))
    assert lines[3][32:52].strip() == "(3E25.16)"
    got = []
    for card in lines[4 + ptrcrd + indcrd:4 + ptrcrd + indcrd + valcrd]:
        got += [float(card[k:k + 25]) for k in range(0, len(card), 25)]
    assert got == sp.csc_matrix(m).data.tolist()


# 6 x 5 real unsymmetric, column 3 and row 4 empty.
hb_rows = [0, 2, 5, 1, 3, 0, 4, 5, 2, 3, 5, 1]
hb_cols = [0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 0]
hb_general = sp.csc_matrix((random_values(len(hb_rows)), (hb_rows, hb_cols)), shape=(6, 5))
hbwrite_file("hb_general.rua", hb_general)
fixed_width_check("hb_general.rua", hb_general)
write_expect("hb_general.rua", hb_general)

# 5 x 5 real symmetric: the lower triangle is stored, the expectation is the
# completed matrix.
hb_lower = sp.csc_matrix(
    ([2.0, -0.5, 1e-310, 3.25, 4.0, -7e7, 0.3, 11.0],
     ([0, 1, 4, 1, 2, 3, 4, 4], [0, 0, 0, 1, 2, 2, 3, 4])), shape=(5, 5))
hbwrite_file("hb_symmetric.rsa", hb_lower)
fixed_width_check("hb_symmetric.rsa", hb_lower)
set_hb_type("hb_symmetric.rsa", "RSA")
write_expect("hb_symmetric.rsa", hb_lower + sp.tril(hb_lower, -1).T)


# ---------------------------------------------------------------------------
# Harwell-Boeing, derived by hand.
# ---------------------------------------------------------------------------
def i14(*values):
    return "".join("%14d" % v for v in values)


def hb_header(title, key, ptrcrd, indcrd, valcrd, rhscrd, mxtype, nrow, ncol, nnz,
              ptrfmt, indfmt, valfmt, rhsfmt="", rhsline=None):
    lines = ["%-72s%-8s" % (title, key),
             i14(ptrcrd + indcrd + valcrd + rhscrd, ptrcrd, indcrd, valcrd, rhscrd),
             "%-3s%11s%s" % (mxtype, "", i14(nrow, ncol, nnz, 0)),
             "%-16s%-16s%-20s%-20s" % (ptrfmt, indfmt, valfmt, rhsfmt)]
    if rhsline is not None:
        lines.append(rhsline)
    return lines


def read_scipy_hb(name):
    """The header and cards of a SciPy-written file: lines, counts, formats."""
    with open(path(name)) as f:
        lines = f.read().splitlines()
    counts = [int(lines[1][k:k + 14] or 0) for k in range(0, 70, 14)]
    ptr, ind, val = counts[1], counts[2], counts[3]
    body = lines[4:]
    return lines, body[:ptr], body[ptr:ptr + ind], body[ptr + ind:ptr + ind + val]


# Pattern matrices: the SciPy files with their values dropped (VALCRD 0,
# TOTCRD fixed, first letter P, no value format).
for src, dst, structure in [("hb_general.rua", "hb_pattern.pua", "U"),
                            ("hb_symmetric.rsa", "hb_pattern.psa", "S")]:
    lines, ptr_cards, ind_cards, _ = read_scipy_hb(src)
    nrow, ncol, nnz = (int(lines[2][k:k + 14]) for k in (14, 28, 42))
    head = hb_header("gspec pattern fixture " + dst, dst[:8], len(ptr_cards), len(ind_cards),
                     0, 0, "P%sA" % structure, nrow, ncol, nnz, lines[3][0:16].strip(),
                     lines[3][16:32].strip(), "")
    write_text(dst, "\n".join(head + ptr_cards + ind_cards) + "\n")
    src_exp = open(path(src + ".expect")).read().split("\n")
    pattern_lines = [src_exp[0]] + ["%s %s 1.0" % tuple(l.split()[:2]) for l in src_exp[1:] if l]
    write_text(dst + ".expect", "\n".join(pattern_lines) + "\n")


def fortran_d(v, width, digits):
    """v as Fortran writes it with 1P,Dwidth.digits: one digit before the
    point, D exponent; an exponent beyond two digits loses its letter
    ("1.5-300"), as Fortran writes it."""
    mant, exp = ("%.*E" % (digits, v)).split("E")
    e = int(exp)
    text = "%sD%+03d" % (mant, e) if abs(e) <= 99 else "%s%+04d" % (mant, e)
    assert len(text) <= width
    return "%*s" % (width, text)


def float_of_fortran(text):
    t = text.strip().replace("D", "E")
    if "E" not in t:  # "1.5-300"
        k = max(t.rfind("-"), t.rfind("+"))
        t = t[:k] + "E" + t[k:]
    return float(t)


# D exponents: a 4 x 6 unsymmetric matrix with pointers in (10I8), indices in
# (8I10) and values in (1P3D26.18) (scale factor glued to the repeat count),
# 19 significant digits; two values need three exponent digits.  Column 1
# stores its rows in descending order, column 5 stores row 1 twice (-8.0,
# then 0.1, which stays), column 3 is empty.
d_colptr = [0, 3, 4, 4, 7, 9, 11]
d_rows = [3, 1, 0, 2, 2, 3, 0, 0, 0, 0, 3]
d_vals = [1.25, -3.0e-5, 2.0 / 3.0, 6.02214076e23, -1.5e-300, 7.0, 4.5e+250, -8.0,
          0.1, 123456.789, -2.0]
values_text = [fortran_d(v, 26, 18) for v in d_vals]
ptr = cards([p + 1 for p in d_colptr], lambda p: "%8d" % p, 10)
ind = cards([r + 1 for r in d_rows], lambda r: "%10d" % r, 8)
val = ["".join(values_text[k:k + 3]) for k in range(0, len(values_text), 3)]
head = hb_header("gspec D exponent fixture", "hb_dexp", len(ptr), len(ind), len(val), 0, "RUA",
                 4, 6, len(d_vals), "(10I8)", "(8I10)", "(1P3D26.18)")
write_text("hb_dexp.rua", "\n".join(head + ptr + ind + val) + "\n")
entries = {}
for j in range(6):
    for k in range(d_colptr[j], d_colptr[j + 1]):
        entries[(d_rows[k] + 1, j + 1)] = float_of_fortran(values_text[k])
write_expect_triplets("hb_dexp.rua", 4, 6, entries)

# A full right-hand side: hb_general.rua as SciPy wrote it, with RHSCRD and
# TOTCRD raised by the rhs cards, a line 5 "F" with NRHS 1, RHSFMT
# (1P,4D20.12) (scale factor and comma) and the 6 values appended.
lines, ptr_cards, ind_cards, val_cards = read_scipy_hb("hb_general.rua")
rhs = [1.0, -2.5, 3.0e-12, 4.0e100, 0.0, -6.125]
rhs_text = [fortran_d(v, 20, 12) for v in rhs]
rhs_cards = ["".join(rhs_text[k:k + 4]) for k in range(0, len(rhs_text), 4)]
nrow, ncol, nnz = (int(lines[2][k:k + 14]) for k in (14, 28, 42))
head = hb_header("gspec right-hand side fixture", "hb_rhs", len(ptr_cards), len(ind_cards),
                 len(val_cards), len(rhs_cards), "RUA", nrow, ncol, nnz, lines[3][0:16].strip(),
                 lines[3][16:32].strip(), lines[3][32:52].strip(), "(1P,4D20.12)",
                 "%-3s%11s%s" % ("F", "", i14(1, 0)))
write_text("hb_rhs.rua", "\n".join(head + ptr_cards + ind_cards + val_cards + rhs_cards) + "\n")
with open(path("hb_general.rua.expect")) as f:
    write_text("hb_rhs.rua.expect", f.read())
write_text("hb_rhs.rua.rhs", "".join("%r\n" % float_of_fortran(t) for t in rhs_text))
