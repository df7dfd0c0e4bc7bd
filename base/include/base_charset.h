/*
 * Character-set conversion of libbase: UTF-8, UCS-2 (16-bit units, low byte
 * first in memory) and GB2312 (EUC-CN double bytes), text detection and
 * UTF-8 character counting.
 *
 * GB2312 goes through two tables: gSectionTable gives, for each row 1 to 87
 * (lead byte 0xA1 + k for entry k), the first and last index of its cells in
 * gUCS2Table, which holds the Unicode value of every assigned cell in code
 * order. Within a row the trail byte of a cell follows from its position by
 * getGB2312SpecialSymbolLocation (rows 2, 6, 7, 8 and 9 have gaps).
 *
 * Every output is terminated (a zero byte, or a zero unit for UCS-2) and
 * the returned byte counts include the terminator.
 */
#ifndef BASE_CHARSET_H
#define BASE_CHARSET_H

#include <stdint.h>
#include "base_export.h"

BASE_BEGIN_DECLS

typedef struct gb2312_section {
	int16_t first; /* -1 for a row without characters */
	int16_t last;
} gb2312_section;

BASE_API extern const gb2312_section gSectionTable[87];
BASE_API extern const uint16_t gUCS2Table[7445];

BASE_API int charsetUTF8StringLen(const char *text);
BASE_API int charsetUTF8ToUCS2(uint8_t *unit, const char *sequence);
BASE_API int charsetUCS2ToUTF8(char *out, uint16_t unit);
BASE_API int charsetUTF8ToUCS2String(uint8_t *out, int out_size, const char *text, int text_length);
BASE_API int charsetUCS2ToUTF8String(char *out, int out_size, const uint8_t *units, int units_length);
BASE_API int isUTF8Byte(const char *p, int remaining);
BASE_API int isUTF8Bytes(const char *text, int length);
BASE_API int isGB2312Byte(const char *p, int remaining);
BASE_API int isGB2312Bytes(const char *text, int length);
BASE_API int charsetGB2312ToUCS2String(uint8_t *out, int out_size, const char *text, int text_length);
BASE_API uint8_t getGB2312SpecialSymbolLocation(uint16_t section, uint16_t index);
BASE_API int charsetUCS2ToGB2312String(char *out, int out_size, const uint8_t *units);
BASE_API int charsetUTF8ToGB2312String(char *out, int out_size, const char *text, int text_length);
BASE_API int charsetGB2312ToUTF8String(char *out, int out_size, const char *text, int text_length);

BASE_END_DECLS

#endif
