// Reading a fuzz input field by field: take() copies up to n bytes into
// out, zero-filling what the input lacks, and moves p on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline size_t take(const uint8_t *&p, const uint8_t *end, void *out, size_t n)
{
	size_t k = (size_t)(end - p) < n ? (size_t)(end - p) : n;
	memset(out, 0, n);
	memcpy(out, p, k);
	p += k;
	return k;
}
