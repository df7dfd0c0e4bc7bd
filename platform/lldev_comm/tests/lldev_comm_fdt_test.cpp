// The provider module's own device-tree reader, built here under other
// names beside Debian's libfdt: on trees written by libfdt both give the
// same offsets, properties and errors; on damaged trees the reader stays
// inside the blob (which lies in a buffer of exactly its size, so ASan
// sees any stray read) and answers with an error.
#include <gtest/gtest.h>

#include <libfdt.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
int lldev_fdt_path_offset(const void *fdt, const char *path);
const void *lldev_fdt_getprop(const void *fdt, int nodeoffset, const char *name, int *lenp);
}

namespace {

// A tree of nodes with unit addresses, nesting, empty and odd-sized
// properties, and a NOP where a property was.
std::vector<uint8_t> sample_tree()
{
	std::vector<uint8_t> buf(4096);
	void *f = buf.data();
	EXPECT_EQ(fdt_create(f, (int)buf.size()), 0);
	EXPECT_EQ(fdt_finish_reservemap(f), 0);
	EXPECT_EQ(fdt_begin_node(f, ""), 0);
	fdt_property_u32(f, "root-prop", 7);
	EXPECT_EQ(fdt_begin_node(f, "af"), 0);
	fdt_property(f, "version-info", "\0\0\0\1", 4);
	fdt_property(f, "empty", nullptr, 0);
	fdt_property(f, "odd", "abcde", 5);
	EXPECT_EQ(fdt_begin_node(f, "af_thres@1"), 0);
	fdt_property(f, "size", "\x10\0\0\0", 4);
	fdt_property(f, "data", "0123456789abcdef", 16);
	EXPECT_EQ(fdt_end_node(f), 0);
	EXPECT_EQ(fdt_begin_node(f, "af_step_size"), 0);
	EXPECT_EQ(fdt_begin_node(f, "deep"), 0);
	fdt_property(f, "x", "y", 2);
	EXPECT_EQ(fdt_end_node(f), 0);
	EXPECT_EQ(fdt_end_node(f), 0);
	EXPECT_EQ(fdt_end_node(f), 0);
	EXPECT_EQ(fdt_begin_node(f, "other"), 0);
	EXPECT_EQ(fdt_end_node(f), 0);
	EXPECT_EQ(fdt_end_node(f), 0);
	EXPECT_EQ(fdt_finish(f), 0);
	int off = fdt_path_offset(f, "/af");
	EXPECT_EQ(fdt_nop_property(f, off, "odd"), 0);
	buf.resize(fdt_totalsize(f));
	return buf;
}

const char *const kPaths[] = { "/", "/af", "/af/", "//af", "/af/af_thres", "/af/af_thres@1",
			       "/af/af_thres@2", "/af/af_step_size/deep", "/af/deep", "/other",
			       "/none", "/af/af_step_size/deep/x", "af", "" };
const char *const kProps[] = { "root-prop", "version-info", "empty", "odd", "size", "data",
			       "x", "none", "" };

// The two readers answer alike for every path and property.
void expect_same(const std::vector<uint8_t> &blob)
{
	const void *f = blob.data();
	for (const char *path : kPaths) {
		int a = fdt_path_offset(f, path), b = lldev_fdt_path_offset(f, path);
		EXPECT_EQ(b, a) << path;
		if (a < 0)
			continue;
		for (const char *name : kProps) {
			int la = 0, lb = 0;
			const void *pa = fdt_getprop(f, a, name, &la);
			const void *pb = lldev_fdt_getprop(f, b, name, &lb);
			EXPECT_EQ(pb, pa) << path << " " << name;
			EXPECT_EQ(lb, la) << path << " " << name;
		}
	}
}

TEST(LldevCommFdt, AnswersAsTheLibraryDoes)
{
	std::vector<uint8_t> t = sample_tree();
	expect_same(t);
	int af = lldev_fdt_path_offset(t.data(), "/af/af_thres");
	ASSERT_GT(af, 0);
	int len = 0;
	const void *d = lldev_fdt_getprop(t.data(), af, "data", &len);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(len, 16);
	EXPECT_EQ(memcmp(d, "0123456789abcdef", 16), 0);
	EXPECT_EQ(lldev_fdt_getprop(t.data(), af, "none", &len), nullptr);
	EXPECT_EQ(len, -FDT_ERR_NOTFOUND);
	EXPECT_EQ(lldev_fdt_path_offset(t.data(), "af"), -FDT_ERR_BADPATH) << "no aliases";
	EXPECT_EQ(lldev_fdt_getprop(t.data(), af + 4, "data", &len), nullptr) << "not a node";
	EXPECT_EQ(len, -FDT_ERR_BADOFFSET);
	EXPECT_EQ(lldev_fdt_getprop(t.data(), -8, "data", nullptr), nullptr);
}

TEST(LldevCommFdt, DamagedTreesGiveErrorsAndStayInside)
{
	std::vector<uint8_t> good = sample_tree();
	auto be32_at = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
		b[at] = (uint8_t)(v >> 24);
		b[at + 1] = (uint8_t)(v >> 16);
		b[at + 2] = (uint8_t)(v >> 8);
		b[at + 3] = (uint8_t)v;
	};
	struct Case {
		const char *what;
		size_t at;
		uint32_t value;
		int error;	// of fdt_path_offset("/af")
	} cases[] = {
		{ "magic", 0, 0xd00dfeee, -FDT_ERR_BADMAGIC },
		{ "version", 20, 1, -FDT_ERR_BADVERSION },
		{ "structure past the end", 8, 0x7FFFFFF0, -FDT_ERR_TRUNCATED },
		{ "strings past the end", 12, 0x7FFFFFF0, -FDT_ERR_TRUNCATED },
		{ "structure size past the end", 36, 0x7FFFFFF0, -FDT_ERR_TRUNCATED },
		{ "a short structure block", 36, 8, -FDT_ERR_TRUNCATED },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> b = good;
		be32_at(b, c.at, c.value);
		std::vector<uint8_t> exact(b);	// its own allocation of exactly the blob's size
		EXPECT_EQ(lldev_fdt_path_offset(exact.data(), "/af"), c.error) << c.what;
	}
	// Damage anywhere (seeded): never a stray read; and where the library's
	// full check passes the tree, the two agree.
	std::mt19937 rng(20);
	int checked = 0;
	for (int i = 0; i < 4000; i++) {
		std::vector<uint8_t> b = good;
		int flips = 1 + (int)(rng() % 4);
		for (int k = 0; k < flips; k++)
			b[40 + rng() % (b.size() - 40)] ^= (uint8_t)(1u << (rng() % 8));
		for (const char *path : kPaths) {
			int off = lldev_fdt_path_offset(b.data(), path);
			for (const char *name : kProps) {
				int len;
				const void *p = lldev_fdt_getprop(b.data(), off < 0 ? 0 : off, name, &len);
				if (p) {
					ASSERT_GE(len, 0);
					ASSERT_LE((const uint8_t *)p + len, b.data() + b.size());
				}
			}
		}
		if (fdt_check_full(b.data(), b.size()) == 0) {
			expect_same(b);
			checked++;
		}
	}
	EXPECT_GT(checked, 100) << "some damaged trees are still sound";
}

} // namespace
