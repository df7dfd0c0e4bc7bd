// JSON reader stand-in: the accessor layer over a header-only JSON library,
// so no second json_object_from_file (as a C JSON library would export)
// can clash with ours.
#define JSON_NOEXCEPTION 1
#include <nlohmann/json.hpp>

#include "json_reader.h"

#include <limits.h>
#include <stdio.h>

namespace {

using json = nlohmann::json;
// Exclusive limit: a file of exactly 1048576 bytes is already refused.
constexpr long kMaxFile = 1L << 20;

json *as_json(void *p)
{
	// Null and JSO_INVALID both become nullptr, so the accessors treat a failed load as a missing
	// value and jso_free_obj does nothing for it.
	return p && p != JSO_INVALID ? static_cast<json *>(p) : nullptr;
}

// The result points into the tree of obj. It is not freed on its own and dangles once the root is
// freed.
json *member(void *obj, const char *key)
{
	json *o = as_json(obj);
	if (!o || !key || !o->is_object())
		return nullptr;
	auto it = o->find(key);
	return it == o->end() ? nullptr : &*it;
}

// Integers saturate at the int range, and a fraction is cut, as C readers do.
bool to_int(const json *v, int *out)
{
	if (!v || !out || !v->is_number())
		return false;
	// The range is tested before the cast, since converting an out-of-range double to int is
	// undefined: 3e9 gives INT_MAX, -2.7 gives -2.
	if (v->is_number_float()) {
		double d = v->get<double>();
		*out = d >= INT_MAX ? INT_MAX : d <= INT_MIN ? INT_MIN : static_cast<int>(d);
	} else if (v->is_number_unsigned()) {
		// The parser stores non-negative integers as unsigned, so only the upper bound needs a
		// test here.
		uint64_t u = v->get<uint64_t>();
		*out = u > INT_MAX ? INT_MAX : static_cast<int>(u);
	} else {
		int64_t i = v->get<int64_t>();
		*out = i > INT_MAX ? INT_MAX : i < INT_MIN ? INT_MIN : static_cast<int>(i);
	}
	return true;
}

} // namespace

extern "C" {

void *json_object_from_file(const char *path)
{
	FILE *f = path ? fopen(path, "rb") : nullptr;
	if (!f)
		return JSO_INVALID;
	std::string text;
	char chunk[4096];
	size_t n;
	// The size test stops reading soon after the limit is reached, so a huge file is never loaded
	// whole.
	while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0 && text.size() < kMaxFile)
		text.append(chunk, n);
	bool too_long = text.size() >= kMaxFile;
	fclose(f);
	if (too_long)
		return JSO_INVALID;
	// The false argument makes a syntax error come back as a discarded value; with exceptions
	// compiled out, a throwing parse would abort the process.
	json parsed = json::parse(text, nullptr, false);
	if (parsed.is_discarded())
		return JSO_INVALID;
	return new json(std::move(parsed));
}

void jso_free_obj(void *obj)
{
	delete as_json(obj);
}

int jso_obj_get_int(void *obj, const char *key, int *out)
{
	return to_int(member(obj, key), out) ? 0 : -1;
}

int jso_obj_get_double(void *obj, const char *key, double *out)
{
	json *v = member(obj, key);
	if (!v || !out || !v->is_number())
		return -1;
	*out = v->get<double>();
	return 0;
}

const char *jso_obj_get_string_origin(void *obj, const char *key)
{
	json *v = member(obj, key);
	// The text belongs to the string inside the tree, so callers must copy it if they need it
	// after jso_free_obj.
	return v && v->is_string() ? v->get_ref<const std::string &>().c_str() : nullptr;
}

void *jso_obj_get(void *obj, const char *key)
{
	return member(obj, key);
}

int jso_is_array(void *value)
{
	json *v = as_json(value);
	return v && v->is_array();
}

int jso_array_length(void *array)
{
	json *v = as_json(array);
	return v && v->is_array() ? static_cast<int>(v->size()) : 0;
}

// Like a member, the element is borrowed from the tree; an index outside 0 to size - 1 gives NULL.
void *jso_array_get_idx(void *array, int index)
{
	json *v = as_json(array);
	if (!v || !v->is_array() || index < 0 || static_cast<size_t>(index) >= v->size())
		return nullptr;
	return &(*v)[static_cast<size_t>(index)];
}

int jso_get_int(void *value, int *out)
{
	return to_int(as_json(value), out) ? 0 : -1;
}

} // extern "C"
