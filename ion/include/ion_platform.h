/* Export and linkage macros of the Ion data library. */
#ifndef ION_PLATFORM_H
#define ION_PLATFORM_H

#ifdef __cplusplus
#define ION_EXTERN_C extern "C"
#define ION_BEGIN_DECLS extern "C" {
#define ION_END_DECLS }
#else
#define ION_EXTERN_C
#define ION_BEGIN_DECLS
#define ION_END_DECLS
#endif

/* Public API is exported from the SDK's shared library; everything else stays hidden. */
#define ION_API __attribute__((visibility("default")))

#endif
