/* CIP elementary data types of tag values: the type word that starts EtherNetIP_ReadByTag output. */
#ifndef QUILLMAR_CIP_DATA_TYPES_H
#define QUILLMAR_CIP_DATA_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The 16-bit type code, little-endian on the wire, that starts the output of
 * EtherNetIP_ReadByTag and must start the data given to EtherNetIP_WriteByTag.
 */
typedef enum CipDataTypeCode {
  CIP_TYPE_BOOL = 0xC1,
  CIP_TYPE_SINT = 0xC2,
  CIP_TYPE_INT = 0xC3,
  CIP_TYPE_DINT = 0xC4,
  CIP_TYPE_LINT = 0xC5,
  CIP_TYPE_USINT = 0xC6,
  CIP_TYPE_UINT = 0xC7,
  CIP_TYPE_UDINT = 0xC8,
  CIP_TYPE_ULINT = 0xC9,
  CIP_TYPE_REAL = 0xCA,
  CIP_TYPE_LREAL = 0xCB,
  CIP_TYPE_BYTE = 0xD1, /* bit strings: 8, 16, 32 and 64 bits; BOOL arrays travel as DWORDs */
  CIP_TYPE_WORD = 0xD2,
  CIP_TYPE_DWORD = 0xD3,
  CIP_TYPE_LWORD = 0xD4
} CipDataTypeCode;

/*
 * A structure's data does not start with a type code but with the marker 0xA0 0x02 and the
 * structure's 16-bit handle, little-endian. The controller's standard STRING is such a
 * structure: a DINT length, then 82 characters (and two pad bytes: 88 bytes in all).
 */
#define CIP_STRUCTURE_MARKER 0xA0
#define CIP_STRUCTURE_MARKER_LENGTH 0x02
#define CIP_STRING_STRUCTURE_HANDLE 0x0FCE
#define CIP_STRING_CHARACTERS 82
#define CIP_STRING_SIZE 88

/*
 * One row per type. width: bytes of one element, packed without gaps after the type code.
 * isSigned: 1 when an element is a two's-complement integer that sign-extends; 0 for BOOL,
 * the unsigned integers and the floating-point types (their sign is in the IEEE 754 pattern).
 */
typedef struct CipDataType {
  uint16_t code;
  const char* name;
  uint8_t width;
  uint8_t isSigned;
} CipDataType;

/* The table lives in this header so that it needs no exported symbol of the library. */
/* clang-format off */
static const CipDataType cipDataTypes[] = {
    {CIP_TYPE_BOOL,  "BOOL",  1, 0},
    {CIP_TYPE_SINT,  "SINT",  1, 1},
    {CIP_TYPE_INT,   "INT",   2, 1},
    {CIP_TYPE_DINT,  "DINT",  4, 1},
    {CIP_TYPE_LINT,  "LINT",  8, 1},
    {CIP_TYPE_USINT, "USINT", 1, 0},
    {CIP_TYPE_UINT,  "UINT",  2, 0},
    {CIP_TYPE_UDINT, "UDINT", 4, 0},
    {CIP_TYPE_ULINT, "ULINT", 8, 0},
    {CIP_TYPE_REAL,  "REAL",  4, 0},
    {CIP_TYPE_LREAL, "LREAL", 8, 0},
    {CIP_TYPE_BYTE,  "BYTE",  1, 0},
    {CIP_TYPE_WORD,  "WORD",  2, 0},
    {CIP_TYPE_DWORD, "DWORD", 4, 0},
    {CIP_TYPE_LWORD, "LWORD", 8, 0},
};
/* clang-format on */

#define CIP_DATA_TYPE_COUNT (sizeof cipDataTypes / sizeof cipDataTypes[0])

/* The row of a type code; NULL for a code the table does not hold. */
static inline const CipDataType* cipDataTypeOf(uint16_t code) {
  size_t i;
  for (i = 0; i < CIP_DATA_TYPE_COUNT; ++i) {
    if (cipDataTypes[i].code == code) return &cipDataTypes[i];
  }
  return NULL;
}

/* The row of a type name as the table spells it ("DINT"); NULL for any other text or NULL. */
static inline const CipDataType* cipDataTypeNamed(const char* name) {
  size_t i;
  if (name == NULL) return NULL;
  for (i = 0; i < CIP_DATA_TYPE_COUNT; ++i) {
    if (strcmp(cipDataTypes[i].name, name) == 0) return &cipDataTypes[i];
  }
  return NULL;
}

#ifdef __cplusplus
}
#endif

#endif
