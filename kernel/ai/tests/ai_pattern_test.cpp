// The image-path pattern runner on tiny crafted pattern files in a
// temporary directory that stands for the SD card: tiling, the PPU
// patches, the path record, relocation of the job list, and the bounds
// that keep untrusted files inside the work buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "ai_fixture.h"

namespace ai_test {
namespace {

using ai_accel::JMISP;

// The work buffer's fixed share for the pattern files; the rest is three bytes per pixel. A
// 1920x1080 frame needs 1920 x 1080 x 3 + 30856 = 6251656 bytes, and a 0x0 frame needs just this.
constexpr uint32_t kRoom = 30856;

// A PPU part's command/value pair; register r, command kind in the low bits.
uint32_t cmd(uint32_t r, uint32_t kind) { return r << 8 | kind; }

// SetUp lays down a small complete set of files for a Y frame. A test then overwrites or adds
// files, builds a record with param() and lets run() drive it through a fresh buffer. word_at()
// and ppu_value() read what that run left behind, so they need work_ to be set.
class AiPattern : public AiTest {
protected:
	void SetUp() override
	{
		AiTest::SetUp();
		ASSERT_EQ(init(), 0);
		ASSERT_NE(mkdtemp(dir_), nullptr);
		pattern_ = std::string(dir_) + "/Pattern/JMISP/jmispl20002";
		ASSERT_EQ(system(("mkdir -p " + pattern_).c_str()), 0);
		// Paths under /mnt/sd now resolve inside dir_, so pattern_ is reached as
		// /mnt/sd/Pattern/JMISP/jmispl20002.
		ASSERT_EQ(kstub_fs_map("/mnt/sd", dir_), 0);
		// A job list: one relative address, one trigger, the end.
		write_words("jmispl20002_0.bin", { 0x00342, 0x0BB0000A, 0x4, 0, 0x7000001, 0x0 });
		write_ppu("ll_cmd_ppu_y.bin", standard_part());
	}
	void TearDown() override
	{
		// Frees the last run's buffer before the base teardown; the member's own destructor would
		// free it only afterwards.
		work_.reset();
		system(("rm -rf " + std::string(dir_)).c_str());
		AiTest::TearDown();
	}

public:	// for the cases' preparations
	// Public because the case lambdas call it through an AiPattern pointer, and a class derived by
	// TEST_F may use protected members only through its own type.
	void write_bytes(const std::string &name, const std::vector<uint8_t> &b)
	{
		std::ofstream f(pattern_ + "/" + name, std::ios::binary);
		f.write(reinterpret_cast<const char *>(b.data()), b.size());
	}
	void write_words(const std::string &name, const std::vector<uint32_t> &w)
	{
		std::vector<uint8_t> b(w.size() * 4);
		memcpy(b.data(), w.data(), b.size());
		write_bytes(name, b);
	}
	// Nine equal parts of command/value pairs.
	void write_ppu(const std::string &name, const std::vector<uint32_t> &part)
	{
		std::vector<uint32_t> all;
		// The nine parts cover 3 x 3 tile positions: part k serves column k % 3 and row k / 3.
		for (int k = 0; k < 9; k++)
			all.insert(all.end(), part.begin(), part.end());
		write_words(name, all);
	}
protected:
	static std::vector<uint32_t> standard_part()
	{
		// The values of registers 140, 164 and 168 start at 0 so that a patch shows; the last pair
		// has kind 0, which ends the part. Four pairs make 32 bytes.
		return { cmd(140, 1), 0, cmd(164, 1), 0, cmd(168, 1), 0, cmd(7, 0), 0x5A5A };
	}
	JMISP_PATTERN_PARAM param(uint32_t w, uint32_t h, uint32_t format = JMISP_FMT_Y)
	{
		JMISP_PATTERN_PARAM p;
		memset(&p, 0, sizeof(p));
		// The addresses lie above 32 bits so that both halves can be checked in the registers:
		// 0x901000000 arrives as 0x01000000 and 9.
		p.frame_addr = 0x901000000ull;
		p.extra0 = 0x902000000ull;
		p.ring0_a = 0x903000000ull;
		p.ring0_b = 0x903100000ull;
		p.width = w;
		p.height = h;
		p.mode = 1;
		p.mode_base = 2;
		p.c = 1;
		p.e = 1;
		p.format = format;
		p.path_num = 1;
		return p;
	}
	int run(JMISP_PATTERN_PARAM *p, uint32_t paths = 1)
	{
		size_t size = 0;
		// All paths of a chain share one buffer, so it must hold the sum of their sizes.
		for (JMISP_PATTERN_PARAM *q = p; q; q = q->next)
			size += get_jmisp_workbuf_size(q->width, q->height);
		work_.reset(new Contig(size + 4096));
		// The filler makes untouched bytes recognizable, and the 4096 extra bytes leave room to
		// look just past the image.
		memset(work_->va(), 0xEE, size + 4096);
		(void)paths;
		return set_jmisp_parm(p, work_->va(), work_->pa());
	}
	uint32_t word_at(size_t byte) const
	{
		uint32_t v;
		memcpy(&v, work_->va() + byte, 4);
		return v;
	}
	// The value of pair i of PPU part k, the job list being 24 bytes.
	uint32_t ppu_value(size_t part_bytes, int k, int pair) const
	{
		// Skips the job list, k parts, the earlier pairs and the pair's own command word: with
		// 32-byte parts, k = 4 and pair = 1 this reads at 24 + 128 + 8 + 4 = 164.
		return word_at(24 + part_bytes * k + 8 * pair + 4);
	}

