/* The update-check library: compares the local update manifest with the update
 * server's copy. Calls must not overlap; every answer is a return value. */
#ifndef UPCHECK_H
#define UPCHECK_H

#include <stdint.h>

#if defined(_WIN32)
#  define UPCHECK_API __declspec(dllexport)
#else
#  define UPCHECK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Answers of VersionCmp. */
typedef int32_t UpdateResult;
enum {
  UPCHECK_SAME_VERSION = 200,     /* both manifests loaded, Version texts equal */
  UPCHECK_VERSION_DIFFERS = 201,  /* both manifests loaded, Version texts differ */
  UPCHECK_LOCAL_UNUSABLE = 400,   /* local upgrade.xml missing or unparsable; no network used */
  UPCHECK_SERVER_UNUSABLE = 401   /* server copy could not be fetched nor an earlier one loaded */
};

/* Compares the Version of the local manifest with the server's copy: 200, 201, 400 or 401. */
UPCHECK_API UpdateResult VersionCmp(void);

/* "TRUE" (allowed, updater fetched), "FLASE" (not allowed / server copy unusable) or
 * "FALSE" (local manifest unusable / updater fetch failed); static text owned by the library. */
UPCHECK_API const char* AutoProCheck(void);

#ifdef __cplusplus
}
#endif

#endif
