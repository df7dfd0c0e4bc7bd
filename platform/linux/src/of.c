/*
 * A device tree. A test builds nodes under the root (kstub_of_node_add)
 * and gives them properties; values are kept as a flattened tree keeps
 * them, u32 cells big-endian and strings with their terminating zero, so
 * the readers meet the same lengths and errors as the kernel's: -EINVAL
 * for a property that is not there, -ENODATA for one without a value,
 * -EOVERFLOW for one shorter than asked (or longer than a bound), -EILSEQ
 * for a string without its end. The lookups return a node reference the
 * caller puts; each taken reference is in the ledger, and a node removed
 * while referenced faults.
 * A platform device made with a compatible string has a node of its own
 * (platform.c), which of_match_device() and the property calls read.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

/* Keeps the tree as linked nodes below a static root, each with its own property list, and hands
   out the device_node embedded in each. The test side adds and removes nodes and properties; the
   driver side searches the tree, reads values and matches devices against driver tables. One
   mutex, of_lock, guards the links, lists and reference counts, and the static helpers that walk
   them expect it to be held. The typed readers go through of_get_property(), which takes the lock
   itself, so they must not be called with it held. */
#define EINVAL_NR 22
#define ENODATA_NR 61
#define EOVERFLOW_NR 75
#define EILSEQ_NR 84

/* An empty property has length 0 and a NULL value, which is different from a property that is
   absent from the list. */
struct of_prop {
	char name[32];
	int length;
	unsigned char *value;
	struct of_prop *next;
};

/* np.name and np.full_name point into this same structure, so a node must stay where it was
   allocated. The children of a node form a list through sibling, with the newest first. */
struct node {
	struct device_node np;
	char name[40];
	char full[256];
	struct of_prop *props;
	struct node *parent, *child, *sibling;
	int refs;
};

static pthread_mutex_t of_lock = PTHREAD_MUTEX_INITIALIZER;
static struct node root = { .np = { .name = "", .full_name = "/" }, .full = "/" };

static struct node *node_of(const struct device_node *np)
{
	if (!np)
		return NULL;
	/* The static root has no kstub back pointer, so it is recognised by its address; added nodes
	   get theirs in kstub_of_node_add(). */
	if (np == &root.np)
		return &root;
	return np->kstub;
}

struct device_node *kstub_of_root(void) { return &root.np; }

struct device_node *kstub_of_node_add(struct device_node *parent, const char *name)
{
	struct node *p = parent ? node_of(parent) : &root, *n;
	int len;

	if (!p || !name || !*name || strchr(name, '/'))
		return NULL;
	n = calloc(1, sizeof(*n));
	snprintf(n->name, sizeof(n->name), "%s", name);
	/* The root contributes an empty prefix, so a child "soc" becomes "/soc" and not "//soc". A
	   path that does not fit in 255 characters is refused, and as the node is not linked yet,
	   freeing it is enough. */
	len = snprintf(n->full, sizeof(n->full), "%s/%s", p == &root ? "" : p->full, name);
	if (len < 0 || (size_t)len >= sizeof(n->full)) {
		free(n);
		return NULL;
	}
	n->np.name = n->name;
	n->np.full_name = n->full;
	n->np.parent = &p->np;
	n->np.kstub = n;
	pthread_mutex_lock(&of_lock);
	n->parent = p;
	n->sibling = p->child;
	p->child = n;
	pthread_mutex_unlock(&of_lock);
	return &n->np;
}

static void props_free(struct of_prop *pr)
{
	while (pr) {
		struct of_prop *next = pr->next;

		free(pr->value);
		free(pr);
		pr = next;
	}
}

/* Runs with of_lock held. Each child is unlinked before the recursion frees it, so the loop never
   reads a freed node. A node with references left is reported and then freed all the same. */
static void subtree_free(struct node *n)
{
	while (n->child) {
		struct node *c = n->child;

		n->child = c->sibling;
		subtree_free(c);
	}
	if (n->refs)
		kstub_fault("device-tree node %s removed while a driver holds %d references", n->full,
			    n->refs);
	props_free(n->props);
	free(n);
}

