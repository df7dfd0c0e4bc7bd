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
/* Fills the ring that holds freed blocks back, so each later kfree gives one block back. */
void kstub_alloc_quarantine_fill(void);
/* Live socket buffers (alloc_skb minus kfree_skb, the stand-in's own included). */
long kstub_skb_live(void);

/* printk: everything logged since the last clear, without the level prefixes. */
const char *kstub_printk_log(void);
int kstub_printk_count(const char *needle);
void kstub_printk_clear(void);
/*
 * While on, printk drops its lines unformatted and unrecorded: for fuzz
 * targets whose input can print without bound (a dump per command line),
 * where the formatting would cost more than the code under test.
 * KSTUB_PRINTK=1 in the environment keeps every line.
 */
void kstub_printk_discard(int on);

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

/*
 * Files modules open (filp_open): a path under prefix (repeated slashes
 * collapsed) is looked up under dir instead. 0, or -1 when all 4 maps are taken.
 */
int kstub_fs_map(const char *prefix, const char *dir);
void kstub_fs_unmap_all(void);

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

/*
 * Platform devices. new makes one (compatible may be NULL; with it the
 * device gets a device-tree node of its own holding the string); give it
 * memory and interrupt resources in order, and properties on its node,
 * then register: a matching driver probes it. add = new + register. Del
 * removes the driver from it (remove, then managed resources) and the device.
 */
struct kstub_pdev;
struct platform_device;
struct device_node;
struct kstub_pdev *kstub_platform_device_new(const char *name, const char *compatible);
int kstub_platform_add_mem(struct kstub_pdev *d, uint64_t start, uint64_t size, const char *name);
int kstub_platform_add_irq(struct kstub_pdev *d, unsigned int irq, const char *name);
struct device_node *kstub_platform_of_node(struct kstub_pdev *d);
int kstub_platform_device_register(struct kstub_pdev *d);
struct kstub_pdev *kstub_platform_device_add(const char *name, const char *compatible);
void kstub_platform_device_del(struct kstub_pdev *d);
int kstub_platform_probe_result(const struct kstub_pdev *d);	/* -ENODATA: not probed */
int kstub_platform_bound(const struct kstub_pdev *d);
struct platform_device *kstub_platform_device(struct kstub_pdev *d);
/* The bound driver's suspend and resume hooks (0 without a driver or hook). */
int kstub_platform_suspend(struct kstub_pdev *d);
int kstub_platform_resume(struct kstub_pdev *d);

/*
 * The device tree: nodes under the root (parent NULL) with properties,
 * u32 cells and strings stored as a flattened tree stores them. Del
 * removes a node with its children (a fault while a driver holds one).
 */
struct device_node *kstub_of_root(void);
struct device_node *kstub_of_node_add(struct device_node *parent, const char *name);
void kstub_of_node_del(struct device_node *np);
int kstub_of_set_prop(struct device_node *np, const char *name, const void *value, int length);
int kstub_of_set_u32(struct device_node *np, const char *name, uint32_t value);
int kstub_of_set_u32s(struct device_node *np, const char *name, const uint32_t *values, size_t n);
int kstub_of_set_string(struct device_node *np, const char *name, const char *value);
int kstub_of_del_prop(struct device_node *np, const char *name);
int kstub_of_node_refs(const struct device_node *np);	/* references drivers hold */
const char *kstub_of_full_name(const struct device_node *np);

/*
 * Page-allocator blocks still live (alloc_pages_exact minus
 * free_pages_exact). Blocks sit in a fake physical map from 36 GiB up;
 * phys_to_virt gives a device model's DMA the memory at [pa, pa + len)
 * when one live block holds all of it, else NULL.
 */
long kstub_pages_live(void);
void *kstub_phys_to_virt(uint64_t pa, size_t len);

/*
 * Register windows: size bytes of 32-bit registers at a fake physical
 * address, reached by drivers through ioremap and readl/writel. Without a
 * model a window is plain memory; a model's read callback gives what a
 * read returns, its write callback does what a write does (storing it
 * with kstub_regs_set or not at all). get/set touch the stored value
 * without the model or the log, for a model and a test's presets. The
 * callbacks run with the bus held (every access is serialised).
 */
