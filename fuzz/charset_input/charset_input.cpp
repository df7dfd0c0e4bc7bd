// Text in any byte form, as users and peers enter it: every conversion and
// detector reads no further than the given length, writes no further than
// the given size and terminates what it writes. The first byte picks the
// output size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base_charset.h"

namespace {

void check_terminated(const std::vector<uint8_t> &out, int n, int unit)
{
	if (n < 0 || n > static_cast<int>(out.size()))
		abort();
	if (n > 0)
		for (int i = n - unit; i < n; i++)
			if (out[static_cast<size_t>(i)] != 0)
				abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 4096)
		return 0;
	const int out_size = data[0];
	// Exact-size copies without a terminator: the length is the only bound.
	std::vector<char> text(data + 1, data + size);
	const int len = static_cast<int>(text.size());
	const char *t = text.empty() ? "" : text.data();
	// Exactly the size the calls are told, so one byte written past it shows.
	std::vector<uint8_t> out(static_cast<size_t>(out_size));

	check_terminated(out, charsetUTF8ToUCS2String(out.data(), out_size, t, len), 2);
	check_terminated(out, charsetGB2312ToUCS2String(out.data(), out_size, t, len), 2);
	isUTF8Bytes(t, len);
	isGB2312Bytes(t, len);
	// Units from the input, with a zero unit at the end as the API needs.
	std::vector<uint8_t> units(text.begin(), text.end());
	units.resize((units.size() + 1) / 2 * 2 + 2, 0);
	check_terminated(out, charsetUCS2ToGB2312String(reinterpret_cast<char *>(out.data()), out_size, units.data()), 1);
	check_terminated(out, charsetUCS2ToUTF8String(reinterpret_cast<char *>(out.data()), out_size, units.data(),
						      static_cast<int>(units.size())), 1);
	check_terminated(out, charsetUTF8ToGB2312String(reinterpret_cast<char *>(out.data()), out_size, t, len), 1);
	check_terminated(out, charsetGB2312ToUTF8String(reinterpret_cast<char *>(out.data()), out_size, t, len), 1);
	// A terminated copy for the string-length count.
	std::vector<char> z(text);
	z.push_back('\0');
	if (charsetUTF8StringLen(z.data()) > len)
		abort();
	return 0;
}
