// UCS-2 and UTF-8 to GB2312 on the same 64 KB of text, ours against the C
// library's iconv: mostly Chinese characters with some ASCII, all of them
// in GB2312 so both sides convert everything.
#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base_charset.h"
#include "ratio.h"

namespace {

struct texts {
	std::vector<uint8_t> ucs2; // 64 KB of units, a zero unit after them
	std::string utf8;          // the same characters
	texts()
	{
		// The fixed seed makes each run build the same text, so timings from different runs
		// compare.
		std::mt19937 rng(5);
		std::vector<uint16_t> units;
		// Two bytes a unit, so the loop ends at exactly 32,768 units.
		while (units.size() * 2 < 65536) {
			// About one unit in five is a lowercase letter; the others are drawn from the first
			// 7,445 table entries.
			uint16_t u = rng() % 5 == 0 ? static_cast<uint16_t>('a' + rng() % 26)
						    : gUCS2Table[rng() % 7445];
			units.push_back(u);
		}
		for (uint16_t u : units) {
			// Low byte first, which is the order BM_iconv_ucs2 names as UCS-2LE.
			ucs2.push_back(static_cast<uint8_t>(u));
			ucs2.push_back(static_cast<uint8_t>(u >> 8));
			char b[3];
			// The converter returns the byte count; three bytes hold the UTF-8 form of any 16-bit
			// unit.
			utf8.append(b, static_cast<size_t>(charsetUCS2ToUTF8(b, u)));
		}
		// BM_ours_ucs2 passes no input length, so this zero unit marks the end of the text.
		ucs2.push_back(0);
		ucs2.push_back(0);
	}
};

const texts &input()
{
	// Built on the first call, which each benchmark makes before its timing loop.
	static texts t;
	return t;
}

void BM_ours_ucs2(benchmark::State &s)
{
	const texts &t = input();
	std::vector<char> out(t.ucs2.size() + 1);
	for (auto _ : s)
		benchmark::DoNotOptimize(
			charsetUCS2ToGB2312String(out.data(), static_cast<int>(out.size()), t.ucs2.data()));
	s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 65536);
}

void BM_ours_utf8(benchmark::State &s)
{
	const texts &t = input();
	// One UTF-8 byte yields at most one two-byte unit; the extra two bytes leave room for a
	// terminator.
	std::vector<uint8_t> units(t.utf8.size() * 2 + 2);
	std::vector<char> out(t.utf8.size() + 1);
	for (auto _ : s) {
		charsetUTF8ToUCS2String(units.data(), static_cast<int>(units.size()), t.utf8.data(),
					static_cast<int>(t.utf8.size()));
		benchmark::DoNotOptimize(
			charsetUCS2ToGB2312String(out.data(), static_cast<int>(out.size()), units.data()));
	}
	s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(t.utf8.size()));
}

void run_iconv(benchmark::State &s, const char *from, const char *in, size_t len)
{
	iconv_t cd = iconv_open("GB2312", from);
	std::vector<char> out(len + 16);
	for (auto _ : s) {
		// Clears any conversion state left by the previous iteration.
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		// iconv advances the pointers and lowers the counts, so each iteration needs fresh copies.
		char *ip = const_cast<char *>(in), *op = out.data();
		size_t il = len, ol = out.size();
		benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
		// Input left over means a character was refused or the output filled up, and the timing
		// would cover less text.
		if (il)
			s.SkipWithError("iconv stopped early");
	}
	iconv_close(cd);
	s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(len));
}

void BM_iconv_ucs2(benchmark::State &s)
{
	const texts &t = input();
	// Minus 2 leaves out the zero unit, which iconv would convert as a character.
	run_iconv(s, "UCS-2LE", reinterpret_cast<const char *>(t.ucs2.data()), t.ucs2.size() - 2);
}

void BM_iconv_utf8(benchmark::State &s)
{
	const texts &t = input();
	run_iconv(s, "UTF-8", t.utf8.data(), t.utf8.size());
}

BENCHMARK(BM_ours_ucs2)->Name("charset/ucs2_to_gb2312/ours");
BENCHMARK(BM_iconv_ucs2)->Name("charset/ucs2_to_gb2312/iconv");
BENCHMARK(BM_ours_utf8)->Name("charset/utf8_to_gb2312/ours");
BENCHMARK(BM_iconv_utf8)->Name("charset/utf8_to_gb2312/iconv");

} // namespace

int main(int argc, char **argv)
{
	return bench::run_and_report(argc, argv,
				     {{"charset/ucs2_to_gb2312/ours", "charset/ucs2_to_gb2312/iconv",
				       "UCS-2 to GB2312, 64 KB, vs iconv", 1.0},
				      {"charset/utf8_to_gb2312/ours", "charset/utf8_to_gb2312/iconv",
				       "UTF-8 to GB2312, 64 KB, vs iconv", 1.0}});
}
