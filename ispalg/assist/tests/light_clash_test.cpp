// A program with an fp and a str of its own: the library's log must not
// write into them (it writes its own objects, which the program reaches
// through dlsym on the library).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "light_rig.h"
#include "sd_card.h"

// The program's objects, exported (-rdynamic), of other sizes than the
// library's.
extern "C" {
char str[300];
FILE *fp;
}

// The clash is the point of this program: the address sanitizer's check
// for one definition per name would stop it before it runs.
extern "C" const char *__asan_default_options()
{
	return "detect_odr_violation=0";
}

namespace {
FILE *const kProgramStream = reinterpret_cast<FILE *>(0x1234);
}

TEST(LightClash, ProgramObjectsOfTheSameNamesAreLeftAlone)
{
	ASSERT_TRUE(sd_card::ready());
	memset(str, 'Z', sizeof(str));
	fp = kProgramStream;
	sw_cds_set_dbg_out(2);
	testing::internal::CaptureStdout();
	rig::init();
	testing::internal::GetCapturedStdout();

	for (char c : str)
		ASSERT_EQ(c, 'Z');
	EXPECT_EQ(fp, kProgramStream);
	EXPECT_NE(sd_card::log().find("[sw_cds]night_ev_th = 200"), std::string::npos);
	auto *lib_str = static_cast<char *>(sd_card::library_object("str"));
	ASSERT_NE(lib_str, nullptr);
	EXPECT_NE(lib_str, str);
	EXPECT_STREQ(lib_str, "[sw_cds]night_ev_th = 200, day_ev_th=250, sensitive=5\n");
}
