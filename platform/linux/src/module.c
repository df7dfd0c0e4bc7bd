/* Module entry points and parameters registered by module_init/module_param. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

/* Keeps two fixed tables, one of modules and one of parameter descriptors, filled by the register
   functions and used afterwards by name. The init and exit registrations may come in either order,
   since whichever runs first creates the module's entry and the other completes it. Loading and
   unloading then run the stored callbacks, track the loaded state and raise a fault when a
   callback returns in atomic context. */
#define MAX_MODULES 32
#define MAX_PARAMS 128

struct module_entry {
	const char *name;
	int (*init)(void);
	void (*exit)(void);
	int loaded;
};

static struct module_entry modules[MAX_MODULES];
static const struct kstub_param *params[MAX_PARAMS];
static int n_modules, n_params;

static struct module_entry *module_find(const char *name, int create)
{
	int i;

	for (i = 0; i < n_modules; i++)
		if (!strcmp(modules[i].name, name))
			return &modules[i];
	if (!create || n_modules == MAX_MODULES)
		return NULL;
	/* The name is kept by pointer, so the string must live as long as the table. */
	modules[n_modules].name = name;
	return &modules[n_modules++];
}

void kstub_register_init(const char *module, int (*fn)(void))
{
	struct module_entry *m = module_find(module, 1);

	if (m)
		m->init = fn;
}

void kstub_register_exit(const char *module, void (*fn)(void))
{
	struct module_entry *m = module_find(module, 1);

	if (m)
		m->exit = fn;
}

void kstub_register_param(const struct kstub_param *param)
{
	if (n_params < MAX_PARAMS)
		params[n_params++] = param;
}

int kstub_module_load(const char *name)
{
	struct module_entry *m = module_find(name, 0);
	int ret;

	if (!m) {
		kstub_fault("no module %s linked into the test", name);
		return -1;
	}
	if (m->loaded) {
		kstub_fault("module %s loaded twice", name);
		return -1;
	}
	/* As insmod: init runs in process context. */
	ret = m->init ? m->init() : 0;
	if (kstub_in_atomic())
		kstub_fault("init of %s returned in atomic context", name);
	/* Only a zero return marks the module loaded; after a failed init a new load is accepted,
	   while an unload faults. */
	m->loaded = !ret;
	return ret;
}

void kstub_module_unload(const char *name)
{
	struct module_entry *m = module_find(name, 0);

	if (!m || !m->loaded) {
		kstub_fault("module %s unloaded while not loaded", name);
		return;
	}
	if (m->exit)
		m->exit();
	if (kstub_in_atomic())
		kstub_fault("exit of %s returned in atomic context", name);
	m->loaded = 0;
}

int kstub_param_set(const char *module, const char *name, const char *value)
{
	char *end;
	long v;
	int i;

	for (i = 0; i < n_params; i++) {
		const struct kstub_param *p = params[i];

		if (strcmp(p->module, module) || strcmp(p->name, name))
			continue;
		/* The string is not copied, so the caller must keep it alive while the module can read the
		   parameter. */
		if (p->kind == KSTUB_PARAM_CHARP) {
			*(const char **)p->value = value;
			return 0;
		}
		if (p->kind == KSTUB_PARAM_BOOL) {
			int b = !strcmp(value, "1") || !strcmp(value, "Y") || !strcmp(value, "y");

			if (!b && strcmp(value, "0") && strcmp(value, "N") && strcmp(value, "n"))
				return -1;
			*(_Bool *)p->value = b;
			return 0;
		}
		/* Base 0 accepts C notation: "0x10" gives 16 and "010" gives 8. An empty string or
		   trailing characters, as in "12a", are refused. */
		v = strtol(value, &end, 0);
		if (end == value || *end)
			return -1;
		if (p->kind == KSTUB_PARAM_UINT && v < 0)
			return -1;
		if (p->kind == KSTUB_PARAM_USHORT) {
			/* The kernel's ushort parameters refuse what does not fit. */
			if (v < 0 || v > 0xffff)
				return -1;
			*(unsigned short *)p->value = (unsigned short)v;
			return 0;
		}
		*(int *)p->value = (int)v;
		return 0;
	}
	return -1;
}
