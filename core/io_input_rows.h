// The input bytes of an I/O connection as rows of the value table's columns, with a history per row for its
// graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "core/value_decoding.h"

namespace quillmar {

// One row per 16-bit word (CIP order, low byte first), and a last row of one byte when the
// size is odd: Hex, Dec and Bin of the word; Float of the 32 bits from the row on, for rows at
// a multiple of four bytes with four bytes there. Each row keeps its last kHistory values.
class IoInputRows {
 public:
  static constexpr std::size_t kHistory = 120;

  struct Row {
    std::size_t offset = 0;
    DecodedRow texts;
    std::deque<double> history;
  };

  // Takes a packet's data: rows are made anew when the size changed, else updated.
  void Update(std::span<const std::uint8_t> data);
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
  std::size_t size_ = 0;
};

}  // namespace quillmar
