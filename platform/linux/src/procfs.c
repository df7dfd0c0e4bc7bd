/*
 * A /proc tree and seq_file. As in the kernel, a path naming a missing
 * directory is a warning (the kernel's WARN in its name lookup), a name
 * that exists already is refused, and proc_remove() takes a directory with
 * everything under it. A test reads and writes entries by path the way a
 * process does: open, read or write, release.
 */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

/* Keeps one in-memory tree of entries and drives their callbacks in place of a process. Creation,
   removal by name and queries all split a path with walk() and child_find() under proc_lock.
   Reads, writes and held-open files start in proc_open_path(), which sets up an inode and file and
   calls proc_open; after a successful open, proc_release ends the use. An entry whose proc_open
   calls single_open() gets a seq_file in private_data, which seq_read() fills and serves and
   single_release() frees. */
unsigned long copy_to_user(void *to, const void *from, unsigned long n);
void kstub_warn(const char *file, int line, const char *cond);

#define ENOENT 2
#define ENOMEM 12
#define EINVAL 22

/* Siblings form a singly linked list that starts at the parent's child pointer, newest first. A
   directory made by proc_mkdir() has no ops. */
struct proc_dir_entry {
	char name[64];
	int is_dir;
	unsigned short mode;	/* permission bits */
	const struct proc_ops *ops;
	void *data;
	struct proc_dir_entry *parent, *child, *next;
};

/* Guards the links of the tree and proc_entries. child_find(), walk(), lookup() and free_tree()
   take no lock themselves, so their callers must hold it. */
static pthread_mutex_t proc_lock = PTHREAD_MUTEX_INITIALIZER;
/* Static, so it must never reach free_tree(); proc_entries does not count it. */
static struct proc_dir_entry proc_root = { .name = "", .is_dir = 1 };
static int proc_entries;

static struct proc_dir_entry *child_find(struct proc_dir_entry *dir, const char *name, size_t len)
{
	struct proc_dir_entry *e;

	/* The length test comes first because name may run on past len: in "ab/c" the component "ab"
	   must not match an entry "abc". */
	for (e = dir->child; e; e = e->next)
		if (strlen(e->name) == len && !strncmp(e->name, name, len))
			return e;
	return NULL;
}

/* Walks all but the last component; the last one's name goes to *last. */
static struct proc_dir_entry *walk(struct proc_dir_entry *dir, const char *path, const char **last,
				   int warn)
{
	const char *p = path, *slash;

	/* For "a/b/c" this steps into a, then b, and leaves "c" for *last. On failure *last stays
	   unset, so callers test the returned directory first. */
	while ((slash = strchr(p, '/'))) {
		struct proc_dir_entry *e = child_find(dir, p, (size_t)(slash - p));

		/* A plain file in the middle of a path counts as a missing directory. */
		if (!e || !e->is_dir) {
			if (warn)
				kstub_warn(__FILE__, __LINE__, "proc name lookup of a missing directory");
			return NULL;
		}
		dir = e;
		p = slash + 1;
	}
	*last = p;
	return dir;
}

static struct proc_dir_entry *proc_add(const char *name, struct proc_dir_entry *parent, int is_dir,
				       unsigned short mode, const struct proc_ops *ops, void *data)
{
	struct proc_dir_entry *dir, *e;
	const char *last;

	if (kstub_failpoint(is_dir ? "proc_mkdir" : "proc_create"))
		return NULL;
	pthread_mutex_lock(&proc_lock);
	dir = walk(parent ? parent : &proc_root, name, &last, 1);
	/* An empty last component, as in "dir/", is refused; no entry can therefore have an empty
	   name, and a path with a leading slash finds nothing. */
	if (!dir || !*last) {
		pthread_mutex_unlock(&proc_lock);
		return NULL;
	}
	if (child_find(dir, last, strlen(last))) {
		pthread_mutex_unlock(&proc_lock);
		kstub_warn(__FILE__, __LINE__, "proc_dir_entry already registered");
		return NULL;
	}
	e = calloc(1, sizeof(*e));
	snprintf(e->name, sizeof(e->name), "%s", last);
	e->is_dir = is_dir;
	e->mode = mode;
	e->ops = ops;
	e->data = data;
	e->parent = dir;
	e->next = dir->child;
	dir->child = e;
	proc_entries++;
	pthread_mutex_unlock(&proc_lock);
	/* The entry's address is the ledger key, which free_tree() uses again to take the record off. */
	kstub_ledger_add("proc", (uint64_t)(uintptr_t)e, "%s", name);
	return e;
}

