// arnoldi_process.h - the Arnoldi step loop shared by the Ritz-value kernels.
//
// One Arnoldi process of k steps builds an orthonormal basis V(1..k+1) of the
// Krylov space of an operator Op from the normalised all-ones vector, and the
// k x k upper Hessenberg matrix of the orthogonalisation coefficients.  The
// loop is written once, against `arnoldi_operator`: psb_d_arnoldi applies a
// sparse product y = A x, psb_d_shift_invert a Krylov solve B y = x, and a
// program with its own Arnoldi process can reuse either.
//
// Step j (j = 2..k+1, V(j) the zero vector on entry):
//   V(j) := Op(V(j-1));
//   for i = 1..j-1 (modified Gram-Schmidt, one pass):
//     h := V(j).V(i);  V(j) := -h V(i) + V(j);  H(i, j-1) := h;
//   nu := ||V(j)||_2;  H(j, j-1) := nu when j <= k;  V(j) := V(j) / nu.
// Every value stored in H is rounded to single precision and has imaginary
// part 0.0; the basis is updated with the unrounded doubles.
//
// Breakdown.  A remainder that vanishes (nu <= the operator's threshold, or
// nu = 0) means the Krylov space is invariant.  Dividing by nu would fill H
// with NaN (the Laplacian maps the all-ones start vector to zero) or carry on
// from rounding noise, so the loop deflates instead: H(j, j-1) := 0 and V(j)
// becomes a fixed pseudo-random vector, orthogonalised twice against
// V(1..j-1) and normalised.  Its entries depend only on the row's number in
// the file and on j, so the result does not depend on the process count or
// on the partition.  When that vector vanishes too (the basis already spans
// the whole space, k >= n), V(j) and every later vector stay zero and every
// later column of H is zero.  A breakdown in the last step (j = k+1) changes
// nothing, since its norm is stored nowhere.  Runs without a breakdown give
// exactly the values of the plain process.
//
// Every process of the descriptor's communicator calls these routines with
// the same arguments; H comes from reductions and is the same everywhere.
#pragma once

#include <complex>
#include <vector>

#include "psb_kernels.h"

namespace psb {

// k x k, column-major, leading dimension k: entry (i, j), 0-based, at i + j*k.
using hessenberg_matrix = std::vector<std::complex<double>>;

// The value stored in a Hessenberg matrix for the coefficient h.
inline double hessenberg_value(double h) { return static_cast<double>(static_cast<float>(h)); }

// The operator of an Arnoldi process.
class arnoldi_operator {
 public:
  virtual ~arnoldi_operator() = default;
  // y := Op(x).  y is the zero vector on entry.
  virtual void apply(const psb_d_vect_type& x, psb_d_vect_type& y, int& info) = 0;
  // Absolute threshold below which the remainder of the step whose product
  // is y counts as zero.  Called right after apply, before y is
  // orthogonalised.
  virtual double breakdown_threshold(const psb_d_vect_type& y, int& info) = 0;
};

// Relative size of a remainder that counts as zero.
constexpr double arnoldi_breakdown_rtol = 1.0e-12;
// A fresh direction whose norm drops below this fraction of its norm on
// orthogonalisation lies in the span of the basis.
constexpr double arnoldi_exhausted_rtol = 1.0e-10;

// Op(x) = A x (psb_dspmv_vect), threshold 1e-12 ||A||_inf.  The norm (the
// largest absolute row sum) is computed once, by the constructor, which is
// collective.
class arnoldi_matrix_operator : public arnoldi_operator {
 public:
  arnoldi_matrix_operator(const psb_dspmat_type& a, const psb_desc_type& desc);
  void apply(const psb_d_vect_type& x, psb_d_vect_type& y, int& info) override;
  double breakdown_threshold(const psb_d_vect_type& y, int& info) override;
  double norm_inf() const { return norm_inf_; }

 private:
  const psb_dspmat_type& a_;
  const psb_desc_type& desc_;
  double norm_inf_ = 0.0;
};

struct arnoldi_stats {
  int applications = 0;    // calls of Op
  int restarts = 0;        // breakdowns in steps 2..k that took a fresh direction
  bool exhausted = false;  // the basis spans the space; later columns are zero
};

// The whole process: h becomes the zeroed k x k matrix and then the
// coefficients; v becomes the k+1 vectors, each allocated against the
// descriptor and assembled in turn; V(1) := 1, barrier over ctxt, V(1)
// normalised; then the k steps above.  The basis and h belong to the caller.
// info is handed to every layer call and holds what the last one left; it is
// not tested.  k >= 1.  A failed allocation of h or of the basis array
// throws psb_alloc_error with its size.
arnoldi_stats arnoldi_process(arnoldi_operator& op, int k, std::vector<psb_d_vect_type>& v,
                              hessenberg_matrix& h, const psb_desc_type& desc,
                              const psb_ctxt_type& ctxt, int& info);

// Releases V(1), ..., V(k+1) in this order (psb_dfree_vect); info is the
// status of the last release.  v is left empty.
void arnoldi_free_basis(std::vector<psb_d_vect_type>& v, const psb_desc_type& desc, int& info);

// The eigenvalues of the k x k Hessenberg matrix h (overwritten) by LAPACK
// zhseqr (eigenvalues only), sorted by zqsort direction 4 (ascending
// absolute real part, ties by ascending absolute imaginary part, equal keys
// in zhseqr's order).  ritz receives k entries; entries zhseqr does not
// compute (a failure to converge, or a NaN in h, which LAPACKE rejects) are
// NaN.  info is zhseqr's status.  Local: no communication, so it may run on
// every process or on one.
void hessenberg_ritz_values(hessenberg_matrix& h, int k, ritz_list& ritz, int& info);

// 1/mu + sigma by Smith's division of 1 + 0i by mu = (a, b), with the zero
// imaginary part of the numerator taking part in every operation, so that
// mu = 0 gives (NaN, NaN):
//   |b| > |a|: r = a/b, d = a r + b, 1/mu = ((r + 0)/d, (0 r - 1)/d);
//   otherwise: r = b/a, d = b r + a, 1/mu = ((0 r + 1)/d, (0 - r)/d);
// then sigma is added to the real part and 0.0 to the imaginary part.
std::complex<double> shift_invert_value(std::complex<double> mu, double sigma);

}  // namespace psb
