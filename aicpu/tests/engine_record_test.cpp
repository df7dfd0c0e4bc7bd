// The engine record as the runtime sees it: bytes of a library it loaded
// with dlopen, next to the providers the process loaded first.
#include <dlfcn.h>
#include <string.h>

#include <gtest/gtest.h>

namespace {

TEST(EngineRecord, BytesThroughDlopen)
{
	// The process has its providers loaded, globally, before the engine.
	void *providers = dlopen(AINN_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
	ASSERT_NE(providers, nullptr) << dlerror();
	void *lib = dlopen(AICPU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	auto get_engine = reinterpret_cast<const void *(*)()>(dlsym(lib, "vendor_ai_cpu1_get_engine"));
	ASSERT_NE(get_engine, nullptr);
	const uint8_t *rec = static_cast<const uint8_t *>(get_engine());
	ASSERT_NE(rec, nullptr);
	EXPECT_EQ(get_engine(), rec) << "one constant record";

	EXPECT_EQ(0, memcmp(rec, "AENG", 4));
	const uint8_t version[4] = {1, 0, 0, 0};
	EXPECT_EQ(0, memcmp(rec + 4, version, 4));
	const uint8_t zeros[8] = {};
	EXPECT_EQ(0, memcmp(rec + 8, zeros, 8));
	const char *callbacks[] = {"_vendor_ai_cpu1_proc", "_vendor_ai_cpu1_get", "_vendor_ai_cpu1_query"};
	for (int i = 0; i < 3; i++) {
		void *fn;
		memcpy(&fn, rec + 16 + 8 * i, sizeof(fn));
		EXPECT_EQ(fn, dlsym(lib, callbacks[i])) << callbacks[i];
	}

	const char *ver = static_cast<const char *>(dlsym(lib, "lib_pub_ver"));
	ASSERT_NE(ver, nullptr);
	EXPECT_STREQ(ver, "version=01.02.240424.00");

	// The record's own callback answers the version query.
	using get_fn = int (*)(uint32_t, uint32_t, void *, uint32_t, void *, uint32_t);
	get_fn get;
	memcpy(&get, rec + 24, sizeof(get));
	char buf[32] = {};
	EXPECT_EQ(0, get(0xFF000000u, 0xFF000000u, nullptr, sizeof(buf), buf, 0x201));
	EXPECT_STREQ(buf, "01.02.240424.00");
	dlclose(lib);
	dlclose(providers);
}

} // namespace
