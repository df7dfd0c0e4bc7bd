// Thin wrappers of the clock, device-tree, page and MMIO calls, compiled
// as module code (kapi_fixture.c), so C++ tests can drive the stand-in's
// kernel API as a driver would.
#pragma once

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Gives module code and C++ tests the same prototypes while keeping kernel types out of the tests:
// clk and device_node stay incomplete, so a test can only pass their pointers along. The
// fixed-width types come from the kernel's or the C library's headers, depending on __KERNEL__.
struct clk;
struct device_node;

// Failure is an error pointer rather than NULL, so check the result with fx_ptr_err.
struct clk *fx_clk_get(const char *name);
long fx_ptr_err(const void *p);	/* the errno of an error pointer, else 0 */
void fx_clk_put(struct clk *c);
// Prepare may sleep and must come before enable; undo in reverse, disable first and then
// unprepare.
int fx_clk_prepare(struct clk *c);
void fx_clk_unprepare(struct clk *c);
int fx_clk_enable(struct clk *c);
void fx_clk_disable(struct clk *c);
int fx_clk_prepare_enable(struct clk *c);
int fx_clk_set_parent(struct clk *c, struct clk *parent);
struct clk *fx_clk_get_parent(struct clk *c);
int fx_clk_set_rate(struct clk *c, unsigned long rate);
unsigned long fx_clk_get_rate(struct clk *c);
int fx_clk_set_phase(struct clk *c, int degrees);

// Drops the reference on from and takes one on the result, so a search loop passes each node back
// in and does not put it as well. NULL starts at the root.
struct device_node *fx_of_find_by_name(struct device_node *from, const char *name);
// The node found carries a reference that fx_of_put must drop.
struct device_node *fx_of_find_by_path(const char *path);
void fx_of_put(struct device_node *np);
int fx_of_read_u32(struct device_node *np, const char *prop, uint32_t *v);
int fx_of_read_u32_array(struct device_node *np, const char *prop, uint32_t *v, size_t n);
int fx_of_read_u32_index(struct device_node *np, const char *prop, uint32_t i, uint32_t *v);
int fx_of_read_u32_variable(struct device_node *np, const char *prop, uint32_t *v, size_t min,
			    size_t max);
int fx_of_read_u64(struct device_node *np, const char *prop, uint64_t *v);
int fx_of_count_u32(struct device_node *np, const char *prop);
int fx_of_read_string(struct device_node *np, const char *prop, const char **s);
int fx_of_read_bool(struct device_node *np, const char *prop);

void *fx_alloc_pages(size_t size, int zero);
// The size must equal the one given to fx_alloc_pages, since it determines how many pages are
// freed.
void fx_free_pages(void *p, size_t size);
uint64_t fx_virt_to_phys(const void *p);
int fx_virt_addr_valid(const void *p);

uint32_t fx_readl(const void *addr);

#ifdef __cplusplus
}
#endif
