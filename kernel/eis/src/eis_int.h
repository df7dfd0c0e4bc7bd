/* SPDX-License-Identifier: GPL-2.0 */
/* What the parts of crv_eis tell each other. */
#ifndef EIS_INT_H
#define EIS_INT_H

#include <linux/types.h>
#include <linux/cdev.h>

#include "crv_eis.h"
#include "vdoprc_eis.h"

#define EIS_NAME	"crv_eis"

/* The module's shared result codes. */
#define EIS_E_SYS	(-5)	/* not open */
#define EIS_E_BUF	(-10)	/* buffer too small */
#define EIS_E_PAR	(-33)	/* bad parameter */
#define EIS_E_QUE	(-73)	/* queue full or empty */
#define EIS_E_TMOUT	(-85)
#define EIS_E_CLOSED	(-86)	/* wait ended by close */

struct proc_dir_entry;

/* The one device record, driver data of the platform device. */
struct eis_dev {
	struct class *cls;
	struct device *dev;
	struct cdev cdev;
	dev_t devt;
	struct proc_dir_entry *proc_root;
	struct proc_dir_entry *proc_cmd;
	struct proc_dir_entry *proc_help;
};

/* Copies a table body from the client; 0 or -EFAULT. */
typedef int (*eis_copy_fn)(void *dst, const void __user *src, u32 len);

/* Task and queues (eis_tsk.c). */
int eis_tsk_init(void);
void eis_tsk_exit(void);
int _eis_tsk_open(void);
int _eis_tsk_idle(void);
int _eis_tsk_close(void);
int _eis_tsk_trigger_proc(const void *msg);
void _eis_tsk_set_event(u32 value);
void _eis_tsk_get_msg(EIS_MSG_RECORD *rec);
int _eis_tsk_put_out(const EIS_OUT_RECORD *rec, eis_copy_fn copy);
int _eis_tsk_get_output(EIS_OUT_REQUEST *req);
void _eis_tsk_set_path_info(const EIS_PATH_INFO *info);
int _eis_tsk_get_path_info(EIS_PATH_INFO *info);
void _eis_tsk_set_offset(s32 offset);
void _eis_tsk_dbg_cmd(s32 a, s32 b);
void _eis_msg_dump(void);
void _eis_out_dump(void);
void _eis_hist_dump(void);

/* Plug-in registration with the flow (eis_plugin.c). */
int eis_plugin_register(void);
void eis_plugin_unregister(void);

/* /proc "medial/vendor/eis" (eis_proc.c). */
int eis_proc_init(struct eis_dev *ed);
void eis_proc_exit(struct eis_dev *ed);
int eis_cmd_execute(int argc, char **argv);

#endif