struct proc_dir_entry *proc_mkdir(const char *name, struct proc_dir_entry *parent)
{
	return proc_add(name, parent, 1, 0555, NULL, NULL);
}

struct proc_dir_entry *proc_create_data(const char *name, unsigned short mode,
					struct proc_dir_entry *parent,
					const struct proc_ops *ops, void *data)
{
	/* As the kernel does: no permission bits given means readable by all. */
	mode &= 07777;
	/* The mask has already dropped file type bits, so 0100600 becomes 0600 and 0100000 ends up as
	   0444. */
	return proc_add(name, parent, 0, mode ? mode : 0444, ops, data);
}

/* Frees depth first and lowers proc_entries once per node, by 3 for a directory with two files. It
   does not unlink e from its own parent; proc_remove() does that beforehand. */
static void free_tree(struct proc_dir_entry *e)
{
	while (e->child) {
		struct proc_dir_entry *c = e->child;

		/* The child leaves the list before it is freed, since its next pointer is gone afterwards. */
		e->child = c->next;
		free_tree(c);
	}
	proc_entries--;
	kstub_ledger_del("proc", (uint64_t)(uintptr_t)e);
	free(e);
}

void proc_remove(struct proc_dir_entry *de)
{
	struct proc_dir_entry **pp;

	if (!de)
		return;
	pthread_mutex_lock(&proc_lock);
	/* Walking the links rather than the nodes lets the first child and later ones be unlinked the
	   same way. */
	for (pp = &de->parent->child; *pp; pp = &(*pp)->next) {
		if (*pp == de) {
			*pp = de->next;
			break;
		}
	}
	free_tree(de);
	pthread_mutex_unlock(&proc_lock);
}

void remove_proc_entry(const char *name, struct proc_dir_entry *parent)
{
	struct proc_dir_entry *dir, *e = NULL;
	const char *last;

	pthread_mutex_lock(&proc_lock);
	dir = walk(parent ? parent : &proc_root, name, &last, 0);
	if (dir)
		e = child_find(dir, last, strlen(last));
	/* proc_remove() takes proc_lock itself and the mutex is not recursive, so it must be released
	   here. A name that was not found leaves e NULL, which proc_remove() ignores. */
	pthread_mutex_unlock(&proc_lock);
	proc_remove(e);
}

/* Returns the data given to proc_create_data(), which proc_open_path() puts in i_private. */
void *pde_data(const struct inode *inode) { return inode->i_private; }

static struct proc_dir_entry *lookup(const char *path)
{
	struct proc_dir_entry *dir;
	const char *last;

	dir = walk(&proc_root, path, &last, 0);
	return dir ? child_find(dir, last, strlen(last)) : NULL;
}

int kstub_proc_exists(const char *path)
{
	int found;

	pthread_mutex_lock(&proc_lock);
	found = lookup(path) != NULL;
	pthread_mutex_unlock(&proc_lock);
	return found;
}

int kstub_proc_entries(void)
{
	int n;

	pthread_mutex_lock(&proc_lock);
	n = proc_entries;
	pthread_mutex_unlock(&proc_lock);
	return n;
}

int kstub_proc_mode(const char *path)
{
	struct proc_dir_entry *e;
	int mode;

	pthread_mutex_lock(&proc_lock);
	e = lookup(path);
	mode = e ? e->mode : -ENOENT;
	pthread_mutex_unlock(&proc_lock);
	return mode;
}

/* The entry stays registered while a test uses it: tests do not race removal. */
static int proc_open_path(const char *path, struct inode *inode, struct file *file,
			  const struct proc_ops **ops)
{
	struct proc_dir_entry *e;

	pthread_mutex_lock(&proc_lock);
	e = lookup(path);
	pthread_mutex_unlock(&proc_lock);
	if (!e || e->is_dir)
		return -ENOENT;
	memset(inode, 0, sizeof(*inode));
	memset(file, 0, sizeof(*file));
	inode->i_private = e->data;
	file->f_inode = inode;
	file->host_fd = -1;
	*ops = e->ops;
	/* A nonzero result means the open failed; callers then return without calling proc_release. */
	return e->ops->proc_open ? e->ops->proc_open(inode, file) : 0;
}

long kstub_proc_write(const char *path, const void *buf, unsigned long len)
{
	const struct proc_ops *ops;
	struct inode inode;
	struct file file;
	long long pos = 0;
	long ret = proc_open_path(path, &inode, &file, &ops);

	if (ret)
		return ret;
	/* One call only: a short write is returned as it is, not continued. */
	ret = ops->proc_write ? ops->proc_write(&file, buf, len, &pos) : -EINVAL;
	if (ops->proc_release)
		ops->proc_release(&inode, &file);
	return ret;
}

