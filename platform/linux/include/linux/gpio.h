#ifndef _LINUX_GPIO_H
#define _LINUX_GPIO_H
#include <linux/types.h>
#include <linux/errno.h>

/*
 * The legacy GPIO-number calls over the stand-in's chips (added by tests
 * with kstub_gpio_chip_add). As in the kernel, gpio_get_value() and
 * gpio_set_value() warn on a chip whose access sleeps, and the _cansleep
 * forms may sleep.
 */
#define ARCH_NR_GPIOS 512
static inline bool gpio_is_valid(int number) { return number >= 0 && number < ARCH_NR_GPIOS; }
int gpio_request(unsigned int gpio, const char *label);
void gpio_free(unsigned int gpio);
int gpio_direction_input(unsigned int gpio);
int gpio_direction_output(unsigned int gpio, int value);
int gpio_get_value(unsigned int gpio);
void gpio_set_value(unsigned int gpio, int value);
int gpio_get_value_cansleep(unsigned int gpio);
void gpio_set_value_cansleep(unsigned int gpio, int value);
int gpio_cansleep(unsigned int gpio);
int gpio_to_irq(unsigned int gpio);
#endif
