// The columns of a list view: inserting them, their widths, and the stored layout of order and widths.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/wide_string.h"

namespace quillmar::ui {

class ListView;

class ListViewColumns {
 public:
  // The list gives the view, its model, its scale factor and the redraw lock.
  explicit ListViewColumns(ListView* list) : list_(list) {}
  ListViewColumns(const ListViewColumns&) = delete;
  ListViewColumns& operator=(const ListViewColumns&) = delete;

  // As ListView::InsertColumn and the calls after it; widths as they say there.
  int Insert(std::u16string_view text, int index, int width, int format, int size_flags);
  int Text(int index, WideString* text) const;
  int SetWidth(int index, int width);
  int Width(int index) const;
  int Count() const;
  int Save(std::vector<std::uint8_t>* block) const;
  int Restore(std::span<const std::uint8_t> block);
  // Every width from one scale factor to another.
  void Rescale(double old_factor, double new_factor);
  // Whether the list is resizing or moving columns itself: such changes do not end an edit.
  bool adjusting() const { return adjusting_ > 0; }

 private:
  void Resize(int column, int width);

  ListView* list_;
  int adjusting_ = 0;
};

}  // namespace quillmar::ui
