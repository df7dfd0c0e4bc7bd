// The Arm engines against the bitwise reference, cross-built for aarch64 and
// run under qemu-user: the carry-less-multiply path (PMULL) and the
// portable one over every size up to 300 bytes and a spread of larger
// ones, at every alignment.
#include <cstdio>
#include <vector>

#include "crc32.h"
#include "crc_reference.h"

int main()
{
	std::vector<unsigned char> b(9000);
	for (size_t i = 0; i < b.size(); i++)
		b[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
	if (!msgbus_crc32_have_clmul()) {
		std::printf("no carry-less multiply on this CPU\n");
		return 1;
	}
	int bad = 0;
	for (size_t a = 0; a < 16; a++) {
		for (size_t n = 0; n <= 8216; n += (n < 300 ? 1 : 97)) {
			uint32_t want = reference_crc32_bzip2(b.data() + a, n);
			auto len = static_cast<uint32_t>(n);
			if (~msgbus_crc32_update_clmul(0xffffffffu, b.data() + a, len) != want ||
			    ~msgbus_crc32_update_portable(0xffffffffu, b.data() + a, len) != want) {
				std::printf("mismatch: len %zu align %zu\n", n, a);
				bad++;
			}
		}
	}
	std::printf("%s\n", bad ? "FAILED" : "all lengths and alignments agree");
	return bad != 0;
}
