// SPDX-License-Identifier: GPL-2.0
/*
 * The /proc tree "lldev_ai": "cmd" takes register reads and writes of
 * the CONV window, the version and a pattern-file read test; "gating_en"
 * switches the gating of the seven AI clocks; "dbglevel", "utilization"
 * and "help" are inert.
 *
 * "cmd" lines: "r reg <offset>", "r version", "w reg <offset> <value>",
 * "w pattern <path>", "w lldev ...", at most 29 bytes; numbers are
 * decimal or hexadecimal with 0x. Offsets must be 4-aligned and inside
 * the window.
 */
#include <linux/kernel.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/uaccess.h>
#include <linux/string.h>
#include <linux/clk.h>

#include "lldev_ai_ioctl.h"
#include "ai_int.h"

// Turns short text writes to /proc entries into register accesses, pattern reads and clock gating.
// A write handler copies a bounded line from user space, puts a terminator over its last byte and
// splits it at blanks; a command line is then looked up by its second word in the read or write
// table and run on proc_module. ai_proc_init() sets that pointer only once its entries exist and
// ai_proc_exit() clears it before removing them, so a command outside that span is refused as
// invalid. The gating switch keeps its state in gating_en and proc_gating, which ai_proc_load()
// resets together.
#define AI_PROC_DIR		"lldev_ai"
// No write bit is set, so a write needs a process that may override file permissions, as root
// normally can.
#define AI_PROC_MODE		0555
#define AI_CMD_MAX_LEN		29
#define AI_CMD_MAX_WORDS	6
#define AI_CMD_NAME_LEN		30
#define AI_NUM_MAX_LEN		100
#define AI_NUM_MAX		8	/* more than a writer wants: extra numbers are errors */

static AI_MODULE_INFO *proc_module;
static int gating_en = 1;
static int proc_gating[AI_CLK_NUM];	/* the switch's own record, initially off */

// gating_en starts at 1 but the per-clock record at 0: a first request for 1 reaches
// clk_set_phase(), a first request for 0 finds no difference and leaves the clock alone.
void ai_proc_load(void)
{
	gating_en = 1;
	memset(proc_gating, 0, sizeof(proc_gating));
}

/* "12", "0x1c": 0, or -1 for anything else. */
static int parse_u32(const char *s, u32 *v)
{
	// A leading 0 without x stays decimal, so "010" is 10. A bare "0x" leaves no digits and fails.
	if ((s[0] == '0') && (s[1] == 'x' || s[1] == 'X'))
		return kstrtouint(s + 2, 16, v) ? -1 : 0;
	return kstrtouint(s, 10, v) ? -1 : 0;
}

// Shared check of both register commands. want is the exact number of words after the command
// name; val is NULL for a read, which carries no value.
static int reg_args(AI_MODULE_INFO *m, int argc, char **argv, int want, u32 *off, u32 *val)
{
	if (argc != want) {
		pr_warn("wrong argument:%d", argc);
		return -1;
	}
	if (!argv) {
		pr_warn("invalid reg = null\n");
		return -1;
	}
	// parse_u32() must come first, since *off holds nothing usable if it fails. 0x1e is refused
	// because 30 % 4 is 2, and an offset equal to the window size is already outside.
	if (parse_u32(argv[0], off) || *off % 4 || *off >= m->io_size[AI_BLK_CONV]) {
		pr_warn("invalid reg addr:%s\n", argv[0]);
		return -1;
	}
	if (val && parse_u32(argv[1], val)) {
		pr_warn("invalid reg value:%s\n", argv[1]);
		return -1;
	}
	return 0;
}

static int cmd_read_reg(AI_MODULE_INFO *m, int argc, char **argv)
{
	u32 off;

	if (reg_args(m, argc, argv, 1, &off, NULL))
		return -1;
	readl(m->io_addr[AI_BLK_CONV] + off);	/* reported nowhere */
	return 0;
}

static int cmd_read_version(AI_MODULE_INFO *m, int argc, char **argv)
{
	pr_warn("lldev_ai_version:%s\n", AI_VERSION);
	return 0;
}

static int cmd_write_reg(AI_MODULE_INFO *m, int argc, char **argv)
{
	u32 off, val;

	if (reg_args(m, argc, argv, 2, &off, &val))
		return -1;
	writel(val, m->io_addr[AI_BLK_CONV] + off);
	return 0;
}

// After "w pattern " (10 characters) a line of 28 usable characters leaves 18 for the path.
static int cmd_write_pattern(AI_MODULE_INFO *m, int argc, char **argv)
{
	if (argc != 1) {
		pr_warn("wrong argument:%d", argc);
		return -1;
	}
	if (!argv) {
		pr_warn("invalid reg = null\n");
		return -1;
	}
	return crv_ai_api_write_pattern(argv[0]) < 0 ? -1 : 0;
}

