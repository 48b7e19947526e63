// Numbers written and read in the program's one fixed form ("1.500"), whatever the user's locale says.
#pragma once

#include <clocale>
#include <locale.h>

namespace quillmar {

// While it lives, the calling thread formats and scans numbers with the C locale. The
// value table, saved files and the log must not turn "1.500" into "1,500" for a German
// user, and a typed "1.5" must read back the same way it was shown.
class ScopedCNumericLocale {
 public:
  ScopedCNumericLocale();
  ~ScopedCNumericLocale();
  ScopedCNumericLocale(const ScopedCNumericLocale&) = delete;
  ScopedCNumericLocale& operator=(const ScopedCNumericLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace quillmar
