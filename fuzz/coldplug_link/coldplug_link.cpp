// coldplug's resolution of a sysfs link: the link's own path and the target
// the kernel reports for it, split at the first zero byte. Whatever they
// hold, the result stays inside its buffer, and a resolved path is the
// link's path less the climbed components followed by the target's rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coldplug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const char *text = reinterpret_cast<const char *>(data);
	size_t split = strnlen(text, size);
	std::string link(text, split);
	std::string target = split < size ? std::string(text + split + 1, size - split - 1) : "";
	target = target.substr(0, strnlen(target.c_str(), target.size()));

	coldplug::path dev(link.c_str());
	bool cut_before = dev.cut;
	int rc = coldplug::resolve_link(dev, target.c_str());
	if (dev.len >= coldplug::path_size || strlen(dev.s) != dev.len)
		abort();
	if (rc == 0) {
		if (cut_before && dev.cut)
			abort();
		// The rest of the target after its "../" prefixes ends the result.
		size_t skip = 0;
		while (target.compare(skip, 3, "../") == 0)
			skip += 3;
		std::string rest = "/" + target.substr(skip);
		std::string got(dev.s);
		if (got.size() < rest.size() || got.compare(got.size() - rest.size(), rest.size(), rest) != 0)
			abort();
		if (link.compare(0, got.size() - rest.size(), got, 0, got.size() - rest.size()) != 0)
			abort();
	}
	return 0;
}
