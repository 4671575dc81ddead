// edge_growth.h - an edge list read in stages into one growing coordinate
// copy.
//
// The file stays open and positioned between stages: every stage reads only
// its own records, appends them behind the entries already held and merges
// them in with the tail fix, so the copy always holds one entry 1.0 per
// distinct (i, j) pair of the records read so far, sorted by row, then
// column (0-based, no symmetrisation).  A stage costs the reading of its
// records plus time linear in the entries held.
//
// Room is taken from what the file can still hold (every record takes at
// least four bytes), never from a count in the header or a parameter alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "edge_stream.h"
#include "psb.h"

namespace gspec {

class edge_growth {
 public:
  // Opens the edge list and reads its header "n e"; node numbers of the
  // records must lie in 1..n.  Throws textio::input_error when the file
  // cannot be opened, the header is malformed or a count is negative.
  explicit edge_growth(const std::string& path);

  std::int32_t nodes() const { return nodes_; }
  std::int32_t header_edges() const { return edges_; }
  std::int64_t records_read() const { return in_->records_read(); }
  const std::string& name() const { return in_->name(); }

  // Reads the next `count` records (none when count <= 0) and fixes the
  // copy: the whole of it the first time, the new entries alone afterwards.
  // info is the fix's status.  A missing or malformed record, or a node
  // number outside 1..n, throws textio::input_error; the copy then holds the
  // entries of the stages before, as they were.
  void read(std::int64_t count, int& info);

  const psb::psb_d_coo_sparse_mat& coo() const { return acoo_; }

  // Releases the file; the copy stays.
  void close() { in_->close(); }

 private:
  std::unique_ptr<textio::edge_stream> in_;
  std::int32_t nodes_ = 0, edges_ = 0;
  bool started_ = false;
  psb::psb_d_coo_sparse_mat acoo_;
};

}  // namespace gspec
