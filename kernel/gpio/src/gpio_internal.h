/* SPDX-License-Identifier: GPL-2.0 */
/* Shared by the LED half and the input-pin half of the gpio module. */
#ifndef GPIO_INTERNAL_H
#define GPIO_INTERNAL_H

#include <linux/types.h>

#include "kmsgbus.h"

#define GPIO_LED_COUNT 4

struct led_cfg {
	u8 gpio;
	u8 active_low;
	u8 default_on;
};
extern struct led_cfg led_cfg[GPIO_LED_COUNT];

/* LED half (led.c). */
void gpio_led_state_init(void);
int init_gpio_pins(void);
void gpio_led_exit(void);
int gpio_control_msg_cb(struct msgbus_handler *handler, void *payload, u32 len, u32 src);

/* Input-pin half (watch.c). */
void gpio_watch_init(void);
void gpio_watch_exit(void);
int gpio_watch_msg_cb(struct msgbus_handler *handler, void *payload, u32 len, u32 src);
int init_gpio_irq(u32 gpio);

#endif