void kstub_of_node_del(struct device_node *np)
{
	struct node *n = node_of(np), **pp;

	if (!n || n == &root)
		return;
	/* The node is unlinked from its parent before the subtree is freed, both under one lock, so a
	   search sees either the whole subtree or nothing of it. */
	pthread_mutex_lock(&of_lock);
	for (pp = &n->parent->child; *pp; pp = &(*pp)->sibling) {
		if (*pp == n) {
			*pp = n->sibling;
			break;
		}
	}
	subtree_free(n);
	pthread_mutex_unlock(&of_lock);
}

int kstub_of_node_refs(const struct device_node *np)
{
	struct node *n = node_of(np);
	int r;

	pthread_mutex_lock(&of_lock);
	r = n ? n->refs : 0;
	pthread_mutex_unlock(&of_lock);
	return r;
}

const char *kstub_of_full_name(const struct device_node *np) { return np ? np->full_name : ""; }

static struct of_prop *prop_find(struct node *n, const char *name)
{
	struct of_prop *pr;

	for (pr = n ? n->props : NULL; pr; pr = pr->next)
		if (!strcmp(pr->name, name))
			return pr;
	return NULL;
}

int kstub_of_set_prop(struct device_node *np, const char *name, const void *value, int length)
{
	struct node *n = node_of(np);
	struct of_prop *pr;

	if (!n || !name || length < 0)
		return -1;
	pthread_mutex_lock(&of_lock);
	pr = prop_find(n, name);
	if (!pr) {
		pr = calloc(1, sizeof(*pr));
		snprintf(pr->name, sizeof(pr->name), "%s", name);
		pr->next = n->props;
		n->props = pr;
	}
	/* Setting an existing property replaces its value. Pointers that of_get_property() returned
	   for the old value must not be used after this. */
	free(pr->value);
	pr->value = length ? malloc((size_t)length) : NULL;
	if (length)
		memcpy(pr->value, value, (size_t)length);
	pr->length = length;
	pthread_mutex_unlock(&of_lock);
	return 0;
}

int kstub_of_set_u32s(struct device_node *np, const char *name, const uint32_t *values, size_t n)
{
	/* The extra byte keeps the allocation size above zero when n is 0, which then sets an empty
	   property. The value 0x12345678 is stored as the bytes 12 34 56 78 whatever the host's byte
	   order. */
	unsigned char *be = malloc(n * 4 + 1);
	size_t i;
	int ret;

	for (i = 0; i < n; i++) {
		be[4 * i] = (unsigned char)(values[i] >> 24);
		be[4 * i + 1] = (unsigned char)(values[i] >> 16);
		be[4 * i + 2] = (unsigned char)(values[i] >> 8);
		be[4 * i + 3] = (unsigned char)values[i];
	}
	ret = kstub_of_set_prop(np, name, be, (int)(n * 4));
	free(be);
	return ret;
}

int kstub_of_set_u32(struct device_node *np, const char *name, uint32_t value)
{
	return kstub_of_set_u32s(np, name, &value, 1);
}

int kstub_of_set_string(struct device_node *np, const char *name, const char *value)
{
	/* The terminating zero is counted, so "ab" is stored with length 3; of_property_read_string()
	   relies on finding it within the length. */
	return kstub_of_set_prop(np, name, value, (int)strlen(value) + 1);
}

int kstub_of_del_prop(struct device_node *np, const char *name)
{
	struct node *n = node_of(np);
	struct of_prop **pp, *pr;

	pthread_mutex_lock(&of_lock);
	for (pp = n ? &n->props : NULL; pp && *pp; pp = &(*pp)->next) {
		if (!strcmp((*pp)->name, name)) {
			pr = *pp;
			*pp = pr->next;
			/* props_free() frees a whole chain, so the property is cut off from its successors,
			   which stay on the node's list. */
			pr->next = NULL;
			props_free(pr);
			pthread_mutex_unlock(&of_lock);
			return 0;
		}
	}
	pthread_mutex_unlock(&of_lock);
	return -1;
}