	// mkdtemp() replaces the X's in place, so this must stay a writable array that ends in them.
	char dir_[32] = "/tmp/ai_pattern_XXXXXX";
	std::string pattern_;
	std::unique_ptr<Contig> work_;
};

TEST_F(AiPattern, WorkBufferSize)
{
	EXPECT_EQ(get_jmisp_workbuf_size(1920, 1080), 6251656u);
	EXPECT_EQ(get_jmisp_workbuf_size(0, 0), kRoom);
	// 65536 x 65536 is 2 to the power 32; in 32-bit arithmetic it would wrap to 0 and yield a
	// plausible 30856 instead of the refusal.
	EXPECT_EQ(get_jmisp_workbuf_size(65536, 65536), 0u) << "no 32-bit buffer holds it";
}

// One path end to end: the parts patched by their tile, the record in
// the path's registers, the list relocated, the image zeroed, the path
// started and done on the model.
TEST_F(AiPattern, OnePathRunsFromTheFilesToItsInterrupt)
{
	JMISP_PATTERN_PARAM p = param(1537, 1080);
	ASSERT_EQ(run(&p), 0) << log_text();
	const size_t part = 32;
	// 1537 = 1024 + 513 and 1080 = 1024 + 56, so the last column and row take the remainder.
	const uint32_t widths[3] = { 1024, 1024, 513 }, heights[3] = { 1024, 1024, 56 };
	for (int k = 0; k < 9; k++) {
		SCOPED_TRACE(k);
		EXPECT_EQ(ppu_value(part, k, 0), 1537u) << "W";
		EXPECT_EQ(ppu_value(part, k, 1), widths[k % 3]);
		EXPECT_EQ(ppu_value(part, k, 2), heights[k / 3]);
		EXPECT_EQ(ppu_value(part, k, 3), 0x5A5Au) << "the end command's value stays";
	}
	// The relative address 0xA0000 (0x000A << 16 | 0x0000) now absolute,
	// bits 20 to 27 of the second word kept; the trigger points at part 0.
	uint64_t list = work_->pa(), a = 0xA0000ull + list, part0 = list + 24;
	// The address is split over two words: its low 16 bits go to the top half of the first, the
	// next 20 bits to the bottom of the second. With the list at 0x900001000 the target is
	// 0x9000A1000, and the words become 0x10000342 and 0x0BB9000A.
	EXPECT_EQ(word_at(0), 0x0342u | (uint32_t(a) << 16));
	EXPECT_EQ(word_at(4), uint32_t((a >> 16) & 0xFFFFF) | 0x0BB00000u);
	EXPECT_EQ(word_at(12), uint32_t(part0));
	EXPECT_EQ(word_at(16), 0x7000000u | uint32_t(part0 >> 32));
	EXPECT_EQ(part0 >> 32, 9u) << "the fake physical map is beyond 32 bits";
	EXPECT_EQ(logged("[dbg] trig addr = 0x"), 1);

	// The image area follows the files; the next byte is not ours.
	size_t img = 24 + 9 * part, img_size = 1537 * 1080 * 3;
	// The image starts at 24 + 288 = 312 and is 4979880 bytes long; its first and last bytes must
	// be cleared while the one behind keeps the 0xEE from run().
	EXPECT_EQ(work_->va()[img], 0);
	EXPECT_EQ(work_->va()[img + img_size - 1], 0);
	EXPECT_EQ(work_->va()[img + img_size], 0xEE);

	// The path record in path 0's registers.
	EXPECT_EQ(reg(JMISP, 0x160), 0x01000000u);
	EXPECT_EQ(reg(JMISP, 0x164), 9u);
	EXPECT_EQ(reg(JMISP, 0x13C), 1u) << "frame 0's ring";
	EXPECT_EQ(reg(JMISP, 0x1D8), 1537u * 1080) << "w40 = W x H";
	EXPECT_EQ(reg(JMISP, 0x238), 1024u | 1024u << 16) << "block widths";
	EXPECT_EQ(reg(JMISP, 0x230), 1024u * 1537) << "block height x W";
	EXPECT_EQ(reg(JMISP, 0x1CC) & 0x1FF, 2u) << "x count";
	EXPECT_EQ(reg(JMISP, 0x1C8) & 0x3FF, 2u) << "y count";
	EXPECT_EQ(reg(JMISP, 0x010) & 0xF, 7u) << "mode base + 4 x mode + 1";
	EXPECT_EQ(reg(JMISP, 0x190), 0x02000000u) << "extra buffer 0";
	EXPECT_EQ(reg(JMISP, 0x198), 0x02000000u + 1537 * 1080);
	EXPECT_EQ(reg(JMISP, 0x120), uint32_t(list));
	EXPECT_EQ(model_->starts(JMISP, 0), 1u);
	EXPECT_EQ(reg(JMISP, 0x008), 0u) << "done and acknowledged";
}

// The tiling by width and format, seen in the PPU parts and the record.
TEST_F(AiPattern, TilesByWidthAndFormat)
{
	// The format selects the PPU file, and SetUp wrote only the one for Y.
	write_ppu("ll_cmd_ppu_bayer12b.bin", standard_part());
	struct {
		uint32_t w, h, format;
		// A remainder of 1 shrinks the blocks: 1025 is cut as 1020 + 5 and 3073 as 3 x 1020 + 13.
		// For BAYER12 the values match two thirds of the block, rounded down to even: 1532 gives
		// 1021, then 1020, and 5 gives 3, then 2.
		uint32_t width164[3];	// r = 164 of columns 0, 1, 2
		uint32_t xn, yn;
	} cases[] = {
		{ 1537, 2, JMISP_FMT_Y, { 1024, 1024, 513 }, 2, 1 },
		{ 1025, 2, JMISP_FMT_Y, { 1020, 1020, 5 }, 2, 1 },
		{ 1024, 2, JMISP_FMT_Y, { 1024, 1024, 1024 }, 1, 1 },
		{ 3073, 2, JMISP_FMT_Y, { 1020, 1020, 13 }, 4, 1 },
		{ 2048, 1025, JMISP_FMT_Y, { 1024, 1024, 1024 }, 2, 2 },
		{ 1537, 2, JMISP_FMT_BAYER12, { 1020, 1020, 2 }, 2, 1 },	// blocks 1532, 1532, 5
		{ 1536, 2, JMISP_FMT_BAYER12, { 1024, 1024, 1024 }, 1, 1 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " format " +
			     std::to_string(c.format));
		JMISP_PATTERN_PARAM p = param(c.w, c.h, c.format);
		ASSERT_EQ(run(&p), 0) << log_text();
		for (int col = 0; col < 3; col++) {
			EXPECT_EQ(ppu_value(32, col, 1), c.width164[col]) << col;
		}
		EXPECT_EQ(reg(JMISP, 0x1CC) & 0x1FF, c.xn);
		EXPECT_EQ(reg(JMISP, 0x1C8) & 0x3FF, c.yn);
	}
}

TEST_F(AiPattern, YuvPlanesAreAddressedBeforeAndAfterTheStage)
{
	// The pair of kind 3 is the stage. The last pair repeats register 104 behind it, so a patch
	// that ignored the stage would leave a nonzero value there.
	write_ppu("ll_cmd_ppu_yuv.bin", { cmd(104, 1), 0, cmd(112, 1), 0, cmd(120, 1), 0, cmd(5, 3), 0,
					  cmd(80, 1), 0, cmd(96, 1), 0, cmd(104, 0), 0 });
	JMISP_PATTERN_PARAM p = param(64, 8, JMISP_FMT_YUV);
	p.frame_addr2 = 0x904000000ull;
	ASSERT_EQ(run(&p), 0) << log_text();
	const size_t part = 56;
	// A 64x8 plane is 512 bytes, so the three planes start 0, 512 and 1024 bytes from here.
	uint64_t img = work_->pa() + 24 + 9 * part;
	EXPECT_EQ(ppu_value(part, 0, 0), uint32_t(img));
	EXPECT_EQ(ppu_value(part, 0, 1), uint32_t(img + 8 * 64));
	EXPECT_EQ(ppu_value(part, 0, 2), uint32_t(img + 2 * 8 * 64));
	EXPECT_EQ(ppu_value(part, 0, 4), uint32_t(img)) << "after the stage: 80";
	EXPECT_EQ(ppu_value(part, 0, 5), uint32_t(img + 2 * 8 * 64)) << "after the stage: 96";
	EXPECT_EQ(ppu_value(part, 0, 6), 0u) << "104 after the stage is nothing";
	EXPECT_EQ(reg(JMISP, 0x168), 0x04000000u) << "frame 1: the second plane";
	EXPECT_EQ(reg(JMISP, 0x1E8), 64u * 8 / 2) << "its w40 = N / 2";
}

TEST_F(AiPattern, TwoPathsTakeTheBufferInTurn)
{
	JMISP_PATTERN_PARAM p0 = param(16, 4), p1 = param(16, 4);
	// The count comes from the first record, p1 keeping the 1 from param(); the chain must hold at
	// least that many records.
	p0.path_num = 2;
	p0.next = &p1;
	ASSERT_EQ(run(&p0), 0) << log_text();
	EXPECT_EQ(model_->starts(JMISP, 0), 1u);
	EXPECT_EQ(model_->starts(JMISP, 1), 1u);
	// The second path begins right behind what the first really used, 24 + 288 + 192 = 504 bytes,
	// not behind the full room for files.
	uint64_t second = work_->pa() + 24 + 9 * 32 + 16 * 4 * 3;
	// The register banks of the paths lie 0x300 apart.
	EXPECT_EQ(reg(JMISP, 0x300 + 0x120), uint32_t(second));
	EXPECT_EQ(reg(JMISP, 0x300 + 0x124), uint32_t(second >> 32));
}

// The files come from removable media: every bound holds against them,
// and a run that cannot be done says so.
TEST_F(AiPattern, UntrustedFilesAndRecordsAreBounded)
{
	struct Case {
		const char *what;
		std::function<void(AiPattern *, JMISP_PATTERN_PARAM *)> prepare;
		int result;
		// nullptr where only the result and the starts are checked.
		const char *line;
	};
	const Case cases[] = {
		{ "a job list beyond the file room",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) {
			  t->write_bytes("jmispl20002_0.bin", std::vector<uint8_t>(kRoom + 1));
		  },
		  -1, "bytes, room for 30856" },
		{ "a PPU file beyond what the job list left",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) {
			  // Both files share one room: the job list took 24 bytes, which leaves 30832, and
			  // this file is one byte longer.
			  t->write_bytes("ll_cmd_ppu_y.bin", std::vector<uint8_t>(kRoom - 24 + 1));
		  },
		  -1, "bytes, room for 30832" },
		{ "an empty job list",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) { t->write_bytes("jmispl20002_0.bin", {}); },
		  -1, nullptr },
		{ "a missing texture file",
		  [](AiPattern *, JMISP_PATTERN_PARAM *p) { p->texture = 1; }, -1, nullptr },
		{ "a list that ends inside a command",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) {
			  // 0x0 is a command of one word and does not stop the walk; 0x2 then lacks its second
			  // word.
			  t->write_words("jmispl20002_0.bin", { 0x0, 0x2 });
		  },
		  -1, "ERR:ai_ll_relocate() job list ends inside a command" },
		{ "ten triggers for nine parts",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) {
			  std::vector<uint32_t> w;
			  for (int i = 0; i < 10; i++)
				  w.insert(w.end(), { 0x4, 0, 0 });
			  t->write_words("jmispl20002_0.bin", w);
		  },
		  -1, "ERR:ai_ll_relocate() more than 9 triggers" },
		{ "an unknown list command ends relocation, the run goes on",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) {
			  // The cut-off 0x2 at the end would fail the run if relocation got that far, so
			  // result 0 shows that it stopped at the 9.
			  t->write_words("jmispl20002_0.bin", { 0x0, 0x9, 0x2 });
		  },
		  0, "unknown command 9!" },
		{ "PPU parts without their end command",
		  [](AiPattern *t, JMISP_PATTERN_PARAM *) {
			  // No pair has kind 0, so a search for the end command finds none within the part's
			  // 16 bytes.
			  t->write_ppu("ll_cmd_ppu_y.bin", { cmd(168, 1), 0, cmd(168, 1), 0 });
		  },
		  0, nullptr },
		{ "five paths",
		  [](AiPattern *, JMISP_PATTERN_PARAM *p) { p->path_num = 5; },
		  -1, "ERR:set_jmisp_parm() 5 paths, at most 4" },
		{ "two paths and one record",
		  [](AiPattern *, JMISP_PATTERN_PARAM *p) { p->path_num = 2; },
		  -1, "ERR:set_jmisp_parm() no record for path 1" },
		{ "an unknown format",
		  [](AiPattern *, JMISP_PATTERN_PARAM *p) { p->format = 3; },
		  -1, "ERR:set_jmisp_parm() unknown format 3" },
		{ "a frame beyond 32 bits of buffer",
		  [](AiPattern *, JMISP_PATTERN_PARAM *p) { p->width = p->height = 40000; },
		  -1, "ERR:set_jmisp_parm() frame 40000x40000 too large" },
		{ "block counts that multiply to 0",
		  [](AiPattern *, JMISP_PATTERN_PARAM *p) {
			  // Width 2048 gives two columns, and 2 x 0x80000000 wraps to 0 in 32 bits.
			  p->width = 2048;
			  p->c = 0x80000000;
		  },
		  0, "blk num shoul not be 0" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Restores the default files, since the case before may have replaced either of them.
		write_words("jmispl20002_0.bin", { 0x00342, 0x0BB0000A, 0x4, 0, 0x7000001, 0x0 });
		write_ppu("ll_cmd_ppu_y.bin", standard_part());
		JMISP_PATTERN_PARAM p = param(16, 4);
		c.prepare(this, &p);
		unsigned starts = model_->starts(JMISP, 0);
		kstub_printk_clear();
		// 40000 x 40000 x 3 is 4.8 billion bytes, more than 32 bits can count, so there is no size
		// to allocate; a small buffer serves because the call must refuse first.
		if (p.width == 40000) {
			work_.reset(new Contig(4096));
			EXPECT_EQ(set_jmisp_parm(&p, work_->va(), work_->pa()), c.result);
		} else {
			size_t size = get_jmisp_workbuf_size(p.width, p.height);
			work_.reset(new Contig(size));
			EXPECT_EQ(set_jmisp_parm(&p, work_->va(), work_->pa()), c.result);
		}
		if (c.line) {
			EXPECT_EQ(logged(c.line), 1) << log_text();
		}
		if (c.result) {
			// The model's count runs on across the cases, hence the comparison with the value
			// taken before. A failing run may have started one path, a good one must have.
			EXPECT_LE(model_->starts(JMISP, 0), starts + 1);
		} else {
			EXPECT_EQ(model_->starts(JMISP, 0), starts + 1);
		}
	}
	JMISP_PATTERN_PARAM none = param(16, 4);
	none.path_num = 0;
	// With no path to run the null buffer is not an error, whereas a null record is.
	EXPECT_EQ(set_jmisp_parm(&none, nullptr, 0), 0) << "nothing to run";
	EXPECT_EQ(set_jmisp_parm(nullptr, nullptr, 0), -1);
}

}  // namespace
}  // namespace ai_test
