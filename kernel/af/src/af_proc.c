// SPDX-License-Identifier: GPL-2.0
/*
 * /proc "medial/vendor/af": "info" shows the settings and status of AF id
 * 0, "cmd" takes one-line read ("r") and write ("w") commands on an id's
 * parameters and, when read, returns what the commands produced (and the
 * focus table, when "va_data" asked for it), "dbglevel" shows and sets
 * af_debug_level, "help" lists the commands. The directory "medial/vendor"
 * belongs to the media framework, which loads first.
 *
 * Nothing is locked: the message buffer, the table request and the
 * parameter blocks are shared with the other readers and writers and with
 * the AF threads. A bad command never fails the write: it is reported in
 * the kernel log and the write returns its count.
 */
#include <linux/kernel.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "af_int.h"

#define AF_PROC_MSG_SIZE	256
#define AF_PROC_LINE_MAX	256
#define AF_PROC_WORDS		64

static struct proc_dir_entry *af_proc_root, *af_proc_info, *af_proc_cmd, *af_proc_dbglevel,
	*af_proc_help;

/* Output of the commands, until "cmd" is read. */
static struct {
	char *buf;
	u32 size;
	u32 used;
} af_msg;
static bool af_va_print_req;

static int af_proc_msg_printf(const char *fmt, ...) __printf(1, 2);
static int af_proc_msg_printf(const char *fmt, ...)
{
	va_list ap;
	int n;

	if (!af_msg.buf || af_msg.used >= af_msg.size)
		return -1;
	va_start(ap, fmt);
	n = vsnprintf(af_msg.buf + af_msg.used, af_msg.size - af_msg.used, fmt, ap);
	va_end(ap);
	if (n < 0 || n >= af_msg.size - af_msg.used) {
		af_msg.used = af_msg.size;	/* keeps what fitted, terminated */
		return -1;
	}
	af_msg.used += n;
	return 0;
}

static void af_proc_msg_clear(void)
{
	if (af_msg.buf)
		af_msg.buf[0] = '\0';
	af_msg.used = 0;
}

/*
 * A number as the commands write them: "0x" hexadecimal, a leading "0"
 * octal, else decimal; reading stops at the first other character (an
 * empty word is 0). Unsigned values saturate at U32_MAX; signed ones take
 * a leading '-' and saturate at the ends of s32.
 */
static u64 af_proc_digits(const char *s)
{
	unsigned int base = 10;
	u64 v = 0;

	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
		base = 16;
		s += 2;
	} else if (s[0] == '0') {
		base = 8;
	}
	for (;; s++) {
		unsigned int d;

		if (*s >= '0' && *s <= '9')
			d = *s - '0';
		else if (*s >= 'a' && *s <= 'f')
			d = *s - 'a' + 10;
		else if (*s >= 'A' && *s <= 'F')
			d = *s - 'A' + 10;
		else
			break;
		if (d >= base)
			break;
		v = v * base + d;
		if (v > U32_MAX)
			return (u64)U32_MAX + 1;
	}
	return v;
}

static u32 af_proc_u32(const char *s)
{
	return (u32)min_t(u64, af_proc_digits(s), U32_MAX);
}

static s32 af_proc_s32(const char *s)
{
	if (*s == '-')
		return (s32)-(s64)min_t(u64, af_proc_digits(s + 1), (u64)S32_MAX + 1);
	return (s32)min_t(u64, af_proc_digits(s), S32_MAX);
}

/* The id word of a command: above 5 is 5; NULL and the message when inactive. */
static AF_PARAM *af_proc_param(const char *func, const char *word, u32 *id)
{
	AF_PARAM *p;

	*id = min_t(u32, af_proc_u32(word), AF_ID_MAX - 1);
	p = af_get_param(*id);
	if (!p)
		AF_ERR("%s:af id %u is not active", func, *id);
	return p;
}

