/* The stand-in's shared call log. */
#ifndef AINN_STANDIN_LOG_H
#define AINN_STANDIN_LOG_H

#include "ainn_standin.h"

struct ainn_call *ainn_log(const char *name, void *parm);

#endif
