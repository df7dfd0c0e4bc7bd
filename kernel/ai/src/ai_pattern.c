// SPDX-License-Identifier: GPL-2.0
/*
 * Test patterns from the SD card. The /proc "pattern" command reads a
 * file into contiguous memory; set_jmisp_parm() runs a numbered image-path
 * pattern: per path it loads the job-list file and the PPU command file
 * into the caller's work buffer, patches the PPU commands for the frame's
 * tiling, fills the path record, zeroes the image area, relocates the job
 * list to where it now lies and starts the path.
 *
 * The files come from removable media, so nothing in them is trusted:
 * each path's files must fit the file room of its share of the work
 * buffer (get_jmisp_workbuf_size() less the image area), the PPU pair
 * walk ends at its part's end, and relocation ends at the list's end and
 * after nine triggers, the parts there are.
 *
 * One path's share of the work buffer, from D:
 *   job list (b bytes) | PPU commands (e) | [texture commands] | image (W x H x 3)
 */
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/mutex.h>
#include <linux/export.h>

#include "oshim.h"
#include "ai_int.h"

#define PATTERN_ID		20002
#define PATTERN_DIR		"//mnt//sd//Pattern//JMISP//jmispl%d//"
#define PATTERN_PATH_LEN	64
#define PATTERN_FILE_ROOM	30856	/* job-list and PPU files of one path */
#define PATTERN_PARTS		9	/* PPU parts: 3 x 3 tiles */
#define PROC_PATTERN_BUF	0x600000
#define PROC_PATTERN_READ	0x12000

/* Block tiling of a frame: counts, and first, middle and last sizes. */
struct jmisp_tiling {
	u32 x_num, y_num;
	u32 w[3], h[3];
};

static DEFINE_MUTEX(pattern_lock);
static JMISP_PATH_INFO pattern_path;	/* the module's path record */

static u32 get32(const u8 *p)
{
	u32 v;

	memcpy(&v, p, sizeof(v));
	return v;
}

static void put32(u8 *p, u32 v)
{
	memcpy(p, &v, sizeof(v));
}

int load_data(const char *path, void *buf, u32 cap)
{
	struct vos_stat st;
	int fd, n;

	fd = vos_file_open(path, 0, 0);
	if (fd < 0)
		return -1;
	if (vos_file_fstat(fd, &st)) {
		pr_warn("ERR:load_data() fstat error\r\n");
		goto fail;
	}
	if (st.st_size > cap) {
		pr_warn("ERR:load_data() %s: %llu bytes, room for %u\r\n", path, st.st_size, cap);
		goto fail;
	}
	n = vos_file_read(fd, buf, (u32)st.st_size);
	if (n != (int)st.st_size) {
		pr_warn("ERR:load_data() read file error\r\n");
		goto fail;
	}
	vos_file_close(fd);
	return n;
fail:
	vos_file_close(fd);
	return -1;
}

int crv_ai_api_write_pattern(const char *path)
{
	struct vos_mem_info info;
	void *mem;
	int fd, n;

	fd = vos_file_open(path, 0, 0);
	if (fd < 0) {
		pr_warn("failed in file open:%s\r\n", path);
		return -1;
	}
	if (vos_mem_init_info(&info, VOS_MEM_CONTIGUOUS, PROC_PATTERN_BUF, 0)) {
		pr_warn("vos_mem_init_cma_info: init buffer fail. \r\n");
		vos_file_close(fd);
		return -1;
	}
	mem = vos_mem_alloc_contiguous(&info);
	if (!mem) {
		pr_warn("ERR:crv_ai_api_write_pattern() get buffer fail\n");
		pr_warn("get buffer fail\n");
		vos_file_close(fd);
		return -1;
	}
	n = vos_file_read(fd, (void *)(uintptr_t)info.va, PROC_PATTERN_READ);
	if (vos_mem_release_contiguous(mem))
		pr_warn("failed in release buffer\n");
	vos_file_close(fd);
	return n;
}

