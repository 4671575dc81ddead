// psb_d_adj_read.cpp - the edge-list ("AD") reader.
//
// Reads the edge list named by the first 40 characters of the file name
// (trailing blanks dropped) with the shared edge-list stream: the header "n e",
// then e edge records "i j", node numbers shifted by 1 - base, each of which
// must lie in 1..n.  The records go straight into the coordinate working
// copy, sized once before the first record; fixing it (overwrite policy)
// leaves one entry 1.0 per distinct (i, j) pair, and the entries are moved,
// not copied, into the matrix, which is converted to compressed rows in place.
//
// A missing file, a malformed record, a negative header count or a node
// number outside 1..n throws gspec::textio::input_error naming the file, the
// line and what was expected; the matrix is then left as it was.
#include "psb_kernels.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "edge_stream.h"
#include "textio.h"

namespace psb {

namespace {
constexpr std::size_t name_width = 40;
}  // namespace

gspec::textio::edge_stream::header psb_d_adj_header(gspec::textio::edge_stream& in,
                                                    bool with_edge_count) {
  const auto hd = in.read_header(with_edge_count);
  if (hd.nodes < 0 || hd.edges < 0) {
    const bool bad_n = hd.nodes < 0;
    throw gspec::textio::input_error(in.name(), hd.line, "header",
                                     std::string("negative ") +
                                         (bad_n ? "node count " + std::to_string(hd.nodes)
                                                : "edge count " + std::to_string(hd.edges)) +
                                         " in the header (it must be 0 or more)");
  }
  return hd;
}

void psb_d_coo_append_edges(gspec::textio::edge_stream& in, std::int64_t count,
                            psb_d_coo_sparse_mat& coo) {
  if (count <= 0) return;
  const std::int64_t first = coo.nnz;
  constexpr std::int64_t most = std::numeric_limits<psb_int>::max();
  if (first + count > most)
    throw gspec::textio::input_error(
        in.name(), in.line(), "edge records",
        "reading " + std::to_string(count) + " more edge records after " + std::to_string(first) +
            " entries would pass the " + std::to_string(most) + " entries a matrix can hold");
  // Every edge record takes at least four bytes (a line end and "i j"), so a
  // regular file bounds the room worth allocating; a header or a count that
  // promises more records than fit ends in the stream's end-of-file error.
  std::int64_t room = count;
  const std::int64_t left = in.bytes_left();
  if (left >= 0)
    room = std::min<std::int64_t>(room, left / 4 + 1);
  else
    room = std::min<std::int64_t>(room, std::int64_t(1) << 20);
  if (static_cast<std::int64_t>(coo.ia.size()) < first + room)
    psb_d_coo_reallocate_nz(static_cast<psb_int>(first + room), coo);
  psb_int* ia = coo.ia.data();
  psb_int* ja = coo.ja.data();
  double* val = coo.val.data();
  std::int64_t k = first, end = static_cast<std::int64_t>(coo.ia.size());
  in.read_edges(count, [&](std::int64_t i, std::int64_t j) {
    if (k == end) {  // only when the file grows or is not a regular file
      end = std::min<std::int64_t>(first + count, first + 2 * (end - first));
      psb_d_coo_reallocate_nz(static_cast<psb_int>(end), coo);
      ia = coo.ia.data();
      ja = coo.ja.data();
      val = coo.val.data();
    }
    ia[k] = static_cast<psb_int>(i - 1);
    ja[k] = static_cast<psb_int>(j - 1);
    val[k] = 1.0;
    ++k;
  });
  d_coo_set_nzeros(static_cast<psb_int>(first + count), coo);
}

void psb_d_adj_build(gspec::textio::edge_stream& in, psb_int n, std::int64_t count,
                     psb_dspmat_type& a, int& info) {
  info = 0;
  in.set_numbering(in.index_base(), n);
  psb_d_coo_sparse_mat coo;
  psb_d_coo_allocate_mnnz(n, n, coo, 0);
  psb_d_coo_append_edges(in, count, coo);
  in.close();
  psb_d_fix_coo(coo, info);  // overwrite policy: repeated edges give one entry 1.0
  if (info != 0) return;
  psb_d_mv_from(a, coo);
  psb_d_cscnv_ip(a, info, "csr");
  psb_d_coo_free(coo);
}

void psb_d_adj_read(psb_dspmat_type& a, std::string_view filename, int base, int iunit, int& info) {
  (void)iunit;  // the file is identified by its descriptor, not by a unit number
  info = 0;
  const std::string_view nm =
      gspec::textio::trim_right(filename.substr(0, std::min(filename.size(), name_width)));

  gspec::textio::edge_stream in{std::string(nm)};
  const auto hd = psb_d_adj_header(in, true);
  in.set_numbering(base, hd.nodes);
  psb_d_adj_build(in, hd.nodes, hd.edges, a, info);
}

}  // namespace psb
