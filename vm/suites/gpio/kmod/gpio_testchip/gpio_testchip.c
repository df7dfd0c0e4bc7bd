// SPDX-License-Identifier: GPL-2.0
/*
 * gpio_testchip: GPIO lines for the gpio module's VM suite, at a fixed
 * base that LED parameters (1 to 255) can name, in three banks:
 *   200-215  interrupts on both edges
 *   216-223  no interrupts (gpio_to_irq fails with -ENXIO)
 *   224-231  access sleeps, as an expander's; interrupts on both edges
 * Writing "GPIO LEVELS" to /sys/module/gpio_testchip/parameters/input
 * drives an input line through the levels in turn (2 ms apart), firing
 * its interrupt on each change. The first bank's interrupts come the way a
 * SoC controller's do, through the primary handler with interrupts off,
 * so the kernel holds a threaded handler to its one-shot rule there; the
 * sleeping bank's handlers run nested in the writer's thread, as behind
 * an expander's. parameters/levels reads every line's level, one '0' or
 * '1' per line from 200 up; parameters/changes how often each output
 * changed its level since the load, one number per line from 200 up, so a
 * test counts what an LED did without sampling it in time.
 */
#include <linux/delay.h>
#include <linux/gpio/driver.h>
#include <linux/interrupt.h>
#include <linux/irq.h>
#include <linux/irqdomain.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/spinlock.h>

#define TC_BASE 200
#define TC_LINES 32

struct tc_bank {
	struct gpio_chip gc;
	unsigned int first;	/* line index of the bank's offset 0 */
	bool irq;
};

static struct {
	bool out;
	int out_val;
	int in_val;
	unsigned int changes;	/* of out_val */
} lines[TC_LINES];
static DEFINE_SPINLOCK(tc_lock);
static struct irq_domain *tc_domain;
static struct tc_bank banks[3];

static void tc_access(struct gpio_chip *gc)
{
	if (gc->can_sleep)
		usleep_range(50, 100);
}

static int tc_get(struct gpio_chip *gc, unsigned int offset)
{
	struct tc_bank *b = gpiochip_get_data(gc);
	unsigned int i = b->first + offset;
	unsigned long flags;
	int v;

	tc_access(gc);
	spin_lock_irqsave(&tc_lock, flags);
	v = lines[i].out ? lines[i].out_val : lines[i].in_val;
	spin_unlock_irqrestore(&tc_lock, flags);
	return v;
}

static void tc_set(struct gpio_chip *gc, unsigned int offset, int value)
{
	struct tc_bank *b = gpiochip_get_data(gc);
	unsigned long flags;

	tc_access(gc);
	spin_lock_irqsave(&tc_lock, flags);
	if (lines[b->first + offset].out_val != !!value)
		lines[b->first + offset].changes++;
	lines[b->first + offset].out_val = !!value;
	spin_unlock_irqrestore(&tc_lock, flags);
}

static int tc_direction(struct gpio_chip *gc, unsigned int offset, bool out, int value)
{
	struct tc_bank *b = gpiochip_get_data(gc);
	unsigned long flags;

	tc_access(gc);
	spin_lock_irqsave(&tc_lock, flags);
	lines[b->first + offset].out = out;
	if (out)
		lines[b->first + offset].out_val = !!value;
	spin_unlock_irqrestore(&tc_lock, flags);
	return 0;
}

static int tc_direction_input(struct gpio_chip *gc, unsigned int offset)
{
	return tc_direction(gc, offset, false, 0);
}

static int tc_direction_output(struct gpio_chip *gc, unsigned int offset, int value)
{
	return tc_direction(gc, offset, true, value);
}

static int tc_get_direction(struct gpio_chip *gc, unsigned int offset)
{
	struct tc_bank *b = gpiochip_get_data(gc);

	return lines[b->first + offset].out ? GPIO_LINE_DIRECTION_OUT : GPIO_LINE_DIRECTION_IN;
}

static int tc_to_irq(struct gpio_chip *gc, unsigned int offset)
{
	struct tc_bank *b = gpiochip_get_data(gc);
	unsigned int virq = irq_create_mapping(tc_domain, b->first + offset);

	return virq ? (int)virq : -ENXIO;
}

static void tc_irq_noop(struct irq_data *d) { }

static struct irq_chip tc_irq_chip = {
	.name = "gpio_testchip",
	.irq_mask = tc_irq_noop,
	.irq_unmask = tc_irq_noop,
};

static bool line_has_irq(unsigned int i)
{
	return i < 16 || i >= 24;
}

static bool line_sleeps(unsigned int i)
{
	return i >= 24;
}

static int tc_irq_map(struct irq_domain *d, unsigned int virq, irq_hw_number_t hw)
{
	irq_set_chip_and_handler(virq, &tc_irq_chip, handle_simple_irq);
	/* Behind a slow bus, handlers run in the firing writer's thread. */
	if (line_sleeps(hw))
		irq_set_nested_thread(virq, true);
	irq_set_noprobe(virq);
	return 0;
}

