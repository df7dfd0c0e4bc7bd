// SPDX-License-Identifier: GPL-2.0
/* Kernel API calls as a driver makes them, for the stand-in's C++ tests. */
#include <linux/kernel.h>
#include <linux/clk.h>
#include <linux/err.h>
#include <linux/io.h>
#include <linux/mm.h>
#include <linux/of.h>

#include "kapi_fixture.h"

// Forwards clock, device-tree, page and register calls to the kernel API with little or no logic
// of its own, handing back the kernel's results and error pointers. Nothing is tracked here, so
// the caller must balance gets with puts, prepares with unprepares, enables with disables, and
// page allocations with frees.
struct clk *fx_clk_get(const char *name) { return clk_get(NULL, name); }
// Error pointers occupy the top 4095 addresses, so an encoded -ENOENT comes back as -2. NULL is
// not among them and yields 0.
long fx_ptr_err(const void *p) { return IS_ERR(p) ? PTR_ERR(p) : 0; }
void fx_clk_put(struct clk *c) { clk_put(c); }
int fx_clk_prepare(struct clk *c) { return clk_prepare(c); }
void fx_clk_unprepare(struct clk *c) { clk_unprepare(c); }
int fx_clk_enable(struct clk *c) { return clk_enable(c); }
void fx_clk_disable(struct clk *c) { clk_disable(c); }
// If the enable step fails, the prepare is undone inside the call, so a nonzero result leaves
// nothing to undo.
int fx_clk_prepare_enable(struct clk *c) { return clk_prepare_enable(c); }
int fx_clk_set_parent(struct clk *c, struct clk *parent) { return clk_set_parent(c, parent); }
struct clk *fx_clk_get_parent(struct clk *c) { return clk_get_parent(c); }
int fx_clk_set_rate(struct clk *c, unsigned long rate) { return clk_set_rate(c, rate); }
unsigned long fx_clk_get_rate(struct clk *c) { return clk_get_rate(c); }
// The kernel reduces the angle modulo 360, so -90 is set as 270.
int fx_clk_set_phase(struct clk *c, int degrees) { return clk_set_phase(c, degrees); }

struct device_node *fx_of_find_by_name(struct device_node *from, const char *name)
{
	return of_find_node_by_name(from, name);
}

struct device_node *fx_of_find_by_path(const char *path) { return of_find_node_by_path(path); }
void fx_of_put(struct device_node *np) { of_node_put(np); }

int fx_of_read_u32(struct device_node *np, const char *prop, uint32_t *v)
{
	// Cells are stored big-endian and converted to CPU order. On an error *v is left as it was.
	return of_property_read_u32(np, prop, v);
}

int fx_of_read_u32_array(struct device_node *np, const char *prop, uint32_t *v, size_t n)
{
	// Needs at least n cells; a longer property is accepted and its rest ignored.
	return of_property_read_u32_array(np, prop, v, n);
}

int fx_of_read_u32_index(struct device_node *np, const char *prop, uint32_t i, uint32_t *v)
{
	// The index counts cells, not bytes: i = 2 reads bytes 8 to 11.
	return of_property_read_u32_index(np, prop, i, v);
}

int fx_of_read_u32_variable(struct device_node *np, const char *prop, uint32_t *v, size_t min,
			    size_t max)
{
	// Success returns the number of cells read, not 0. Fewer than min or more than a nonzero max
	// is an error.
	return of_property_read_variable_u32_array(np, prop, v, min, max);
}

int fx_of_read_u64(struct device_node *np, const char *prop, uint64_t *v)
{
	// Takes two cells, high half first: <1 2> reads as 0x100000002.
	return of_property_read_u64(np, prop, v);
}

int fx_of_count_u32(struct device_node *np, const char *prop)
{
	// Divides the byte length by 4, so 12 bytes count as 3; a length that is no multiple of 4 is
	// an error.
	return of_property_count_u32_elems(np, prop);
}

int fx_of_read_string(struct device_node *np, const char *prop, const char **s)
{
	// *s points into the property's own data, so the caller must not free it.
	return of_property_read_string(np, prop, s);
}

// Tests presence only; a property holding 0 still reads as true.
int fx_of_read_bool(struct device_node *np, const char *prop) { return of_property_read_bool(np, prop); }

void *fx_alloc_pages(size_t size, int zero)
{
	// Rounds up to whole pages: 5000 bytes take two pages of 4096. GFP_KERNEL may sleep, so call
	// it from process context.
	return alloc_pages_exact(size, GFP_KERNEL | (zero ? __GFP_ZERO : 0));
}

void fx_free_pages(void *p, size_t size) { free_pages_exact(p, size); }
// Meaningful only for linear-map addresses, which virt_addr_valid() can check first.
uint64_t fx_virt_to_phys(const void *p) { return virt_to_phys(p); }
int fx_virt_addr_valid(const void *p) { return virt_addr_valid(p); }
uint32_t fx_readl(const void *addr) { return readl(addr); }
