// Images for the toolkit's tests: planes and NV12 images in buffers that
// end right after their last pixel byte (so that an overrun past the image
// meets the sanitizer), with a canary in every byte the image does not own
// (the gap between width and line offset, the padding row of an odd
// height), and fills whose bytes say where they came from.
#ifndef NNRUN_IMAGE_FIXTURE_H
#define NNRUN_IMAGE_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nnrun_img.h"

namespace imgtest {

constexpr uint8_t kCanary = 0xA5;

inline uint32_t even(uint32_t v)
{
	return v + (v & 1u);
}

// Rows of row_bytes bytes, stride bytes apart, from offset on.
struct plane_layout {
	size_t offset;
	uint32_t rows;
	size_t row_bytes;
	size_t stride;

	size_t end() const
	{
		return rows ? offset + (rows - 1) * stride + row_bytes : offset;
	}
};

// The byte an image of this kind holds at plane p, row r, byte b: distinct
// for neighbours in every direction and between planes.
inline uint8_t position_byte(int p, uint32_t r, size_t b)
{
	return static_cast<uint8_t>(b * 31 + r * 17 + p * 101 + 7);
}

class image_buf {
public:
	// An NV12 image: Y rows, then height / 2 U,V rows of width bytes, the
	// U,V plane at line offset x height rounded up to even.
	static image_buf nv12(uint32_t w, uint32_t h, uint32_t stride)
	{
		image_buf b(w, h, stride);
		b.planes_.push_back({0, h, w, stride});
		b.planes_.push_back({static_cast<size_t>(stride) * even(h), h / 2, w, stride});
		b.alloc();
		return b;
	}

	// A packed NV12 image: rows of the width rounded up to even.
	static image_buf packed_nv12(uint32_t w, uint32_t h)
	{
		image_buf b(w, h, even(w));
		size_t row = even(w);
		b.planes_.push_back({0, even(h), row, row});
		b.planes_.push_back({row * even(h), even(h) / 2, row, row});
		b.alloc();
		return b;
	}

	// An image in the layout of the padding functions: the U,V plane right
	// after height rows, its rows at the line offset or, for the centring,
	// at the width.
	static image_buf padding_nv12(uint32_t w, uint32_t h, uint32_t stride, bool uv_rows_at_width)
	{
		image_buf b(w, h, stride);
		b.planes_.push_back({0, h, w, stride});
		b.planes_.push_back({static_cast<size_t>(stride) * h, h / 2, w, uv_rows_at_width ? w : stride});
		b.alloc();
		return b;
	}

	// One plane of bpp-byte pixels.
	static image_buf plane(uint32_t w, uint32_t h, uint32_t stride, int bpp)
	{
		image_buf b(w, h, stride);
		b.planes_.push_back({0, h, static_cast<size_t>(w) * bpp, stride});
		b.alloc();
		return b;
	}

	NNRUN_IMG img() { return NNRUN_IMG{buf_.data(), stride_, w_, h_}; }
	NNRUN_IMG_SIZE size() const { return NNRUN_IMG_SIZE{stride_, w_, h_}; }
	uint8_t *data() { return buf_.data(); }
	const uint8_t *data() const { return buf_.data(); }
	size_t bytes() const { return buf_.size(); }
	uint32_t width() const { return w_; }
	uint32_t height() const { return h_; }
	uint32_t stride() const { return stride_; }
	const plane_layout &layout(int p) const { return planes_[p]; }

	uint8_t &at(int p, uint32_t r, size_t b) { return buf_[planes_[p].offset + r * planes_[p].stride + b]; }
	uint8_t at(int p, uint32_t r, size_t b) const
	{
		return buf_[planes_[p].offset + r * planes_[p].stride + b];
	}

	template <typename F> void fill(F f)
	{
		for (size_t p = 0; p < planes_.size(); p++)
			for (uint32_t r = 0; r < planes_[p].rows; r++)
				for (size_t b = 0; b < planes_[p].row_bytes; b++)
					at(static_cast<int>(p), r, b) = f(static_cast<int>(p), r, b);
	}

	void fill_random(std::mt19937 &rng)
	{
		fill([&](int, uint32_t, size_t) { return static_cast<uint8_t>(rng()); });
	}

	void fill_position()
	{
		fill([](int p, uint32_t r, size_t b) { return position_byte(p, r, b); });
	}

	void fill_value(uint8_t v)
	{
		fill([v](int, uint32_t, size_t) { return v; });
	}

	// Every byte outside the planes still holds the canary.
	bool gaps_intact() const
	{
		std::vector<bool> owned(buf_.size());
		for (const plane_layout &l : planes_)
			for (uint32_t r = 0; r < l.rows; r++)
				for (size_t b = 0; b < l.row_bytes; b++)
					owned[l.offset + r * l.stride + b] = true;
		for (size_t i = 0; i < buf_.size(); i++)
			if (!owned[i] && buf_[i] != kCanary)
				return false;
		return true;
	}

	// Plane p's bytes, row after row, without the gaps.
	std::vector<uint8_t> packed(int p) const
	{
		std::vector<uint8_t> v;
		const plane_layout &l = planes_[p];
		for (uint32_t r = 0; r < l.rows; r++)
			for (size_t b = 0; b < l.row_bytes; b++)
				v.push_back(at(p, r, b));
		return v;
	}

private:
	image_buf(uint32_t w, uint32_t h, uint32_t stride) : w_(w), h_(h), stride_(stride) {}

	void alloc()
	{
		size_t end = 0;
		for (const plane_layout &l : planes_)
			end = std::max(end, l.end());
		buf_.assign(end, kCanary);
	}

	uint32_t w_, h_, stride_;
	std::vector<plane_layout> planes_;
	std::vector<uint8_t> buf_;
};

// Where a mismatch is, for the failure message.
inline std::string first_difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want,
				    size_t row_bytes)
{
	if (got.size() != want.size())
		return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
	for (size_t i = 0; i < got.size(); i++)
		if (got[i] != want[i])
			return "row " + std::to_string(i / row_bytes) + " byte " + std::to_string(i % row_bytes) +
			       ": " + std::to_string(got[i]) + " != " + std::to_string(want[i]);
	return "";
}

// Random sizes of at least lo (small ones included) for a seeded run.
inline uint32_t random_size(std::mt19937 &rng, uint32_t lo, uint32_t hi)
{
	return lo + static_cast<uint32_t>(rng() % (hi - lo + 1));
}

} // namespace imgtest

#endif
