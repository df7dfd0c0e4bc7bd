// SPDX-License-Identifier: GPL-2.0
/*
 * Parameters from a flattened device-tree file, read whole into a buffer
 * of AFT_DTSI_BUF_SIZE bytes. Under the caller's node path an optional
 * "version-info" and one child per parameter, each with a "size" word and
 * the "data" bytes as they lie in memory (words in the machine's order,
 * one byte per weight); a child counts when its data, its size word and
 * the table's length agree. Words are taken in the machine's byte order,
 * not converted from the tree's cells.
 *
 * The tree is checked against the bytes read before anything looks into
 * it (its header, and a file no longer than the buffer), and a property
 * shorter than a word is never read as one.
 */
#include <linux/kernel.h>
#include <linux/string.h>

#include "oshim.h"
#include "lldev_comm.h"
#include "af_int.h"

#define AFT_DTSI_BUF_SIZE	0x40000
#define AFT_CHILD_PATH_SIZE	63
#define FDT_HEADER_SIZE		40
#define FDT_MAGIC		0xd00dfeedu

struct aft_dtsi_node {
	char name[64];
	const void *data;	/* during a load: the child's data, when it counts */
	u32 len;
};

static struct aft_dtsi_node aft_dtsi_nodes[8] = {
	{ "af_alg_method", NULL, 4 },
	{ "af_shot_mode", NULL, 4 },
	{ "af_search_dir", NULL, 4 },
	{ "af_skip_frame", NULL, 4 },
	{ "af_thres", NULL, 16 },
	{ "af_step_size", NULL, 12 },
	{ "af_max_search_cnt", NULL, 4 },
	{ "af_win_weight", NULL, 64 },
};

static void *dtsi_dest(AF_PARAM *p, int i)
{
	switch (i) {
	case 0: return p->alg_method;
	case 1: return p->shot_mode;
	case 2: return p->search_dir;
	case 3: return p->skip_frame;
	case 4: return p->thres;
	case 5: return p->step_size;
	case 6: return p->max_search_cnt;
	default: return p->win_weight;
	}
}

static u32 be32_at(const u8 *b)
{
	return (u32)b[0] << 24 | (u32)b[1] << 16 | (u32)b[2] << 8 | b[3];
}

/* The word a property holds, zero-filled when it is shorter than one. */
static u32 prop_word(const void *prop, int len)
{
	u32 w = 0;

	memcpy(&w, prop, min_t(int, len, sizeof(w)));
	return w;
}

/* Reads the file; the bytes read, or 0 when it is unreadable or not a whole tree. */
static int dtsi_read(const char *file, u8 *buf)
{
	u8 extra;
	int fd, n;

	fd = vos_file_open(file, 0, 0);
	if (fd < 0) {
		AF_WRN("aft_dtsi_load:open %s fail. \r\n", file);
		return -1;
	}
	n = vos_file_read(fd, buf, AFT_DTSI_BUF_SIZE);
	/* a longer file does not fit, and a tree must fit the bytes read */
	if (n > 0 && (vos_file_read(fd, &extra, 1) > 0 || n < FDT_HEADER_SIZE ||
		      be32_at(buf) != FDT_MAGIC || be32_at(buf + 4) > (u32)n ||
		      be32_at(buf + 4) < FDT_HEADER_SIZE))
		n = 0;
	vos_file_close(fd);
	if (n <= 0) {
		AF_WRN("aft_dtsi_load:read %s fail. \r\n", file);
		return 0;
	}
	return n;
}

int aft_dtsi_load(const char *node, const char *file, u64 spare, AF_PARAM *p)
{
	char child[AFT_CHILD_PATH_SIZE];
	const void *prop;
	int off, len, dlen, i, n;
	u8 *buf;

	buf = isp_uti_vmem_alloc(AFT_DTSI_BUF_SIZE);
	if (!buf) {
		AF_WRN("aft_dtsi_load:fail to allocate pfdt_addr. \r\n");
		return -5;
	}
	aft_load_lock();
	n = dtsi_read(file, buf);
	if (n <= 0) {
		aft_load_unlock();
		isp_uti_vmem_free(buf);
		return 5;
	}
	off = fdt_path_offset(buf, node);
	if (off < 0) {
		aft_load_unlock();
		isp_uti_vmem_free(buf);
		AF_WRN("aft_dtsi_load:%s not available! \r\n", node);
		return -5;
	}
	prop = fdt_getprop(buf, off, "version-info", &len);
	if (prop && len > 0 && prop_word(prop, len) != af_get_version())
		AF_WRN("aft_dtsi_load:AF dtsi version not match (dtsi: 0x%X) (AF module: 0x%X)! \r\n",
		       prop_word(prop, len), af_get_version());

	for (i = 0; i < ARRAY_SIZE(aft_dtsi_nodes); i++) {
		struct aft_dtsi_node *e = &aft_dtsi_nodes[i];
		const void *data;
		u32 size;
		int coff;

		e->data = NULL;
		if (snprintf(child, sizeof(child), "%s/%s", node, e->name) >= sizeof(child)) {
			AF_WRN("aft_dtsi_load:unexpected node = %s/%s \r\n", node, e->name);
			continue;
		}
		coff = fdt_path_offset(buf, child);
		if (coff < 0)
			continue;
		prop = fdt_getprop(buf, coff, "size", &len);
		if (!prop || len < (int)sizeof(u32)) {
			AF_WRN("aft_dtsi_load:%s size not available! \r\n", child);
			continue;
		}
		size = prop_word(prop, len);
		data = fdt_getprop(buf, coff, "data", &dlen);
		if (data && dlen == size && dlen == e->len)
			e->data = data;
		else
			AF_WRN("aft_dtsi_load:%s size not match (%d) (%d) (%d)! \r\n",
			       child, data ? dlen : 0, size, e->len);
	}
	for (i = 0; i < ARRAY_SIZE(aft_dtsi_nodes); i++) {
		if (aft_dtsi_nodes[i].data)
			memcpy(dtsi_dest(p, i), aft_dtsi_nodes[i].data, aft_dtsi_nodes[i].len);
		aft_dtsi_nodes[i].data = NULL;
	}
	aft_load_unlock();
	isp_uti_vmem_free(buf);
	return 0;
}
