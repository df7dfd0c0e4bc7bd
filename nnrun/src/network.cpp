// Network registry: model paths by id, the table of descriptions read from
// each model's ".dsc" JSON file, and the network_* calls of the tasks.
#include "nnrun_network.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"
#include "json_reader.h"
#include "log.h"
#include "nnrun_hw.h"

namespace {

// Keeps one description for each network id and fills it from JSON before the model itself is
// loaded. network_load calls network_load_desc on first use, which finds the path, parses the file
// through parse_desc and lets hw_network_init_spec_desc add the YOLO settings. A nonzero
// input_width marks an entry as filled, so later loads skip the parsing. The entry owns its
// cls_map and spec until network_ctx_deinit frees them. Most other network_* calls hand over
// directly to their hw_network_* counterparts.
NETWORK_DESC g_desc[NNRUN_NET_NUM];

struct name_value {
	const char *name;
	uint32_t value;
};

// Matched by prefix, in this order.
const name_value g_types[] = {
	{"SSD", NNRUN_NET_TYPE_SSD},
	{"YOLOV2", NNRUN_NET_TYPE_YOLOV2},
	{"YOLOV5", NNRUN_NET_TYPE_YOLOV5},
	{"YOLOV6", NNRUN_NET_TYPE_YOLOV6},
	{"RETINAFACE", NNRUN_NET_TYPE_RETINAFACE},
	{"MOVENET", NNRUN_NET_TYPE_MOVENET},
	{"DARKNET_YOLOV2", NNRUN_NET_TYPE_DARKNET_YOLOV2},
};

// The table name has to match the start of the text, so a suffix is allowed: "YOLOV5S" yields
// YOLOV5. "DARKNET_YOLOV2" does not match "YOLOV2", which occurs just in its middle.
uint32_t type_of(const char *text)
{
	for (const name_value &t : g_types)
		if (strncmp(text, t.name, strlen(t.name)) == 0)
			return t.value;
	return NNRUN_NET_TYPE_UNKNOWN;
}

// Works on a half-built record as well, since free ignores null and calloc left the members null.
// The members must go before the record that points to them.
void free_spec(YOLO_DESC_PARAM *p)
{
	if (!p)
		return;
	free(p->outlayer_path_list);
	free(p->values);
	free(p);
}

// The map is optional: if either array is absent, cls_num stays 0 and the load continues. Arrays
// that are present but empty or of unequal length are an error.
int read_class_map(void *obj, NETWORK_DESC *e, const char *file)
{
	void *labels = jso_obj_get(obj, "class_labels");
	void *ids = jso_obj_get(obj, "class_ids");
	if (!labels || !ids || !jso_is_array(labels) || !jso_is_array(ids)) {
		LOG_T("No class map in desc %s.", file);
		return 0;
	}
	int n = jso_array_length(labels);
	int m = jso_array_length(ids);
	if (n != m || n < 1 || n > NNRUN_CLASS_MAX) {
		LOG_E("Desc %s has %d class labels and %d class ids, want 1 to %d of each.", file, n, m,
		      NNRUN_CLASS_MAX);
		return -1;
	}
	// Stored as byte pairs, label at 2 * i and id at 2 * i + 1. The entry owns the buffer from
	// here on, so the error returns below leave it for network_load_desc to free.
	e->cls_map = static_cast<uint8_t *>(malloc(static_cast<size_t>(n) * 2));
	if (!e->cls_map) {
		LOG_E("Malloc cls_map of size(%d, 2) failed.", n);
		return -1;
	}
	for (int i = 0; i < n; i++) {
		int label = 0, id = -1;
		if (jso_get_int(jso_array_get_idx(labels, i), &label) != 0 ||
		    jso_get_int(jso_array_get_idx(ids, i), &id) != 0 || id < 0 ||
		    id >= NNRUN_CLASS_MAX) {
			LOG_E("Invalid id %d in desc class_ids.", id);
			return -1;
		}
		e->cls_map[2 * i] = static_cast<uint8_t>(label);
		e->cls_map[2 * i + 1] = static_cast<uint8_t>(id);
	}
	// Set after the last pair is checked, so a nonzero count means a complete map.
	e->cls_num = static_cast<uint32_t>(n);
	return 0;
}

// Refusing 0 matters beyond the size itself, because network_load takes an input_width of 0 to
// mean that no description is loaded.
int read_size(void *obj, const char *key, const char *missing, const char *file, uint16_t *out)
{
	int v;
	if (jso_obj_get_int(obj, key, &v) != 0) {
		LOG_E("No input %s in desc %s.", missing, file);
		return -1;
	}
	if (v < 1 || v > 0xFFFF) {
		LOG_E("Invalid input %s %d in desc %s.", missing, v, file);
		return -1;
	}
	*out = static_cast<uint16_t>(v);
	return 0;
}

int parse_desc(void *obj, NETWORK_DESC *e, const char *file)
{
	if (read_size(obj, "input_width", "width", file, &e->input_width) != 0 ||
	    read_size(obj, "input_height", "height", file, &e->input_height) != 0)
		return -1;
	double version;
	if (jso_obj_get_double(obj, "version", &version) != 0) {
		LOG_W("No version in desc %s.", file);
		version = 0;
	}
	// The version is kept in tenths in one byte, so 1.5 becomes 15; values outside the byte
	// saturate at 0 or 255.
	double tenths = version * 10;
	e->version = static_cast<uint8_t>(tenths <= 0 ? 0 : tenths >= 255 ? 255 : tenths);
	int quant;
	if (jso_obj_get_int(obj, "quant", &quant) != 0) {
		LOG_W("No quant in desc %s.", file);
		quant = 1;
	}
	e->quant = static_cast<uint8_t>(quant);
	// The type must be stored before hw_network_init_spec_desc runs, since that uses it to decide
	// whether a YOLO section is required. A missing type leaves the zero from the initial
	// clearing.
	const char *type = jso_obj_get_string_origin(obj, "type");
	if (!type) {
		LOG_T("No type in desc %s.", file);
	} else {
		e->type = type_of(type);
		if (e->type == NNRUN_NET_TYPE_UNKNOWN)
			LOG_T("Unknown network type %s.", type);
	}
	const char *framework = jso_obj_get_string_origin(obj, "framework");
	if (!framework)
		LOG_T("No framework in desc %s.", file);
	e->framework = framework && strcmp(framework, "TENSORFLOW") == 0 ? NNRUN_FRAMEWORK_TENSORFLOW
									  : NNRUN_FRAMEWORK_CAFFE;
	// Slots without an entry in the file stay at -1. Values that don't fit, below -1 or above 127,
	// are stored as 127, and entries beyond the table are ignored.
	memset(e->parse_orders, -1, sizeof(e->parse_orders));
	void *orders = jso_obj_get(obj, "parse_output_orders");
	if (orders && jso_is_array(orders)) {
		int n = jso_array_length(orders);
		for (int i = 0; i < n && i < NNRUN_PARSE_ORDERS; i++) {
			int v = -1;
			jso_get_int(jso_array_get_idx(orders, i), &v);
			e->parse_orders[i] = static_cast<int8_t>(v < -1 || v > 127 ? 127 : v);
		}
	}
	if (read_class_map(obj, e, file) != 0)
		return -1;
	LOG_T("Desc %s load success.", file);
	LOG_T("Width: %d.", e->input_width);
	LOG_T("Height: %d.", e->input_height);
	LOG_T("version %d.", e->version);
	LOG_T("quant %d.", e->quant);
	LOG_T("Type: %d.", e->type);
	LOG_T("Framework: %d.", e->framework);
	LOG_T("Cls_num: %d.", e->cls_num);
	for (uint32_t i = 0; i < e->cls_num; i++)
		LOG_T("(%d, %d)", e->cls_map[2 * i], e->cls_map[2 * i + 1]);
	if (hw_network_init_spec_desc(obj, e) != 0) {
		LOG_E("load platform specific desc failed.");
		return -1;
	}
	return 0;
}

// Expects an entry that owns nothing, because clearing it drops cls_map and spec without freeing
// them. network_load ensures this by coming here just for entries whose input_width is 0.
int network_load_desc(uint32_t id)
{
	if (id > NNRUN_NET_ID_MAX) {
		LOG_E("Invalid args.");
		return -1;
	}
	NETWORK_DESC *e = &g_desc[id];
	LOG_T("start load desc of network %d", id);
	memset(e, 0, sizeof(*e));
	const char *path = hw_network_model_path(id);
	if (!path) {
		LOG_E("Get network %d path failed.", id);
		return -1;
	}
	char file[NNRUN_DESC_PATH_MAX];
	snprintf(file, sizeof(file), "%s.dsc", path);
	void *obj = json_object_from_file(file);
	if (!obj || obj == JSO_INVALID) {
		LOG_E("Load desc json from file %s failed.", file);
		return -1;
	}
	// parse_desc may fail after cls_map has been allocated, so cleanup is done here in one place.
	// Clearing the entry afterwards resets input_width, and the next network_load tries the file
	// again.
	int r = parse_desc(obj, e, file);
	jso_free_obj(obj);
	if (r != 0) {
		free(e->cls_map);
		free_spec(e->spec);
		memset(e, 0, sizeof(*e));
	}
	return r;
}

} // namespace

