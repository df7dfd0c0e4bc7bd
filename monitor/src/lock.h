// Scoped hold of a pthread mutex.
#ifndef MONITOR_LOCK_H
#define MONITOR_LOCK_H

#include <pthread.h>

namespace mon {

class scoped_lock {
public:
	explicit scoped_lock(pthread_mutex_t *m) : m_(m) { pthread_mutex_lock(m_); }
	~scoped_lock() { pthread_mutex_unlock(m_); }
	scoped_lock(const scoped_lock &) = delete;
	scoped_lock &operator=(const scoped_lock &) = delete;

private:
	pthread_mutex_t *m_;
};

} // namespace mon

#endif
