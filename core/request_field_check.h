// Which request fields do not read whole, and how the status line and each field's tip say so.
#pragma once

#include <array>
#include <cstddef>

#include "core/request.h"
#include "resources/resource_text_source.h"
#include "text/wide_string.h"

namespace quillmar {

// The six request fields, in the order of the window.
enum class RequestField : std::size_t { kService, kClass, kInstance, kAttribute, kTag, kCount };
inline constexpr std::size_t kRequestFieldCount = 6;

struct RequestFieldProblems {
  // Each field's problem, by RequestField; empty: the field reads whole (or does not count).
  std::array<WideString, kRequestFieldCount> problems;
  // The first problem, as the status line names it; empty when there is none.
  WideString first;

  const WideString& of(RequestField field) const { return problems[static_cast<std::size_t>(field)]; }
};

// The fields of the chosen form that give no number, give none at all or are read only in part
// (a field's text named by its first 40 characters). The service field only has to begin with
// a number (its name follows the code); an empty count reads as 1.
RequestFieldProblems CheckRequestFields(const RequestFields& fields, ResourceTextSource& texts);

}  // namespace quillmar