/* References: under of_lock for the count, the ledger outside it. */
static struct device_node *ref_take(struct node *n)
{
	if (!n)
		return NULL;
	n->refs++;
	return &n->np;
}

static void ref_ledger(struct device_node *np)
{
	if (np)
		kstub_ledger_add("of_node", (uint64_t)(uintptr_t)np, "%s", np->full_name);
}

struct device_node *of_node_get(struct device_node *np)
{
	pthread_mutex_lock(&of_lock);
	np = ref_take(node_of(np));
	pthread_mutex_unlock(&of_lock);
	ref_ledger(np);
	return np;
}

void of_node_put(struct device_node *np)
{
	struct node *n = node_of(np);
	int ok = 0;

	if (!n)
		return;
	pthread_mutex_lock(&of_lock);
	/* On success ok receives the count before the decrement, which is at least 1, so the ledger
	   entry is dropped even when the last reference goes. */
	if (n->refs <= 0)
		kstub_fault("of_node_put(%s) without a reference", n->full);
	else
		ok = n->refs--;
	pthread_mutex_unlock(&of_lock);
	if (ok)
		kstub_ledger_del("of_node", (uint64_t)(uintptr_t)np);
}

/* The node after n in a depth-first walk of the whole tree. */
static struct node *next_node(struct node *n)
{
	if (n->child)
		return n->child;
	/* With no child to enter, climb until an ancestor, or n itself, has a sibling. The root has
	   neither parent nor sibling, so climbing past it yields NULL and ends the walk. */
	while (n && !n->sibling)
		n = n->parent;
	return n ? n->sibling : NULL;
}

/* The value is a list of zero-terminated strings laid end to end. For "a" and "bc" the length is
   5: the first string starts at 0, the second at 2, and the next offset, 5, ends the loop. A last
   string without its terminator does not count as a match. */
static int is_compatible(struct node *n, const char *compat)
{
	struct of_prop *pr = prop_find(n, "compatible");
	int off = 0;

	while (pr && off < pr->length) {
		const char *s = (const char *)pr->value + off;
		size_t len = strnlen(s, (size_t)(pr->length - off));

		if (!strcmp(s, compat) && off + (int)len < pr->length)
			return 1;
		off += (int)len + 1;
	}
	return 0;
}

static struct device_node *find_from(struct device_node *from, const char *name, const char *compat)
{
	struct node *n;
	struct device_node *found = NULL;

	pthread_mutex_lock(&of_lock);
	/* Without a start node the walk begins after the root, so the root itself is never a result. */
	n = from ? node_of(from) : &root;
	for (n = n ? next_node(n) : NULL; n; n = next_node(n)) {
		if ((name && !strcmp(n->name, name)) || (compat && is_compatible(n, compat))) {
			found = ref_take(n);
			break;
		}
	}
	pthread_mutex_unlock(&of_lock);
	ref_ledger(found);
	/* The caller's reference on from is consumed, so a loop that feeds each result back in holds
	   one reference at a time. It is dropped only after the walk, which needs from to stay in
	   place. */
	of_node_put(from);
	return found;
}

struct device_node *of_find_node_by_name(struct device_node *from, const char *name)
{
	return name ? find_from(from, name, NULL) : NULL;
}

struct device_node *of_find_compatible_node(struct device_node *from, const char *type,
					    const char *compat)
{
	(void)type;
	return compat ? find_from(from, NULL, compat) : NULL;
}

struct device_node *of_find_node_by_path(const char *path)
{
	struct node *n = &root, *c;
	struct device_node *found = NULL;
	const char *p = path;

