/* Stand-in update-check library for the gate's tests: VersionCmp answers STUB_CODE; built
 * without STUB_CODE it lacks the export. */
#include <stdint.h>

#define STUB_EXPORT __attribute__((visibility("default")))

#ifdef STUB_CODE
STUB_EXPORT int32_t VersionCmp(void) { return STUB_CODE; }
#else
STUB_EXPORT int32_t AutoProCheckOnly(void) { return 0; }
#endif
