/* Ion timestamps: construction with validation, local offsets, equality, seconds
   since 1970, the text form and the binary body. */
#ifndef ION_TIMESTAMP_H
#define ION_TIMESTAMP_H

#include "ion_types.h"
#include "ion_errors.h"
#include "decQuad.h"

/* Bits of the precision-and-offset byte. */
#define ION_TT_BIT_YEAR  0x01
#define ION_TT_BIT_MONTH 0x02
#define ION_TT_BIT_DAY   0x04
#define ION_TT_BIT_MIN   0x10   /* hours and minutes */
#define ION_TT_BIT_SEC   0x20
#define ION_TT_BIT_FRAC  0x40
#define ION_TT_BIT_TZ    0x80   /* the local offset is known */

/* The precisions a timestamp can have (0: no timestamp). */
#define ION_TS_YEAR  0x01
#define ION_TS_MONTH 0x03
#define ION_TS_DAY   0x07
#define ION_TS_MIN   0x17
#define ION_TS_SEC   0x37
#define ION_TS_FRAC  0x77

/* Longest text of ion_timestamp_to_string a text writer makes room for (NUL included). */
#define ION_TIMESTAMP_STRING_LENGTH 56

struct _ion_timestamp {
    uint8_t  precision;   /* precision bits and ION_TT_BIT_TZ */
    int16_t  tz_offset;   /* minutes east of UTC, when ION_TT_BIT_TZ is set */
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hours;
    uint16_t minutes;
    uint16_t seconds;
    decQuad  fraction;    /* 0 <= fraction < 1 */
};

ION_BEGIN_DECLS

ION_API iERR ion_timestamp_initialize(ION_TIMESTAMP *ptime);
ION_API iERR ion_timestamp_get_precision(const ION_TIMESTAMP *ptime, int *precision);

ION_API iERR ion_timestamp_init_year(ION_TIMESTAMP *ptime, int year);
ION_API iERR ion_timestamp_init_month(ION_TIMESTAMP *ptime, int year, int month);
ION_API iERR ion_timestamp_init_day(ION_TIMESTAMP *ptime, int year, int month, int day);
ION_API iERR ion_timestamp_init_minute(ION_TIMESTAMP *ptime, int year, int month, int day, int hours,
                                       int minutes);
ION_API iERR ion_timestamp_init_second(ION_TIMESTAMP *ptime, int year, int month, int day, int hours,
                                       int minutes, int seconds);
/* A null fraction leaves second precision. */
ION_API iERR ion_timestamp_init_fraction(ION_TIMESTAMP *ptime, int year, int month, int day, int hours,
                                         int minutes, int seconds, const decQuad *p_fraction);
/* Seconds since 1970 taken as UTC; second precision, unknown offset. */
ION_API iERR ion_timestamp_init_from_seconds(ION_TIMESTAMP *ptime, int64_t seconds);

ION_API iERR ion_timestamp_has_local_offset(const ION_TIMESTAMP *ptime, BOOL *p_has_local_offset);
ION_API iERR ion_timestamp_get_local_offset(const ION_TIMESTAMP *ptime, int *p_offset_minutes);
/* -1439 to 1439 minutes. */
ION_API iERR ion_timestamp_set_local_offset(ION_TIMESTAMP *ptime, int offset_minutes);
ION_API iERR ion_timestamp_unset_local_offset(ION_TIMESTAMP *ptime);

/* Out pointers may be null. */
ION_API iERR ion_timestamp_get_to_year(const ION_TIMESTAMP *ptime, int *p_year);
ION_API iERR ion_timestamp_get_to_month(const ION_TIMESTAMP *ptime, int *p_year, int *p_month);
ION_API iERR ion_timestamp_get_to_day(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day);
ION_API iERR ion_timestamp_get_to_minute(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day,
                                         int *p_hours, int *p_minutes);
ION_API iERR ion_timestamp_get_to_second(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day,
                                         int *p_hours, int *p_minutes, int *p_seconds);
ION_API iERR ion_timestamp_get_to_fraction(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day,
                                           int *p_hours, int *p_minutes, int *p_seconds, decQuad *p_fraction);

/* Seconds since 1970 of the fields taken as UTC, minus the local offset when known. */
ION_API iERR ion_timestamp_to_seconds(const ION_TIMESTAMP *ptime, int64_t *p_seconds);
/* Same precision, same instant and, at fraction precision, equal fractions.
   A null context uses a default decQuad context. */
ION_API iERR ion_timestamp_equals(const ION_TIMESTAMP *ptime1, const ION_TIMESTAMP *ptime2, BOOL *is_equal,
                                  decContext *pcontext);

/* Parses the text form; *p_chars_used gets the characters consumed. */
ION_API iERR ion_timestamp_parse(ION_TIMESTAMP *ptime, const char *buffer, SIZE length, SIZE *p_chars_used,
                                 decContext *pcontext);
/* The text form with a NUL; *output_length excludes the NUL. A null ptime gives "null.timestamp". */
ION_API iERR ion_timestamp_to_string(const ION_TIMESTAMP *ptime, char *buffer, SIZE buf_length,
                                     SIZE *output_length, decContext *pcontext);

/* The binary body (offset, year, fields as far as the precision goes, fraction). */
ION_API iERR ion_timestamp_binary_length(const ION_TIMESTAMP *ptime, SIZE *p_length);
ION_API iERR ion_timestamp_binary_read(ION_STREAM *stream, SIZE len, decContext *context, ION_TIMESTAMP *ptime);
ION_API iERR ion_timestamp_binary_write(ION_STREAM *stream, const ION_TIMESTAMP *ptime, decContext *context);

ION_END_DECLS

#endif
