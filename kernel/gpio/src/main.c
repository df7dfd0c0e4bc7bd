// SPDX-License-Identifier: GPL-2.0
/*
 * gpio: status LEDs on GPIO pins driven by bus clients (LED_CONTROL_MSG),
 * and input pins watched for them (GPIO_WATCH_MSG, reports on
 * GPIO_CHANGE_MSG). Reaches the bus only through kmsgbus.
 */
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/printk.h>

#include "gpio_internal.h"

static unsigned short LED_1_GPIO, LED_2_GPIO, LED_3_GPIO, LED_4_GPIO;
static unsigned short LED_1_ACTIVE_LOW, LED_2_ACTIVE_LOW, LED_3_ACTIVE_LOW, LED_4_ACTIVE_LOW;
static unsigned short LED_1_DEFAULT_ON, LED_2_DEFAULT_ON, LED_3_DEFAULT_ON, LED_4_DEFAULT_ON;
module_param(LED_1_GPIO, ushort, 0644);
module_param(LED_2_GPIO, ushort, 0644);
module_param(LED_3_GPIO, ushort, 0644);
module_param(LED_4_GPIO, ushort, 0644);
module_param(LED_1_ACTIVE_LOW, ushort, 0644);
module_param(LED_2_ACTIVE_LOW, ushort, 0644);
module_param(LED_3_ACTIVE_LOW, ushort, 0644);
module_param(LED_4_ACTIVE_LOW, ushort, 0644);
module_param(LED_1_DEFAULT_ON, ushort, 0644);
module_param(LED_2_DEFAULT_ON, ushort, 0644);
module_param(LED_3_DEFAULT_ON, ushort, 0644);
module_param(LED_4_DEFAULT_ON, ushort, 0644);
MODULE_PARM_DESC(LED_1_GPIO, "GPIO number of LED 1 (0: none)");
MODULE_PARM_DESC(LED_1_ACTIVE_LOW, "non-zero: LED 1 lights when its pin is low");
MODULE_PARM_DESC(LED_1_DEFAULT_ON, "1: LED 1 is lit at load");

struct led_cfg led_cfg[GPIO_LED_COUNT];

/* Only the low byte of each parameter counts: LED sets hold one byte per GPIO. */
static void gpio_params_init(void)
{
	const unsigned short gpio[] = { LED_1_GPIO, LED_2_GPIO, LED_3_GPIO, LED_4_GPIO };
	const unsigned short low[] = { LED_1_ACTIVE_LOW, LED_2_ACTIVE_LOW, LED_3_ACTIVE_LOW,
				       LED_4_ACTIVE_LOW };
	const unsigned short on[] = { LED_1_DEFAULT_ON, LED_2_DEFAULT_ON, LED_3_DEFAULT_ON,
				      LED_4_DEFAULT_ON };
	int i;

	for (i = 0; i < GPIO_LED_COUNT; i++) {
		led_cfg[i].gpio = (u8)gpio[i];
		led_cfg[i].active_low = (u8)low[i];
		led_cfg[i].default_on = (u8)on[i];
	}
	gpio_led_state_init();
	printk("%s()-%d LED_1_GPIO[%u] LED_2_GPIO[%u] LED_3_GPIO[%u] LED_4_GPIO[%u] \n", __func__,
	       __LINE__, led_cfg[0].gpio, led_cfg[1].gpio, led_cfg[2].gpio, led_cfg[3].gpio);
}

static int __init gpio_init(void)
{
	gpio_params_init();
	if (init_gpio_pins())
		return -1;
	/* Ready before the first watch request can arrive. */
	gpio_watch_init();
	msg_attach_handler(GPIO_WATCH_MSG, gpio_watch_msg_cb);
	msg_attach_handler(LED_CONTROL_MSG, gpio_control_msg_cb);
	return 0;
}

static void __exit gpio_exit(void)
{
	/* Detaching waits for a callback that is still running. */
	msg_detach_handler(LED_CONTROL_MSG, gpio_control_msg_cb);
	msg_detach_handler(GPIO_WATCH_MSG, gpio_watch_msg_cb);
	gpio_led_exit();
	gpio_watch_exit();
	printk("%s()-%d\n", __func__, __LINE__);
}

module_init(gpio_init);
module_exit(gpio_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Status LEDs and input-pin watch for bus clients");
MODULE_SOFTDEP("pre: kmsgbus");
