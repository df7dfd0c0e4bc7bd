// SPDX-License-Identifier: GPL-2.0
/*
 * The input-pin half: pins watched by threaded interrupt, or by the
 * "gpio_task" polling thread when they have none, each edge restarting a
 * debounce wait whose check reports GPIO_CHANGE_MSG.
 *
 * The checks run in timer context and send from there (kmsgbus's send
 * never sleeps). A pin whose chip sleeps to read (an expander on I2C or
 * SPI) cannot be read there: its check runs from a work item instead.
 */
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <linux/jiffies.h>
#include <linux/kthread.h>
#include <linux/list.h>
#include <linux/mutex.h>
#include <linux/printk.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/timer.h>
#include <linux/wait.h>
#include <linux/workqueue.h>

#include "gpio_internal.h"

#define GPIO_WATCH_SLOTS 8
#define GPIO_DEBOUNCE_MSEC 60
#define GPIO_POLL_MSEC 15

struct gpio_irq {
	u32 gpio;		/* 0 = free */
	u32 irq;		/* as gpio_to_irq() gave it, 0 = none */
	bool irq_requested;
	bool cansleep;
	int want;		/* level the pending check looks for */
	struct timer_list timer;
	struct work_struct work;
};

struct poll_node {
	struct list_head link;
	u32 gpio;
	u32 cur_level;
	u32 last_level;
};

static struct gpio_irq gpio_irqs[GPIO_WATCH_SLOTS];
static LIST_HEAD(poll_list);
static DEFINE_MUTEX(poll_lock);
static struct task_struct *poll_task;
static DECLARE_WAIT_QUEUE_HEAD(poll_wq);

static int read_level(const struct gpio_irq *s)
{
	return s->cansleep ? gpio_get_value_cansleep(s->gpio) : gpio_get_value(s->gpio);
}

/* A level that changed back during the wait is not reported. */
static void debounce_check(struct gpio_irq *s)
{
	int want = READ_ONCE(s->want);
	struct gpio_change change;

	if ((read_level(s) ? 1 : 0) != want)
		return;
	change.level = read_level(s) ? 1 : 0;
	change.gpio = (s32)s->gpio;
	msg_send(GPIO_CHANGE_MSG, &change, sizeof(change));
}

static void gpio_high_check(struct gpio_irq *s) { debounce_check(s); }
static void gpio_low_check(struct gpio_irq *s) { debounce_check(s); }

static void debounce_expired(struct timer_list *t)
{
	struct gpio_irq *s = from_timer(s, t, timer);

	if (s->cansleep)
		schedule_work(&s->work);
	else if (READ_ONCE(s->want))
		gpio_high_check(s);
	else
		gpio_low_check(s);
}

static void debounce_work(struct work_struct *w)
{
	debounce_check(container_of(w, struct gpio_irq, work));
}

static struct gpio_irq *slot_of(u32 gpio)
{
	int i;

	for (i = 0; i < GPIO_WATCH_SLOTS; i++)
		if (gpio_irqs[i].gpio == gpio)
			return &gpio_irqs[i];
	return NULL;
}

/* Every edge restarts the wait; the check that runs is the last edge's. */
static irqreturn_t gpio_level_handler(int irq, void *dev)
{
	struct gpio_irq *s = dev;
	int level;

	if (!s) {
		printk("Invalid gpio_irq.");
		return IRQ_NONE;
	}
	level = gpio_get_value_cansleep(s->gpio) ? 1 : 0;
	s = slot_of(s->gpio);
	if (!s)
		return IRQ_HANDLED;
	WRITE_ONCE(s->want, level);
	mod_timer(&s->timer, jiffies + msecs_to_jiffies(GPIO_DEBOUNCE_MSEC));
	return IRQ_HANDLED;
}

static int gpio_task_fn(void *unused)
{
	struct poll_node *n;

	while (!kthread_should_stop()) {
		wait_event_interruptible_timeout(poll_wq, kthread_should_stop(),
						 msecs_to_jiffies(GPIO_POLL_MSEC));
		if (kthread_should_stop())
			break;
		mutex_lock(&poll_lock);
		list_for_each_entry(n, &poll_list, link) {
			n->cur_level = gpio_get_value_cansleep(n->gpio) ? 1 : 0;
			if (n->cur_level != n->last_level)
				gpio_level_handler(0, slot_of(n->gpio));
			n->last_level = n->cur_level;
		}
		mutex_unlock(&poll_lock);
	}
	return 0;
}

