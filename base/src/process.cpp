// Shell commands run to completion, as system() does, without the status.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base_process.h"

namespace {

// SIGINT and SIGQUIT stay ignored while any caller's command runs: the
// first caller saves the dispositions and the last one restores them, so
// two threads running commands at once cannot leave them ignored for good.
pthread_mutex_t g_users_lock = PTHREAD_MUTEX_INITIALIZER;
int g_users;
struct sigaction g_saved_int, g_saved_quit;

void enter_command()
{
	struct sigaction ign = {};
	ign.sa_handler = SIG_IGN;
	sigemptyset(&ign.sa_mask);

	pthread_mutex_lock(&g_users_lock);
	if (g_users++ == 0) {
		sigaction(SIGINT, &ign, &g_saved_int);
		sigaction(SIGQUIT, &ign, &g_saved_quit);
	}
	pthread_mutex_unlock(&g_users_lock);
}

void leave_command()
{
	pthread_mutex_lock(&g_users_lock);
	if (--g_users == 0) {
		sigaction(SIGINT, &g_saved_int, nullptr);
		sigaction(SIGQUIT, &g_saved_quit, nullptr);
	}
	pthread_mutex_unlock(&g_users_lock);
}

void close_from_3()
{
	struct rlimit lim;
	unsigned long max = 1024;

	if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
		max = lim.rlim_cur;
	if (max <= 3)
		return;
#ifdef SYS_close_range
	if (syscall(SYS_close_range, 3u, (unsigned)(max - 1), 0u) == 0)
		return;
#endif
	for (unsigned long fd = 3; fd < max; fd++)
		close((int)fd);
}

} // namespace

int omra_system(const char *command)
{
	if (!command)
		return -1;

	sigset_t chld, old_mask;
	sigemptyset(&chld);
	sigaddset(&chld, SIGCHLD);

	enter_command();
	pthread_sigmask(SIG_BLOCK, &chld, &old_mask);

	pid_t pid = fork();
	if (pid == 0) {
		sigaction(SIGINT, &g_saved_int, nullptr);
		sigaction(SIGQUIT, &g_saved_quit, nullptr);
		sigprocmask(SIG_SETMASK, &old_mask, nullptr);
		close_from_3();
		execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
		_exit(127);
	}
	if (pid > 0) {
		int status;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
			;
	}

	pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
	leave_command();
	return pid < 0 ? -1 : 0;
}
