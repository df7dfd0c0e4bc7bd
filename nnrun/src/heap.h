/* A C-heap block of libnnrun's that frees itself when it goes out of
 * scope, so that no failure path keeps it. */
#ifndef NNRUN_HEAP_H
#define NNRUN_HEAP_H

#include <stdlib.h>

struct heap_block {
	explicit heap_block(void *p) : p_(p) {}
	~heap_block() { free(p_); }
	heap_block(const heap_block &) = delete;
	heap_block &operator=(const heap_block &) = delete;
	template <typename T> T *as() const { return static_cast<T *>(p_); }
	explicit operator bool() const { return p_ != nullptr; }
	void swap(heap_block &o)
	{
		void *t = p_;
		p_ = o.p_;
		o.p_ = t;
	}

private:
	void *p_;
};

#endif
