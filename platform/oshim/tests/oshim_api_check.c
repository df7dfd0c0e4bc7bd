// SPDX-License-Identifier: GPL-2.0
/*
 * Built on the kernel tree only for its diagnostics: a declaration in
 * oshim_test_api.h that disagrees with oshim.h is a conflicting-types error.
 */
#include "oshim.h"
#include "oshim_test_api.h"
