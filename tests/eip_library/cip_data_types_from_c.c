/* Look-ups in the public data type header as a C program makes them. */
#include "eip/library/api/cip_data_types.h"
#include "eip/library/api/tag_name_rules.h"

int cDataTypeWidth(uint16_t code);
int cDataTypeCodeNamed(const char* name);

int cDataTypeWidth(uint16_t code) {
  const CipDataType* type = cipDataTypeOf(code);
  return type ? type->width : 0;
}

int cDataTypeCodeNamed(const char* name) {
  const CipDataType* type = cipDataTypeNamed(name);
  return type ? type->code : 0;
}

/* The tag name rules compile as strict C too. */
size_t cTagNameFault(const char* name, size_t length);
size_t cTagNameFault(const char* name, size_t length) {
  return cipTagNameFault(name, length);
}
