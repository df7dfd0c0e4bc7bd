// Media-memory helpers: named allocations, pool blocks, the model file read
// straight into media memory, and the shared input buffer's allocation.
#include "nnrun_hw.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "log.h"
#include "medial.h"

extern "C" {

// Wraps the platform's media memory calls so that an NNRUN_MEM record carries physical address,
// mapped address, size and block together. Named allocations set blk to -1 and go back through
// medial_mem_free, while pool blocks keep their handle and go back through
// model_medial_mem_release; the two kinds must not be mixed. A model is loaded by measuring its
// file, obtaining memory of that size and reading the file into it.
int medial_mem_alloc(NNRUN_MEM *mem, const char *name, uint32_t size)
{
	uint64_t pa = 0;
	void *va = nullptr;
	int r = mdx_common_mem_alloc(name, &pa, &va, size, 0);
	if (r != 0) {
		LOG_T("mdx_common_mem_alloc fail!!!ret is %d", r);
		return r;
	}
	mem->pa = pa;
	mem->va = reinterpret_cast<uintptr_t>(va);
	mem->size = size;
	mem->blk = -1;
	return 0;
}

// The record is cleared just on success, so after a failure the addresses are still there for
// another attempt.
int medial_mem_free(NNRUN_MEM *mem)
{
	int r = mdx_common_mem_free(mem->pa, reinterpret_cast<void *>(mem->va));
	if (r == 0) {
		memset(mem, 0, sizeof(*mem));
		mem->blk = -1;
	}
	return r;
}

// Accepts a record that holds no memory, and clears it even when freeing fails, so the return
// value is the sole trace of a failure.
int network_mem_free(NNRUN_MEM *mem)
{
	int r = 0;
	if (mem->va && mem->pa)
		r = medial_mem_free(mem);
	memset(mem, 0, sizeof(*mem));
	mem->blk = -1;
	return r;
}

int model_medial_mem_get(NNRUN_MEM *mem, uint32_t size, int pool)
{
	int64_t blk = mdx_common_mem_get_block(pool + 113, size, 0);
	if (blk == -1) {
		LOG_E("mdx_common_mem_get_block fail");
		return -10;
	}
	uint64_t pa = mdx_common_mem_blk2pa(blk);
	if (pa == 0) {
		LOG_E("not get buffer, pa=%08x", 0);
		return -51;
	}
	void *va = mdx_common_mem_mmap(0, pa, size);
	if (!va) {
		int r = mdx_common_mem_munmap(nullptr, size);
		if (r != 0) {
			LOG_E("mem unmap fail");
			return r;
		}
	}
	// The record is filled in at the end; the early returns leave it as the caller passed it.
	mem->pa = pa;
	mem->va = reinterpret_cast<uintptr_t>(va);
	mem->size = size;
	mem->blk = blk;
	return 0;
}

int model_medial_mem_release(NNRUN_MEM *mem)
{
	int r;
	// The mapping must go before the block that backs it. If unmapping fails, the block is kept
	// and the record stays intact.
	if (mem->va) {
		r = mdx_common_mem_munmap(reinterpret_cast<void *>(mem->va), mem->size);
		if (r != 0) {
			LOG_E("mem_uninit : (g_mem.va)mdx_common_mem_munmap fail.");
			return r;
		}
	}
	r = mdx_common_mem_release_block(mem->blk);
	if (r != 0) {
		LOG_E("mem_uninit : (g_mem.pa)mdx_common_mem_release_block fail.");
		return r;
	}
	mem->pa = 0;
	mem->va = 0;
	mem->size = 0;
	mem->blk = -1;
	return 0;
}

long _getsize_model(const char *path)
{
	struct stat st;
	if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
		LOG_E("get bin(%s) size fail", path ? path : "(null)");
		return -1;
	}
	return static_cast<long>(st.st_size);
}

// The file is measured again when it is read: one that grew since its buffer
// was sized is refused instead of overrunning the buffer.
long load_bin_file_to_mem(const char *path, NNRUN_MEM *mem)
{
	FILE *f = fopen(path, "rb");
	if (!f) {
		LOG_E("cannot read %s", path);
		return -1;
	}
	struct stat st;
	if (fstat(fileno(f), &st) != 0 || st.st_size < 0) {
		LOG_E("getting %s size failed", path);
		fclose(f);
		return -1;
	}
	// On entry mem->size is the capacity of the buffer. It is replaced by the file's length after
	// a full read, so a later load into the same record is limited to that smaller size.
	long len = static_cast<long>(st.st_size);
	if (static_cast<unsigned long>(len) > mem->size) {
		LOG_E("%s holds %ld bytes, more than its buffer of %u", path, len, mem->size);
		fclose(f);
		return -1;
	}
	size_t got = fread(reinterpret_cast<void *>(mem->va), 1, static_cast<size_t>(len), f);
	fclose(f);
	if (got < static_cast<size_t>(len)) {
		LOG_E("read size < %ld", len);
		return -1;
	}
	mem->size = static_cast<uint32_t>(got);
	return static_cast<long>(got);
}

// The caller sets buf->size beforehand; the addresses are written on success alone.
int nnrun_alloc_buffer(NNRUN_BUF *buf)
{
	NNRUN_MEM m;
	if (medial_mem_alloc(&m, "ai_in_buf", buf->size) != 0) {
		printf("alloc ai_in_buf fail\r\n");
		return -19;
	}
	if (!m.va) {
		LOG_E("nnrun malloc failed.");
		return -1;
	}
	buf->va = reinterpret_cast<uint8_t *>(m.va);
	buf->pa = m.pa;
	return 0;
}

// The fields of buf remain set after freeing, so the caller must clear them before the record can
// reach this call again.
int nnrun_free_buffer(NNRUN_BUF *buf)
{
	if (buf->va && buf->size && buf->pa)
		return mdx_common_mem_free(buf->pa, buf->va);
	return 0;
}

int nnrun_flush_cache(void *va, uint32_t size)
{
	return mdx_common_mem_flush_cache(va, size);
}

} // extern "C"
