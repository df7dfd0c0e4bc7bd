// SPDX-License-Identifier: GPL-2.0
/*
 * The driver's configuration-file parser, in the form its clients rely
 * on. A file is text in sections:
 *
 *	# comment (also ';')
 *	[SECTION]
 *	key = value text
 *
 * Opening reads the whole file (at most ISP_CFG_FILE_MAX bytes); the
 * section map records where each section's body lies in it, and a lookup
 * finds a key's line inside its section and hands back the text after the
 * '=' (blanks trimmed). Value lists are numbers separated by commas or
 * blanks: decimal, or hexadecimal after "0x"; signed lists take a '-'.
 */
#include <linux/kernel.h>
#include <linux/fs.h>
#include <linux/err.h>
#include <linux/atomic.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/vmalloc.h>
#include <linux/wait.h>
#include <linux/export.h>

#include "crv_isp_sim.h"
#include "isp_int.h"

#define ISP_CFG_FILE_MAX	(64 * 1024)

struct isp_cfg_file {
	char *text;
	u32 len;
};

static atomic_t files_open = ATOMIC_INIT(0);

int isp_cfg_files_open(void)
{
	return atomic_read(&files_open);
}

/* The test's gate in the key lookup. */
static DEFINE_SPINLOCK(gate_lock);
static DECLARE_WAIT_QUEUE_HEAD(gate_wq);
static bool gate_closed;
static int gate_waiting;

static bool gate_open(void)
{
	bool open;

	spin_lock(&gate_lock);
	open = !gate_closed;
	spin_unlock(&gate_lock);
	return open;
}

void crv_isp_sim_cfg_gate(int closed)
{
	spin_lock(&gate_lock);
	gate_closed = closed;
	spin_unlock(&gate_lock);
	if (!closed)
		wake_up_all(&gate_wq);
}
EXPORT_SYMBOL(crv_isp_sim_cfg_gate);

int crv_isp_sim_cfg_waiting(void)
{
	int n;

	spin_lock(&gate_lock);
	n = gate_waiting;
	spin_unlock(&gate_lock);
	return n;
}
EXPORT_SYMBOL(crv_isp_sim_cfg_waiting);

static void gate_pass(void)
{
	spin_lock(&gate_lock);
	if (!gate_closed) {
		spin_unlock(&gate_lock);
		return;
	}
	gate_waiting++;
	spin_unlock(&gate_lock);
	wake_up_all(&gate_wq);
	wait_event(gate_wq, gate_open());
	spin_lock(&gate_lock);
	gate_waiting--;
	spin_unlock(&gate_lock);
}

ISP_CFG_FILE *isp_cfg_open(const char *path, __u32 mode)
{
	struct isp_cfg_file *f;
	struct file *filp;
	loff_t pos = 0, size, cap;
	ssize_t n;

	if (!path)
		return NULL;
	filp = filp_open(path, O_RDONLY, 0);
	if (IS_ERR(filp))
		return NULL;
	/* the file's size when it has one, else the most there may be */
	size = i_size_read(file_inode(filp));
	cap = size > 0 && size <= ISP_CFG_FILE_MAX ? size : ISP_CFG_FILE_MAX;
	f = vzalloc(sizeof(*f));
	if (!f)
		goto err_close;
	/* one byte more than expected tells a file that is longer */
	f->text = vzalloc(cap + 2);
	if (!f->text)
		goto err_free;
	while (pos <= cap) {
		n = kernel_read(filp, f->text + pos, cap + 1 - pos, &pos);
		if (n < 0)
			goto err_text;
		if (n == 0)
			break;
	}
	if (pos > cap)
		goto err_text;
	f->len = (u32)pos;
	f->text[f->len] = '\0';
	filp_close(filp, NULL);
	atomic_inc(&files_open);
	return f;

err_text:
	vfree(f->text);
err_free:
	vfree(f);
err_close:
	filp_close(filp, NULL);
	return NULL;
}
EXPORT_SYMBOL(isp_cfg_open);

void isp_cfg_close(ISP_CFG_FILE *f)
{
	if (!f)
		return;
	atomic_dec(&files_open);
	vfree(f->text);
	vfree(f);
}
EXPORT_SYMBOL(isp_cfg_close);

static bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r';
}

/* The line that begins at *pos, bounded by end; *pos moves past it. */
static u32 next_line(const char *text, u32 *pos, u32 end, u32 *len)
{
	u32 start = *pos, i = start;

	while (i < end && text[i] != '\n')
		i++;
	*len = i - start;
	*pos = i < end ? i + 1 : end;
	return start;
}

