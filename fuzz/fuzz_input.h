// Reading a fuzz input step by step, for the targets that take a sequence of
// steps from one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies up to n bytes from p (not past end) into out, zero-filling what the
// input no longer holds, and moves p on; returns the bytes taken.
inline size_t fuzz_take(const uint8_t *&p, const uint8_t *end, void *out, size_t n)
{
	size_t k = (size_t)(end - p) < n ? (size_t)(end - p) : n;
	memset(out, 0, n);
	memcpy(out, p, k);
	p += k;
	return k;
}
