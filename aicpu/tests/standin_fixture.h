// Every test starts and ends with the stand-in's log, results and stored
// contexts forgotten.
#ifndef AICPU_STANDIN_FIXTURE_H
#define AICPU_STANDIN_FIXTURE_H

#include <gtest/gtest.h>

#include "ainn_standin.h"

class standin_test : public ::testing::Test {
protected:
	void SetUp() override { ainn_reset(); }
	void TearDown() override { ainn_reset(); }
};

#endif
