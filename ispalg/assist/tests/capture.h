// What a call prints on standard output.
#ifndef ISPALG_ASSIST_CAPTURE_H
#define ISPALG_ASSIST_CAPTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

inline std::string console(const std::function<void()> &f)
{
	testing::internal::CaptureStdout();
	f();
	return testing::internal::GetCapturedStdout();
}

#endif
