/*
 * Records that both sides of the kernel stand-in see: module code compiled
 * against the fake <linux/...> tree and the stand-in's implementation files
 * compiled against the C library. Only builtin types, no includes, so that
 * neither side drags the other's headers in.
 */
#ifndef KSTUB_ABI_H
#define KSTUB_ABI_H

/*
 * A sleeping or spinning lock. The storage holds a pthread mutex (all
 * zero bytes is an unlocked one), so that DEFINE_MUTEX and friends can
 * initialise statically; owner lets the stand-in catch a thread that takes
 * a lock it already holds, which in the kernel is a silent self-deadlock.
 */
struct kstub_lock {
	unsigned long long storage[8];
	unsigned long owner;
	const char *name;
};

/* Netlink control block of a buffer (the part of it our modules read). */
struct netlink_skb_parms {
	unsigned int portid;
	unsigned int dst_group;
	unsigned int flags;
	void *sk;
};

struct sk_buff {
	unsigned char *head;
	unsigned char *data;
	unsigned int len;	/* bytes of data */
	unsigned int size;	/* bytes allocated behind head */
	union {
		char cb[48];
		struct netlink_skb_parms nl;
	};
};

struct netlink_kernel_cfg {
	unsigned int groups;
	unsigned int flags;
	void (*input)(struct sk_buff *skb);
	void *cb_mutex;
	void *bind;
	void *unbind;
	void *compare;
};

struct mutex {
	struct kstub_lock l;
};

typedef struct spinlock {
	struct kstub_lock l;
} spinlock_t;

/* A work item; the stand-in runs queued items when a test says so. */
struct work_struct {
	void (*func)(struct work_struct *work);
	struct work_struct *next;
	int pending;
};

/*
 * The kernel's broken-down time: struct tm of <linux/time.h> for module
 * code, struct kstub_tm for the stand-in, which sees the C library's tm.
 */
#define KSTUB_TM_FIELDS \
	int tm_sec; \
	int tm_min; \
	int tm_hour; \
	int tm_mday; \
	int tm_mon; \
	long tm_year; \
	int tm_wday; \
	int tm_yday;
struct kstub_tm {
	KSTUB_TM_FIELDS
};

/* Module parameter kinds and the record module_param() registers. */
enum kstub_param_kind {
	KSTUB_PARAM_INT, KSTUB_PARAM_UINT, KSTUB_PARAM_BOOL, KSTUB_PARAM_CHARP, KSTUB_PARAM_USHORT
};
struct kstub_param {
	const char *module;
	const char *name;
	enum kstub_param_kind kind;
	void *value;
};

/* Registered by module_init()/module_exit() of every module in the binary. */
void kstub_register_init(const char *module, int (*fn)(void));
void kstub_register_exit(const char *module, void (*fn)(void));
void kstub_register_param(const struct kstub_param *param);

struct module;

/* Sleeping primitives: all waiters of the stand-in share one scheduler. */
struct semaphore {
	int count;
};

struct completion {
	unsigned int done;
};

typedef struct wait_queue_head {
	int unused;
} wait_queue_head_t;

/* Files, inodes and character devices, as far as module code reads them. */
struct file_operations;
struct cdev {
	const struct file_operations *ops;
	struct module *owner;
	unsigned int dev;
	unsigned int count;
	int added;
};

struct inode {
	unsigned int i_mode;
	long long i_size;
	unsigned int i_rdev;
	struct cdev *i_cdev;
	void *i_private;	/* procfs: the entry's data */
};

struct file {
	struct inode *f_inode;
	const struct file_operations *f_op;
	void *private_data;
	long long f_pos;
	unsigned int f_flags;
	int host_fd;		/* filp_open(): the C library's descriptor */
};

struct file_operations {
	struct module *owner;
	long long (*llseek)(struct file *, long long, int);
	__PTRDIFF_TYPE__ (*read)(struct file *, char *, __SIZE_TYPE__, long long *);
	__PTRDIFF_TYPE__ (*write)(struct file *, const char *, __SIZE_TYPE__, long long *);
	unsigned int (*poll)(struct file *, void *);
	long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
	long (*compat_ioctl)(struct file *, unsigned int, unsigned long);
	int (*mmap)(struct file *, void *);
	int (*open)(struct inode *, struct file *);
	int (*release)(struct inode *, struct file *);
};

struct proc_ops {
	int (*proc_open)(struct inode *, struct file *);
	__PTRDIFF_TYPE__ (*proc_read)(struct file *, char *, __SIZE_TYPE__, long long *);
	__PTRDIFF_TYPE__ (*proc_write)(struct file *, const char *, __SIZE_TYPE__, long long *);
	long long (*proc_lseek)(struct file *, long long, int);
	int (*proc_release)(struct inode *, struct file *);
	long (*proc_ioctl)(struct file *, unsigned int, unsigned long);
};

struct seq_file {
	char *buf;
	__SIZE_TYPE__ size;
	__SIZE_TYPE__ count;
	int filled;
	int (*show)(struct seq_file *, void *);
	void *private;
};

/* A device-tree node: the tree itself lives in the stand-in (of.c). */
struct device_node {
	const char *name;
	const char *full_name;
	struct device_node *parent;
	void *kstub;
};

/* Devices and platform drivers. */
struct device_driver;
struct device {
	struct device_driver *driver;	/* bound driver, or 0 */
	void *driver_data;
	const char *compatible;	/* the "compatible" property, or 0 */
	struct device_node *of_node;
	void *devres;		/* managed resources, released after remove */
	void *kstub;
};

/* A bus address range or an interrupt number of a device. */
typedef unsigned long long resource_size_t;
struct resource {
	resource_size_t start;
	resource_size_t end;
	const char *name;
	unsigned long flags;
	void *kstub;
};

struct of_device_id {
	char name[32];
	char type[32];
	char compatible[128];
	const void *data;
};

struct device_driver {
	const char *name;
	struct module *owner;
	const struct of_device_id *of_match_table;
};

struct platform_device {
	const char *name;
	int id;
	struct device dev;
	unsigned int num_resources;
	struct resource *resource;
};

typedef struct pm_message {
	int event;
} pm_message_t;

struct platform_driver {
	int (*probe)(struct platform_device *);
	int (*remove)(struct platform_device *);
	int (*suspend)(struct platform_device *, pm_message_t state);
	int (*resume)(struct platform_device *);
	struct device_driver driver;
};

/*
 * A kernel timer. The stand-in keeps pending timers on its own list and
 * runs them when a test moves the jiffies (kstub_timers_advance); magic
 * tells a timer that timer_setup() prepared from a stray one.
 */
struct timer_list {
	struct timer_list *kstub_next;
	unsigned long expires;
	void (*function)(struct timer_list *timer);
	unsigned int flags;
	int kstub_pending;
	unsigned int kstub_magic;
};
#endif
