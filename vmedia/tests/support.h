// What the library's tests share: a fixture that starts every test with a
// fresh media library stand-in, fake nodes and an open flow device; a
// builder of expected record bytes; the flow requests as the driver reads
// them.
#ifndef VMEDIA_TESTS_SUPPORT_H
#define VMEDIA_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "fake_dev.h"
#include "medial.h"
#include "medial_standin.h"

// Little-endian record bytes, field by field.
class bytes {
public:
	bytes &u8(uint8_t v) { return raw(&v, 1); }
	bytes &u16(uint16_t v) { return raw(&v, 2); }
	bytes &u32(uint32_t v) { return raw(&v, 4); }
	bytes &i32(int32_t v) { return raw(&v, 4); }
	bytes &u64(uint64_t v) { return raw(&v, 8); }
	bytes &f32(float v) { return raw(&v, 4); }
	bytes &zeros(size_t n)
	{
		v_.insert(v_.end(), n, 0);
		return *this;
	}
	// text zero-padded to a field of n bytes
	bytes &text(const std::string &s, size_t n)
	{
		raw(s.data(), s.size());
		return zeros(n - s.size());
	}
	bytes &raw(const void *p, size_t n)
	{
		const uint8_t *b = static_cast<const uint8_t *>(p);
		v_.insert(v_.end(), b, b + n);
		return *this;
	}
	operator std::vector<uint8_t>() const { return v_; }
	size_t size() const { return v_.size(); }

private:
	std::vector<uint8_t> v_;
};

// One vendor_flow_param_ioc as the driver received it.
struct flow_req {
	unsigned long req;
	uint32_t dest;
	uint32_t param_id;
	uint64_t value;
	uint32_t size;
	std::vector<uint8_t> record;
};
std::vector<flow_req> flow_requests();
// The flow requests as "dest param_id plain value" or "dest param_id rec
// bytes" (hex), in the order sent; gets are marked with "get ".
std::vector<std::string> flow_sends();
std::string rec_hex(const std::vector<uint8_t> &b);

// Answers a flow request: the ioctl's result (errno EIO when it fails),
// the driver's rv, and the answer (the plain value, or record bytes
// written where the value points).
fakedev::responder flow_answer(int result, int32_t rv, uint64_t value = 0, std::vector<uint8_t> record = {});

// A flow_sends line of a plain value and of a record.
std::string plain(uint32_t dest, uint32_t id, uint64_t v);
std::string rec(uint32_t dest, uint32_t id, const bytes &b);

// A set with the given value bytes (64 more zero bytes after them, room for
// the record a wrong item would read), to its code and the flow requests it
// sends, in order.
struct send_case {
	const char *name;
	uint32_t path;
	uint32_t item;
	std::vector<uint8_t> value;
	int code;
	std::vector<std::string> sends;
};
void run_sends(const std::vector<send_case> &cases, int (*call)(uint32_t, uint32_t, void *));

// The stand-in's form of an address in its call log.
std::string hex(uint64_t v);
std::string hex(const void *p);

class VmediaTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	// Points the module's debug level at a value of the fixture.
	void set_level(int module, uint32_t level);
	std::string calls() const { return medial_standin_calls(); }
	std::string flow_log() const { return medial_standin_flow_log(); }
	void respond(fakedev::responder r) { fakedev::respond(fakedev::flow, std::move(r)); }

	int flow_fd_ = -1;
	uint32_t levels_[MDX_DBG_NUM] = {};
};

// Standard output while f runs.
template <typename F>
std::string stdout_of(F f)
{
	testing::internal::CaptureStdout();
	f();
	return testing::internal::GetCapturedStdout();
}

#endif
