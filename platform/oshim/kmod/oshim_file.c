// SPDX-License-Identifier: GPL-2.0
/*
 * Read-only kernel file access. Handles are small positive numbers into a
 * table, so a caller's "-1 is failure" test never meets a kernel pointer
 * that looks negative.
 */
#include <linux/kernel.h>
#include <linux/fs.h>
#include <linux/err.h>
#include <linux/mutex.h>
#include <linux/export.h>

#include "oshim.h"
#include "oshim_int.h"

// Open files sit in a fixed table under one mutex, and a null filp marks a free slot. Opening puts
// the file in the first free slot, reads advance the position kept beside it, and closing empties
// the slot before letting the file go. Lookups by handle are made with the mutex held, so a slot
// cannot be emptied while a read or stat is using it.
#define OSHIM_FILES	16

struct vos_file {
	struct file *filp;
	loff_t pos;
};

static DEFINE_MUTEX(file_lock);
static struct vos_file files[OSHIM_FILES];

int vos_file_open(const char *path, int flags, int mode)
{
	struct file *filp;
	int i;

	if (!path || (flags & O_ACCMODE) != O_RDONLY)
		return -1;
	filp = filp_open(path, O_RDONLY, mode);
	if (IS_ERR(filp))
		return -1;
	mutex_lock(&file_lock);
	for (i = 0; i < OSHIM_FILES; i++) {
		if (!files[i].filp) {
			files[i].filp = filp;
			files[i].pos = 0;
			mutex_unlock(&file_lock);
			return i + 1;
		}
	}
	mutex_unlock(&file_lock);
	// The table is full, so nothing owns the file just opened; without this close it would leak.
	filp_close(filp, NULL);
	return -1;
}
EXPORT_SYMBOL(vos_file_open);

// The caller must hold file_lock, because the result points into the shared table.
static struct vos_file *file_of(int handle)
{
	if (handle < 1 || handle > OSHIM_FILES || !files[handle - 1].filp)
		return NULL;
	return &files[handle - 1];
}

int vos_file_fstat(int handle, struct vos_stat *st)
{
	struct vos_file *f;
	int ret = VOS_E_SYS;

	mutex_lock(&file_lock);
	f = file_of(handle);
	if (f && st) {
		struct inode *inode = file_inode(f->filp);

		st->st_mode = inode->i_mode;
		st->st_size = i_size_read(inode);
		ret = VOS_E_OK;
	}
	mutex_unlock(&file_lock);
	return ret;
}
EXPORT_SYMBOL(vos_file_fstat);

int vos_file_read(int handle, void *buf, u32 count)
{
	struct vos_file *f;
	ssize_t n = VOS_E_SYS;

	if (!buf)
		return VOS_E_SYS;
	// The byte count goes back as an int, so a longer request is cut to keep the result from
	// turning negative.
	count = min_t(u32, count, INT_MAX);
	mutex_lock(&file_lock);
	f = file_of(handle);
	if (f)
		n = kernel_read(f->filp, buf, count, &f->pos);
	mutex_unlock(&file_lock);
	return (int)n;
}
EXPORT_SYMBOL(vos_file_read);

int vos_file_close(int handle)
{
	struct vos_file *f;
	struct file *filp = NULL;

	mutex_lock(&file_lock);
	f = file_of(handle);
	if (f) {
		filp = f->filp;
		f->filp = NULL;
	}
	mutex_unlock(&file_lock);
	if (!filp)
		return VOS_E_SYS;
	filp_close(filp, NULL);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_file_close);

int oshim_files_close_all(void)
{
	int i, n = 0;

	// Closing an empty slot returns VOS_E_SYS and adds 0, so only files really left open are
	// counted.
	for (i = 1; i <= OSHIM_FILES; i++)
		n += vos_file_close(i) == VOS_E_OK;
	return n;
}