// Does no range or load check, unlike network_get_desc, so the caller must pass a valid id.
NETWORK_DESC *network_desc_entry(uint32_t id)
{
	return &g_desc[id];
}

extern "C" {

// Several ids may share one model, such as the two 90 degree variants, but each still has its own
// description entry. An id without a path returns null, which makes its description load fail.
const char *hw_network_model_path(uint32_t id)
{
	switch (id) {
	case NNRUN_NET_OBJ_DETECTION_CONFIG:
		return "/config/obj_detection.bin";
	case NNRUN_NET_VEHICLE_DETECTION_CONFIG:
		return "/config/vehicle_detection.bin";
	case NNRUN_NET_OBJ_DETECTION:
		return "/etc/plugins/obj_detection.bin";
	case NNRUN_NET_OBJ_DETECTION_90:
	case NNRUN_NET_OBJ_DETECTION_90_ALT:
		return "/etc/plugins/obj_detection_90.bin";
	case NNRUN_NET_OBJ_DETECTION_180:
		return "/etc/plugins/obj_detection_180.bin";
	case NNRUN_NET_OBJ_DETECTION_FD:
		return "/etc/plugins/obj_detection_fd.bin";
	case NNRUN_NET_OBJ_DETECTION_FD_90:
	case NNRUN_NET_OBJ_DETECTION_FD_90_ALT:
		return "/etc/plugins/obj_detection_fd_90.bin";
	case NNRUN_NET_OBJ_DETECTION_FD_180:
		return "/etc/plugins/obj_detection_fd_180.bin";
	case NNRUN_NET_PCLS:
		return "/etc/plugins/pcls.bin";
	case NNRUN_NET_PEDESTRIAN_REID_ATTR:
		return "/etc/plugins/pedestrain_reid_attr.bin";
	case NNRUN_NET_VEHICLE_ATTRIBUTE:
		return "/etc/plugins/vehicle_attribute_classification.bin";
	case NNRUN_NET_PERSON_KEYPOINT:
		return "/etc/plugins/person_keypoint_detection.bin";
	default:
		return nullptr;
	}
}

// Forgets the entries without freeing what they own, so network_ctx_deinit has to come first if
// networks were loaded before.
int network_ctx_init(void)
{
	memset(g_desc, 0, sizeof(g_desc));
	return hw_network_ctx_init();
}

int network_ctx_deinit(void)
{
	// The owned memory is released before the table is cleared, as clearing erases the last
	// pointers to it. Entries that were never loaded hold nulls and pass through harmlessly.
	for (NETWORK_DESC &e : g_desc) {
		free(e.cls_map);
		e.cls_map = nullptr;
		hw_network_deinit_spec_desc(&e);
	}
	memset(g_desc, 0, sizeof(g_desc));
	return hw_network_ctx_deinit();
}

// A description that failed leaves its entry cleared and loads no model:
// a network without its input size and head cannot run.
int network_load(uint32_t id)
{
	// The range test must come first because it guards the table access. An id that is too large
	// falls through to network_load_desc, which refuses it.
	if (id <= NNRUN_NET_ID_MAX && g_desc[id].input_width != 0) {
		LOG_T("Network %d desc already loaded.", id);
		return hw_network_load(id);
	}
	if (network_load_desc(id) != 0) {
		LOG_E("load desc for network %d failed.", id);
		return -1;
	}
	return hw_network_load(id);
}

int network_unload(uint32_t id)
{
	return hw_network_unload(id);
}

int network_forward(uint32_t id, NNRUN_BUF *input, NNRUN_BUF *output)
{
	return hw_network_forward(id, input, output);
}

int network_get_input(uint32_t id, NNRUN_BUF *out)
{
	return hw_network_get_input(id, out);
}

int network_get_input_desc(uint32_t id, uint32_t *line_offset, uint32_t *width, uint32_t *height)
{
	return hw_network_get_input_desc(id, line_offset, width, height);
}

int network_get_load_status(uint32_t id)
{
	return hw_network_get_load_status(id);
}

// Returns a pointer into the table, not a copy, so the caller must not free it and its contents
// change when the entry is cleared.
NETWORK_DESC *network_get_desc(uint32_t id)
{
	if (id > NNRUN_NET_ID_MAX) {
		LOG_E("Invalid args.");
		return nullptr;
	}
	if (!hw_network_get_load_status(id)) {
		LOG_E("Network %d not load.", id);
		return nullptr;
	}
	return &g_desc[id];
}

int hw_network_init_spec_desc(void *json, NETWORK_DESC *desc)
{
	if (!json || !desc) {
		LOG_E("Invalid args\n");
		return -1;
	}
	// Refuses to overwrite an existing spec, which would lose the memory it points to.
	if (desc->spec) {
		LOG_E("platform specific info is already loaded.");
		return -1;
	}
	// Other network types need no extra settings, so they succeed with spec left null.
	if (!is_yolo(desc->type))
		return 0;
	void *yolo = jso_obj_get(json, desc->type == NNRUN_NET_TYPE_YOLOV5 ? "yolov5" : "yolov6");
	if (!yolo) {
		LOG_E("No yolo specific info in network desc.");
		return -1;
	}
	YOLO_DESC_PARAM *p = static_cast<YOLO_DESC_PARAM *>(calloc(1, sizeof(*p)));
	if (!p) {
		LOG_E("malloc YOLO_DESC_PARAM failed.");
		return -1;
	}
	p->values = static_cast<YOLO_DESC_VALUES *>(calloc(1, sizeof(*p->values)));
	if (!p->values) {
		LOG_E("malloc yolo desc failed.");
		free_spec(p);
		return -1;
	}
	YOLO_DESC_VALUES *v = p->values;
	// The thresholds are read as doubles into locals and narrowed to float later. The chain stops
	// at the first missing key, so just that one is reported, and both locals are set whenever
	// missing stays null.
	double nms, conf;
	const char *missing = nullptr;
	if (jso_obj_get_int(yolo, "bottom_num", &v->bottom_num) != 0)
		missing = "No bottom_num.";
	else if (jso_obj_get_int(yolo, "class_num", &v->class_num) != 0)
		missing = "No class_num.";
	else if (jso_obj_get_double(yolo, "nms_threshold", &nms) != 0)
		missing = "No nms_threshold.";
	else if (jso_obj_get_double(yolo, "confindence_threshold", &conf) != 0)
		missing = "No confindence_threshold.";
	if (missing) {
		LOG_E("%s", missing);
		free_spec(p);
		return -1;
	}
	// Three strides and their anchors exist; the class count sizes every read
	// of a layer.
	if (v->bottom_num < 1 || v->bottom_num > 3 || v->class_num < 1 || v->class_num > 0xFFFF) {
		LOG_E("Invalid yolo bottom_num %d or class_num %d.", v->bottom_num, v->class_num);
		free_spec(p);
		return -1;
	}
	v->nms_threshold = static_cast<float>(nms);
	v->confindence_threshold = static_cast<float>(conf);
	LOG_T("yolo bottom_num: %d.", v->bottom_num);
	LOG_T("yolo class_num: %d.", v->class_num);
	LOG_T("yolo nms_threshold: %f.", v->nms_threshold);
	LOG_T("yolo confindence_threshold: %f.", v->confindence_threshold);
	// One zeroed slot for each output layer, which is why bottom_num must pass its range check
	// first.
	p->outlayer_path_list =
		static_cast<uint32_t *>(calloc(static_cast<size_t>(v->bottom_num), sizeof(uint32_t)));
	if (!p->outlayer_path_list) {
		LOG_E("malloc outlayer_path_list failed.");
		free_spec(p);
		return -1;
	}
	// Attached as the last step, so the failures above can free p themselves and leave desc->spec
	// null.
	desc->spec = p;
	return 0;
}

int hw_network_deinit_spec_desc(NETWORK_DESC *desc)
{
	if (!desc) {
		LOG_E("Invalid args\n");
		return -1;
	}
	if (!desc->spec) {
		LOG_T("No platform specific info.");
		return 0;
	}
	free_spec(desc->spec);
	// Resetting the pointer makes a repeated call end at the null test above instead of freeing
	// twice.
	desc->spec = nullptr;
	return 0;
}

} // extern "C"
