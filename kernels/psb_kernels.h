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

#include "edge_stream.h"
#include "psb.h"

#include <complex>
#include <cstdint>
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

// The pieces of the edge-list reader that other readings share.
// Reads the header record (the node count, then with_edge_count the edge
// count) and refuses a negative count with an input error.
gspec::textio::edge_stream::header psb_d_adj_header(gspec::textio::edge_stream& in,
                                                    bool with_edge_count);
// Appends the next `count` edge records of `in` (numbers as the stream's
// numbering gives them, counted from 1) to the working copy as 0-based
// entries 1.0, growing its arrays no further than the file can hold.  More
// entries than a matrix can index is an input error.
void psb_d_coo_append_edges(gspec::textio::edge_stream& in, std::int64_t count,
                            psb_d_coo_sparse_mat& coo);
// The n x n matrix of the next `count` edge records of `in` (each node
// number checked against 1..n): the records are appended to a working copy,
// the stream is closed, the copy fixed (one entry 1.0 per distinct pair),
// moved into a and converted to compressed rows; info is the conversion's.
void psb_d_adj_build(gspec::textio::edge_stream& in, psb_int n, std::int64_t count,
                     psb_dspmat_type& a, int& info);

void psb_d_csshift(const psb_dspmat_type& a, psb_dspmat_type& b, double sigma);

// `values` must hold no list; process 0 (iam == 0) receives k entries, the
// others none.  a may serve as the shifted matrix during the call (its
// diagonal shifted in place) and holds its own entries again on return.
void psb_d_shift_invert(const psb_dspmat_type& a, int k, double sigma, ritz_list& values,
                        std::string_view ptype, std::string_view method, const psb_desc_type& desc,
                        const psb_ctxt_type& ctxt, int iam, int& info);

}  // namespace psb
