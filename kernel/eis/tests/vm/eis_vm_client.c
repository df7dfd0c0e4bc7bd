/*
 * The EIS client's side of crv_eis on a real kernel (run by the VM suite
 * "eis"): what each ioctl and /proc command returns, with the errno values
 * the host stand-in claims for the same cases.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "crv_eis.h"

/* Every wait for the other side (the flow in the kernel, a thread here)
 * ends early on the event; the bound is for a stuck side, on a busy
 * machine. */
#define WAIT_MS 60000

static int failures;

#define CHECK(cond, ...)                                                  \
	do {                                                              \
		if (!(cond)) {                                            \
			printf("FAIL %s:%d: ", __FILE__, __LINE__);       \
			printf(__VA_ARGS__);                              \
			printf("\n");                                     \
			failures++;                                       \
		}                                                         \
	} while (0)

static int fd;
static const char *cmd_path = "/proc/medial/vendor/eis/cmd";

static int ioc(unsigned long cmd, void *arg)
{
	return ioctl(fd, cmd, arg) < 0 ? -errno : 0;
}

static int tsk(unsigned int v)
{
	return ioc(EIS_IOC_TSK_CTRL, &v);
}

static ssize_t cmd_write(const void *buf, size_t len)
{
	int f = open(cmd_path, O_WRONLY);
	ssize_t n;

	if (f < 0)
		return -errno;
	n = write(f, buf, len);
	if (n < 0)
		n = -errno;
	close(f);
	return n;
}

static ssize_t read_all(const char *path, char *buf, size_t cap)
{
	int f = open(path, O_RDONLY);
	ssize_t n, total = 0;

	if (f < 0)
		return -errno;
	while ((n = read(f, buf + total, cap - 1 - total)) > 0)
		total += n;
	close(f);
	buf[total] = '\0';
	return total;
}

static EIS_MSG_RECORD waiter_rec;
static volatile int waiter_done;

static void *waiter(void *arg)
{
	(void)arg;
	memset(&waiter_rec, 0, sizeof(waiter_rec));
	waiter_rec.timeout_ms = WAIT_MS;
	ioc(EIS_IOC_GET_MSG, &waiter_rec);
	__atomic_store_n(&waiter_done, 1, __ATOMIC_SEQ_CST);
	return NULL;
}

/*
 * "serve N": the client's side of N frames of the flow that the suite's
 * test module plays in the kernel; tables follow the module's pattern. The
 * task stays open until the suite says the flow is done.
 */
static int serve(int frames)
{
	static EIS_MSG_RECORD rec;
	static unsigned char lut[17680];
	EIS_OUT_RECORD out;
	int served = 0, f;

	fd = open("/dev/crv_eis", O_RDWR);
	if (fd < 0 || tsk(EIS_TSK_OPEN)) {
		printf("serve: cannot open the task\n");
		return 1;
	}
	close(open("/tmp/eis_serving", O_CREAT | O_WRONLY, 0644));
	while (served < frames) {
		__u64 count;
		size_t i, len;

		rec.timeout_ms = WAIT_MS;
		if (ioc(EIS_IOC_GET_MSG, &rec) || rec.result != EIS_MSG_RES_OK) {
			printf("serve: fetch result %d after %d frames\n", rec.result, served);
			return 1;
		}
		memcpy(&count, rec.msg, sizeof(count));
		len = count % 2 ? 432 : 17680;
		for (i = 0; i < len; i++)
			lut[i] = (unsigned char)(count * 7 + i);
		memset(&out, 0, sizeof(out));
		out.frame_count = count;
		out.lut_buffer = lut;
		out.lut_len = (__u32)len;
		out.extra = (__u32)count;
		f = ioc(EIS_IOC_PUT_OUT, &out);
		if (f) {
			printf("serve: put %d\n", f);
			return 1;
		}
		served++;
	}
	/* The flow's last check needs the task open: close when it is done. */
	for (f = 0; f < WAIT_MS / 10 && access("/tmp/eis_flow_done", F_OK); f++)
		usleep(10000);
	tsk(EIS_TSK_CLOSE);
	close(fd);
	printf("eis_vm_client: served %d frames\n", served);
	return 0;
}

