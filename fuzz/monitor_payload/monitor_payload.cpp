// Every payload the supervisor accepts from the bus, and the reboot-request
// file that outside programs write: first byte picks the parser, the rest
// is the input. The log ring lives in a private heap area here.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "event_table.h"
#include "exception_file.h"
#include "log_ring.h"
#include "recovery.h"
#include "send.h"
#include "supervision.h"

namespace {

int no_send(uint16_t, const void *, uint32_t) { return -1; }

char g_area[mon::kRingBytes + 16];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	static bool quiet = (freopen("/dev/null", "w", stdout), true);
	(void)quiet;
	mon::g_send = no_send;
	mon::g_console_path = "/dev/null";
	mon::sender_cred nobody = {true, 12345, 1000};
	mon::sender_cred root = {true, 1, 0};
	const uint8_t *p = data + 1;
	uint32_t n = (uint32_t)(size - 1);
	switch (data[0] % 6) {
	case 0:
		mon::on_main_cmd(p, n, &nobody);
		break;
	case 1:
		mon::on_stream_report(p, n, &nobody);
		break;
	case 2: {
		// Record text into the ring at the offset the input names.
		if (n < mon::kLogRecordLen + 2)
			return 0;
		char entry[mon::kEntryMax + 1];
		uint32_t len = mon::format_entry(p, entry) + 1;
		uint16_t off16;
		memcpy(&off16, p + mon::kLogRecordLen, 2);
		uint32_t woff = off16;
		memcpy(g_area, p + mon::kLogRecordLen, n - mon::kLogRecordLen < sizeof(g_area) ? n - mon::kLogRecordLen : sizeof(g_area));
		mon::ring_place(g_area, mon::kRingUsable, &woff, entry, len);
		if (woff > mon::kRingUsable || g_area[mon::kRingUsable] != 0)
			__builtin_trap();
		break;
	}
	case 3: {
		FILE *f = fmemopen(const_cast<uint8_t *>(p), n, "r");
		if (f) {
			mon::reboot_request_within_day(f, 114, 1700000000);
			fclose(f);
		}
		break;
	}
	case 4:
		mon::on_timezone(p, n, &nobody);
		break;
	default:
		// Registrations from root (they run no action); triggers and
		// replies from a user, refused before they could run one.
		mon::on_recovery_register(p, n, &root);
		mon::on_heartbeat_reply(p, n, &nobody);
		mon::on_exception_trigger(p, n, &nobody);
		mon::recovery_clear_for_test();
		mon::event_table_clear_for_test();
		break;
	}
	return 0;
}
