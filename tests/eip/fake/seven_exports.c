/* A library named like the access library with the seven functions and no batch extension, as built before it. */
#include <stdint.h>

int32_t EtherNetIP_Init(void) { return 1; }
int32_t EtherNetIP_DeInit(void) { return 0; }
int32_t EtherNetIP_Discover(const char* a, int32_t p, uint32_t t, char* o, uint32_t* s) {
  (void)a; (void)p; (void)t; (void)o;
  *s = 0;
  return 1;
}
/* Answers every read with the one byte 0x2A. */
int32_t EtherNetIP_Read(const char* a, int32_t p, uint32_t t, uint8_t sv, uint16_t c, uint16_t i, uint16_t at,
                        unsigned char* o, uint32_t* s) {
  (void)a; (void)p; (void)t; (void)sv; (void)c; (void)i; (void)at;
  o[0] = 0x2A;
  *s = 1;
  return 1;
}
int32_t EtherNetIP_Write(const char* a, int32_t p, uint32_t t, uint8_t sv, uint16_t c, uint16_t i, uint16_t at,
                         const unsigned char* d, uint32_t n) {
  (void)a; (void)p; (void)t; (void)sv; (void)c; (void)i; (void)at; (void)d; (void)n;
  return 1;
}
int32_t EtherNetIP_ReadByTag(const char* a, int32_t p, uint32_t t, const char* g, uint16_t n, unsigned char* o,
                             uint32_t* s) {
  (void)a; (void)p; (void)t; (void)g; (void)n; (void)o; (void)s;
  return 0;
}
int32_t EtherNetIP_WriteByTag(const char* a, int32_t p, uint32_t t, const char* g, const unsigned char* d,
                              uint32_t n) {
  (void)a; (void)p; (void)t; (void)g; (void)d; (void)n;
  return 0;
}