	if (!path || *path != '/')
		return NULL;
	pthread_mutex_lock(&of_lock);
	/* Each round matches one path component among the direct children. Repeated and trailing
	   slashes are skipped, and "/" alone gives the root. A component without a match sets n to
	   NULL, which ends the loop and makes ref_take() return NULL. */
	while (n && *p) {
		size_t len;

		while (*p == '/')
			p++;
		len = strcspn(p, "/");
		if (!len)
			break;
		/* Comparing the length as well keeps the component "soc" from matching a child named
		   "soc2". */
		for (c = n->child; c; c = c->sibling)
			if (strlen(c->name) == len && !strncmp(c->name, p, len))
				break;
		n = c;
		p += len;
	}
	found = ref_take(n);
	pthread_mutex_unlock(&of_lock);
	ref_ledger(found);
	return found;
}

struct device_node *of_get_child_by_name(const struct device_node *np, const char *name)
{
	struct node *n = node_of(np), *c;
	struct device_node *found = NULL;

	pthread_mutex_lock(&of_lock);
	for (c = n ? n->child : NULL; c; c = c->sibling) {
		if (!strcmp(c->name, name)) {
			found = ref_take(c);
			break;
		}
	}
	pthread_mutex_unlock(&of_lock);
	ref_ledger(found);
	return found;
}

/* An empty property yields a pointer to an empty string, so NULL means only that the property is
   absent. In that case *lenp is left untouched, and callers must test the result before they use
   the length. */
const void *of_get_property(const struct device_node *np, const char *name, int *lenp)
{
	struct of_prop *pr;

	pthread_mutex_lock(&of_lock);
	pr = prop_find(node_of(np), name);
	pthread_mutex_unlock(&of_lock);
	if (pr && lenp)
		*lenp = pr->length;
	/* Properties live as long as the node: a pointer into it is what the kernel gives. */
	return pr ? (pr->value ? (const void *)pr->value : (const void *)"") : NULL;
}

