// SPDX-License-Identifier: GPL-2.0
/*
 * The LED half: requests of LED_CONTROL_MSG, the three timed modes on one
 * timer, and the saved steady states the LEDs fall back to when a timed
 * request ends.
 *
 * The running state and the saved states are shared between the bus input
 * path (process context) and the LED timer (softirq), under led_lock.
 */
#include <linux/gpio.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/timer.h>

#include "gpio_internal.h"

#define LED_PRIORITY_MAX 5
/* Runs as the lowest priority, so any later request replaces it. */
#define LED_PRIORITY_WEAK 5
#define LED_SAVED_SLOTS 5
#define LED_NO_END (-1)

static DEFINE_SPINLOCK(led_lock);

static struct {
	u32 s_gpio;		/* LEDs the running request drives */
	u32 priority;		/* of the running request */
	s32 steps;		/* left in a timed mode; LED_NO_END, or 0 once ended */
	bool phase_on;
	u32 mode;		/* the timed mode the timer serves */
	u32 cursor;		/* switch: LEDs still to light in this round */
	u32 pulse_phase;
	u32 pulse_cycle;	/* steps per pulse cycle */
	u32 pulse_toggles;	/* toggles at the start of a cycle */
	unsigned long step_jiffies;
	struct timer_list timer;
	struct led_msg saved[LED_SAVED_SLOTS];
} led;

static const struct led_cfg *cfg_of(u8 gpio)
{
	int i;

	for (i = 0; i < GPIO_LED_COUNT; i++)
		if (led_cfg[i].gpio && led_cfg[i].gpio == gpio)
			return &led_cfg[i];
	return NULL;
}

static int on_level(u8 gpio)
{
	const struct led_cfg *c = cfg_of(gpio);

	return c && c->active_low ? 0 : 1;
}

static void leds_set(u32 set, bool on)
{
	int i;

	for (i = 0; i < 4; i++) {
		u8 g = (u8)(set >> (8 * i));

		if (g)
			gpio_set_value(g, on ? on_level(g) : !on_level(g));
	}
}

static void leds_on(u32 set) { leds_set(set, true); }
static void leds_off(u32 set) { leds_set(set, false); }

static bool is_all_gpio_valid(u32 set)
{
	int i;

	for (i = 0; i < 4; i++) {
		u8 g = (u8)(set >> (8 * i));

		if (g && !cfg_of(g)) {
			printk("%s()-%d gpio %d not in cfg\n", __func__, __LINE__, g);
			return false;
		}
	}
	return true;
}

static bool is_steady(const struct led_msg *m)
{
	return m->mode == LED_MODE_OFF || m->mode == LED_MODE_ON || m->total_msec == 0;
}

/* Steps of a timed request; huge totals are capped rather than wrapping to "no end". */
static s32 timed_steps(u32 total, u32 step)
{
	u32 n;

	if (!total)
		return LED_NO_END;
	n = total / step;
	return n > INT_MAX ? INT_MAX : (s32)n;
}

/*
 * Only a positive count goes down: a request shorter than one step has 0
 * steps and ends at the first expiry instead of becoming "no end".
 */
static void count_step(void)
{
	if (led.steps > 0)
		led.steps--;
}

static void arm(u32 mode)
{
	led.mode = mode;
	mod_timer(&led.timer, jiffies + led.step_jiffies);
}

static void toggle(void)
{
	if (led.phase_on)
		leds_off(led.s_gpio);
	else
		leds_on(led.s_gpio);
	led.phase_on = !led.phase_on;
}

/* Checks what set_blink, set_switch and set_pulse would refuse; 0 or -1. */
static int check_timed(const struct led_msg *m, bool quiet)
{
	switch (m->mode) {
	case LED_MODE_BLINK:
	case LED_MODE_SWITCH:
		if (m->delta_msec)
			return 0;
		if (!quiet)
			printk("%s[%d] delta_msec 0 not support led %s\n", __func__, __LINE__,
			       m->mode == LED_MODE_BLINK ? "blink" : "switch");
		return -1;
	case LED_MODE_PULSE:
		if (m->pulse_period_msec && m->pulse_count && m->delta_msec)
			return 0;
		if (!quiet)
			printk("%s[%d] invalid pulse parameters\n", __func__, __LINE__);
		return -1;
	default:
		return 0;
	}
}

