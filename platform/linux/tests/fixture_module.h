/* Calls of the stand-in's fixture module, for C++ tests and the module alike. */
#ifndef KSTUB_FIXTURE_MODULE_H
#define KSTUB_FIXTURE_MODULE_H

/* Gives a kernel module and C++ code one set of C prototypes and one netlink protocol number, with
   fixture_tm carrying broken-down time so that neither side has to share the kernel's struct tm. */
#define FIXTURE_PROTO 29
/* Passed as the nonblock argument of netlink_unicast(), where only zero or nonzero matters. */
#define MSG_DONTWAIT_FIXTURE 1

#ifdef __cplusplus
extern "C" {
#endif

struct fixture_tm {
	int sec, min, hour, mday, mon;
	long year;
	int wday, yday;
};

extern int fixture_param;
void fixture_sleep_under_bh_lock(void);
void fixture_mutex_twice(void);
void *fixture_alloc(int atomic);
void fixture_free(void *p);
int fixture_unicast(unsigned int port, int len);
int fixture_broadcast(unsigned int group, int len);
int fixture_input_port(void);
void fixture_set_echo(int port);
void fixture_localtime(long long t, struct fixture_tm *out);
long long fixture_now(void);

#ifdef __cplusplus
}
#endif

#endif