__s32 isp_cfg_build_section_map(ISP_CFG_FILE *f, char *scratch, ISP_CFG_SECTION_MAP *map)
{
	u32 pos = 0, start, len, i;

	if (!f || !map)
		return -EINVAL;
	memset(map, 0, sizeof(*map));
	while (pos < f->len) {
		start = next_line(f->text, &pos, f->len, &len);
		for (i = 0; i < len && is_blank(f->text[start + i]); i++)
			;
		if (i == len || f->text[start + i] != '[')
			continue;
		if (map->count)
			map->sec[map->count - 1].end = start;
		if (map->count == ISP_CFG_SECTIONS)
			break;
		{
			const char *name = f->text + start + i + 1;
			u32 n = 0, max = len - i - 1;

			while (n < max && name[n] != ']')
				n++;
			if (n == max || n >= ISP_CFG_NAME_SIZE)
				continue;	/* not a section header */
			memcpy(map->sec[map->count].name, name, n);
			map->sec[map->count].name[n] = '\0';
			map->sec[map->count].start = pos;
			map->sec[map->count].end = f->len;
			map->count++;
		}
	}
	return map->count;
}
EXPORT_SYMBOL(isp_cfg_build_section_map);

__s32 isp_cfg_get_field_str(ISP_CFG_SECTION_MAP *map, const char *section, const char *key,
			    char *text, ISP_CFG_FILE *f, __u32 flags)
{
	u32 s, pos, end, start, len, klen, i, j;

	gate_pass();
	if (!map || !section || !key || !text || !f)
		return -EINVAL;
	klen = strlen(key);
	for (s = 0; s < map->count && s < ISP_CFG_SECTIONS; s++) {
		if (strncmp(map->sec[s].name, section, ISP_CFG_NAME_SIZE))
			continue;
		/* a map of another file must not lead outside this one */
		pos = min(map->sec[s].start, f->len);
		end = min(map->sec[s].end, f->len);
		while (pos < end) {
			start = next_line(f->text, &pos, end, &len);
			for (i = 0; i < len && is_blank(f->text[start + i]); i++)
				;
			if (len - i < klen || memcmp(f->text + start + i, key, klen))
				continue;
			i += klen;
			while (i < len && is_blank(f->text[start + i]))
				i++;
			if (i == len || f->text[start + i] != '=')
				continue;
			for (i++; i < len && is_blank(f->text[start + i]); i++)
				;
			for (j = len; j > i && is_blank(f->text[start + j - 1]); j--)
				;
			len = min_t(u32, j - i, ISP_CFG_TEXT_SIZE - 1);
			memcpy(text, f->text + start + i, len);
			text[len] = '\0';
			return len + 1;
		}
	}
	return 0;
}
EXPORT_SYMBOL(isp_cfg_get_field_str);

/*
 * The next number of a list: 1 and the value, or 0 at the end of the
 * list or at anything that is not a number.
 */
static int next_number(const char **p, bool sign, s64 lo, s64 hi, s64 *value)
{
	const char *s = *p;
	bool neg = false;
	u64 v = 0;
	int base = 10, digits = 0;

	while (*s == ' ' || *s == '\t' || *s == ',')
		s++;
	if (sign && (*s == '-' || *s == '+'))
		neg = *s++ == '-';
	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
		base = 16;
		s += 2;
	}
	for (;; s++, digits++) {
		int d;

		if (*s >= '0' && *s <= '9')
			d = *s - '0';
		else if (base == 16 && *s >= 'a' && *s <= 'f')
			d = *s - 'a' + 10;
		else if (base == 16 && *s >= 'A' && *s <= 'F')
			d = *s - 'A' + 10;
		else
			break;
		v = v * base + d;
		if (v > (u64)1 << 40)
			return 0;
	}
	if (!digits || (*s && *s != ' ' && *s != '\t' && *s != ',' && *s != '\r'))
		return 0;
	*value = neg ? -(s64)v : (s64)v;
	if (*value < lo || *value > hi)
		return 0;
	*p = s;
	return 1;
}

#define STR2TAB(name, type, sign, lo, hi)					\
__s32 name(const char *text, type *dst, __u32 count)			\
{									\
	__u32 n = 0;							\
	s64 v;								\
									\
	if (!text || !dst)						\
		return 0;						\
	while (n < count && next_number(&text, sign, lo, hi, &v))	\
		dst[n++] = (type)v;					\
	return n;							\
}									\
EXPORT_SYMBOL(name)

STR2TAB(isp_cfg_str2tab_u32, __u32, false, 0, U32_MAX);
STR2TAB(isp_cfg_str2tab_s32, __s32, true, S32_MIN, S32_MAX);
STR2TAB(isp_cfg_str2tab_u8, __u8, false, 0, 255);