static void set_blink(u32 total, u32 step)
{
	led.step_jiffies = msecs_to_jiffies(step);
	led.steps = timed_steps(total, step);
	leds_on(led.s_gpio);
	led.phase_on = true;
	count_step();
	arm(LED_MODE_BLINK);
}

/* Lights the lowest LED still in the cursor and drops it and the bytes below. */
static void switch_next(void)
{
	int i;

	if (!led.cursor)
		led.cursor = led.s_gpio;
	for (i = 0; i < 4; i++) {
		u8 g = (u8)(led.cursor >> (8 * i));

		if (g) {
			leds_on(g);
			led.cursor = i == 3 ? 0 : led.cursor & ~((1u << (8 * (i + 1))) - 1);
			return;
		}
	}
}

static void set_switch(u32 total, u32 step)
{
	led.step_jiffies = msecs_to_jiffies(step);
	led.steps = timed_steps(total, step);
	led.cursor = led.s_gpio;
	switch_next();
	count_step();
	arm(LED_MODE_SWITCH);
}

static void start_new_pulse_cycle(void)
{
	led.pulse_phase = 1;
	leds_on(led.s_gpio);
	led.phase_on = true;
	count_step();
	arm(LED_MODE_PULSE);
}

static void set_pulse(u32 total, u32 step, u16 period, u16 count)
{
	led.step_jiffies = msecs_to_jiffies(step);
	led.steps = timed_steps(total, step);
	led.pulse_toggles = 2u * count;
	led.pulse_cycle = period / step;
	start_new_pulse_cycle();
}

/* Starts a steady or timed request on the current set; the caller holds led_lock. */
static void start_mode(const struct led_msg *m)
{
	switch (m->mode) {
	case LED_MODE_ON:
		leds_on(led.s_gpio);
		break;
	case LED_MODE_BLINK:
		set_blink(m->total_msec, m->delta_msec);
		break;
	case LED_MODE_SWITCH:
		set_switch(m->total_msec, m->delta_msec);
		break;
	case LED_MODE_PULSE:
		set_pulse(m->total_msec, m->delta_msec, m->pulse_period_msec, m->pulse_count);
		break;
	default:
		break;
	}
}

/*
 * The highest saved steady state comes back; the caller holds led_lock.
 * Only valid requests are ever saved, so every non-off slot can run.
 */
static void use_saved_led_state(void)
{
	const struct led_msg *m = NULL;
	int p;

	for (p = LED_SAVED_SLOTS - 1; p >= 0; p--) {
		if (led.saved[p].mode != LED_MODE_OFF) {
			m = &led.saved[p];
			break;
		}
	}
	if (!m) {
		led.s_gpio = 0;
		led.priority = 0;
		return;
	}
	led.s_gpio = m->gpio;
	/* A weak state keeps running as the lowest priority once it is back. */
	led.priority = m->priority == LED_PRIORITY_WEAK ? 0 : m->priority;
	start_mode(m);
}

/* A timed request used up its steps: the caller holds led_lock. */
static bool timed_end(void)
{
	if (led.steps)
		return false;
	leds_off(led.s_gpio);
	use_saved_led_state();
	return true;
}

static void blink_expired(void)
{
	if (timed_end())
		return;
	count_step();
	toggle();
	arm(LED_MODE_BLINK);
}

static void switch_expired(void)
{
	if (timed_end())
		return;
	count_step();
	leds_off(led.s_gpio);
	switch_next();
	arm(LED_MODE_SWITCH);
}

static void pulse_expired(void)
{
	if (timed_end())
		return;
	count_step();
	if (led.pulse_phase == led.pulse_cycle) {
		start_new_pulse_cycle();
		return;
	}
	if (led.pulse_phase < led.pulse_toggles)
		toggle();
	led.pulse_phase++;
	arm(LED_MODE_PULSE);
}

static void led_timer_expired(struct timer_list *t)
{
	spin_lock(&led_lock);
	switch (led.mode) {
	case LED_MODE_BLINK:
		blink_expired();
		break;
	case LED_MODE_SWITCH:
		switch_expired();
		break;
	case LED_MODE_PULSE:
		pulse_expired();
		break;
	default:
		break;
	}
	spin_unlock(&led_lock);
}

/*
 * Saves a steady request in the slot of its priority. A priority above the
 * slots or a mode that would be refused is never saved (a fallback would
 * bring it back); the request itself still goes on.
 */
