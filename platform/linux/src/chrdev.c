/*
 * Character device numbers, cdevs, classes and their devices, and the
 * user-space end of a device node: a test opens "/dev/<name>" by the name
 * device_create() gave it and calls the driver's file operations as the
 * VFS would. Duplicate class names are refused with -EEXIST, as sysfs does.
 */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define KSTUB_REGIONS 16
#define KSTUB_CDEVS 16
#define KSTUB_CLASSES 16
#define KSTUB_DEVICES 16
/* The major number sits above these 20 bits and the minor below them. */
#define MINORBITS 20
#define ENOMEM 12
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define EINVAL 22
#define ENXIO 6
#define ESPIPE 29

/* The address of a slot is the handle that drivers hold, so a destroyed class's handle may later
   name another class. */
struct class {
	char name[64];
	int used;
};

/* Guards the four tables and next_major. It is not recursive, and the driver's file operations are
   called without it, so they may call back into the functions here. */
static pthread_mutex_t dev_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
	unsigned int first, count;
	char name[64];
	int used;
} regions[KSTUB_REGIONS];
/* Holds the drivers' own pointers, not copies, so a cdev has to stay in memory until cdev_del(). */
static struct cdev *cdevs[KSTUB_CDEVS];
static struct class classes[KSTUB_CLASSES];
static struct {
	struct class *cls;
	unsigned int devt;
	char name[64];
	struct device dev;
	int used;
} devices[KSTUB_DEVICES];
/* Dynamic majors count down from 511, and releasing a region does not give its major back. */
static unsigned int next_major = 511;

int alloc_chrdev_region(unsigned int *dev, unsigned int baseminor, unsigned int count,
			const char *name)
{
	/* Stays -EBUSY when the loop finds no free slot. */
	int i, ret = -EBUSY;

	if (kstub_failpoint("alloc_chrdev_region"))
		return -EBUSY;
	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_REGIONS; i++) {
		if (!regions[i].used) {
			regions[i].used = 1;
			/* The first call with baseminor 0 gives 511 << 20 = 535822336. A baseminor of 1 << 20
			   or more would spill into the major bits. */
			regions[i].first = (next_major-- << MINORBITS) | baseminor;
			regions[i].count = count;
			snprintf(regions[i].name, sizeof(regions[i].name), "%s", name);
			*dev = regions[i].first;
			ret = 0;
			break;
		}
	}
	pthread_mutex_unlock(&dev_lock);
	if (!ret)
		kstub_ledger_add("chrdev_region", *dev, "%s", name);
	return ret;
}

int register_chrdev_region(unsigned int from, unsigned int count, const char *name)
{
	int i, ret = -EBUSY;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_REGIONS; i++) {
		if (regions[i].used && regions[i].first == from)
			break;
		if (!regions[i].used) {
			regions[i].used = 1;
			regions[i].first = from;
			regions[i].count = count;
			snprintf(regions[i].name, sizeof(regions[i].name), "%s", name);
			ret = 0;
			break;
		}
	}
	pthread_mutex_unlock(&dev_lock);
	if (!ret)
		kstub_ledger_add("chrdev_region", from, "%s", name);
	return ret;
}

void unregister_chrdev_region(unsigned int from, unsigned int count)
{
	int i;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_REGIONS; i++) {
		/* Start and count both have to match the registration; releasing part of a region ends in
		   the fault below. */
		if (regions[i].used && regions[i].first == from && regions[i].count == count) {
			regions[i].used = 0;
			pthread_mutex_unlock(&dev_lock);
			kstub_ledger_del("chrdev_region", from);
			return;
		}
	}
	pthread_mutex_unlock(&dev_lock);
	kstub_fault("unregister_chrdev_region() of a region not registered");
}

/* The used flags are 0 or 1, so their sum is the number of regions still held. */
int kstub_chrdev_regions(void)
{
	int i, n = 0;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_REGIONS; i++)
		n += regions[i].used;
	pthread_mutex_unlock(&dev_lock);
	return n;
}

void cdev_init(struct cdev *cdev, const struct file_operations *fops)
{
	/* Wipes the whole record, so a driver sets cdev->owner after this call, and cdev_add() has to
	   follow it. */
	memset(cdev, 0, sizeof(*cdev));
	cdev->ops = fops;
}

int cdev_add(struct cdev *cdev, unsigned int dev, unsigned int count)
{
	int i;

	if (kstub_failpoint("cdev_add"))
		return -ENOMEM;
	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_CDEVS; i++) {
		if (!cdevs[i]) {
			cdevs[i] = cdev;
			cdev->dev = dev;
			cdev->count = count;
			cdev->added = 1;
			pthread_mutex_unlock(&dev_lock);
			/* The ledger key is the cdev's address; the text is major:minor, so 535822337 reads
			   "511:1". */
			kstub_ledger_add("cdev", (uint64_t)(uintptr_t)cdev, "%u:%u", dev >> MINORBITS,
					 dev & ((1u << MINORBITS) - 1));
			return 0;
		}
	}
	pthread_mutex_unlock(&dev_lock);
	return -ENOMEM;
}

