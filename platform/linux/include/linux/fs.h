/*
 * Declares the file side of drivers: access modes, inode helpers, reading host files and reserving
 * character device numbers. The inline helpers lead from an open file to its inode and from there
 * to the major and minor numbers.
 */
#ifndef _LINUX_FS_H
#define _LINUX_FS_H
#include <linux/types.h>
#include <linux/kdev_t.h>
#include "kstub_abi.h"

/* Access modes are values, not separate bits: mask with O_ACCMODE and compare, since O_RDONLY is 0
   and no bit test can find it. */
#define O_ACCMODE 00000003
#define O_RDONLY 00000000
#define O_WRONLY 00000001
#define O_RDWR 00000002
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

static inline struct inode *file_inode(const struct file *f) { return f->f_inode; }
static inline loff_t i_size_read(const struct inode *inode) { return inode->i_size; }
static inline unsigned int iminor(const struct inode *inode) { return MINOR(inode->i_rdev); }
static inline unsigned int imajor(const struct inode *inode) { return MAJOR(inode->i_rdev); }

/* Files of the host's file system, for modules that read configuration. */
struct file *filp_open(const char *path, int flags, umode_t mode);
int filp_close(struct file *filp, void *id);
ssize_t kernel_read(struct file *file, void *buf, size_t count, loff_t *pos);

/* Character device numbers; seeking refused or ignored. */
int alloc_chrdev_region(dev_t *dev, unsigned int baseminor, unsigned int count, const char *name);
/* Here the caller picks the first number, while alloc_chrdev_region reports its choice through
   dev. */
int register_chrdev_region(dev_t from, unsigned int count, const char *name);
void unregister_chrdev_region(dev_t from, unsigned int count);
loff_t no_llseek(struct file *file, loff_t offset, int whence);
loff_t noop_llseek(struct file *file, loff_t offset, int whence);
int nonseekable_open(struct inode *inode, struct file *filp);
#endif
