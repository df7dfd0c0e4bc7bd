// The ICM-42607 model: 128 registers behind a read/write command byte, the
// identity register, the data registers loaded from a sample generator
// each time the engine begins a transfer, and a log of register writes.
#include "gyro_spi_model.h"

#include "kstub.h"

namespace gyro_model {

namespace {
constexpr uint8_t kWhoAmI = 0x75;
constexpr uint8_t kAccelX = 0x0B;	// x, y, z big-endian pairs
constexpr uint8_t kGyroX = 0x11;
}  // namespace

bool Sample::operator==(const Sample &o) const
{
	for (int i = 0; i < 3; i++)
		if (g[i] != o.g[i] || a[i] != o.a[i])
			return false;
	return true;
}

// Every value differs from its neighbours in both bytes and covers the sign.
Sample generated_sample(uint32_t k)
{
	Sample s;
	s.g[0] = (int16_t)(k * 257u + 1);
	s.g[1] = (int16_t)(0x8000u - k * 3u);
	s.g[2] = (int16_t)(k ^ 0x5A5Au);
	s.a[0] = (int16_t)(k * 131u + 0x1234u);
	s.a[1] = (int16_t)(0x7FFFu - k * 7u);
	s.a[2] = (int16_t)(k * 4099u);
	return s;
}

Icm42607Model::Icm42607Model() : gen_(generated_sample)
{
	regs_[kWhoAmI] = 0x67;
}

void Icm42607Model::select(unsigned spi_mode)
{
	idx_ = 0;
	// The sensor answers in modes 0 and 3 only.
	garbage_ = spi_mode == 1 || spi_mode == 2;
	if (garbage_)
		bad_mode_++;
}

uint8_t Icm42607Model::exchange(uint8_t tx)
{
	if (garbage_)
		return 0xFF;
	if (idx_++ == 0) {
		read_ = tx & 0x80;
		addr_ = tx & 0x7F;
		return 0;
	}
	uint8_t v = 0;
	if (read_) {
		v = regs_[addr_];
	} else {
		regs_[addr_] = tx;
		writes_.push_back({ addr_, tx, kstub_monotonic_ns() / 1000 });
	}
	addr_ = (addr_ + 1) & 0x7F;
	return v;
}

void Icm42607Model::deselect() {}

void Icm42607Model::load(const Sample &s)
{
	for (int i = 0; i < 3; i++) {
		regs_[kGyroX + 2 * i] = (uint8_t)((uint16_t)s.g[i] >> 8);
		regs_[kGyroX + 2 * i + 1] = (uint8_t)s.g[i];
		regs_[kAccelX + 2 * i] = (uint8_t)((uint16_t)s.a[i] >> 8);
		regs_[kAccelX + 2 * i + 1] = (uint8_t)s.a[i];
	}
}

void Icm42607Model::sample()
{
	times_.push_back(kstub_monotonic_ns() / 1000);
	load(gen_(samples_++));
}

}  // namespace gyro_model