static uint32_t be32_at(const unsigned char *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/*
 * The kernel's check of a property's size: at least min bytes and, with
 * a bound max, at most that many (-EOVERFLOW either way). The value is
 * read in place: properties live as long as their node.
 */
static const unsigned char *value_of_size(const struct device_node *np, const char *name,
					  size_t min, size_t max, int *len, int *err)
{
	const unsigned char *v = of_get_property(np, name, len);

	*err = 0;
	if (!v)
		*err = -EINVAL_NR;
	else if (*len == 0)
		*err = -ENODATA_NR;
	else if ((size_t)*len < min || (max && (size_t)*len > max))
		*err = -EOVERFLOW_NR;
	return *err ? NULL : v;
}

/* Without a bound sz_max exactly sz_min cells are read, whatever follows. */
int of_property_read_variable_u32_array(const struct device_node *np, const char *name,
					uint32_t *out, size_t sz_min, size_t sz_max)
{
	const unsigned char *v;
	size_t i, n;
	int len, err;

	v = value_of_size(np, name, sz_min * 4, sz_max * 4, &len, &err);
	if (!v)
		return err;
	/* With bounds of 2 to 4 cells, a 12-byte property passes the check (8 to 16 bytes) and yields
	   3 cells. With sz_max 0 and sz_min 2, the same property yields 2. */
	n = sz_max ? (size_t)len / 4 : sz_min;
	for (i = 0; i < n; i++)
		out[i] = be32_at(v + 4 * i);
	return (int)n;
}

int of_property_read_u32_index(const struct device_node *np, const char *name, uint32_t index,
			       uint32_t *out)
{
	const unsigned char *v;
	int len, err;

	/* The property must reach past the wanted cell: index 2 needs at least 12 bytes and reads the
	   four at offset 8. */
	v = value_of_size(np, name, ((size_t)index + 1) * 4, 0, &len, &err);
	if (!v)
		return err;
	*out = be32_at(v + 4 * (size_t)index);
	return 0;
}

int of_property_read_u64(const struct device_node *np, const char *name, uint64_t *out)
{
	const unsigned char *v;
	int len, err;

	v = value_of_size(np, name, 8, 0, &len, &err);
	if (!v)
		return err;
	*out = (uint64_t)be32_at(v) << 32 | be32_at(v + 4);
	return 0;
}

int of_property_count_elems_of_size(const struct device_node *np, const char *name, int elem_size)
{
	int len;

	if (!of_get_property(np, name, &len))
		return -EINVAL_NR;
	/* The length must be a whole multiple of the element size: 12 bytes hold 3 elements of 4, but
	   are refused for elements of 8. An empty property counts as 0 elements. */
	if (elem_size <= 0 || len % elem_size)
		return -EINVAL_NR;
	return len / elem_size;
}

int of_property_read_string(const struct device_node *np, const char *name, const char **out)
{
	int len;
	const char *v = of_get_property(np, name, &len);

	if (!v)
		return -EINVAL_NR;
	if (!len)
		return -ENODATA_NR;
	/* strnlen() returns the full length when there is no zero within it. On success *out points
	   into the property itself, and for a list of strings that is the first one. */
	if (strnlen(v, (size_t)len) >= (size_t)len)
		return -EILSEQ_NR;
	*out = v;
	return 0;
}

_Bool of_property_read_bool(const struct device_node *np, const char *name)
{
	/* Presence alone counts: an empty property is true, and so is one holding a zero cell. */
	return of_get_property(np, name, NULL) != NULL;
}

int of_device_is_compatible(const struct device_node *np, const char *compat)
{
	int r;

	/* is_compatible() walks the property list without locking, so the lock is taken here around
	   it. */
	pthread_mutex_lock(&of_lock);
	r = np && compat && is_compatible(node_of(np), compat);
	pthread_mutex_unlock(&of_lock);
	return r;
}

/* A device's compatible string: its node's, else the one it was made with. */
static int dev_compatible(const struct device *dev, const char *compat)
{
	if (dev->of_node)
		return of_device_is_compatible(dev->of_node, compat);
	return dev->compatible && !strcmp(dev->compatible, compat);
}

const struct of_device_id *of_match_device(const struct of_device_id *matches,
					   const struct device *dev)
{
	if (!matches || !dev)
		return NULL;
	/* An entry with both strings empty ends the table; one with only a name is passed over. The
	   first match in table order wins, whatever the order of the strings in the node. */
	for (; matches->compatible[0] || matches->name[0]; matches++)
		if (matches->compatible[0] && dev_compatible(dev, matches->compatible))
			return matches;
	return NULL;
}

const void *of_device_get_match_data(const struct device *dev)
{
	const struct of_device_id *id = NULL;

	/* The table comes from the bound driver, so without one the result is NULL. try_probe() in
	   platform.c sets dev->driver before it calls probe, which lets a probe function use this. */
	if (dev && dev->driver)
		id = of_match_device(dev->driver->of_match_table, dev);

	return id ? id->data : NULL;
}

int device_property_match_string(struct device *dev, const char *propname, const char *string)
{
	if (strcmp(propname, "compatible"))
		return -EINVAL_NR;
	if (!dev->compatible && !dev->of_node)
		return -EINVAL_NR;
	return dev_compatible(dev, string) ? 0 : -ENODATA_NR;
}

int device_property_read_u32_array(struct device *dev, const char *propname, uint32_t *val,
				   size_t nval)
{
	int n;

	if (!dev->of_node)
		return -EINVAL_NR;
	/* Passing nval as both bounds makes the property match in size exactly when nval is above
	   zero: for 2 values, 8 bytes are accepted and 12 give -EOVERFLOW. The cell count is then
	   turned into 0 for success. */
	n = of_property_read_variable_u32_array(dev->of_node, propname, val, nval, nval);
	return n < 0 ? n : 0;
}

int device_property_read_string(struct device *dev, const char *propname, const char **val)
{
	return dev->of_node ? of_property_read_string(dev->of_node, propname, val) : -EINVAL_NR;
}

_Bool device_property_present(struct device *dev, const char *propname)
{
	return dev->of_node && of_get_property(dev->of_node, propname, NULL);
}
