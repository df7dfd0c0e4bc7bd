// Holds a pthread mutex for a scope.
#ifndef BASE_MUTEX_GUARD_H
#define BASE_MUTEX_GUARD_H

#include <pthread.h>

// Unlocks on early returns too. Copying is deleted because a copy would unlock the mutex a second
// time.
class mutex_guard {
public:
	explicit mutex_guard(pthread_mutex_t *m) : m_(m) { pthread_mutex_lock(m_); }
	~mutex_guard() { pthread_mutex_unlock(m_); }
	mutex_guard(const mutex_guard &) = delete;
	mutex_guard &operator=(const mutex_guard &) = delete;

private:
	pthread_mutex_t *m_;
};

#endif
