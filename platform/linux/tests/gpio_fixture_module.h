// What gpio_fixture_module.c offers the stand-in's own tests.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Lets C++ tests steer module-side timer, GPIO and interrupt calls through plain C functions. The
// enum picks what a timer does after logging its id, and only FX_READ_CANSLEEP uses the gpio
// passed to fx_timer_arm.
enum { FX_NOTHING, FX_REARM, FX_DEL_SELF, FX_READ_CANSLEEP };
// The id selects a slot from 0 to 3; delay counts jiffies from now.
void fx_timer_arm(int id, unsigned long delay, int action, unsigned int gpio);
// Returns 1 if the timer was still pending, 0 if not.
int fx_timer_del_sync(int id);
int fx_fired(int *ids, int cap);	/* ids in firing order; clears them */
int fx_softirq_seen(void);
int fx_request_irq(unsigned int irq, int oneshot);
void fx_free_irq(unsigned int irq);
int fx_irq_calls(void);
int fx_irq_atomic(void);
int fx_gpio_request(unsigned int gpio);
void fx_gpio_free(unsigned int gpio);
int fx_gpio_input(unsigned int gpio);
int fx_gpio_output(unsigned int gpio, int v);
int fx_gpio_get(unsigned int gpio);
int fx_gpio_to_irq(unsigned int gpio);

#ifdef __cplusplus
}
#endif