static void record_stable_state(const struct led_msg *m)
{
	if (m->priority > LED_PRIORITY_MAX || m->mode > LED_MODE_PULSE) {
		printk("%s[%d] led_msg invalid", __func__, __LINE__);
		return;
	}
	if (is_steady(m) && !check_timed(m, true))
		led.saved[m->priority == LED_PRIORITY_WEAK ? 0 : m->priority] = *m;
}

int gpio_control_msg_cb(struct msgbus_handler *handler, void *payload, u32 len, u32 src)
{
	struct led_msg m;

	if (!payload) {
		printk("%s[%d] mbuf is null", __func__, __LINE__);
		return -1;
	}
	if (len != sizeof(m)) {
		printk("%s[%d] mlen is wrong", __func__, __LINE__);
		return -1;
	}
	memcpy(&m, payload, sizeof(m));
	if (m.gpio && !is_all_gpio_valid(m.gpio)) {
		printk("%s[%d] invalid led_msg->gpio [%u]\n", __func__, __LINE__, m.gpio);
		return -1;
	}

	spin_lock_bh(&led_lock);
	record_stable_state(&m);
	if (led.steps != 0 && m.priority < led.priority) {
		printk("%s[%d] the running led_event's priority[%d] higher than the new one[%d]\n",
		       __func__, __LINE__, led.priority, m.priority);
		spin_unlock_bh(&led_lock);
		return 0;
	}
	spin_unlock_bh(&led_lock);
	if (m.mode > LED_MODE_PULSE) {
		printk("%s[%d] invalid led control mode[%u]\n led_msg->gpio[%u]", __func__,
		       __LINE__, m.mode, m.gpio);
		return 0;
	}
	/* Refused before anything stops: the running request stays as it is. */
	if (check_timed(&m, false))
		return -1;

	/* No expiry may run while the new request takes over. */
	del_timer_sync(&led.timer);
	spin_lock_bh(&led_lock);
	leds_off(led.s_gpio);
	led.s_gpio = m.gpio;
	led.priority = m.priority == LED_PRIORITY_WEAK ? 0 : m.priority;
	if (m.mode == LED_MODE_OFF || m.mode == LED_MODE_ON) {
		led.steps = LED_NO_END;
		if (m.mode == LED_MODE_ON)
			leds_on(led.s_gpio);
		else if (m.priority != LED_PRIORITY_WEAK)
			use_saved_led_state();
	} else {
		start_mode(&m);
	}
	spin_unlock_bh(&led_lock);
	return 0;
}

void gpio_led_state_init(void)
{
	memset(&led, 0, sizeof(led));
	led.steps = LED_NO_END;
	led.phase_on = true;
	timer_setup(&led.timer, led_timer_expired, 0);
}

int init_gpio_pins(void)
{
	int i, ret;

	for (i = 0; i < GPIO_LED_COUNT; i++) {
		u8 g = led_cfg[i].gpio;

		if (!g)
			continue;
		ret = gpio_request(g, "");
		if (ret) {
			printk("%s[%d] gpio_request return %d\n", __func__, __LINE__, ret);
			goto unwind;
		}
		/* The LED timer and the request path drive pins with a spinlock held. */
		if (gpio_cansleep(g)) {
			printk("%s[%d] gpio %u sleeps to drive, no LED\n", __func__, __LINE__, g);
			gpio_free(g);
			goto unwind;
		}
		ret = gpio_direction_output(g, !on_level(g));
		if (ret) {
			printk("%s[%d] gpio_direction_output return %d\n", __func__, __LINE__, ret);
			gpio_free(g);
			goto unwind;
		}
		if (led_cfg[i].default_on == 1) {
			gpio_set_value(g, on_level(g));
			led.s_gpio = (led.s_gpio << 8) | g;
		}
	}
	memset(led.saved, 0, sizeof(led.saved));
	if (led.s_gpio) {
		led.saved[0].gpio = led.s_gpio;
		led.saved[0].mode = LED_MODE_ON;
	}
	printk("%s()-%d default on s_gpio[%u] \n", __func__, __LINE__, led.s_gpio);
	return 0;

unwind:
	while (--i >= 0)
		if (led_cfg[i].gpio)
			gpio_free(led_cfg[i].gpio);
	return -1;
}

void gpio_led_exit(void)
{
	int i;

	del_timer_sync(&led.timer);
	for (i = 0; i < GPIO_LED_COUNT; i++)
		if (led_cfg[i].gpio)
			gpio_free(led_cfg[i].gpio);
}