static const struct irq_domain_ops tc_domain_ops = {
	.map = tc_irq_map,
	.xlate = irq_domain_xlate_twocell,
};


static void tc_drive(unsigned int i, int level)
{
	unsigned long flags;
	unsigned int virq;
	bool edge;

	spin_lock_irqsave(&tc_lock, flags);
	edge = !lines[i].out && lines[i].in_val != level;
	lines[i].in_val = level;
	spin_unlock_irqrestore(&tc_lock, flags);
	if (!edge || !line_has_irq(i))
		return;
	virq = irq_find_mapping(tc_domain, i);
	if (!virq)
		return;
	if (line_sleeps(i)) {
		handle_nested_irq(virq);
		return;
	}
	local_irq_save(flags);
	generic_handle_irq(virq);
	local_irq_restore(flags);
}

static int tc_input_set(const char *val, const struct kernel_param *kp)
{
	unsigned int gpio, n = 0;
	char seq[65];
	int i;

	if (sscanf(val, "%u %64s", &gpio, seq) != 2)
		return -EINVAL;
	if (gpio < TC_BASE || gpio >= TC_BASE + TC_LINES)
		return -ERANGE;
	for (i = 0; seq[i]; i++)
		if (seq[i] != '0' && seq[i] != '1')
			return -EINVAL;
	for (i = 0; seq[i]; i++) {
		if (n++)
			usleep_range(2000, 2500);
		tc_drive(gpio - TC_BASE, seq[i] - '0');
	}
	return 0;
}

static int tc_levels_get(char *buf, const struct kernel_param *kp)
{
	unsigned long flags;
	int i;

	spin_lock_irqsave(&tc_lock, flags);
	for (i = 0; i < TC_LINES; i++)
		buf[i] = '0' + (lines[i].out ? lines[i].out_val : lines[i].in_val);
	spin_unlock_irqrestore(&tc_lock, flags);
	buf[TC_LINES] = '\n';
	return TC_LINES + 1;
}

static int tc_changes_get(char *buf, const struct kernel_param *kp)
{
	unsigned long flags;
	int i, n = 0;

	spin_lock_irqsave(&tc_lock, flags);
	for (i = 0; i < TC_LINES; i++)
		n += scnprintf(buf + n, PAGE_SIZE - n, "%u%c", lines[i].changes,
			       i + 1 < TC_LINES ? ' ' : '\n');
	spin_unlock_irqrestore(&tc_lock, flags);
	return n;
}

static const struct kernel_param_ops tc_input_ops = { .set = tc_input_set };
static const struct kernel_param_ops tc_levels_ops = { .get = tc_levels_get };
static const struct kernel_param_ops tc_changes_ops = { .get = tc_changes_get };
module_param_cb(input, &tc_input_ops, NULL, 0200);
module_param_cb(levels, &tc_levels_ops, NULL, 0444);
module_param_cb(changes, &tc_changes_ops, NULL, 0444);

static void tc_remove(int added)
{
	int i;

	while (--added >= 0)
		gpiochip_remove(&banks[added].gc);
	for (i = 0; i < TC_LINES; i++) {
		unsigned int virq = irq_find_mapping(tc_domain, i);

		if (virq)
			irq_dispose_mapping(virq);
	}
	irq_domain_remove(tc_domain);
}

static int __init tc_init(void)
{
	static const struct {
		unsigned int first, ngpio;
		bool irq, sleeps;
		const char *label;
	} layout[3] = {
		{ 0, 16, true, false, "testchip-irq" },
		{ 16, 8, false, false, "testchip-plain" },
		{ 24, 8, true, true, "testchip-sleep" },
	};
	int i, ret;

	tc_domain = irq_domain_add_linear(NULL, TC_LINES, &tc_domain_ops, NULL);
	if (!tc_domain)
		return -ENOMEM;
	for (i = 0; i < 3; i++) {
		struct gpio_chip *gc = &banks[i].gc;

		banks[i].first = layout[i].first;
		banks[i].irq = layout[i].irq;
		gc->label = layout[i].label;
		gc->owner = THIS_MODULE;
		gc->base = TC_BASE + layout[i].first;
		gc->ngpio = layout[i].ngpio;
		gc->can_sleep = layout[i].sleeps;
		gc->get = tc_get;
		gc->set = tc_set;
		gc->direction_input = tc_direction_input;
		gc->direction_output = tc_direction_output;
		gc->get_direction = tc_get_direction;
		if (layout[i].irq)
			gc->to_irq = tc_to_irq;
		ret = gpiochip_add_data(gc, &banks[i]);
		if (ret) {
			tc_remove(i);
			return ret;
		}
	}
	return 0;
}

static void __exit tc_exit(void)
{
	tc_remove(3);
}

module_init(tc_init);
module_exit(tc_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("GPIO lines with fired interrupts for the gpio module's VM suite");
