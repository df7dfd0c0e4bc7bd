// DNS wire format: golden query bytes and answer walks over well-formed,
// compressed and hostile responses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base_dns.h"
#include "dns_packet.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes header(uint16_t answers, uint16_t flags = 0x8180)
{
	return {0x12, 0x34, static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags), 0, 1,
		static_cast<uint8_t>(answers >> 8), static_cast<uint8_t>(answers), 0, 0, 0, 0};
}

void append(bytes &b, const bytes &more)
{
	b.insert(b.end(), more.begin(), more.end());
}

// Question for "cam.example": 3cam7example0, A, IN (17 bytes, field length 17).
const bytes kQuestion = {3, 'c', 'a', 'm', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0, 0, 1, 0, 1};

bytes a_record(const bytes &owner, uint8_t last, uint16_t type = 1, uint16_t rdlen = 4)
{
	bytes r = owner;
	append(r, {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1, 0, 0, 0x0e, 0x10,
		   static_cast<uint8_t>(rdlen >> 8), static_cast<uint8_t>(rdlen)});
	for (uint16_t i = 0; i < rdlen; i++)
		r.push_back(i == 3 ? last : static_cast<uint8_t>(10 + i * 0));
	return r;
}

TEST(DnsPacket, FieldLength)
{
	EXPECT_EQ(dns_query_field_length("camera.home/path/x"), 17);
	EXPECT_EQ(dns_query_field_length("/"), 6);
	EXPECT_EQ(dns_query_field_length(""), 0);
	EXPECT_EQ(dns_query_field_length(nullptr), 0);
	EXPECT_EQ(dns_query_field_length("cam.example"), 17);
}

TEST(DnsPacket, GoldenQueryBytes)
{
	uint8_t out[300];
	size_t n = dns_build_query("cam.example/index.html", 0xBEEF, out, sizeof(out));
	bytes want = {0xBE, 0xEF, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
	append(want, kQuestion);
	ASSERT_EQ(n, want.size());
	EXPECT_EQ(bytes(out, out + n), want);
	EXPECT_EQ(n, 12u + static_cast<size_t>(dns_query_field_length("cam.example")));
	// Names that cannot be put in a question.
	std::string label64 = std::string(64, 'a') + ".com";
	for (const char *bad : {"", "/x", "a..b", ".a", "a.", label64.c_str()})
		EXPECT_EQ(dns_build_query(bad, 1, out, sizeof(out)), 0u) << bad;
	std::string longest;
	while (longest.size() < 250)
		longest += "abcdefghi.";
	longest += "abcde"; // 255 characters: the longest name kept
	EXPECT_EQ(dns_build_query(longest.c_str(), 1, out, sizeof(out)), 12 + longest.size() + 6);
	longest += "f";
	EXPECT_EQ(dns_build_query(longest.c_str(), 1, out, sizeof(out)), 0u);
}

TEST(DnsPacket, AnswersWithCompressionAndOtherTypes)
{
	bytes p = header(4);
	append(p, kQuestion);
	append(p, a_record({0xC0, 0x0C}, 1));                    // pointer to the question
	bytes cname = {0xC0, 0x0C, 0, 5, 0, 1, 0, 0, 0, 1, 0, 4, 2, 'x', 'y', 0}; // CNAME -> "xy."
	append(p, cname);
	append(p, a_record({2, 'x', 'y', 0}, 2));                // full name
	append(p, a_record({1, 'z', 0xC1, 0x02}, 3));            // a pointer byte other than 0xC0
	uint8_t out[32];
	const int ql = static_cast<int>(kQuestion.size());
	ASSERT_EQ(dns_parse_answers(p.data(), p.size(), ql, out, 8), 3);
	EXPECT_EQ(out[3], 1);
	EXPECT_EQ(out[7], 2);
	EXPECT_EQ(out[11], 3);
	EXPECT_EQ(dns_parse_answers(p.data(), p.size(), ql, out, 2), 2);

	bytes padded = p;
	padded.resize(1512);
	uint32_t first = dns_query_ip(padded.data(), ql);
	EXPECT_EQ(reinterpret_cast<uint8_t *>(&first)[3], 1);
	EXPECT_EQ(get_muti_ip_addr_from_response_pkt(padded.data(), ql, out, 8), 3);

	bytes none = header(0);
	append(none, kQuestion);
	none.resize(1512);
	EXPECT_EQ(dns_query_ip(none.data(), ql), 0u);
}

// Every cut of a valid response, and counts and lengths that point past
// it, stay inside the datagram (ASan watches the exact-size copies).
TEST(DnsPacket, HostileResponsesStayInBounds)
{
	bytes p = header(3);
	append(p, kQuestion);
	append(p, a_record({0xC0, 0x0C}, 1));
	append(p, a_record({0xC0, 0x0C}, 2));
	append(p, a_record({0xC0, 0x0C}, 3));
	const int ql = static_cast<int>(kQuestion.size());
	uint8_t out[32];
	for (size_t cut = 0; cut <= p.size(); cut++) {
		std::vector<uint8_t> exact(p.begin(), p.begin() + static_cast<long>(cut));
		int n = dns_parse_answers(exact.data(), exact.size(), ql, out, 8);
		EXPECT_LE(n, 3);
		if (cut == p.size()) {
			EXPECT_EQ(n, 3);
		}
	}
	bytes many = p;
	many[6] = 0xFF, many[7] = 0xFF; // 65535 answers claimed
	EXPECT_EQ(dns_parse_answers(many.data(), many.size(), ql, out, 8), 3);
	bytes long_rd = header(1);
	append(long_rd, kQuestion);
	append(long_rd, a_record({0xC0, 0x0C}, 9, 1, 4));
	long_rd[long_rd.size() - 5] = 0xFF; // data length far past the end
	EXPECT_EQ(dns_parse_answers(long_rd.data(), long_rd.size(), ql, out, 8), 0);
	bytes unended = header(1);
	append(unended, kQuestion);
	append(unended, {5, 'a', 'b', 'c', 'd', 'e'}); // a name without its end
	EXPECT_EQ(dns_parse_answers(unended.data(), unended.size(), ql, out, 8), 0);
	EXPECT_EQ(dns_parse_answers(p.data(), p.size(), 4000, out, 8), 0); // question past the end
	EXPECT_EQ(dns_parse_answers(p.data(), 11, ql, out, 8), 0);
}

} // namespace
