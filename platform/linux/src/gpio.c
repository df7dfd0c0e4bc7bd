/*
 * GPIO chips a test adds at fixed bases, and the legacy number-based calls
 * of module code on their lines. A chip may provide an interrupt per line
 * (fired on the edges of an input level the test drives), an interrupt
 * lookup that yields 0 (a failed mapping), or none at all (-ENXIO); its
 * access may sleep, as an expander's does.
 */
#include <pthread.h>
#include <string.h>

#include "internal.h"

/* Simulates GPIO lines in a table indexed by global number, where each line refers to its chip and
   the chip's flags decide whether access may sleep and what gpio_to_irq() gives. Module code
   requests a line, sets its direction and reads or writes it; the test adds chips, drives inputs
   and inspects the outcome. Both tables are changed under gpio_lock. Calls that register or fire
   interrupts come after it is dropped, because the mutex is not recursive and a handler may well
   read a GPIO. */
#define KSTUB_GPIOS 512
/* Line g of a chip with interrupts has interrupt 200 + g, so GPIO 5 has 205. */
#define KSTUB_GPIO_IRQ_BASE 200
#define EINVAL_NR 22
#define EBUSY_NR 16
#define ENXIO_NR 6
#define EPROBE_DEFER_NR 517

void kstub_irq_line_set(unsigned int irq, int exists);
int kstub_irq_fire_edge(unsigned int irq, int rising);

/* An all-zero entry means a line without a chip, which is the initial state and what removing a
   chip restores. The two levels are separate, so changing direction does not lose the input the
   test drives. */
static struct gpio_line {
	int chip;	/* 1 + index in chips, 0 = no chip */
	int requested;
	int output;
	int out_level;
	int in_level;
	unsigned long reads;
} lines[KSTUB_GPIOS];
/* A slot with ngpio 0 is free. */
static struct {
	unsigned int base, ngpio, flags;
} chips[8];
static pthread_mutex_t gpio_lock = PTHREAD_MUTEX_INITIALIZER;

/* The caller holds gpio_lock and has checked has_chip(); for a line without a chip the index would
   be -1. */
static unsigned int chip_flags_locked(unsigned int gpio)
{
	return chips[lines[gpio].chip - 1].flags;
}

int kstub_gpio_chip_add(unsigned int base, unsigned int ngpio, unsigned int flags)
{
	unsigned int g;
	int c;

	if (!ngpio || base + ngpio > KSTUB_GPIOS)
		return -1;
	pthread_mutex_lock(&gpio_lock);
	/* The whole range and the free slot are checked before anything is written, so a refused add
	   leaves both tables as they were. */
	for (g = base; g < base + ngpio; g++) {
		if (lines[g].chip) {
			pthread_mutex_unlock(&gpio_lock);
			return -1;
		}
	}
	for (c = 0; c < 8 && chips[c].ngpio; c++)
		;
	if (c == 8) {
		pthread_mutex_unlock(&gpio_lock);
		return -1;
	}
	chips[c].base = base;
	chips[c].ngpio = ngpio;
	chips[c].flags = flags;
	for (g = base; g < base + ngpio; g++) {
		memset(&lines[g], 0, sizeof(lines[g]));
		/* Stored as index plus one: slot 0 becomes 1, and 0 keeps meaning no chip. */
		lines[g].chip = c + 1;
	}
	pthread_mutex_unlock(&gpio_lock);
	if (flags & KSTUB_GPIO_IRQ)
		for (g = base; g < base + ngpio; g++)
			kstub_irq_line_set(KSTUB_GPIO_IRQ_BASE + g, 1);
	return 0;
}

