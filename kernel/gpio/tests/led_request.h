// An LED request as a client builds it, for the host and the VM tests.
#pragma once

#include "msgbus_wire.h"

inline led_msg led(uint32_t set, uint32_t mode, uint32_t priority, uint32_t total = 0,
		   uint32_t delta = 0, uint16_t period = 0, uint16_t count = 0)
{
	led_msg m{};
	m.gpio = set;
	m.mode = mode;
	m.total_msec = total;
	m.delta_msec = delta;
	m.pulse_period_msec = period;
	m.pulse_count = count;
	m.priority = priority;
	return m;
}
