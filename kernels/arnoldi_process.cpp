// arnoldi_process.cpp - the Arnoldi step loop, the eigenvalues of its
// Hessenberg matrix and the shift-and-invert mapping (see arnoldi_process.h
// for what callers may rely on).
#include "arnoldi_process.h"

#include <cmath>
#include <cstdint>
#include <limits>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

namespace psb {
namespace {

// splitmix64 finaliser: a well-mixed 64-bit function of its argument.
std::uint64_t mix64(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Entry of the fresh direction of step j for the row numbered `row` in the
// file: uniform in [-1, 1).
double fresh_entry(psb_int row, int j) {
  const std::uint64_t h = mix64(mix64(static_cast<std::uint64_t>(j)) ^
                                static_cast<std::uint64_t>(static_cast<std::int64_t>(row)));
  return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// One modified Gram-Schmidt pass of y against v[0..j-1]; the coefficients
// go to col (when given) rounded as Hessenberg values.
void mgs_pass(std::vector<psb_d_vect_type>& v, int j, psb_d_vect_type& y, std::complex<double>* col,
              const psb_desc_type& desc, int& info) {
  for (int i = 0; i < j; ++i) {
    const double h = psb_ddot_vect(y, v[i], desc, info);
    psb_daxpby_vect(-h, v[i], 1.0, y, desc, info);
    if (col) col[i] = std::complex<double>(hessenberg_value(h), 0.0);
  }
}

// Replace v[j] by a unit vector orthogonal to v[0..j-1] (index j is 0-based,
// the step is j + 1).  Returns false, leaving v[j] zero, when no such vector
// is found: the basis spans the space.
bool fresh_direction(std::vector<psb_d_vect_type>& v, int j, const psb_desc_type& desc, int& info) {
  psb_d_vect_type& y = v[j];
  if (y.allocated() && !psb_get_errstatus()) {
    std::vector<double> vals(static_cast<std::size_t>(desc.n_local));
    for (psb_int i = 0; i < desc.n_local; ++i)
      vals[i] = fresh_entry(desc.file_row(desc.first_row + i), j + 1);
    psb_d_set_local_values(y, vals);
  }
  const double before = psb_dnrm2_vect(y, desc, info);
  mgs_pass(v, j, y, nullptr, desc, info);
  mgs_pass(v, j, y, nullptr, desc, info);
  const double after = psb_dnrm2_vect(y, desc, info);
  if (!(after > arnoldi_exhausted_rtol * before)) {
    d_vect_set_scal(y, 0.0);
    return false;
  }
  psb_daxpby_vect(0.0, y, 1.0 / after, y, desc, info);
  return true;
}

}  // namespace

arnoldi_matrix_operator::arnoldi_matrix_operator(const psb_dspmat_type& a,
                                                 const psb_desc_type& desc)
    : a_(a), desc_(desc) {
  // A failure of the norm ends the group inside psb_d_spnrmi; a pending error
  // leaves 0, and the process stops at its next checked operation.
  int info = 0;
  if (a.is_distributed()) norm_inf_ = psb_d_spnrmi(a, desc, info);
}

void arnoldi_matrix_operator::apply(const psb_d_vect_type& x, psb_d_vect_type& y, int& info) {
  psb_dspmv_vect(1.0, a_, x, 0.0, y, desc_, info, 'n');
}

double arnoldi_matrix_operator::breakdown_threshold(const psb_d_vect_type&, int&) {
  return arnoldi_breakdown_rtol * norm_inf_;
}

arnoldi_stats arnoldi_process(arnoldi_operator& op, int k, std::vector<psb_d_vect_type>& v,
                              hessenberg_matrix& h, const psb_desc_type& desc,
                              const psb_ctxt_type& ctxt, int& info) {
  arnoldi_stats stats;
  const std::size_t kk = static_cast<std::size_t>(k);
  psb_alloc_or_throw("the Hessenberg matrix of the Arnoldi process", 16.0 * k * k,
                     [&] { h.assign(kk * kk, std::complex<double>(0.0, 0.0)); });

  v.clear();
  psb_alloc_or_throw("the Arnoldi basis", (k + 1.0) * sizeof(psb_d_vect_type),
                     [&] { v.resize(kk + 1); });
  for (auto& x : v) {
    psb_dalloc_vect(x, desc, info);
    psb_dasb_vect(x, desc, info);
  }
  d_vect_set_scal(v[0], 1.0);
  psb_barrier(ctxt);
  double nu = psb_dnrm2_vect(v[0], desc, info);
  psb_daxpby_vect(0.0, v[0], 1.0 / nu, v[0], desc, info);

  // v[j] is V(j+1): step j+1 fills column j-1 of h (0-based).
  for (int j = 1; j <= k; ++j) {
    std::complex<double>* col = h.data() + static_cast<std::size_t>(j - 1) * kk;
    op.apply(v[j - 1], v[j], info);
    ++stats.applications;
    const double threshold = op.breakdown_threshold(v[j], info);
    mgs_pass(v, j, v[j], col, desc, info);
    nu = psb_dnrm2_vect(v[j], desc, info);
    const bool breakdown = nu <= threshold || nu == 0.0;
    if (!breakdown) {
      if (j < k) col[j] = std::complex<double>(hessenberg_value(nu), 0.0);
      psb_daxpby_vect(0.0, v[j], 1.0 / nu, v[j], desc, info);
      continue;
    }
    if (j == k) {
      // The last remainder is stored nowhere; keep V(k+1) a unit vector when
      // it can be one.
      if (nu != 0.0) psb_daxpby_vect(0.0, v[j], 1.0 / nu, v[j], desc, info);
      break;
    }
    // Deflation: H(j+1, j) stays 0.0 and the process goes on from a fresh
    // direction, or stops when there is none.
    if (!fresh_direction(v, j, desc, info)) {
      stats.exhausted = true;
      break;
    }
    ++stats.restarts;
  }
  return stats;
}

void arnoldi_free_basis(std::vector<psb_d_vect_type>& v, const psb_desc_type& desc, int& info) {
  for (auto& x : v) psb_dfree_vect(x, desc, info);
  v.clear();
}

void hessenberg_ritz_values(hessenberg_matrix& h, int k, ritz_list& ritz, int& info) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::complex<double>> z;
  psb_alloc_or_throw("the eigenvalue arrays of the Hessenberg matrix", 16.0 * k * (k + 1.0), [&] {
    ritz.assign(static_cast<std::size_t>(k), std::complex<double>(nan, nan));
    z.resize(static_cast<std::size_t>(k) * static_cast<std::size_t>(k));
  });
  info = LAPACKE_zhseqr(LAPACK_COL_MAJOR, 'E', 'N', k, 1, k, h.data(), k, ritz.data(), z.data(), k);
  std::vector<int> perm(static_cast<std::size_t>(k));
  zqsort(ritz, perm, psb_alsort_up, 0);
}

std::complex<double> shift_invert_value(std::complex<double> mu, double sigma) {
  // Every product goes through a volatile so that no compiler option can
  // fuse it with the following addition: the rounding of each operation is
  // part of the result.
  const double a = mu.real(), b = mu.imag();
  double re = 0.0, im = 0.0;
  if (std::fabs(b) > std::fabs(a)) {
    const double r = a / b;
    volatile double ar = a * r;
    const double d = ar + b;
    volatile double zr = 0.0 * r;
    re = (r + 0.0) / d;
    im = (zr - 1.0) / d;
  } else {
    const double r = b / a;
    volatile double br = b * r;
    const double d = br + a;
    volatile double zr = 0.0 * r;
    re = (zr + 1.0) / d;
    im = (0.0 - r) / d;
  }
  re = re + sigma;
  im = im + 0.0;
  return {re, im};
}

}  // namespace psb