static int cmd_write_lldev(AI_MODULE_INFO *m, int argc, char **argv)
{
	return 0;
}

// One table row: the word that follows "r" or "w", and a handler that gets only the words after
// it.
struct ai_cmd {
	const char name[AI_CMD_NAME_LEN + 1];
	int (*fn)(AI_MODULE_INFO *m, int argc, char **argv);
};

static const struct ai_cmd read_cmds[] = {
	{ "reg", cmd_read_reg },
	{ "version", cmd_read_version },
};

static const struct ai_cmd write_cmds[] = {
	{ "reg", cmd_write_reg },
	{ "pattern", cmd_write_pattern },
	{ "lldev", cmd_write_lldev },
};

static ssize_t ai_proc_cmd_write(struct file *file, const char __user *buf, size_t count,
				 loff_t *ppos)
{
	char line[AI_CMD_MAX_LEN + 1], *words[AI_CMD_MAX_WORDS], *p, *tok;
	const struct ai_cmd *tbl = NULL;
	int n = 0, ntbl = 0, i;

	if (!buf || !ppos || !file) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	if (count == 0) {
		pr_warn("Command length is zero!\n");
		return -1;
	}
	if (count > AI_CMD_MAX_LEN) {
		pr_warn("Command length is too long!\n");
		return -1;
	}
	if (copy_from_user(line, buf, count))
		return -1;
	// "r version" with its newline is 10 bytes, so line[9] is overwritten. The writer must end the
	// line with such a byte, because the last one is dropped whatever it is.
	line[count - 1] = '\0';	/* the line end */
	p = line;
	// strsep() yields an empty token between two neighbouring separators; skipping those lets
	// words stand several blanks apart. Words after the sixth are ignored.
	while (n < AI_CMD_MAX_WORDS && (tok = strsep(&p, " \n\r"))) {
		if (*tok)
			words[n++] = tok;
	}
	if (n >= 2 && !strcmp(words[0], "r")) {
		tbl = read_cmds;
		ntbl = ARRAY_SIZE(read_cmds);
	} else if (n >= 2 && !strcmp(words[0], "w")) {
		tbl = write_cmds;
		ntbl = ARRAY_SIZE(write_cmds);
	}
	for (i = 0; i < ntbl && proc_module; i++) {
		// A line holds at most 28 characters, so the limit of 30 never cuts the comparison short
		// and "re" does not match "reg".
		if (!strncmp(words[1], tbl[i].name, AI_CMD_NAME_LEN)) {
			// For "r reg 0x10" the handler gets argc 1 and argv[0] "0x10". Its result is not
			// passed on: a refused argument shows only in the log, while the writer still gets
			// count.
			tbl[i].fn(proc_module, n - 2, n > 2 ? &words[2] : NULL);
			return count;
		}
	}
	pr_warn("Invalid CMD \"%s\"\n", n ? words[0] : "");
	return -1;
}

/*
 * Up to max numbers of a short write, blank-separated, decimal or
 * hexadecimal with 0x: how many, or -1.
 */
static int ai_proc_parse_numbers(const char __user *buf, size_t count, int *out, int max)
{
	char text[AI_NUM_MAX_LEN + 1], *p, *tok;
	int n = 0;

	// One byte goes to the terminator, so "1" and its newline, 2 bytes, is the shortest input
	// accepted.
	if (count < 2 || count > AI_NUM_MAX_LEN) {
		pr_warn("cmd length(%zd) must <%d and >2\n", count, AI_NUM_MAX_LEN);
		return -1;
	}
	if (copy_from_user(text, buf, count)) {
		pr_warn("convert fail1\n");
		return -1;
	}
	text[count - 1] = '\0';
	p = text;
	while (n < max && (tok = strsep(&p, " "))) {
		u32 u;

		if (!*tok)
			continue;
		// Hexadecimal is read unsigned and then stored as int, so 0xFFFFFFFF becomes -1; decimal
		// is read signed and may carry a minus. A bare "0x" falls through to the decimal branch
		// and fails there.
		if (strlen(tok) > 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X')) {
			if (kstrtouint(tok + 2, 16, &u))
				goto bad;
			out[n++] = (int)u;
		} else if (kstrtoint(tok, 10, &out[n++])) {
			goto bad;
		}
	}
	return n;
bad:
	pr_warn("convert fail2\n");
	return -1;
}

// Succeeds only for exactly one number: "1 0" parses to 2 numbers and a line of blanks to 0, and
// both are refused with *v left unset.
static int one_number(const char __user *buf, size_t count, int *v)
{
	int nums[AI_NUM_MAX];

	if (ai_proc_parse_numbers(buf, count, nums, AI_NUM_MAX) != 1) {
		pr_warn("input parameter error\n");
		return -1;
	}
	*v = nums[0];
	return 0;
}

