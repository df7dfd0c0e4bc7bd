// Schedule text as a settings file or a web form may hand it over: seven
// fields that need not be terminated. Parsing stays inside each field and
// the checks accept whatever the parser stored.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base_schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool quiet = (freopen("/dev/null", "w", stdout), true);
	(void)quiet;
	// Heap copy of exactly the record's size, so reads past it are caught.
	auto *text = new arming_schedule_text;
	memset(text, 0, sizeof(*text));
	memcpy(text, data, size < sizeof(*text) ? size : sizeof(*text));
	arming_schedule out;
	transform_arming_schedule(text, &out);
	int secs;
	check_arming_schedule_remain(&out, &secs);
	delete text;
	return 0;
}
