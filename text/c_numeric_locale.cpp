// Thread-local switch to the C locale for number texts.
#include "text/c_numeric_locale.h"

namespace quillmar {

namespace {
locale_t CLocale() {
  // Made once and never freed: it is shared by every thread for the program's life.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}
}  // namespace

ScopedCNumericLocale::ScopedCNumericLocale()
    : previous_(CLocale() != static_cast<locale_t>(0) ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}

ScopedCNumericLocale::~ScopedCNumericLocale() {
  if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
}

}  // namespace quillmar