/* A cdev that is in no slot is passed over without a fault, and the ledger is touched only when a
   slot held it. */
void cdev_del(struct cdev *cdev)
{
	int i, found = 0;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_CDEVS; i++) {
		if (cdevs[i] == cdev) {
			cdevs[i] = NULL;
			found = 1;
		}
	}
	cdev->added = 0;
	pthread_mutex_unlock(&dev_lock);
	if (found)
		kstub_ledger_del("cdev", (uint64_t)(uintptr_t)cdev);
}

int kstub_cdevs(void)
{
	int i, n = 0;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_CDEVS; i++)
		n += cdevs[i] != NULL;
	pthread_mutex_unlock(&dev_lock);
	return n;
}

/* Failures come back as error pointers, not NULL: a duplicate name yields -17 cast to a pointer,
   so callers have to test for the error range. */
struct class *kstub_class_create(const char *name)
{
	struct class *free_slot = NULL;
	int i;

	if (kstub_failpoint("class_create"))
		return (struct class *)(long)-ENOMEM;
	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_CLASSES; i++) {
		if (classes[i].used && !strcmp(classes[i].name, name)) {
			pthread_mutex_unlock(&dev_lock);
			return (struct class *)(long)-EEXIST;
		}
		/* The first free slot is only remembered, because a duplicate name may still sit further
		   on. */
		if (!classes[i].used && !free_slot)
			free_slot = &classes[i];
	}
	if (free_slot) {
		free_slot->used = 1;
		snprintf(free_slot->name, sizeof(free_slot->name), "%s", name);
	}
	pthread_mutex_unlock(&dev_lock);
	if (free_slot)
		kstub_ledger_add("class", (uint64_t)(uintptr_t)free_slot, "%s", name);
	return free_slot ? free_slot : (struct class *)(long)-ENOMEM;
}

void class_destroy(struct class *cls)
{
	int i;

	/* Error pointers occupy the top 4095 addresses. Ignoring them and NULL lets cleanup code pass
	   on the result of a failed create. */
	if (!cls || (unsigned long)cls >= (unsigned long)-4095)
		return;
	pthread_mutex_lock(&dev_lock);
	/* Devices have to be destroyed before their class; one still in it is a fault. */
	for (i = 0; i < KSTUB_DEVICES; i++)
		if (devices[i].used && devices[i].cls == cls)
			kstub_fault("class %s destroyed with device %s in it", cls->name, devices[i].name);
	cls->used = 0;
	pthread_mutex_unlock(&dev_lock);
	kstub_ledger_del("class", (uint64_t)(uintptr_t)cls);
}

int kstub_class_exists(const char *name)
{
	int i, found = 0;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_CLASSES; i++)
		found |= classes[i].used && !strcmp(classes[i].name, name);
	pthread_mutex_unlock(&dev_lock);
	return found;
}

struct device *device_create(struct class *cls, struct device *parent, unsigned int devt,
			     void *drvdata, const char *fmt, ...)
{
	char name[64];
	va_list ap;
	int i;

	(void)parent;
	if (kstub_failpoint("device_create"))
		return (struct device *)(long)-ENOMEM;
	va_start(ap, fmt);
	/* The buffer is as long as the slot's name field, so the duplicate check compares names cut at
	   the same length. */
	vsnprintf(name, sizeof(name), fmt, ap);
	va_end(ap);
	pthread_mutex_lock(&dev_lock);
	/* The whole table is searched before a slot is taken, since a duplicate may sit behind a free
	   slot. */
	for (i = 0; i < KSTUB_DEVICES; i++) {
		if (devices[i].used && !strcmp(devices[i].name, name)) {
			pthread_mutex_unlock(&dev_lock);
			return (struct device *)(long)-EEXIST;
		}
	}
	for (i = 0; i < KSTUB_DEVICES; i++) {
		if (!devices[i].used) {
			devices[i].used = 1;
			devices[i].cls = cls;
			devices[i].devt = devt;
			snprintf(devices[i].name, sizeof(devices[i].name), "%s", name);
			/* A reused slot still holds the previous device's record, so it is cleared before
			   driver_data is set. */
			memset(&devices[i].dev, 0, sizeof(devices[i].dev));
			devices[i].dev.driver_data = drvdata;
			pthread_mutex_unlock(&dev_lock);
			/* The key is the slot's address, not that of the returned dev member; device_destroy()
			   uses the same key. */
			kstub_ledger_add("device", (uint64_t)(uintptr_t)&devices[i], "%s", name);
			return &devices[i].dev;
		}
	}
	pthread_mutex_unlock(&dev_lock);
	return (struct device *)(long)-ENOMEM;
}