u32 get_jmisp_workbuf_size(u32 width, u32 height)
{
	u64 size = (u64)width * height * 3 + PATTERN_FILE_ROOM;

	return size > U32_MAX ? 0 : (u32)size;	/* 0: no buffer can hold it */
}
EXPORT_SYMBOL(get_jmisp_workbuf_size);

static void tile_dim(u32 len, u32 limit, u32 alt, u32 *num, u32 sz[3])
{
	u32 b;

	if (len <= limit) {
		*num = 1;
		sz[0] = sz[1] = sz[2] = len;
		return;
	}
	b = len % limit == 1 ? alt : limit;
	sz[0] = sz[1] = b;
	sz[2] = len % b ? len % b : b;
	*num = len / b + (len % b ? 1 : 0);
}

static void jmisp_pattern_tile(const JMISP_PATTERN_PARAM *p, struct jmisp_tiling *t)
{
	bool bayer = p->format == JMISP_FMT_BAYER12;

	tile_dim(p->width, bayer ? 1536 : 1024, bayer ? 1532 : 1020, &t->x_num, t->w);
	tile_dim(p->height, 1024, 1020, &t->y_num, t->h);
}

/*
 * Patches one PPU part: command/value pairs up to and including the first
 * command whose low 4 bits are 0, or the part's end. Bits 8 to 19 of a
 * command name its register; a command with low bits 3 starts the
 * "after" stage.
 */
static void jmisp_pattern_patch_ppu_ll(u8 *part, u32 len, u64 img_pa,
				       const JMISP_PATTERN_PARAM *p, u32 bw, u32 bh)
{
	bool after = false, yuv = p->format == JMISP_FMT_YUV;
	u32 off;

	for (off = 0; off + 8 <= len; off += 8) {
		u32 cmd = get32(part + off), r = (cmd >> 8) & 0xFFF, v, plane0;

		if ((cmd & 0xF) == 3)
			after = true;
		plane0 = after ? 80 : 104;	/* the three plane addresses, 8 apart */
		if (yuv && r >= plane0 && r <= plane0 + 16 && (r - plane0) % 8 == 0) {
			put32(part + off + 4, lower_32_bits(img_pa + (u64)(r - plane0) / 8 * bh *
							  p->width));
		} else if (r >= 140 && r <= 160) {
			put32(part + off + 4, p->width);
		} else if (r == 164) {
			v = bw;
			if (p->format == JMISP_FMT_BAYER12) {
				v = 2 * bw / 3;
				if (!after)
					v &= ~1u;
			}
			put32(part + off + 4, v);
		} else if (r == 168) {
			put32(part + off + 4, bh);
		}
		if ((cmd & 0xF) == 0)
			break;
	}
}

/*
 * Makes the job list's addresses absolute for where it lies (list_pa) and
 * points its triggers at the PPU parts in turn. -1 for a list that ends
 * inside a command or has more triggers than parts.
 */
static int ai_ll_relocate(u8 *ll, u32 size, u64 list_pa, const u64 *part_pa)
{
	u32 n = size / 4, i = 0, trig = 0;
	int ret = 0;

	while (i < n) {
		u32 w = get32(ll + 4 * i), cmd = w & 0xF;

		if (cmd == 0 || cmd == 5 || cmd == 7) {
			i++;
		} else if (cmd == 1) {
			i += 2;
		} else if (cmd == 2 || cmd == 6) {
			u32 next;
			u64 a;

			if (i + 1 >= n)
				goto truncated;
			next = get32(ll + 4 * (i + 1));
			a = (((u64)(next & 0xFFFF) << 16) | (w >> 16)) + list_pa;
			put32(ll + 4 * i, (w & 0xFFFF) | (lower_32_bits(a) << 16));
			put32(ll + 4 * (i + 1), ((u32)(a >> 16) & 0xFFFFF) | (next & 0x0FF00000));
			i += cmd == 2 ? 2 : 3;
		} else if (cmd == 4) {
			u64 q;

			if (i + 2 >= n)
				goto truncated;
			if (trig >= PATTERN_PARTS) {
				pr_warn("ERR:ai_ll_relocate() more than %d triggers\r\n", PATTERN_PARTS);
				ret = -1;
				break;
			}
			q = part_pa[trig++];
			pr_warn("[dbg] trig addr = 0x%08X\n", lower_32_bits(q));
			put32(ll + 4 * (i + 1), lower_32_bits(q));
			put32(ll + 4 * (i + 2), (get32(ll + 4 * (i + 2)) & 0x0FFFFFF0) |
							(upper_32_bits(q) & 0xF));
			i += 3;
		} else {
			pr_warn("unknown command %d!\n", cmd);
			break;
		}
	}
	vos_cpu_dcache_sync(ll, size, VOS_DCACHE_CLEAN);
	return ret;

truncated:
	pr_warn("ERR:ai_ll_relocate() job list ends inside a command\r\n");
	vos_cpu_dcache_sync(ll, size, VOS_DCACHE_CLEAN);
	return -1;
}