int lldev_ai_set_gating(int on, u32 clk_idx)
{
	// The range test must precede the array access.
	if (clk_idx >= AI_CLK_NUM || !ai_clk_got[clk_idx]) {
		pr_warn("[lldev_ai_set_gating] Did not get clock source.\n");
		return AI_E_FAIL;
	}
	// The record keeps the raw request while the phase is 1 only for a request of exactly 1. After
	// 1, a request of 2 sets phase 0, and a following 0 differs from the recorded 2 and sets phase
	// 0 again.
	if (proc_gating[clk_idx] != on) {
		proc_gating[clk_idx] = on;
		clk_set_phase(ai_clk[clk_idx], on == 1 ? 1 : 0);
	}
	return 0;
}

static ssize_t ai_proc_gating_write(struct file *file, const char __user *buf, size_t count,
				    loff_t *ppos)
{
	int v, on;
	u32 k;

	if (one_number(buf, count, &v))
		return -1;
	// 5 counts as on; 0 and -3 count as off.
	on = v > 0 ? 1 : 0;
	// A clock that was not obtained is only logged, and the remaining clocks are still switched.
	for (k = 0; k < AI_CLK_NUM; k++)
		lldev_ai_set_gating(on, k);
	gating_en = on;
	return count;
}

static int ai_proc_gating_show(struct seq_file *sf, void *v)
{
	seq_puts(sf, "command: echo <1:enable, 0:disable>\n");
	seq_printf(sf, "gating_en = %d\n", gating_en);
	return 0;
}

// The number is checked and then dropped; malformed input still gets -1.
static ssize_t ai_proc_dbglevel_write(struct file *file, const char __user *buf, size_t count,
				      loff_t *ppos)
{
	int v;

	return one_number(buf, count, &v) ? -1 : count;
}

static int ai_proc_empty_show(struct seq_file *sf, void *v)
{
	return 0;
}

static int ai_proc_gating_open(struct inode *inode, struct file *file)
{
	return single_open(file, ai_proc_gating_show, NULL);
}

static int ai_proc_empty_open(struct inode *inode, struct file *file)
{
	return single_open(file, ai_proc_empty_show, NULL);
}

// single_open() allocates the operations that single_release() frees, so the two must stay paired
// in these tables.
static const struct proc_ops cmd_ops = {
	.proc_open = ai_proc_empty_open,
	.proc_read = seq_read,
	.proc_write = ai_proc_cmd_write,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops gating_ops = {
	.proc_open = ai_proc_gating_open,
	.proc_read = seq_read,
	.proc_write = ai_proc_gating_write,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops dbglevel_ops = {
	.proc_open = ai_proc_empty_open,
	.proc_read = seq_read,
	.proc_write = ai_proc_dbglevel_write,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops empty_ops = {
	.proc_open = ai_proc_empty_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

int ai_proc_init(AI_MODULE_INFO *m)
{
	static const struct {
		const char *name;
		const struct proc_ops *ops;
	} files[] = {
		{ "cmd", &cmd_ops },
		{ "utilization", &empty_ops },
		{ "gating_en", &gating_ops },
		{ "dbglevel", &dbglevel_ops },
	};
	struct proc_dir_entry *e;
	size_t i;

	if (!m) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	m->proc_root = proc_mkdir(AI_PROC_DIR, NULL);
	if (!m->proc_root) {
		pr_warn("failed to create Module root\n");
		return -EINVAL;
	}
	for (i = 0; i < ARRAY_SIZE(files); i++) {
		e = proc_create_data(files[i].name, AI_PROC_MODE, m->proc_root, files[i].ops, m);
		if (!e) {
			pr_warn("proc_create_data fail %s\n", files[i].name);
			goto err;
		}
		// Entries are told apart by their operations table, so cmd_ops and gating_ops must each
		// serve one entry only.
		if (files[i].ops == &cmd_ops)
			m->proc_cmd = e;
		else if (files[i].ops == &gating_ops)
			m->proc_gating = e;
	}
	m->proc_help = proc_create_data("help", AI_PROC_MODE, m->proc_root, &empty_ops, m);
	if (!m->proc_help) {
		pr_warn("failed to create proc help!\n");
		goto err;
	}
	proc_module = m;
	return 0;

err:
	// Removing the root takes the entries created so far with it.
	proc_remove(m->proc_root);
	m->proc_root = m->proc_cmd = m->proc_gating = NULL;
	return -EINVAL;
}

int ai_proc_exit(AI_MODULE_INFO *m)
{
	if (!m) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	// Cleared before the removal, so a command that arrives while "cmd" still exists finds no
	// module and is refused.
	proc_module = NULL;
	proc_remove(m->proc_root);
	m->proc_root = m->proc_help = m->proc_cmd = m->proc_gating = NULL;
	return 0;
}