long kstub_proc_read(const char *path, char *buf, unsigned long cap)
{
	const struct proc_ops *ops;
	struct inode inode;
	struct file file;
	long long pos = 0;
	long total = 0, n = 0;
	long ret = proc_open_path(path, &inode, &file, &ops);

	if (ret)
		return ret;
	if (!ops->proc_read) {
		total = -EINVAL;
	} else {
		/* Repeats until the buffer is full or the callback returns 0 or an error. An entry with 10
		   bytes of text and cap 64 takes two calls, returning 10 and then 0. */
		while ((unsigned long)total < cap &&
		       (n = ops->proc_read(&file, buf + total, cap - (unsigned long)total, &pos)) > 0)
			total += n;
		/* An error is reported only when nothing was read before it; otherwise the byte count
		   wins. */
		if (total == 0 && n < 0)
			total = n;
	}
	if (ops->proc_release)
		ops->proc_release(&inode, &file);
	return total;
}

/* An open /proc file, as a process holds it between open and close. */
struct kstub_proc_file {
	/* Held inside the handle so that the pointers given to the callbacks stay valid until
	   kstub_proc_close(). */
	struct inode inode;
	struct file file;
	const struct proc_ops *ops;
};

struct kstub_proc_file *kstub_proc_open(const char *path, int *error)
{
	struct kstub_proc_file *f = calloc(1, sizeof(*f));
	int ret = proc_open_path(path, &f->inode, &f->file, &f->ops);

	/* Also written on success, as 0. The caller owns the returned handle and ends it with
	   kstub_proc_close(). */
	if (error)
		*error = ret;
	if (ret) {
		free(f);
		return NULL;
	}
	return f;
}

long kstub_proc_ioctl(struct kstub_proc_file *f, unsigned int cmd, unsigned long arg)
{
	return f->ops->proc_ioctl ? f->ops->proc_ioctl(&f->file, cmd, arg) : -25; /* ENOTTY */
}

void kstub_proc_close(struct kstub_proc_file *f)
{
	if (f->ops->proc_release)
		f->ops->proc_release(&f->inode, &f->file);
	free(f);
}

/* seq_file, single_open flavour: show() fills the buffer once per open. */
void seq_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	/* The first pass only measures. It uses up ap, hence the second va_start() before the real
	   formatting. */
	n = vsnprintf(NULL, 0, fmt, ap);
	va_end(ap);
	if (n <= 0)
		return;
	/* The extra byte is for the terminator, which count leaves out. Five characters into an empty
	   buffer allocate (0 + 5 + 1) * 2 = 12 bytes. */
	if (m->count + (size_t)n + 1 > m->size) {
		m->size = (m->count + (size_t)n + 1) * 2;
		m->buf = realloc(m->buf, m->size);
	}
	va_start(ap, fmt);
	vsnprintf(m->buf + m->count, m->size - m->count, fmt, ap);
	va_end(ap);
	m->count += (size_t)n;
}

void seq_puts(struct seq_file *m, const char *s) { seq_printf(m, "%s", s); }
void seq_putc(struct seq_file *m, char c) { seq_printf(m, "%c", c); }

int single_open(struct file *file, int (*show)(struct seq_file *, void *), void *data)
{
	struct seq_file *m;

	if (kstub_alloc_should_fail())
		return -ENOMEM;
	m = calloc(1, sizeof(*m));
	m->show = show;
	m->private = data;
	file->private_data = m;
	return 0;
}

int single_release(struct inode *inode, struct file *file)
{
	struct seq_file *m = file->private_data;

	(void)inode;
	free(m->buf);
	free(m);
	file->private_data = NULL;
	return 0;
}

long seq_read(struct file *file, char *buf, unsigned long size, long long *ppos)
{
	struct seq_file *m = file->private_data;
	unsigned long n;

	/* show() runs on the first read only; later reads serve slices of the same text. With 10 bytes
	   and size 4 they return 4, 4, 2 and then 0. */
	if (!m->filled) {
		int ret = m->show(m, NULL);

		m->filled = 1;
		if (ret < 0)
			return ret;
	}
	if ((unsigned long long)*ppos >= m->count)
		return 0;
	n = m->count - (unsigned long)*ppos;
	if (n > size)
		n = size;
	/* *ppos moves only after a complete copy. */
	if (copy_to_user(buf, m->buf + *ppos, n))
		return -14;
	*ppos += (long long)n;
	return (long)n;
}

long long seq_lseek(struct file *file, long long offset, int whence)
{
	(void)whence;
	return file->f_pos = offset;
}