static void fill_frame(JMISP_FRAME_ENTRY *f, u64 frame, u64 ring_a, u64 ring_b, u32 n,
		       const struct jmisp_tiling *t, u32 width, u32 div)
{
	f->frame_addr = frame;
	f->ring_en = ring_a != 0;
	f->ring_addr_a = ring_a;
	f->ring_addr_b = ring_b;
	f->word[0] = 0;
	f->word[2] = f->word[3] = n / div;
	f->word[4] = t->w[0];
	f->word[5] = t->w[1];
	f->word[6] = t->h[0] * width / div;
	f->word[7] = t->h[1] * width / div;
}

static void fill_extra(JMISP_EXTRA_BUF *x, u64 addr, u32 n, const struct jmisp_tiling *t,
		       u32 width, u32 div)
{
	x->addr1 = addr;
	x->addr2 = addr + n / div;
	x->word[0] = t->w[0];
	x->word[1] = t->w[1];
	x->word[2] = t->h[0] * width / div;
	x->word[3] = t->h[1] * width / div;
}

static void jmisp_pattern_fill_path_info(const JMISP_PATTERN_PARAM *p, JMISP_PATH_INFO *rec,
					 const struct jmisp_tiling *t, u32 i)
{
	bool yuv = p->format == JMISP_FMT_YUV;
	u32 n = p->width * p->height;
	u32 xn = t->x_num * (p->c >= 2 ? p->c : 1);
	u32 yn = t->y_num * (p->e >= 2 ? p->e : 1);

	if (!xn || !yn) {
		pr_warn("blk num shoul not be 0\n");
		return;
	}
	fill_frame(&rec->frame[0], p->frame_addr, p->ring0_a, p->ring0_b, n, t, p->width, 1);
	if (yuv) {
		fill_frame(&rec->frame[1], p->frame_addr2, p->ring1_a, p->ring1_b, n, t, p->width, 2);
	} else {
		rec->frame[1].frame_addr = 0;
		rec->frame[1].ring_en = 0;
	}
	fill_extra(&rec->extra[0], p->extra0, n, t, p->width, 1);
	if (yuv)
		fill_extra(&rec->extra[1], p->extra1, n, t, p->width, 2);
	else
		rec->extra[1].addr1 = rec->extra[1].addr2 = 0;
	rec->mode = p->mode == 2 ? 0 : p->mode_base + 4 * p->mode + 1;
	rec->w484 = p->c;
	rec->w488 = p->e;
	rec->flag = p->flag;
	rec->w496 = rec->w500 = rec->w504 = t->x_num;
	rec->w508 = rec->w512 = rec->w516 = t->y_num;
	rec->path_id = i;
	rec->mode2 = 0;
	rec->frm_upd_en = 0;
}

static const char *const ppu_file[] = {
	[JMISP_FMT_Y] = PATTERN_DIR "ll_cmd_ppu_y.bin",
	[JMISP_FMT_BAYER12] = PATTERN_DIR "ll_cmd_ppu_bayer12b.bin",
	[JMISP_FMT_YUV] = PATTERN_DIR "ll_cmd_ppu_yuv.bin",
};

