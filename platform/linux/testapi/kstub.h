/*
 * What a host test of module code uses to drive the kernel stand-in: the
 * context tracker, faults (a sleeping call in atomic context, a lock taken
 * twice, a kernel warning), memory accounting and allocation failures, the
 * printk log, the clocks, module load and unload, and the user-space end of
 * netlink sockets. Plain C, for C and C++ tests; never seen by module code.
 */
#ifndef KSTUB_H
#define KSTUB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Faults. Without a handler a fault prints and aborts, so an unnoticed
 * sleeping call in atomic context cannot pass a test. A test that expects
 * one installs a handler; the count and the last text stay readable.
 */
typedef void (*kstub_fault_fn)(const char *what);
void kstub_set_fault_handler(kstub_fault_fn fn);
unsigned int kstub_fault_count(void);
const char *kstub_last_fault(void);
void kstub_clear_faults(void);

/*
 * Context of the calling thread. Enter softirq to run module code as a
 * timer callback would; the counters tell what the code left behind.
 */
void kstub_softirq_enter(void);
void kstub_softirq_exit(void);
void kstub_hardirq_enter(void);
void kstub_hardirq_exit(void);
int kstub_in_atomic(void);
int kstub_preempt_depth(void);	/* spinlocks held and preempt_disable() regions */
int kstub_bh_depth(void);	/* local_bh_disable() and _bh locks, softirq included */
int kstub_irq_depth(void);

/* Memory: live kmalloc blocks, and a failure injected into the nth next allocation (0 = next). */
long kstub_alloc_live(void);
void kstub_fail_alloc(long nth);
void kstub_fail_alloc_off(void);
/* Live socket buffers (alloc_skb minus kfree_skb, the stand-in's own included). */
long kstub_skb_live(void);

/* printk: everything logged since the last clear, without the level prefixes. */
const char *kstub_printk_log(void);
int kstub_printk_count(const char *needle);
void kstub_printk_clear(void);

/* Runs queued work items in the calling thread (process context); how many ran. */
int kstub_run_work(void);

/* Clocks: only tests move them. */
void kstub_set_real_time(int64_t seconds, long nanoseconds);
void kstub_advance_ns(int64_t ns);
int64_t kstub_monotonic_ns(void);

/* Modules linked into the test: 0 or the init result; unload runs the exit function. */
int kstub_module_load(const char *module);
void kstub_module_unload(const char *module);
/* Sets a module_param() variable before load: 0, or -1 for an unknown name or value. */
int kstub_param_set(const char *module, const char *name, const char *value);

/*
 * The user-space end of a netlink socket: opened on a protocol that a
 * kernel socket created (else -EPROTONOSUPPORT), bound to portid (0: a
 * port of the stand-in's choosing, as autobind) and to a group mask. A
 * non-root peer may join groups and send to them only as the protocol's
 * NL_CFG_F_NONROOT_RECV/SEND flags allow (-EPERM otherwise).
 */
struct kstub_nl_peer;
struct kstub_nl_peer *kstub_nl_open(int protocol, uint32_t portid, uint32_t groups, int nonroot,
				    int *error);
void kstub_nl_close(struct kstub_nl_peer *peer);
uint32_t kstub_nl_portid(const struct kstub_nl_peer *peer);
/*
 * sendto: to port dst (0: the kernel socket, whose input runs in this call)
 * and/or the group mask. The datagram length, or -errno.
 */
int kstub_nl_send(struct kstub_nl_peer *peer, uint32_t dst_port, uint32_t dst_groups,
		  const void *datagram, size_t len);
/*
 * Non-blocking recvfrom: the datagram's full length (copying at most cap
 * bytes), the source port and group (0 for unicasts), or -EAGAIN.
 */
int kstub_nl_recv(struct kstub_nl_peer *peer, void *buf, size_t cap, uint32_t *src_port,
		  uint32_t *group);
/* Receive queue limit in bytes (a queue above it is full) and bytes queued. */
void kstub_nl_set_rcvbuf(struct kstub_nl_peer *peer, size_t bytes);
size_t kstub_nl_queued(const struct kstub_nl_peer *peer);
/* 1 while a kernel socket of the protocol exists. */
int kstub_nl_protocol_exists(int protocol);

/*
 * Sleeping: waiters block until a wake-up or until the virtual clock
 * passes their deadline. kstub_wait_sleepers() blocks (real time, bounded)
 * until n threads sleep, so a test can act at a known point of another
 * thread's wait. With auto-advance a timed sleep that nobody wakes moves
 * the clock to its own deadline (for single-threaded tests).
 */
int kstub_sleepers(void);
int kstub_wait_sleepers(int n);	/* 0, or -1 when they never came */
/* Times any thread began to sleep; waits until n sleep and count was reached. */
long kstub_sleep_count(void);
int kstub_wait_sleeping(int n, long count);
void kstub_set_autoadvance(int on);
int kstub_kthreads_live(void);
struct task_struct;
long kstub_task_nice(const struct task_struct *t);