struct kstub_regs;
typedef uint32_t (*kstub_reg_read_fn)(void *model, struct kstub_regs *regs, uint32_t offset);
typedef void (*kstub_reg_write_fn)(void *model, struct kstub_regs *regs, uint32_t offset,
				   uint32_t value);
struct kstub_regs *kstub_regs_create(const char *name, uint64_t phys, uint32_t size);
void kstub_regs_set_model(struct kstub_regs *r, kstub_reg_read_fn read, kstub_reg_write_fn write,
			  void *model);
void kstub_regs_destroy(struct kstub_regs *r);	/* a fault while mapped */
uint32_t kstub_regs_get(const struct kstub_regs *r, uint32_t offset);
void kstub_regs_set(struct kstub_regs *r, uint32_t offset, uint32_t value);
uint64_t kstub_regs_phys(const struct kstub_regs *r);
uint32_t kstub_regs_size(const struct kstub_regs *r);
const char *kstub_regs_name(const struct kstub_regs *r);
int kstub_regs_mapped(const struct kstub_regs *r);
/*
 * The access log of every window, in order: the first cap entries (the
 * log keeps 65536 after a clear) and the number logged; accesses counts
 * all of them, past the cap too.
 */
struct kstub_mmio_access {
	const struct kstub_regs *regs;
	uint32_t offset;
	uint32_t value;
	int write;
};
size_t kstub_mmio_log(struct kstub_mmio_access *out, size_t cap);
void kstub_mmio_log_clear(void);
unsigned long kstub_mmio_accesses(void);

/*
 * The poll clock: with a step, every read of the monotonic clock by
 * module code (ktime_get and friends) moves it on by step ns, so a
 * busy-wait time-out ends; 0 turns it off.
 */
void kstub_set_clock_step_ns(int64_t ns);

/*
 * Clocks by name for clk_get(). add: 0, or -1 for a taken name. The
 * readers give -1 for a clock that is not there; parent "" for none. A
 * clock removed while in use faults.
 */
int kstub_clk_add(const char *name, unsigned long rate);
void kstub_clk_remove(const char *name);
long kstub_clk_rate(const char *name);
const char *kstub_clk_parent(const char *name);
int kstub_clk_phase(const char *name);
int kstub_clk_prepared(const char *name);
int kstub_clk_enabled(const char *name);
int kstub_clk_users(const char *name);	/* handles from clk_get() not put */

/*
 * The resource ledger: every acquire a driver must give back (I/O memory
 * ranges and mappings, interrupt lines, clock handles, prepares and
 * enables, device numbers, cdevs, classes, devices, /proc entries, page
 * blocks, device-tree node references, platform drivers), one line each
 * ("kind what"), oldest first. The text stays valid until the next call.
 */
long kstub_ledger_live(void);
const char *kstub_ledger_text(void);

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
/* Interrupt lines: requested now, and times a handler ran so far. */
int kstub_irq_requested(unsigned int irq);
unsigned long kstub_irq_fired(unsigned int irq);

/*
 * Level lines of device models: alloc gives a free line number (0 when
 * none is left); the model sets the level after each change of its status
 * AND enable. Handlers run at the next delivery point of a thread that
 * could take the interrupt (the end of a register access, interrupts or
 * the last mutex released, request_irq/enable_irq, kstub_irq_deliver).
 * Unhandled counts IRQ_NONE returns; storms counts the times the line was
 * still asserted after its handler returned (64 in a row mask it and fault).
 */
unsigned int kstub_irq_line_alloc(void);
void kstub_irq_line_free(unsigned int irq);
void kstub_irq_set_level(unsigned int irq, int asserted);
int kstub_irq_level(unsigned int irq);
int kstub_irq_deliver(void);	/* handler runs done now */
unsigned long kstub_irq_unhandled(unsigned int irq);
unsigned long kstub_irq_storms(unsigned int irq);
unsigned long kstub_irq_syncs(unsigned int irq);	/* synchronize_irq() calls */

#ifdef __cplusplus
}
#endif

#endif
