// SPDX-License-Identifier: GPL-2.0
/*
 * Reading a flattened device tree, for the kernel where no device-tree
 * library is there to call (x86 kernels have none, and the kernel exports
 * none to modules): fdt_path_offset and fdt_getprop with the published
 * format's rules and the results of the well-known library (node offsets
 * into the structure block, negative error codes, "name" matching
 * "name@unit"). The caller vouches that the tree's header lies in its
 * buffer and that its total size does not run past what it holds; every
 * other offset, length and string is checked against the tree before it
 * is read.
 */
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/export.h>

#include "lldev_comm.h"

#define FDT_MAGIC		0xd00dfeedu
#define FDT_HEADER_SIZE		40
#define FDT_BEGIN_NODE		1
#define FDT_END_NODE		2
#define FDT_PROP		3
#define FDT_NOP			4
#define FDT_END			9
#define FDT_TAGSIZE		4
#define FDT_DEPTH_MAX		64

/* The blocks of a tree whose header was found sound. */
struct fdt_view {
	const u8 *base;
	u32 struct_off, struct_size;
	u32 strings_off, strings_size;
};

static u32 be32(const u8 *p)
{
	return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

static int fdt_view_of(const void *fdt, struct fdt_view *v)
{
	const u8 *h = fdt;
	u32 total, version;

	if (!fdt)
		return -FDT_ERR_BADMAGIC;
	if (be32(h) != FDT_MAGIC)
		return -FDT_ERR_BADMAGIC;
	total = be32(h + 4);
	version = be32(h + 20);
	if (version < 2 || be32(h + 24) > 17)
		return -FDT_ERR_BADVERSION;
	if (total < FDT_HEADER_SIZE || total > INT_MAX)
		return -FDT_ERR_TRUNCATED;
	v->base = h;
	v->struct_off = be32(h + 8);
	v->strings_off = be32(h + 12);
	v->strings_size = version >= 3 ? be32(h + 32) : total - min(total, v->strings_off);
	v->struct_size = version >= 17 ? be32(h + 36) : total - min(total, v->struct_off);
	if (v->struct_off > total || v->struct_size > total - v->struct_off ||
	    v->strings_off > total || v->strings_size > total - v->strings_off)
		return -FDT_ERR_TRUNCATED;
	return 0;
}

/* len bytes at structure offset off, or NULL when they leave the block. */
static const u8 *fdt_at(const struct fdt_view *v, int off, u32 len)
{
	if (off < 0 || (u32)off > v->struct_size || len > v->struct_size - (u32)off)
		return NULL;
	return v->base + v->struct_off + off;
}

static u32 fdt_align(u32 n)
{
	return (n + FDT_TAGSIZE - 1) & ~(u32)(FDT_TAGSIZE - 1);
}

/*
 * The tag at off and the offset of the next one; name and len for a node's
 * name or a property (name offset and value length). A negative tag: the
 * tree ends badly here.
 */
static int fdt_tag(const struct fdt_view *v, int off, int *next, const u8 **data, u32 *len)
{
	const u8 *p = fdt_at(v, off, FDT_TAGSIZE);
	u32 tag, n;

	if (!p)
		return -FDT_ERR_TRUNCATED;
	tag = be32(p);
	off += FDT_TAGSIZE;
	switch (tag) {
	case FDT_BEGIN_NODE:
		p = fdt_at(v, off, 0);
		if (!p)
			return -FDT_ERR_TRUNCATED;
		n = strnlen((const char *)p, v->struct_size - off);
		if (n == v->struct_size - off)
			return -FDT_ERR_TRUNCATED;	/* no end to the name */
		*data = p;
		*len = n;
		*next = off + fdt_align(n + 1);
		break;
	case FDT_PROP:
		p = fdt_at(v, off, 8);
		if (!p)
			return -FDT_ERR_TRUNCATED;
		*len = be32(p);
		*data = p + 4;		/* name offset, then the value */
		if (!fdt_at(v, off + 8, *len))
			return -FDT_ERR_TRUNCATED;
		*next = off + 8 + fdt_align(*len);
		break;
	case FDT_END_NODE:
	case FDT_NOP:
	case FDT_END:
		*next = off;
		break;
	default:
		return -FDT_ERR_BADSTRUCTURE;
	}
	if (*next < 0 || (u32)*next > v->struct_size)
		return -FDT_ERR_TRUNCATED;
	return tag;
}

/* The offset just past a node's name, when off is a node. */
static int fdt_node_body(const struct fdt_view *v, int off)
{
	const u8 *name;
	u32 len;
	int next;

	if (off < 0 || off % FDT_TAGSIZE)
		return -FDT_ERR_BADOFFSET;
	if (fdt_tag(v, off, &next, &name, &len) != FDT_BEGIN_NODE)
		return -FDT_ERR_BADOFFSET;
	return next;
}

/* "name" names a node called "name" or "name@unit". */
static bool fdt_name_eq(const u8 *node, u32 nlen, const char *s, u32 len)
{
	if (nlen < len || memcmp(node, s, len))
		return false;
	return nlen == len || (node[len] == '@' && !memchr(s, '@', len));
}

static int fdt_subnode(const struct fdt_view *v, int parent, const char *name, u32 len)
{
	int off = fdt_node_body(v, parent), depth = 0, tag, next;
	const u8 *data;
	u32 dlen;

	if (off < 0)
		return off;
	for (;;) {
		tag = fdt_tag(v, off, &next, &data, &dlen);
		if (tag < 0)
			return tag;
		if (tag == FDT_BEGIN_NODE) {
			if (++depth > FDT_DEPTH_MAX)
				return -FDT_ERR_BADSTRUCTURE;
			if (depth == 1 && fdt_name_eq(data, dlen, name, len))
				return off;
		} else if (tag == FDT_END_NODE) {
			if (--depth < 0)
				return -FDT_ERR_NOTFOUND;
		} else if (tag == FDT_END) {
			return -FDT_ERR_NOTFOUND;
		}
		off = next;
	}
}

int fdt_path_offset(const void *fdt, const char *path)
{
	struct fdt_view v;
	const char *p = path, *q;
	int off = 0, ret = fdt_view_of(fdt, &v);

	if (ret)
		return ret;
	if (!path || *p != '/')
		return -FDT_ERR_BADPATH;
	/* the root is at 0; what lies there is looked at on the way down */
	while (*p) {
		while (*p == '/')
			p++;
		if (!*p)
			break;
		q = strchr(p, '/');
		if (!q)
			q = p + strlen(p);
		off = fdt_subnode(&v, off, p, q - p);
		if (off < 0)
			return off;
		p = q;
	}
	return off;
}
EXPORT_SYMBOL(fdt_path_offset);

const void *fdt_getprop(const void *fdt, int nodeoffset, const char *name, int *lenp)
{
	struct fdt_view v;
	int off, next, tag, ret = fdt_view_of(fdt, &v);
	size_t n = strlen(name);
	const u8 *data;
	u32 len;

	off = ret ? ret : fdt_node_body(&v, nodeoffset);
	for (ret = off; ret >= 0; off = next) {
		tag = fdt_tag(&v, off, &next, &data, &len);
		if (tag == FDT_PROP) {
			u32 nameoff = be32(data);
			const char *s = (const char *)v.base + v.strings_off + nameoff;

			/* the property's name, inside the strings block */
			if (nameoff < v.strings_size && n < v.strings_size - nameoff &&
			    !memcmp(s, name, n + 1)) {
				if (lenp)
					*lenp = len;
				return data + 4;
			}
		} else if (tag != FDT_NOP) {
			ret = tag < 0 ? tag : -FDT_ERR_NOTFOUND;
		}
	}
	if (lenp)
		*lenp = ret;
	return NULL;
}
EXPORT_SYMBOL(fdt_getprop);
