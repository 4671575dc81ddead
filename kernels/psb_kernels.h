// psb_kernels.h - the spectral kernels of gspec.
//
//   psb_d_power_vect    dominant eigenvalue by power iteration
//   psb_d_arnoldi       Ritz values from a fixed-length Arnoldi process
//   psb_d_laplacian     graph Laplacian L = D - A on the local rows
//   psb_d_adj_read      edge-list ("AD") reader, process 0
//   psb_d_shift_invert  eigenvalues next to a shift by shift-and-invert Arnoldi
//   psb_d_csshift       diagonal shift B = A - sigma I on the local rows
//
// Every kernel but the Laplacian and the shift ends with a status argument
// (0 on success).  All but the edge-list reader are called by every process
// of the descriptor's communicator, in the same order, with the same values.
#pragma once

#include "psb.h"

#include <complex>
#include <string_view>
#include <vector>

namespace psb {

using ritz_list = std::vector<std::complex<double>>;  // empty: no list

void psb_d_power_vect(const psb_dspmat_type& a, psb_d_vect_type& x, double& lambda, double tol,
                      int& iter, int itmax, const psb_desc_type& desc, int& info);

// `ritz` must hold no list; it comes back with k entries on every process.
void psb_d_arnoldi(const psb_dspmat_type& a, int k, ritz_list& ritz, const psb_desc_type& desc,
                   const psb_ctxt_type& ctxt, int& info);

void psb_d_laplacian(const psb_dspmat_type& a, psb_dspmat_type& l);

// Reads the edge list named by the first 40 characters of `filename`
// (trailing blanks dropped), node numbers shifted by 1 - base.  A missing
// file or a malformed record throws gspec::textio::input_error naming the
// file, the line and what was expected.
void psb_d_adj_read(psb_dspmat_type& a, std::string_view filename, int base, int iunit, int& info);

void psb_d_csshift(const psb_dspmat_type& a, psb_dspmat_type& b, double sigma);

// `values` must hold no list; process 0 (iam == 0) receives k entries, the
// others none.
void psb_d_shift_invert(const psb_dspmat_type& a, int k, double sigma, ritz_list& values,
                        std::string_view ptype, std::string_view method,
                        const psb_desc_type& desc, const psb_ctxt_type& ctxt, int iam, int& info);

}  // namespace psb