static int add_polled_pin(u32 gpio)
{
	struct poll_node *n;
	struct task_struct *t;
	int ret = 0;

	mutex_lock(&poll_lock);
	list_for_each_entry(n, &poll_list, link) {
		if (n->gpio == gpio) {
			mutex_unlock(&poll_lock);
			return -1;
		}
	}
	n = kmalloc(sizeof(*n), GFP_KERNEL);
	if (!n) {
		mutex_unlock(&poll_lock);
		return -1;
	}
	n->gpio = gpio;
	n->cur_level = 1;
	n->last_level = 1;
	list_add(&n->link, &poll_list);
	if (!poll_task) {
		t = kthread_run(gpio_task_fn, NULL, "gpio_task");
		if (IS_ERR(t)) {
			printk("create gpio task failed\n");
			ret = -1;
		} else {
			poll_task = t;
		}
	}
	mutex_unlock(&poll_lock);
	return ret;
}

int init_gpio_irq(u32 gpio)
{
	struct gpio_irq *s = NULL;
	int i, ret, irq;

	for (i = 0; i < GPIO_WATCH_SLOTS; i++) {
		if (gpio_irqs[i].gpio == gpio)
			return 0;
		if (!s && !gpio_irqs[i].gpio && !gpio_irqs[i].irq)
			s = &gpio_irqs[i];
	}
	if (!s) {
		printk("%s[%d] run out of gpio_irq array memory\n", __func__, __LINE__);
		return 0;
	}
	ret = gpio_request(gpio, "");
	if (ret) {
		printk("%s[%d] gpio[%u] invalid %d\n", __func__, __LINE__, gpio, ret);
		return ret;
	}
	ret = gpio_direction_input(gpio);
	if (ret) {
		printk("Error to set gpio %d input direction\n", gpio);
		gpio_free(gpio);
		return ret;
	}
	/* The slot is complete before its interrupt can fire. */
	irq = gpio_to_irq(gpio);
	s->cansleep = gpio_cansleep(gpio);
	s->irq = (u32)irq;
	s->gpio = gpio;
	ret = irq > 0 ? request_threaded_irq(irq, NULL, gpio_level_handler,
					     IRQF_TRIGGER_RISING | IRQF_TRIGGER_FALLING |
						     IRQF_ONESHOT,
					     KBUILD_MODNAME, s)
		      : -EINVAL;
	if (!ret) {
		s->irq_requested = true;
		return 0;
	}
	if (irq == 0) {
		printk("invalid gpio\n");
		return 0;
	}
	printk("gpio not support irq\n");
	return add_polled_pin(gpio);
}

int gpio_watch_msg_cb(struct msgbus_handler *handler, void *payload, u32 len, u32 src)
{
	struct gpio_watch w;

	if (!payload || len < sizeof(w))
		return -1;
	memcpy(&w, payload, sizeof(w));
	return init_gpio_irq(w.gpio);
}

void gpio_watch_init(void)
{
	int i;

	memset(gpio_irqs, 0, sizeof(gpio_irqs));
	for (i = 0; i < GPIO_WATCH_SLOTS; i++) {
		timer_setup(&gpio_irqs[i].timer, debounce_expired, 0);
		INIT_WORK(&gpio_irqs[i].work, debounce_work);
	}
	poll_task = NULL;
}

void gpio_watch_exit(void)
{
	struct poll_node *n, *tmp;
	int i;

	if (poll_task)
		kthread_stop(poll_task);
	poll_task = NULL;
	mutex_lock(&poll_lock);
	list_for_each_entry_safe(n, tmp, &poll_list, link) {
		list_del(&n->link);
		kfree(n);
	}
	mutex_unlock(&poll_lock);
	for (i = 0; i < GPIO_WATCH_SLOTS; i++) {
		struct gpio_irq *s = &gpio_irqs[i];

		/* Waits for a running level handler, which may re-arm the timer. */
		if (s->irq_requested)
			free_irq(s->irq, s);
		del_timer_sync(&s->timer);
		cancel_work_sync(&s->work);
		if (s->gpio)
			gpio_free(s->gpio);
		memset(s, 0, offsetof(struct gpio_irq, timer));
	}
}