/* Releases each slot that matches both class and number, and does nothing when none does. */
void device_destroy(struct class *cls, unsigned int devt)
{
	int i;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_DEVICES; i++) {
		if (devices[i].used && devices[i].cls == cls && devices[i].devt == devt) {
			devices[i].used = 0;
			kstub_ledger_del("device", (uint64_t)(uintptr_t)&devices[i]);
		}
	}
	pthread_mutex_unlock(&dev_lock);
}

int kstub_device_exists(const char *name)
{
	int i, found = 0;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_DEVICES; i++)
		found |= devices[i].used && !strcmp(devices[i].name, name);
	pthread_mutex_unlock(&dev_lock);
	return found;
}

long long no_llseek(struct file *file, long long offset, int whence)
{
	(void)file;
	(void)offset;
	(void)whence;
	return -ESPIPE;
}

/* Reports the current position without moving it, so the seek succeeds where no_llseek() refuses
   it. */
long long noop_llseek(struct file *file, long long offset, int whence)
{
	(void)offset;
	(void)whence;
	return file->f_pos;
}

int nonseekable_open(struct inode *inode, struct file *filp)
{
	(void)inode;
	(void)filp;
	return 0;
}

/* The user-space end: open, ioctl, seek and close on "/dev/<name>". */
struct kstub_file {
	/* Both records share one allocation and f_inode points into it, so a single free() releases
	   them and the struct must not be copied by value. */
	struct inode inode;
	struct file file;
};

/* Goes from name to device number, from there to the cdev covering that number, and then to the
   driver's open. On NULL, *error tells the cases apart: -ENODEV for an unknown name, -ENXIO for a
   device without a cdev, otherwise the driver's own code. */
struct kstub_file *kstub_dev_open(const char *name, int *error)
{
	struct kstub_file *f;
	struct cdev *cd = NULL;
	unsigned int devt = 0;
	int i, found = 0, ret;

	pthread_mutex_lock(&dev_lock);
	for (i = 0; i < KSTUB_DEVICES; i++) {
		if (devices[i].used && !strcmp(devices[i].name, name)) {
			devt = devices[i].devt;
			found = 1;
		}
	}
	for (i = 0; found && i < KSTUB_CDEVS; i++) {
		/* The range is half open: a cdev added at minor 0 with count 4 serves minors 0 to 3. */
		if (cdevs[i] && devt >= cdevs[i]->dev && devt < cdevs[i]->dev + cdevs[i]->count)
			cd = cdevs[i];
	}
	pthread_mutex_unlock(&dev_lock);
	if (!cd) {
		*error = found ? -ENXIO : -ENODEV;
		return NULL;
	}
	f = calloc(1, sizeof(*f));
	f->inode.i_rdev = devt;
	/* Lets the driver's open reach its own structure through the embedded cdev. */
	f->inode.i_cdev = cd;
	f->inode.i_mode = 0020000;	/* S_IFCHR */
	f->file.f_inode = &f->inode;
	/* Later calls go through this pointer and do not look up the cdev again. */
	f->file.f_op = cd->ops;
	f->file.host_fd = -1;
	/* A driver without an open operation accepts every open. */
	ret = cd->ops->open ? cd->ops->open(&f->inode, &f->file) : 0;
	if (ret) {
		/* A failed open is not followed by release, so the driver has to undo its own partial
		   work. */
		free(f);
		*error = ret;
		return NULL;
	}
	*error = 0;
	return f;
}

long kstub_dev_ioctl(struct kstub_file *f, unsigned int cmd, void *arg)
{
	if (!f->file.f_op->unlocked_ioctl)
		return -25;	/* -ENOTTY */
	/* The pointer travels as an unsigned long, the type in which ioctl handlers take their
	   argument. */
	return f->file.f_op->unlocked_ioctl(&f->file, cmd, (unsigned long)arg);
}

long long kstub_dev_llseek(struct kstub_file *f, long long offset, int whence)
{
	if (!f->file.f_op->llseek)
		return f->file.f_pos = offset;	/* the VFS default for drivers without one */
	return f->file.f_op->llseek(&f->file, offset, whence);
}

/* The result of release is ignored and the handle is freed either way, so f must not be used
   afterwards. */
void kstub_dev_close(struct kstub_file *f)
{
	if (f->file.f_op->release)
		f->file.f_op->release(&f->inode, &f->file);
	free(f);
}
