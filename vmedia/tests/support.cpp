/*
 * Turns the raw ioctl bytes caught by the fake flow device into text that tests compare, and
 * answers those ioctls in the driver's place. A vendor call lands in the fake's log, flow_requests
 * picks out the fields, and flow_sends renders them in the same form that plain and rec build for
 * expectations. SetUp has to run first, since it resets the fakes and hands the library an open
 * flow descriptor.
 */
#include "support.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

std::vector<flow_req> flow_requests()
{
	std::vector<flow_req> out;
	for (const fakedev::request &r : fakedev::requests_to(fakedev::flow)) {
		flow_req f{r.req, 0, 0, 0, 0, r.record};
		// A request shorter than the 32-byte structure keeps zero fields, so flow_sends shows it
		// as a plain 0 to dest 0.
		if (r.bytes.size() >= 32) {
			memcpy(&f.dest, &r.bytes[4], 4);
			memcpy(&f.param_id, &r.bytes[8], 4);
			memcpy(&f.value, &r.bytes[16], 8);
			memcpy(&f.size, &r.bytes[24], 4);
		}
		out.push_back(f);
	}
	return out;
}

std::string rec_hex(const std::vector<uint8_t> &b)
{
	std::string s;
	char buf[4];
	for (uint8_t c : b) {
		snprintf(buf, sizeof(buf), "%02x", c);
		s += buf;
	}
	return s;
}

std::vector<std::string> flow_sends()
{
	std::vector<std::string> out;
	for (const flow_req &r : flow_requests()) {
		std::string s = r.req == 0xC0204906 ? "get " : "";
		s += hex(r.dest) + " " + hex(r.param_id);
		s += r.size == 0 ? " plain " + hex(r.value) : " rec " + rec_hex(r.record);
		out.push_back(s);
	}
	return out;
}

std::string plain(uint32_t dest, uint32_t id, uint64_t v)
{
	return hex(dest) + " " + hex(id) + " plain " + hex(v);
}

std::string rec(uint32_t dest, uint32_t id, const bytes &b)
{
	return hex(dest) + " " + hex(id) + " rec " + rec_hex(b);
}

void run_sends(const std::vector<send_case> &cases, int (*call)(uint32_t, uint32_t, void *))
{
	for (const send_case &c : cases) {
		SCOPED_TRACE(c.name);
		// Emptying the log per case keeps requests of one case from counting towards the next.
		fakedev::reset();
		std::vector<uint8_t> value = c.value;
		value.resize(value.size() + 64);
		stdout_of([&] { EXPECT_EQ(call(c.path, c.item, value.data()), c.code); });
		EXPECT_EQ(flow_sends(), c.sends);
	}
}

fakedev::responder flow_answer(int result, int32_t rv, uint64_t value, std::vector<uint8_t> record)
{
	return [=](unsigned long, void *arg) {
		uint8_t *b = static_cast<uint8_t *>(arg);
		memcpy(b, &rv, 4);
		uint64_t at;
		memcpy(&at, b + 16, 8);
		// A non-empty record is written through the pointer found at byte 16, so that buffer must
		// hold its full length; otherwise the value overwrites the pointer slot itself.
		if (!record.empty())
			memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(at)), record.data(), record.size());
		else
			memcpy(b + 16, &value, 8);
		if (result != 0)
			errno = EIO;
		return result;
	};
}

std::string hex(uint64_t v)
{
	char buf[24];
	snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
	return buf;
}

std::string hex(const void *p)
{
	return hex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}

void VmediaTest::SetUp()
{
	fakedev::reset();
	medial_standin_reset_vendor();
	flow_fd_ = fakedev::open_flow();
	medial_standin_set_flow_fd(flow_fd_);
}

void VmediaTest::TearDown()
{
	medial_standin_reset_vendor();
	close(flow_fd_);
}

void VmediaTest::set_level(int module, uint32_t level)
{
	levels_[module] = level;
	mdx_flow_dbg_lvl[module] = &levels_[module];
}
