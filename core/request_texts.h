// The six texts of a request as the user types them, in one place for the fields, the settings and presets.
#pragma once

#include "text/wide_string.h"

namespace quillmar {

struct RequestTexts {
  WideString service;
  WideString class_text;
  WideString instance;
  WideString attribute;
  WideString tag;
  WideString count;
};

}  // namespace quillmar