/* One path: its files at *d, its image after them; *d moves past both. */
static int run_path(const JMISP_PATTERN_PARAM *p, u32 i, u8 **d, const u8 *va, u64 pa)
{
	char path[PATTERN_PATH_LEN];
	u64 part_pa[PATTERN_PARTS], img_size = (u64)p->width * p->height * 3;
	struct jmisp_tiling t;
	u8 *s, *img, *list = *d;
	u32 room = PATTERN_FILE_ROOM, part, k;
	int b, e;

#define PA(ptr) (pa + (u64)((const u8 *)(ptr) - va))
	if (img_size + PATTERN_FILE_ROOM > U32_MAX) {
		pr_warn("ERR:set_jmisp_parm() frame %ux%u too large\r\n", p->width, p->height);
		return -1;
	}
	if (p->format >= ARRAY_SIZE(ppu_file)) {
		pr_warn("ERR:set_jmisp_parm() unknown format %d\r\n", p->format);
		return -1;
	}
	jmisp_pattern_tile(p, &t);
	snprintf(path, sizeof(path), p->texture ? PATTERN_DIR "jmispl%d_tex.bin" :
		 PATTERN_DIR "jmispl%d_0.bin", PATTERN_ID, PATTERN_ID);
	b = load_data(path, list, room);
	if (b <= 0)
		return -1;
	s = list + b;
	room -= b;
	snprintf(path, sizeof(path), ppu_file[p->format], PATTERN_ID);
	e = load_data(path, s, room);
	if (e <= 0)
		return -1;
	img = s + e;
	room -= e;
	if (p->texture) {
		int x;

		snprintf(path, sizeof(path), PATTERN_DIR "ll_cmd_ppu_texture.bin", PATTERN_ID);
		x = load_data(path, img, room);
		if (x <= 0)
			return -1;
		img += x;
	}

	part = e / PATTERN_PARTS;
	for (k = 0; k < PATTERN_PARTS; k++) {
		u8 *pp = s + k * part;

		jmisp_pattern_patch_ppu_ll(pp, part, PA(img), p, t.w[k % 3], t.h[k / 3]);
		vos_cpu_dcache_sync(pp, part, VOS_DCACHE_CLEAN);
		part_pa[k] = PA(pp);
	}
	jmisp_pattern_fill_path_info(p, &pattern_path, &t, i);
	memset(img, 0, img_size);
	vos_cpu_dcache_sync(img, img_size, VOS_DCACHE_CLEAN);
	if (ai_ll_relocate(list, b, PA(list), part_pa))
		return -1;
	lldev_ai_set(AI_PARAM_JMISP_PATH_INFO, &pattern_path);
	lldev_ai_trigger(AI_ENG_JMISP_PL0 + i, PA(list));
	*d = img + img_size;
	return 0;
#undef PA
}

/*
 * More than four paths would start engine ids 19 and up, the job
 * manager's lists, so they are refused; a missing next record ends the
 * run with -1.
 */
int set_jmisp_parm(JMISP_PATTERN_PARAM *param, void *work_va, u64 work_pa)
{
	JMISP_PATTERN_PARAM *p = param;
	u8 *d = work_va;
	u32 i, n;
	int ret = 0;

	if (!param)
		return -1;
	n = param->path_num;
	if (!n)
		return 0;
	if (n > JMISP_PATH_NUM) {
		pr_warn("ERR:set_jmisp_parm() %d paths, at most %d\r\n", n, JMISP_PATH_NUM);
		return -1;
	}
	if (!work_va)
		return -1;
	mutex_lock(&pattern_lock);
	for (i = 0; i < n && !ret; i++, p = p->next) {
		if (!p) {
			pr_warn("ERR:set_jmisp_parm() no record for path %d\r\n", i);
			ret = -1;
			break;
		}
		ret = run_path(p, i, &d, work_va, work_pa);
	}
	mutex_unlock(&pattern_lock);
	return ret;
}
EXPORT_SYMBOL(set_jmisp_parm);
