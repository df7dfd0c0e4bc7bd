#ifndef _LINUX_CLK_H
#define _LINUX_CLK_H
#include <linux/types.h>
#include <linux/err.h>
#include "kstub_abi.h"
/*
 * Clocks by name, as the common clock framework's consumer calls: the
 * stand-in's clocks are added by tests; a handle from clk_get() is put
 * with clk_put(). Enable counts need prepare counts, as in the kernel
 * (the stand-in faults where the kernel warns). The NULL clock is valid
 * and does nothing.
 */
struct clk;
struct clk *clk_get(struct device *dev, const char *id);
void clk_put(struct clk *clk);
struct clk *devm_clk_get(struct device *dev, const char *id);
int clk_prepare(struct clk *clk);
void clk_unprepare(struct clk *clk);
int clk_enable(struct clk *clk);
void clk_disable(struct clk *clk);
unsigned long clk_get_rate(struct clk *clk);
int clk_set_rate(struct clk *clk, unsigned long rate);
int clk_set_parent(struct clk *clk, struct clk *parent);
struct clk *clk_get_parent(struct clk *clk);
int clk_set_phase(struct clk *clk, int degrees);
int clk_get_phase(struct clk *clk);
static inline int clk_prepare_enable(struct clk *clk)
{
	int ret = clk_prepare(clk);

	if (ret)
		return ret;
	ret = clk_enable(clk);
	if (ret)
		clk_unprepare(clk);
	return ret;
}
static inline void clk_disable_unprepare(struct clk *clk)
{
	clk_disable(clk);
	clk_unprepare(clk);
}
#endif
