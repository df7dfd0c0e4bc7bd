/* Module-side callers of the timer, GPIO and interrupt stand-ins. */
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <linux/module.h>
#include <linux/preempt.h>
#include <linux/timer.h>

#include "gpio_fixture_module.h"

/* Arms timers, takes a threaded interrupt and makes GPIO calls on request, recording what the
   callbacks saw. fx_timer_arm fills one of four slots; on expiry fx_expired logs the slot's id and
   carries out its action, and fx_fired hands out the log and empties it. The softirq and interrupt
   counters are never reset, so they run on for as long as the module's statics live. */
static struct fx_timer {
	struct timer_list t;
	int id;
	int action;
	unsigned int gpio;
} timers[4];
/* Once 16 ids are logged, further ones are dropped until fx_fired sets nfired back to 0. */
static int fired[16], nfired, atomic_seen;

static void fx_expired(struct timer_list *t)
{
	struct fx_timer *f = from_timer(f, t, t);

	if (nfired < 16)
		fired[nfired++] = f->id;
	atomic_seen += in_softirq();
	if (f->action == FX_REARM) {
		/* Cleared before re-arming, so the next expiry only logs: one FX_REARM gives two firings. */
		f->action = FX_NOTHING;
		mod_timer(&f->t, jiffies + 1);
	} else if (f->action == FX_DEL_SELF) {
		/* del_timer_sync() waits for a running callback to end, so calling it from that same
		   callback is the misuse wanted here. */
		del_timer_sync(&f->t);
	} else if (f->action == FX_READ_CANSLEEP) {
		/* The cansleep read may block, which a timer callback in softirq must not do. */
		gpio_get_value_cansleep(f->gpio);
	}
}

void fx_timer_arm(int id, unsigned long delay, int action, unsigned int gpio)
{
	struct fx_timer *f = &timers[id];

	f->id = id;
	f->action = action;
	f->gpio = gpio;
	/* Set up only on first use, when the static slot is still zero; repeating it could wreck the
	   links of a pending timer. mod_timer() then arms the timer or moves its expiry. */
	if (!f->t.function)
		timer_setup(&f->t, fx_expired, 0);
	mod_timer(&f->t, jiffies + delay);
}

int fx_timer_del_sync(int id) { return del_timer_sync(&timers[id].t); }

int fx_fired(int *ids, int cap)
{
	int i;

	for (i = 0; i < nfired && i < cap; i++)
		ids[i] = fired[i];
	/* Returns the full count even when cap was smaller, and empties the log either way; a cap of 0
	   never touches ids. */
	i = nfired;
	nfired = 0;
	return i;
}

int fx_softirq_seen(void) { return atomic_seen; }

static int irq_calls, irq_atomic;

static irqreturn_t fx_thread(int irq, void *dev)
{
	irq_calls++;
	irq_atomic += in_atomic();
	return IRQ_HANDLED;
}

int fx_request_irq(unsigned int irq, int oneshot)
{
	/* With no primary handler, the thread is all that serves the line, so the kernel demands
	   IRQF_ONESHOT to keep the line masked until it ends. The address of irq_calls is the cookie
	   that free_irq() must be given again. */
	return request_threaded_irq(irq, NULL, fx_thread,
				    IRQF_TRIGGER_RISING | IRQF_TRIGGER_FALLING |
					    (oneshot ? IRQF_ONESHOT : 0),
				    "fx", &irq_calls);
}

void fx_free_irq(unsigned int irq) { free_irq(irq, &irq_calls); }
int fx_irq_calls(void) { return irq_calls; }
int fx_irq_atomic(void) { return irq_atomic; }
int fx_gpio_request(unsigned int gpio) { return gpio_request(gpio, "fx"); }
void fx_gpio_free(unsigned int gpio) { gpio_free(gpio); }
int fx_gpio_input(unsigned int gpio) { return gpio_direction_input(gpio); }
int fx_gpio_output(unsigned int gpio, int v) { return gpio_direction_output(gpio, v); }
int fx_gpio_get(unsigned int gpio) { return gpio_get_value(gpio); }
int fx_gpio_to_irq(unsigned int gpio) { return gpio_to_irq(gpio); }