/* Named failure points: the nth next call (0 = next) of the named function fails. */
int kstub_fail_call(const char *name, long nth);
void kstub_fail_calls_off(void);

/*
 * User copies: the nth next one fails (-1 = off), and an address whose
 * 4096 bytes fault (the 4096 bytes before it are readable user memory, for
 * copies that fault half-way). kstub_user_copies() counts every copy made.
 */
void kstub_user_fail_after(long nth);
void *kstub_user_bad_ptr(void);
long kstub_user_copies(void);

/* Character devices: the registry, and "/dev/<name>" as a process uses it. */
int kstub_chrdev_regions(void);
int kstub_cdevs(void);
int kstub_class_exists(const char *name);
int kstub_device_exists(const char *name);
struct kstub_file;
struct kstub_file *kstub_dev_open(const char *name, int *error);
long kstub_dev_ioctl(struct kstub_file *f, unsigned int cmd, void *arg);
long long kstub_dev_llseek(struct kstub_file *f, long long offset, int whence);
void kstub_dev_close(struct kstub_file *f);

/* /proc by path ("medial/vendor/eis/cmd"): write and read as a process does. */
int kstub_proc_exists(const char *path);
int kstub_proc_entries(void);
long kstub_proc_write(const char *path, const void *buf, unsigned long len);
long kstub_proc_read(const char *path, char *buf, unsigned long cap);
/* Permission bits of an entry (the kernel's 0444 when created with none), -ENOENT. */
int kstub_proc_mode(const char *path);
/* An entry held open for ioctls; NULL with *error set when it cannot be opened. */
struct kstub_proc_file;
struct kstub_proc_file *kstub_proc_open(const char *path, int *error);
long kstub_proc_ioctl(struct kstub_proc_file *f, unsigned int cmd, unsigned long arg);
void kstub_proc_close(struct kstub_proc_file *f);

/* Platform devices: added (compatible may be NULL) and probed by a registered driver. */
struct kstub_pdev;
struct platform_device;
struct kstub_pdev *kstub_platform_device_add(const char *name, const char *compatible);
void kstub_platform_device_del(struct kstub_pdev *d);
int kstub_platform_probe_result(const struct kstub_pdev *d);	/* -ENODATA: not probed */
int kstub_platform_bound(const struct kstub_pdev *d);
struct platform_device *kstub_platform_device(struct kstub_pdev *d);

/* Page-allocator blocks still live (alloc_pages_exact minus free_pages_exact). */
long kstub_pages_live(void);

/*
 * The tick rate behind jiffies and msecs_to_jiffies: 250 (Debian's) until
 * a test sets another; 0, or -1 while timers are armed or threads sleep.
 */
int kstub_hz(void);
int kstub_set_hz(int hz);

/*
 * Timers on the virtual jiffies (kstub_hz() per second): advance moves the clock
 * one jiffy at a time and after each runs every due timer in softirq
 * context on this thread; run only runs those already due. Both return
 * how many callbacks ran. Moving the clock otherwise runs no timer.
 */
int kstub_timers_advance(unsigned long ticks);
int kstub_timers_run(void);
int kstub_timers_pending(void);

/*
 * GPIO chips at fixed bases (numbers below 512). KSTUB_GPIO_IRQ: every
 * line has an interrupt (kstub_gpio_irq) that fires on the edges of the
 * input level set here; KSTUB_GPIO_IRQ_ZERO: the interrupt lookup yields
 * 0; neither: it fails with -ENXIO. KSTUB_GPIO_SLEEPS: access may sleep.
 * add: 0, or -1 for an overlap. Level, requested and output: -1 without a
 * chip. reads counts the value reads of a line.
 */
#define KSTUB_GPIO_IRQ 0x1
#define KSTUB_GPIO_IRQ_ZERO 0x2
#define KSTUB_GPIO_SLEEPS 0x4
int kstub_gpio_chip_add(unsigned int base, unsigned int ngpio, unsigned int flags);
void kstub_gpio_chip_remove(unsigned int base);
void kstub_gpio_set_input(unsigned int gpio, int level);
int kstub_gpio_level(unsigned int gpio);
int kstub_gpio_requested(unsigned int gpio);
int kstub_gpio_is_output(unsigned int gpio);
unsigned long kstub_gpio_reads(unsigned int gpio);
int kstub_gpio_irq(unsigned int gpio);
/* Interrupt lines: requested now, and edges that reached a handler so far. */
int kstub_irq_requested(unsigned int irq);
unsigned long kstub_irq_fired(unsigned int irq);

#ifdef __cplusplus
}
#endif

#endif