int main(int argc, char **argv)
{
	static EIS_MSG_RECORD rec;
	static unsigned char lut[432];
	EIS_OUT_RECORD out;
	EIS_PATH_INFO pi = { 0, 100, 2, 3 };
	char text[512];
	pthread_t t;
	void *unmapped;
	int i;

	if (argc == 3 && !strcmp(argv[1], "serve"))
		return serve(atoi(argv[2]));

	fd = open("/dev/crv_eis", O_RDWR);
	CHECK(fd >= 0, "open /dev/crv_eis: %s", strerror(errno));
	if (fd < 0)
		return 1;
	unmapped = mmap(NULL, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

	CHECK(lseek(fd, 0, SEEK_SET) < 0 && errno == ESPIPE, "seek refused");

	/* Not open yet. */
	rec.timeout_ms = 0;
	CHECK(ioc(EIS_IOC_GET_MSG, &rec) == 0 && rec.result == EIS_MSG_RES_NOT_OPEN,
	      "fetch before open: result %d", rec.result);
	CHECK(tsk(EIS_TSK_CLOSE) == -EFAULT, "close before open");
	CHECK(tsk(EIS_TSK_IDLE) == -EFAULT, "idle before open");

	/* Commands are matched whole, size field included. */
	CHECK(tsk(3) == -EFAULT, "task-control value 3");
	CHECK(ioc(_IOWR('E', 5, __u32), &i) == -EINVAL, "nr 5");
	CHECK(ioc(_IOWR('E', 1, __u32), &i) == -EINVAL, "nr 1 with the wrong size");
	CHECK(ioc(_IOWR('E', 1, char[16000]), &i) == -EINVAL, "nr 1, oversized");

	/* Every record copy that faults gives -EFAULT. */
	CHECK(ioc(EIS_IOC_TSK_CTRL, unmapped) == -EFAULT, "task control copy");
	CHECK(ioc(EIS_IOC_GET_MSG, unmapped) == -EFAULT, "message copy");
	CHECK(ioc(EIS_IOC_PUT_OUT, unmapped) == -EFAULT, "output record copy");
	CHECK(ioc(EIS_IOC_SET_PATH_INFO, unmapped) == -EFAULT, "path info copy");
	CHECK(ioc(EIS_IOC_SET_OFFSET, unmapped) == -EFAULT, "offset copy");

	CHECK(tsk(EIS_TSK_OPEN) == 0, "open");

	rec.timeout_ms = 0;
	CHECK(ioc(EIS_IOC_GET_MSG, &rec) == 0 && rec.result == EIS_MSG_RES_ERROR,
	      "poll with nothing queued: %d", rec.result);
	rec.timeout_ms = 30;
	CHECK(ioc(EIS_IOC_GET_MSG, &rec) == 0 && rec.result == EIS_MSG_RES_TIMEOUT,
	      "30 ms with nothing queued: %d", rec.result);

	memset(&out, 0, sizeof(out));
	out.frame_count = 7;
	out.lut_buffer = unmapped;
	out.lut_len = sizeof(lut);
	CHECK(ioc(EIS_IOC_PUT_OUT, &out) == -EFAULT, "table body copy");
	out.lut_buffer = lut;
	CHECK(ioc(EIS_IOC_PUT_OUT, &out) == 0, "table queued");
	out.lut_len = EIS_LUT_MAX_SIZE + 1;
	CHECK(ioc(EIS_IOC_PUT_OUT, &out) == 0, "oversized table: refused quietly");

	CHECK(ioc(EIS_IOC_SET_PATH_INFO, &pi) == 0, "path info");
	i = 8;
	CHECK(ioc(EIS_IOC_SET_OFFSET, &i) == 0, "offset");

	/* Idle ends a waiting fetch. */
	CHECK(tsk(EIS_TSK_IDLE) == 0, "idle");
	rec.timeout_ms = 5000;
	CHECK(ioc(EIS_IOC_GET_MSG, &rec) == 0 && rec.result == EIS_MSG_RES_IDLE,
	      "fetch after idle: %d", rec.result);

	/* A debug command reaches a fetch that waits when it is raised. */
	pthread_create(&t, NULL, waiter, NULL);
	for (i = 0; i < WAIT_MS / 10 && !__atomic_load_n(&waiter_done, __ATOMIC_SEQ_CST); i++) {
		CHECK(cmd_write("dbg 5 7\n", 8) == 8, "dbg write");
		usleep(10000);
	}
	pthread_join(t, NULL);
	{
		__s32 a, b;

		memcpy(&a, &waiter_rec.msg[24], 4);
		memcpy(&b, &waiter_rec.msg[28], 4);
		CHECK(waiter_rec.result == EIS_MSG_RES_DBG_CMD && a == 5 && b == 7,
		      "dbg wake-up: result %d, %d %d", waiter_rec.result, a, b);
	}

	/* /proc commands. */
	CHECK(cmd_write("dump\n", 5) == 5, "dump");
	CHECK(cmd_write("d\n", 2) == 2, "d");
	CHECK(cmd_write("?x\n", 3) == 3, "invalid command still counts bytes");
	CHECK(cmd_write("", 0) == 0, "0-byte write");
	memset(text, 'a', 100);
	CHECK(cmd_write(text, 100) == -EPERM, "100-byte line refused");
	CHECK(cmd_write(unmapped, 10) == -EPERM, "faulting write");
	CHECK(read_all(cmd_path, text, sizeof(text)) == 0, "cmd reads empty");
	CHECK(read_all("/proc/medial/vendor/eis/help", text, sizeof(text)) > 0 &&
		      !strcmp(text,
			      "=====================================================================\n"
			      " Add message here\n"
			      "=====================================================================\n"),
	      "help text: %s", text);

	CHECK(tsk(EIS_TSK_CLOSE) == 0, "close");
	CHECK(tsk(EIS_TSK_CLOSE) == -EFAULT, "second close");
	close(fd);
	printf("eis_vm_client: %s (%d failures)\n", failures ? "FAILED" : "ok", failures);
	return failures ? 1 : 0;
}