void kstub_gpio_chip_remove(unsigned int base)
{
	unsigned int g, flags = 0, ngpio = 0;
	int c;

	pthread_mutex_lock(&gpio_lock);
	for (c = 0; c < 8; c++) {
		if (chips[c].ngpio && chips[c].base == base)
			break;
	}
	if (c < 8) {
		/* Copied out because the interrupt lines are removed after the slot is freed and the lock
		   dropped. For an unknown base flags stays 0 and that step is skipped. */
		flags = chips[c].flags;
		ngpio = chips[c].ngpio;
		for (g = base; g < base + ngpio; g++) {
			if (lines[g].requested)
				kstub_fault("GPIO %u still requested when its chip goes", g);
			memset(&lines[g], 0, sizeof(lines[g]));
		}
		chips[c].ngpio = 0;
	}
	pthread_mutex_unlock(&gpio_lock);
	if (flags & KSTUB_GPIO_IRQ)
		for (g = base; g < base + ngpio; g++)
			kstub_irq_line_set(KSTUB_GPIO_IRQ_BASE + g, 0);
}

/* The range test must come first, as it keeps the index inside lines. */
static int has_chip(unsigned int gpio)
{
	return gpio < KSTUB_GPIOS && lines[gpio].chip;
}

int gpio_request(unsigned int gpio, const char *label)
{
	int ret = 0;

	(void)label;
	kstub_check_may_sleep("gpio_request()");
	pthread_mutex_lock(&gpio_lock);
	if (!has_chip(gpio))
		/* A valid number without a chip yet: it may come later. */
		ret = gpio < KSTUB_GPIOS ? -EPROBE_DEFER_NR : -EINVAL_NR;
	else if (lines[gpio].requested)
		ret = -EBUSY_NR;
	else
		lines[gpio].requested = 1;
	pthread_mutex_unlock(&gpio_lock);
	return ret;
}

void gpio_free(unsigned int gpio)
{
	kstub_check_may_sleep("gpio_free()");
	pthread_mutex_lock(&gpio_lock);
	if (!has_chip(gpio) || !lines[gpio].requested)
		kstub_fault("gpio_free() of GPIO %u that is not requested", gpio);
	else
		lines[gpio].requested = 0;
	pthread_mutex_unlock(&gpio_lock);
}

static int set_direction(unsigned int gpio, int output, int value)
{
	int ret = 0;

	pthread_mutex_lock(&gpio_lock);
	if (!has_chip(gpio)) {
		ret = -EINVAL_NR;
	} else {
		if ((chip_flags_locked(gpio) & KSTUB_GPIO_SLEEPS))
			kstub_check_may_sleep("changing the direction of a GPIO whose chip sleeps");
		/* Direction and level change under one hold of the lock, so no reader sees a new output
		   with its old level. The value is reduced to 0 or 1, so 5 is stored as 1; for an input it
		   is ignored. */
		lines[gpio].output = output;
		if (output)
			lines[gpio].out_level = !!value;
	}
	pthread_mutex_unlock(&gpio_lock);
	return ret;
}

int gpio_direction_input(unsigned int gpio) { return set_direction(gpio, 0, 0); }
int gpio_direction_output(unsigned int gpio, int value) { return set_direction(gpio, 1, value); }

static int get_value(unsigned int gpio, int cansleep)
{
	int v = 0;

	if (cansleep)
		kstub_check_may_sleep("gpio_get_value_cansleep()");
	pthread_mutex_lock(&gpio_lock);
	if (has_chip(gpio)) {
		/* The plain call faults on a sleeping chip in any context, even where sleeping would be
		   allowed. If the fault handler returns, the read still goes ahead. */
		if (!cansleep && (chip_flags_locked(gpio) & KSTUB_GPIO_SLEEPS))
			kstub_fault("WARNING: gpio_get_value() of GPIO %u whose chip sleeps", gpio);
		lines[gpio].reads++;
		/* An output reads back the level it drives, whatever the test has set as input. */
		v = lines[gpio].output ? lines[gpio].out_level : lines[gpio].in_level;
	}
	pthread_mutex_unlock(&gpio_lock);
	return v;
}