#define AF_PROC_GET(name, body)						\
static int af_proc_get_cmd_##name(int argc, char **argv)		\
{									\
	AF_PARAM *p;							\
	u32 id;								\
									\
	if (argc < 3)							\
		return -22;						\
	p = af_proc_param("af_proc_get_cmd_" #name, argv[2], &id);	\
	if (!p)								\
		return 0;						\
	body;								\
	return 0;							\
}

AF_PROC_GET(enable, af_proc_msg_printf("AF is %s\n", *p->enable == 1 ? "enable" : "disable"))
AF_PROC_GET(alg_method, af_proc_msg_printf("AF algorithm method: %u\n", *p->alg_method))
AF_PROC_GET(shot_mode, af_proc_msg_printf("AF shot mode: %u\n", *p->shot_mode))
AF_PROC_GET(search_dir, af_proc_msg_printf("AF search direction: %s\n",
					   *p->search_dir == 1 ? "Tele2Wide" : "Wide2Tele"))
AF_PROC_GET(skip_frame, af_proc_msg_printf("AF skip frame: %u\n", *p->skip_frame))
AF_PROC_GET(thres_criterion, af_proc_msg_printf("AF thres criterion: %d, %d, %d\n",
						p->thres[0], p->thres[1], p->thres[2]))
AF_PROC_GET(step_size, af_proc_msg_printf("AF step size: %d, %d, %d\n",
					  p->step_size[0], p->step_size[1], p->step_size[2]))
AF_PROC_GET(max_search_cnt, af_proc_msg_printf("AF max search count: %u\n", *p->max_search_cnt))
AF_PROC_GET(win_weight, af_proc_msg_printf(
	"AF 8x8 window weight: %u, %u, %u, %u, %u, %u, %u, %u\n",
	p->win_weight[0], p->win_weight[1], p->win_weight[2], p->win_weight[3],
	p->win_weight[4], p->win_weight[5], p->win_weight[6], p->win_weight[7]))
AF_PROC_GET(va_data, (void)p; af_va_print_req = true)
#undef AF_PROC_GET

#define AF_PROC_SET(name, args, body)					\
static int af_proc_set_cmd_##name(int argc, char **argv)		\
{									\
	AF_PARAM *p;							\
	u32 id;								\
									\
	if (argc < (args))						\
		return -22;						\
	p = af_proc_param("af_proc_set_cmd_" #name, argv[2], &id);	\
	if (!p)								\
		return 0;						\
	body;								\
	return 0;							\
}

AF_PROC_SET(enable, 4, *p->enable = af_proc_u32(argv[3]) ? 1 : 0)
AF_PROC_SET(alg_method, 4, *p->alg_method = min_t(u32, af_proc_u32(argv[3]), 4))
AF_PROC_SET(shot_mode, 4, *p->shot_mode = min_t(u32, af_proc_u32(argv[3]), 1))
AF_PROC_SET(search_dir, 4, *p->search_dir = min_t(u32, af_proc_u32(argv[3]), 1))
AF_PROC_SET(skip_frame, 4, *p->skip_frame = min_t(u32, af_proc_u32(argv[3]), 8))
AF_PROC_SET(thres_criterion, 6,
	p->thres[0] = clamp(af_proc_s32(argv[3]), 10, 100);
	p->thres[1] = clamp(af_proc_s32(argv[4]), 60, 100);
	p->thres[2] = clamp(af_proc_s32(argv[5]), 80, 100))
AF_PROC_SET(step_size, 6,
	p->step_size[0] = clamp(af_proc_s32(argv[3]), 3, 9);
	p->step_size[1] = clamp(af_proc_s32(argv[4]), 2, 6);
	p->step_size[2] = clamp(af_proc_s32(argv[5]), 1, 3))
AF_PROC_SET(max_search_cnt, 4, *p->max_search_cnt = clamp(af_proc_u32(argv[3]), 90u, 600u))
AF_PROC_SET(win_weight, 4,
	memset(p->win_weight, min_t(u32, af_proc_u32(argv[3]), 15), AF_WIN_NUM))
AF_PROC_SET(re_trigger, 4,
	*p->re_trigger = af_proc_u32(argv[3]) ? 1 : 0;
	af_proc_msg_printf("AF retrigger...\n"))
AF_PROC_SET(dbg_msg, 4,
	*p->dbg_msg = af_proc_u32(argv[3]);
	printk("AF dbg_msg === %d\n", *p->dbg_msg))
#undef AF_PROC_SET

static int af_proc_set_cmd_rld_cfg(int argc, char **argv)
{
	struct af_item_cfg *rec;
	size_t len;
	u32 id;

	if (argc < 4)
		return -22;
	if (!af_proc_param("af_proc_set_cmd_rld_cfg", argv[2], &id))
		return 0;
	len = strlen(argv[3]);
	if (len == 0 || len > AF_PROC_LINE_MAX)
		return -22;
	rec = kzalloc(sizeof(*rec), GFP_KERNEL);
	if (!rec)
		return 0;
	rec->id = id;
	strscpy(rec->path, argv[3], sizeof(rec->path));
	aft_api_set_cmd(AF_ITEM_RLD_CONFIG, rec);
	kfree(rec);
	return 0;
}

struct af_proc_cmd {
	char name[32];
	int (*fn)(int argc, char **argv);
	char help[256];
};

static const struct af_proc_cmd r_cmd_list[10] = {
	{ "enable", af_proc_get_cmd_enable, "Get AF enable/disable, param: [id]" },
	{ "alg_method", af_proc_get_cmd_alg_method, "Get AF alg method, param: [id]" },
	{ "shot_mode", af_proc_get_cmd_shot_mode, "Get AF shot mode, param: [id]" },
	{ "search_dir", af_proc_get_cmd_search_dir, "Get AF search direction, param: [id]" },
	{ "skip_frame", af_proc_get_cmd_skip_frame, "Get AF skip frame, param: [id]" },
	{ "thres", af_proc_get_cmd_thres_criterion, "Get AF thres, param: [id]" },
	{ "step_size", af_proc_get_cmd_step_size, "Get AF step size, param: [id]" },
	{ "max_search_cnt", af_proc_get_cmd_max_search_cnt, "Get AF max count, param: [id]" },
	{ "win_weight", af_proc_get_cmd_win_weight, "Get AF window weight, param: [id]" },
	{ "va_data", af_proc_get_cmd_va_data, "Get VA statistics, param: [id]" },
};

static const struct af_proc_cmd w_cmd_list[12] = {
	{ "enable", af_proc_set_cmd_enable, "Set AF enable/disable, param: [id] [enable]" },
	{ "alg_method", af_proc_set_cmd_alg_method, "Set AF alg method, param: [id] [value]" },
	{ "shot_mode", af_proc_set_cmd_shot_mode, "Set AF shot mode, param: [id] [value]" },
	{ "search_dir", af_proc_set_cmd_search_dir, "Set AF search direction, param: [id] [value]" },
	{ "skip_frame", af_proc_set_cmd_skip_frame, "Set AF skip frame, param: [id] [value]" },
	{ "thres", af_proc_set_cmd_thres_criterion,
	  "Set AF thres, param: [id] [value1] [value2] [value3]" },
	{ "step_size", af_proc_set_cmd_step_size,
	  "Set AF step size, param: [id] [value1] [value2] [value3]" },
	{ "max_search_cnt", af_proc_set_cmd_max_search_cnt, "Set AF max count, param: [id] [value]" },
	{ "win_weight", af_proc_set_cmd_win_weight, "Set AF window weight, param: [id] [value]" },
	{ "re_trigger", af_proc_set_cmd_re_trigger, "Set AF retrigger, param: [id] [trigger]" },
	{ "dbg_msg", af_proc_set_cmd_dbg_msg, "Set AF debug message, param: [id] [value]" },
	{ "rld_cfg", af_proc_set_cmd_rld_cfg, "Set AF config file, param: [id] [path]" },
};

/* A command line and its words; the report lines are built in out. */
struct af_proc_line {
	char text[AF_PROC_LINE_MAX + 1];
	char *argv[AF_PROC_WORDS];
	int argc;
	char out[3 * AF_PROC_LINE_MAX];
};

static int af_proc_split(struct af_proc_line *l, const char __user *ubuf, size_t count)
{
	char *p, *w;

	if (copy_from_user(l->text, ubuf, count))
		return -14;
	l->text[count - 1] = '\0';	/* the last byte written, normally the newline */
	p = l->text;
	while (l->argc < AF_PROC_WORDS && (w = strsep(&p, " \n\r")))
		l->argv[l->argc++] = w;
	return 0;
}

/* One kernel-log line: the head, every word followed by a blank, the tail. */
static void af_proc_report(struct af_proc_line *l, const char *head, const char *tail)
{
	size_t n = strscpy(l->out, head, sizeof(l->out));
	int i;

	for (i = 0; i < l->argc && n < sizeof(l->out); i++)
		n += scnprintf(l->out + n, sizeof(l->out) - n, "%s ", l->argv[i]);
	scnprintf(l->out + n, sizeof(l->out) - n, "%s", tail);
	printk("%s", l->out);
}

static const struct af_proc_cmd *af_proc_find(const struct af_proc_cmd *list, int n,
					      const char *name)
{
	int i;

	for (i = 0; name && i < n; i++)
		if (!strcmp(list[i].name, name))
			return &list[i];
	return NULL;
}

static ssize_t af_proc_command_write(struct file *file, const char __user *ubuf, size_t count,
				     loff_t *ppos)
{
	const struct af_proc_cmd *cmd = NULL;
	struct af_proc_line *l;
	bool ok = false;

	l = kzalloc(sizeof(*l), GFP_KERNEL);
	if (!l)
		return count;
	if (count < 2 || count > AF_PROC_LINE_MAX) {
		AF_ERR("af_proc_command_write:command is too short or long!\r\n");
		goto fail;
	}
	if (af_proc_split(l, ubuf, count))
		goto fail;

	if (!strcmp(l->argv[0], "r") || !strcmp(l->argv[0], "w")) {
		bool read = l->argv[0][0] == 'r';

		cmd = read ? af_proc_find(r_cmd_list, ARRAY_SIZE(r_cmd_list),
					  l->argc > 1 ? l->argv[1] : NULL) :
			     af_proc_find(w_cmd_list, ARRAY_SIZE(w_cmd_list),
					  l->argc > 1 ? l->argv[1] : NULL);
		if (!cmd)
			af_proc_report(l, "[AF_ERR]: => ",
				       read ? "is not in r_cmd_list!\r\n" : "is not in w_cmd_list!\r\n");
	} else {
		af_proc_report(l, "[AF_ERR]: =>", "is not legal command!\r\n");
	}
	if (cmd && cmd->fn(l->argc, l->argv) >= 0)
		ok = true;
fail:
	if (!ok)
		af_proc_report(l, "[AF_ERR]: fail to execute: ", "\r\n");
	kfree(l);
	return count;
}

static int af_proc_cmd_show(struct seq_file *m, void *v)
{
	AF_INFO *info = af_get_first_info();
	u32 r, c, sum = 0, wsum = 0;

	seq_printf(m, "%s\n", af_msg.buf ? af_msg.buf : "");
	af_proc_msg_clear();
	if (!af_va_print_req)
		return 0;
	af_va_print_req = false;
	if (!info)
		return 0;
	seq_puts(m, "         0      1      2      3      4      5      6      7\n");
	for (r = 0; r < 8; r++) {
		const u32 *t = info->va_tab + 8 * r;

		seq_printf(m, "%2d  %6u %6u %6u %6u %6u %6u %6u %6u\n",
			   r, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
		for (c = 0; c < 8; c++) {
			sum += t[c];
			wsum += t[c] * info->win_weight[8 * r + c];
		}
	}
	seq_printf(m, "VA = %u, %u (with weighting)\n", sum, wsum);
	return 0;
}

static ssize_t af_proc_dbglevel_write(struct file *file, const char __user *ubuf, size_t count,
				      loff_t *ppos)
{
	struct af_proc_line *l;
	ssize_t ret = count;

	af_proc_msg_clear();
	if (count < 2 || count > AF_PROC_LINE_MAX) {
		AF_ERR("af_proc_dbglevel_write:command is too short or long \n");
		return count;
	}
	l = kzalloc(sizeof(*l), GFP_KERNEL);
	if (!l)
		return count;
	if (af_proc_split(l, ubuf, count))
		goto out;
	if (l->argc == 1) {
		af_debug_level = af_proc_s32(l->argv[0]);
		af_proc_msg_printf("set dbglevel %d \n", af_debug_level);
	} else {
		af_proc_msg_printf("wrong argument:%d", l->argc);
		ret = -22;
	}
out:
	kfree(l);
	return ret;
}

static int af_proc_dbglevel_show(struct seq_file *m, void *v)
{
	seq_puts(m, "0: fatal; 1: err; 2: wrn; 3: msg; 4: ind; 5: func \n");
	seq_printf(m, "af_debug_level = %d \n", af_debug_level);
	return 0;
}

#define AF_HYPHENS_69 \
	"---------------------------------------------------------------------"
#define AF_HYPHENS_94 \
	"----------------------------------------------------------------------------------------------"

static int af_proc_help_show(struct seq_file *m, void *v)
{
	int i;

	seq_puts(m, "1. 'cat /proc/medial/vendor/af/info' will show all the AF info\r\n");
	seq_puts(m, "2. 'echo r/w xxx > /proc/medial/vendor/af/cmd' can input command for some debug purpose\r\n");
	seq_puts(m, "The currently support input command are below:\r\n");
	seq_puts(m, AF_HYPHENS_69 "\r\n");
	seq_puts(m, " AF proc r/w function list\r\n");
	seq_puts(m, AF_HYPHENS_69 "\r\n");
	for (i = 0; i < ARRAY_SIZE(r_cmd_list); i++)
		seq_printf(m, "r %-14s : %s\r\n", r_cmd_list[i].name, r_cmd_list[i].help);
	for (i = 0; i < ARRAY_SIZE(w_cmd_list); i++)
		seq_printf(m, "w %-14s : %s\r\n", w_cmd_list[i].name, w_cmd_list[i].help);
	return 0;
}

static const char *af_method_name(u32 method)
{
	static const char * const names[] = {
		"AF_STEP_SEARCH", "AF_POLY_SEARCH", "AF_HYBRID_SEARCH", "AF_SWEEP_SEARCH",
		"AF_RATIO_SEARCH",
	};

	/* methods above 4 search as the step search does */
	return method < ARRAY_SIZE(names) ? names[method] : names[0];
}

static const char *af_state_name(u32 state)
{
	static const char * const names[] = {
		"AF_STE_INIT", "AF_STE_ROUGH_STAGE", "AF_STE_FINE_STAGE",
		"AF_STE_FINAL_STAGE", "AF_STE_CONVERGE", "AF_STE_SCENE_CHG_DET",
	};

	return state < ARRAY_SIZE(names) ? names[state] : "AF_STE_UNKNOWN";
}

static int af_proc_info_show(struct seq_file *m, void *v)
{
	AF_PARAM *p = af_get_param_block(0);
	AF_INFO *info = af_get_first_info();
	u32 ver = af_get_version(), r;

	seq_puts(m, AF_HYPHENS_94 "\r\n");
	seq_printf(m, "CRV_AF v%d.%d.%d.%d\n", (ver >> 24) & 0xFF, (ver >> 16) & 0xFF,
		   (ver >> 8) & 0xFF, ver & 0xFF);
	seq_puts(m, AF_HYPHENS_94 "\r\n");
	seq_puts(m, "[CRV_AF SETTING]\n");
	seq_printf(m, " search method      : %s\n", af_method_name(*p->alg_method));
	seq_printf(m, " shot mode          : %s\n",
		   *p->shot_mode == AF_MODE_SINGLE ? "AF_MODE_SINGLE" :
		   *p->shot_mode == AF_MODE_CONTINUOUS ? "AF_MODE_CONTINUOUS" : "AF_MODE_UNKNOWN");
	seq_printf(m, " rough threshold    : %3u, step: %2u\n", p->thres[0], p->step_size[0]);
	seq_printf(m, " fine threshold     : %3u, step: %2u\n", p->thres[1], p->step_size[1]);
	seq_printf(m, " final threshold    : %3u, step: %2u\n", p->thres[2], p->step_size[2]);
	seq_printf(m, " restart threshold  : %3u\n", p->thres[3]);
	seq_printf(m, " max search counter : %u times\n", *p->max_search_cnt);
	seq_puts(m, " AF weighting\n");
	for (r = 0; r < 8; r++) {
		const u8 *w = p->win_weight + 8 * r;

		seq_printf(m, " %u, %u, %u, %u, %u, %u, %u, %u,\n",
			   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
	}
	seq_printf(m, " day/night mode     : %s\n", info && info->night_mode == 1 ? "NIGHT" : "DAY");
	seq_puts(m, "[STATUS]\n");
	seq_printf(m, " AF enable : %d\n", *p->enable);
	if (!info)
		return 0;	/* no records: nothing runs */
	seq_printf(m, " AF state  : %s\n", af_state_name(info->state));
	seq_printf(m, " AF config : %s\n", info->cfg_name);
	if (info->mtr_tab) {
		seq_puts(m, "[MOTOR]\n");
		seq_printf(m, " motor name: %s\n", info->mtr_name);
	}
	return 0;
}

#define AF_PROC_OPEN(name)						\
static int af_proc_##name##_open(struct inode *inode, struct file *file)\
{									\
	return single_open(file, af_proc_##name##_show, NULL);		\
}
AF_PROC_OPEN(info)
AF_PROC_OPEN(cmd)
AF_PROC_OPEN(dbglevel)
AF_PROC_OPEN(help)
#undef AF_PROC_OPEN

static const struct proc_ops af_proc_info_ops = {
	.proc_open = af_proc_info_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops af_proc_cmd_ops = {
	.proc_open = af_proc_cmd_open,
	.proc_read = seq_read,
	.proc_write = af_proc_command_write,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops af_proc_dbglevel_ops = {
	.proc_open = af_proc_dbglevel_open,
	.proc_read = seq_read,
	.proc_write = af_proc_dbglevel_write,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops af_proc_help_ops = {
	.proc_open = af_proc_help_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

void af_proc_remove(void)
{
	struct proc_dir_entry **e[] = { &af_proc_info, &af_proc_cmd, &af_proc_dbglevel,
					&af_proc_help, &af_proc_root };
	int i;

	for (i = 0; i < ARRAY_SIZE(e); i++) {
		if (*e[i])
			proc_remove(*e[i]);
		*e[i] = NULL;
	}
	if (af_msg.buf)
		isp_uti_vmem_free(af_msg.buf);
	af_msg.buf = NULL;
	af_msg.size = 0;
	af_msg.used = 0;
}

static int af_alloc_msg_buf(void)
{
	af_msg.buf = isp_uti_vmem_alloc(AF_PROC_MSG_SIZE);
	if (!af_msg.buf) {
		AF_ERR("af_alloc_msg_buf:fail to allocate AF message buffer!\n");
		return -5;
	}
	af_msg.buf[0] = '\0';
	af_msg.size = AF_PROC_MSG_SIZE;
	af_msg.used = 0;
	return 0;
}

int af_proc_create(void)
{
	af_va_print_req = false;
	af_proc_root = proc_mkdir("medial/vendor/af", NULL);
	if (!af_proc_root) {
		AF_ERR("af_proc_create:fail to create AF proc root!\r\n");
		goto err;
	}
	af_proc_info = proc_create("info", 0555, af_proc_root, &af_proc_info_ops);
	if (!af_proc_info) {
		AF_ERR("af_proc_create:fail to create proc info!\r\n");
		goto err;
	}
	af_proc_cmd = proc_create("cmd", 0555, af_proc_root, &af_proc_cmd_ops);
	if (!af_proc_cmd) {
		AF_ERR("af_proc_create:fail to create proc command!\r\n");
		goto err;
	}
	af_proc_dbglevel = proc_create("dbglevel", 0555, af_proc_root, &af_proc_dbglevel_ops);
	if (!af_proc_dbglevel) {
		AF_ERR("af_proc_create:fail to create proc dbglevel \n");
		goto err;
	}
	af_proc_help = proc_create("help", 0555, af_proc_root, &af_proc_help_ops);
	if (!af_proc_help) {
		AF_ERR("af_proc_create:fail to create proc help!\r\n");
		goto err;
	}
	if (af_alloc_msg_buf()) {
		af_proc_remove();
		return -5;
	}
	return 0;

err:
	af_proc_remove();
	return -22;
}
