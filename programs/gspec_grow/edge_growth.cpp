// edge_growth.cpp - staged reading of an edge list (see edge_growth.h).
#include "edge_growth.h"

#include <algorithm>
#include <limits>

#include "textio.h"

namespace gspec {

edge_growth::edge_growth(const std::string& path)
    : in_(std::make_unique<textio::edge_stream>(path)) {
  const auto hd = in_->read_header(true);
  if (hd.nodes < 0 || hd.edges < 0) {
    const bool bad_n = hd.nodes < 0;
    throw textio::input_error(in_->name(), hd.line, "header",
                              std::string("negative ") +
                                  (bad_n ? "node count " + std::to_string(hd.nodes)
                                         : "edge count " + std::to_string(hd.edges)) +
                                  " in the header (it must be 0 or more)");
  }
  nodes_ = hd.nodes;
  edges_ = hd.edges;
  in_->set_numbering(1, nodes_);
}

void edge_growth::read(std::int64_t count, int& info) {
  info = 0;
  if (count < 0) count = 0;
  if (!started_) {
    psb::psb_d_coo_allocate_mnnz(nodes_, nodes_, acoo_, 0);
    // Address space for every record the header announces that the file can
    // hold, so that later stages grow the arrays without moving them; only
    // what the stages fill is ever touched.
    const std::int64_t left = in_->bytes_left();
    std::int64_t want = std::max<std::int64_t>(edges_, count);
    if (left >= 0) want = std::min<std::int64_t>(want, left / 4 + 1);
    else want = std::min<std::int64_t>(want, std::int64_t(1) << 20);
    want = std::min<std::int64_t>(want, std::numeric_limits<psb::psb_int>::max());
    acoo_.ia.reserve(static_cast<std::size_t>(want));
    acoo_.ja.reserve(static_cast<std::size_t>(want));
    acoo_.val.reserve(static_cast<std::size_t>(want));
    started_ = true;
  }
  const std::int64_t first = acoo_.nnz;
  constexpr std::int64_t most = std::numeric_limits<psb::psb_int>::max();
  if (first + count > most)
    throw textio::input_error(in_->name(), in_->line(), "edge records",
                              "reading " + std::to_string(count) + " more edge records after " +
                                  std::to_string(first) + " distinct entries would pass the " +
                                  std::to_string(most) + " entries a matrix can hold");
  // Messages count the records against what this stage needs when that
  // goes past the header's count.
  in_->expect_records(std::max<std::int64_t>(edges_, in_->records_read() + count));

  // Room for the records the rest of the file can hold at most (a line end
  // and "i j" each); a file that is not regular starts from a moderate size.
  std::int64_t room = count;
  const std::int64_t left = in_->bytes_left();
  room = std::min<std::int64_t>(room, left >= 0 ? left / 4 + 1 : std::int64_t(1) << 20);
  std::int64_t cap = first + room;
  psb::psb_d_coo_reallocate_nz(static_cast<psb::psb_int>(cap), acoo_);
  psb::psb_int* ia = acoo_.ia.data();
  psb::psb_int* ja = acoo_.ja.data();
  double* val = acoo_.val.data();
  std::int64_t k = first;
  in_->read_edges(count, [&](std::int64_t i, std::int64_t j) {
    if (k == cap) {  // only when the file grows or is not a regular file
      cap = std::min<std::int64_t>(first + count, first + 2 * (cap - first) + 1);
      psb::psb_d_coo_reallocate_nz(static_cast<psb::psb_int>(cap), acoo_);
      ia = acoo_.ia.data();
      ja = acoo_.ja.data();
      val = acoo_.val.data();
    }
    ia[k] = static_cast<psb::psb_int>(i - 1);
    ja[k] = static_cast<psb::psb_int>(j - 1);
    val[k] = 1.0;
    ++k;
  });
  psb::d_coo_set_nzeros(static_cast<psb::psb_int>(first + count), acoo_);
  if (first == 0) psb::psb_d_fix_coo(acoo_, info);
  else psb::psb_d_fix_coo_tail(acoo_, static_cast<psb::psb_int>(first), info);
}

}  // namespace gspec