static void set_value(unsigned int gpio, int value, int cansleep)
{
	if (cansleep)
		kstub_check_may_sleep("gpio_set_value_cansleep()");
	pthread_mutex_lock(&gpio_lock);
	if (has_chip(gpio)) {
		if (!cansleep && (chip_flags_locked(gpio) & KSTUB_GPIO_SLEEPS))
			kstub_fault("WARNING: gpio_set_value() of GPIO %u whose chip sleeps", gpio);
		/* A write to an input line is dropped, not kept for later; gpio_direction_output() brings
		   its own level. */
		if (lines[gpio].output)
			lines[gpio].out_level = !!value;
	}
	pthread_mutex_unlock(&gpio_lock);
}

int gpio_get_value(unsigned int gpio) { return get_value(gpio, 0); }
int gpio_get_value_cansleep(unsigned int gpio) { return get_value(gpio, 1); }
void gpio_set_value(unsigned int gpio, int value) { set_value(gpio, value, 0); }
void gpio_set_value_cansleep(unsigned int gpio, int value) { set_value(gpio, value, 1); }

int gpio_cansleep(unsigned int gpio)
{
	int s;

	pthread_mutex_lock(&gpio_lock);
	s = has_chip(gpio) && (chip_flags_locked(gpio) & KSTUB_GPIO_SLEEPS);
	pthread_mutex_unlock(&gpio_lock);
	return s;
}

int gpio_to_irq(unsigned int gpio)
{
	unsigned int flags;

	pthread_mutex_lock(&gpio_lock);
	flags = has_chip(gpio) ? chip_flags_locked(gpio) : 0;
	pthread_mutex_unlock(&gpio_lock);
	/* If a chip has both flags, the real interrupt wins over the failed lookup. */
	if (flags & KSTUB_GPIO_IRQ)
		return (int)(KSTUB_GPIO_IRQ_BASE + gpio);
	if (flags & KSTUB_GPIO_IRQ_ZERO)
		return 0;
	return has_chip(gpio) ? -ENXIO_NR : -EINVAL_NR;
}

void kstub_gpio_set_input(unsigned int gpio, int level)
{
	int edge = 0, irq = 0;

	level = !!level;
	pthread_mutex_lock(&gpio_lock);
	if (has_chip(gpio)) {
		/* Only a change on an input line is an edge: 0 to 1 fires as rising, setting 1 again does
		   nothing. On an output the level is stored without firing and shows once the line becomes
		   an input. */
		edge = !lines[gpio].output && lines[gpio].in_level != level;
		irq = chip_flags_locked(gpio) & KSTUB_GPIO_IRQ;
		lines[gpio].in_level = level;
	}
	pthread_mutex_unlock(&gpio_lock);
	if (edge && irq)
		kstub_irq_fire_edge(KSTUB_GPIO_IRQ_BASE + gpio, level);
}

/* Gives -1 for a line without a chip, which keeps it apart from a valid 0. Unlike get_value() it
   does not count as a read, so a test can look at the level without changing kstub_gpio_reads(). */
static int line_field(unsigned int gpio, int what)
{
	int v = -1;

	pthread_mutex_lock(&gpio_lock);
	if (has_chip(gpio)) {
		switch (what) {
		case 0:
			v = lines[gpio].output ? lines[gpio].out_level : lines[gpio].in_level;
			break;
		case 1:
			v = lines[gpio].requested;
			break;
		default:
			v = lines[gpio].output;
			break;
		}
	}
	pthread_mutex_unlock(&gpio_lock);
	return v;
}

int kstub_gpio_level(unsigned int gpio) { return line_field(gpio, 0); }
int kstub_gpio_requested(unsigned int gpio) { return line_field(gpio, 1); }
int kstub_gpio_is_output(unsigned int gpio) { return line_field(gpio, 2); }

unsigned long kstub_gpio_reads(unsigned int gpio)
{
	unsigned long n = 0;

	pthread_mutex_lock(&gpio_lock);
	if (has_chip(gpio))
		n = lines[gpio].reads;
	pthread_mutex_unlock(&gpio_lock);
	return n;
}

/* Plain arithmetic that does not consult the chip, so it gives a number even where gpio_to_irq()
   returns 0 or an error. */
int kstub_gpio_irq(unsigned int gpio) { return (int)(KSTUB_GPIO_IRQ_BASE + gpio); }
