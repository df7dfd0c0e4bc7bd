/*
 * The JSON reader and its accessors. Object handles are opaque;
 * json_object_from_file answers JSO_INVALID when the file cannot be read
 * or parsed, and jso_free_obj frees what it made. The getters of a member
 * return 0 when the member exists and was stored.
 */
#ifndef JSON_READER_H
#define JSON_READER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JSO_INVALID ((void *)~(uintptr_t)0)

void *json_object_from_file(const char *path);
int jso_obj_get_int(void *obj, const char *key, int *out);
int jso_obj_get_double(void *obj, const char *key, double *out);
/* The member's text, or NULL. */
const char *jso_obj_get_string_origin(void *obj, const char *key);
/* The member, or NULL. */
void *jso_obj_get(void *obj, const char *key);
/* Nonzero for an array. */
int jso_is_array(void *value);
int jso_array_length(void *array);
void *jso_array_get_idx(void *array, int index);
int jso_get_int(void *value, int *out);
void jso_free_obj(void *obj);

#ifdef __cplusplus
}
#endif

#endif
