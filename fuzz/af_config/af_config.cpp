// The configuration-file loader on outside input: the file a process names
// in set item 2, read by the ISP driver's parser and loaded key by key
// into an id's parameters. Any stand-in fault, overrun or leak aborts.
#include "af_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (af_fuzz::bring_up(), true);
	(void)up;
	kstub_printk_clear();	// the captured log would grow run after run
	af_fuzz::stir();
	const std::string &path = af_fuzz::write_file(data, size);
	struct af_item_cfg rec = {};
	rec.id = size % 2 ? 0 : 2;
	snprintf(rec.path, sizeof(rec.path), "%s", path.c_str());
	aft_api_set_cmd(AF_ITEM_RLD_CONFIG, &rec);
	return 0;
}
