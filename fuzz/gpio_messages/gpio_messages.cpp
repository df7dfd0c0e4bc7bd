// What bus clients send to gpio, mixed with clock steps and input edges:
// each input is a list of operations (one byte each, then its operand
// bytes): an LED request (24 bytes as sent), a watch request (8 bytes), a
// step of the virtual clock, an input level. The module is reloaded for
// every input. A crash, a stand-in fault (a sleeping call in timer
// context, a lock taken twice, a timer left armed), a report of the wrong
// size or a leaked block ends the run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kstub.h"
#include "msg_box.h"

struct msgbus_handler;
extern "C" int gpio_control_msg_cb(msgbus_handler *h, void *payload, uint32_t len, uint32_t src);
extern "C" int gpio_watch_msg_cb(msgbus_handler *h, void *payload, uint32_t len, uint32_t src);

namespace {

int check_report(msgbus_handler *, void *, uint32_t len, uint32_t)
{
	if (len != 8)
		abort();
	return 0;
}

void set(const char *name, const char *value)
{
	if (kstub_param_set("gpio", name, value))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// Interrupt inputs and LEDs, then a bank whose access sleeps.
	if (kstub_gpio_chip_add(1, 32, KSTUB_GPIO_IRQ) ||
	    kstub_gpio_chip_add(33, 8, KSTUB_GPIO_IRQ | KSTUB_GPIO_SLEEPS) ||
	    kstub_module_load("kmsgbus"))
		abort();
	// Reports come back to the kernel's own id-40 handler.
	msg_attach_handler(40, check_report);
	set("LED_1_GPIO", "1");
	set("LED_1_DEFAULT_ON", "1");
	set("LED_2_GPIO", "2");
	set("LED_3_GPIO", "4");
	set("LED_3_ACTIVE_LOW", "1");
	set("LED_4_GPIO", "8");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	long live = kstub_alloc_live();
	kstub_printk_clear();	// the captured log would grow run after run

	if (kstub_module_load("gpio"))
		abort();
	size_t i = 0;
	while (i < size) {
		uint8_t op = data[i++];
		switch (op & 3) {
		case 0: {
			uint8_t m[24] = {};
			size_t n = size - i < 24 ? size - i : 24;
			std::memcpy(m, data + i, n);
			i += n;
			gpio_control_msg_cb(nullptr, m, (op & 4) ? uint32_t(n) : 24u, 1);
			break;
		}
		case 1: {
			uint8_t w[8] = {};
			size_t n = size - i < 8 ? size - i : 8;
			std::memcpy(w, data + i, n);
			i += n;
			// Mostly pins that exist; now and then any number.
			if (!(op & 4))
				w[4] %= 48, w[5] = w[6] = w[7] = 0;
			gpio_watch_msg_cb(nullptr, w, uint32_t(n), 1);
			break;
		}
		case 2:
			kstub_timers_advance(op >> 2);
			kstub_run_work();
			break;
		default: {
			// Pins 1 to 24 of the first bank, 33 to 40 of the sleeping one.
			unsigned pin = op >> 3;
			kstub_gpio_set_input(pin < 24 ? 1 + pin : 9 + pin, (op >> 2) & 1);
			break;
		}
		}
	}
	kstub_timers_advance(64);
	kstub_module_unload("gpio");
	kstub_run_work();
	if (kstub_timers_pending() || kstub_alloc_live() != live)
		abort();
	for (unsigned g = 0; g < 48; g++)
		if (kstub_gpio_requested(g) == 1)
			abort();
	return 0;
}
