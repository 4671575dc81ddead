// edge_growth.cpp - staged reading of an edge list (see edge_growth.h).
#include "edge_growth.h"

#include <algorithm>
#include <limits>

#include "psb_kernels.h"
#include "textio.h"

namespace gspec {

edge_growth::edge_growth(const std::string& path)
    : in_(std::make_unique<textio::edge_stream>(path)) {
  const auto hd = psb::psb_d_adj_header(*in_, true);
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
    if (left >= 0)
      want = std::min<std::int64_t>(want, left / 4 + 1);
    else
      want = std::min<std::int64_t>(want, std::int64_t(1) << 20);
    want = std::min<std::int64_t>(want, std::numeric_limits<psb::psb_int>::max());
    acoo_.ia.reserve(static_cast<std::size_t>(want));
    acoo_.ja.reserve(static_cast<std::size_t>(want));
    acoo_.val.reserve(static_cast<std::size_t>(want));
    started_ = true;
  }
  const std::int64_t first = acoo_.nnz;
  // Messages count the records against what this stage needs when that
  // goes past the header's count.
  in_->expect_records(std::max<std::int64_t>(edges_, in_->records_read() + count));
  psb::psb_d_coo_append_edges(*in_, count, acoo_);
  if (first == 0)
    psb::psb_d_fix_coo(acoo_, info);
  else
    psb::psb_d_fix_coo_tail(acoo_, static_cast<psb::psb_int>(first), info);
}

}  // namespace gspec
