// SPDX-License-Identifier: GPL-2.0
/*
 * /proc "medial/vendor/eis": "cmd" takes one command line (queue dumps and
 * debug commands for the user-space stabilisation engine), "help" shows a
 * fixed text. The parent directory belongs to the media framework.
 */
#include <linux/kernel.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "eis_int.h"

// Gives a debug console for the EIS task under /proc. A write to "cmd" is copied, split into words
// and run at once by eis_cmd_execute, which calls the dump and debug functions of the task code.
// Output goes to the kernel log, so reading "cmd" back yields nothing. The entries are created by
// eis_proc_init and removed by eis_proc_exit, with their handles kept in the device record.
#define EIS_CMD_MAX	99	/* bytes per command line */
#define EIS_CMD_WORDS	5

static void eis_help_print(void)
{
	pr_warn("---------------------------------------------------------------------\r\n");
	pr_warn("  %s\n", "eis");
	pr_warn("---------------------------------------------------------------------\r\n");
	pr_warn("%15s : %s\r\n", "dump", "dump queue");
	pr_warn("%15s : %s\r\n", "dbg", "debug cmd for eis rsc lib");
}

/* argv[0] is an empty slot; the command word is argv[1]. */
int eis_cmd_execute(int argc, char **argv)
{
	const char *w = argc > 1 ? argv[1] : "";
	size_t len = strlen(w);
	int a = 0, b = 0;

	if (!strcmp(w, "?")) {
		eis_help_print();
		return 0;
	}
	// Compares only as many characters as were typed, so abbreviations work and the order of the
	// tests matters: "du" and "d" both dump, "db" is the shortest form that reaches dbg, and an
	// empty word has length 0 and dumps.
	if (!strncmp(w, "dump", len)) {
		_eis_msg_dump();
		_eis_out_dump();
		_eis_hist_dump();
		return 1;
	}
	if (!strncmp(w, "dbg", len)) {
		// A missing or non-numeric argument counts as 0: "dbg 3 x" passes 3 and 0.
		if (argc > 2 && sscanf(argv[2], "%d", &a) != 1)
			a = 0;
		if (argc > 3 && sscanf(argv[3], "%d", &b) != 1)
			b = 0;
		// Stores the pair and wakes a waiting fetch only if the task is open; the line below is
		// logged either way.
		_eis_tsk_dbg_cmd(a, b);
		pr_warn("eis rsc dbg cmd %d, %d\n", a, b);
		return 1;
	}
	pr_warn("ERR:%s() Invalid CMD !!\n", __func__);
	eis_help_print();
	return -1;
}

static ssize_t eis_cmd_write(struct file *file, const char __user *buf,
			     size_t count, loff_t *ppos)
{
	char line[EIS_CMD_MAX + 1];
	char *argv[EIS_CMD_WORDS + 1];
	char *p = line, *word;
	int argc = 1;

	// At most 99 bytes into a 100-byte buffer, so the terminator always has room.
	if (count > EIS_CMD_MAX) {
		pr_warn("Command length is too long!\n");
		return -1;
	}
	if (copy_from_user(line, buf, count))
		return -1;
	/* The last byte is the line end; nothing written is the empty line. */
	line[count ? count - 1 : 0] = '\0';

	argv[0] = "";
	// Stops after five words, filling argv[1] to argv[5] at most. "dbg 3 7" plus newline gives
	// argc 4. Two spaces in a row produce an empty word, which takes up a slot.
	while (argc <= EIS_CMD_WORDS && (word = strsep(&p, " \n\r")))
		argv[argc++] = word;
	// The command's result is not passed on: an unknown word is logged and the write still counts
	// as consumed.
	eis_cmd_execute(argc, argv);
	return count;
}

static int eis_cmd_show(struct seq_file *m, void *v)
{
	return 0;
}

static int eis_cmd_open(struct inode *inode, struct file *file)
{
	return single_open(file, eis_cmd_show, NULL);
}

static int eis_help_show(struct seq_file *m, void *v)
{
	seq_puts(m, "=====================================================================\n");
	seq_puts(m, " Add message here\n");
	seq_puts(m, "=====================================================================\n");
	return 0;
}

static int eis_help_open(struct inode *inode, struct file *file)
{
	return single_open(file, eis_help_show, NULL);
}

// single_release must pair with single_open, which allocates state that plain seq_release would
// leave behind.
static const struct proc_ops eis_cmd_ops = {
	.proc_open = eis_cmd_open,
	.proc_read = seq_read,
	.proc_write = eis_cmd_write,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops eis_help_ops = {
	.proc_open = eis_help_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

int eis_proc_init(struct eis_dev *ed)
{
	// With a NULL parent the path starts at /proc, and "medial/vendor" must already exist or the
	// call fails.
	ed->proc_root = proc_mkdir("medial/vendor/eis", NULL);
	if (!ed->proc_root) {
		pr_warn("failed to create Module root\n");
		return -EINVAL;
	}
	ed->proc_cmd = proc_create("cmd", 0555, ed->proc_root, &eis_cmd_ops);
	if (!ed->proc_cmd) {
		pr_warn("failed to create proc cmd!\n");
		goto err_root;
	}
	ed->proc_help = proc_create("help", 0555, ed->proc_root, &eis_help_ops);
	if (!ed->proc_help) {
		pr_warn("failed to create proc help!\n");
		goto err_cmd;
	}
	return 0;

// proc_help is already NULL here from the failed create, so only the other two handles need
// resetting.
err_cmd:
	proc_remove(ed->proc_cmd);
err_root:
	proc_remove(ed->proc_root);
	ed->proc_cmd = NULL;
	ed->proc_root = NULL;
	return -EINVAL;
}

void eis_proc_exit(struct eis_dev *ed)
{
	// Children go before their directory.
	proc_remove(ed->proc_help);
	proc_remove(ed->proc_cmd);
	proc_remove(ed->proc_root);
	ed->proc_help = NULL;
	ed->proc_cmd = NULL;
	ed->proc_root = NULL;
}
