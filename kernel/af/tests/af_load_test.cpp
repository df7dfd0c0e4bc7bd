// Parameters from configuration files (the ISP driver's parser) and from
// device-tree files (built by dtc from tests/fixtures/), through set items
// 2 and 3 and the loaders' own results; and two loads at once.
#include "af_fixture.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string and no error, so a missing fixture shows up
// only in the tests that use its bytes.
std::string slurp(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

// Each test starts with crv_af loaded and a temporary directory of its own. Files made through
// file() are remembered in files_ and removed again in TearDown().
class AfLoad : public AfTest {
protected:
	void SetUp() override
	{
		AfTest::SetUp();
		ASSERT_EQ(load(), 0);
		// mkdtemp writes the final name over the X characters, so this has to be a writable array
		// and not a pointer to a literal.
		char dir[] = "/tmp/af_load_XXXXXX";
		ASSERT_NE(mkdtemp(dir), nullptr);
		dir_ = dir;
	}
	void TearDown() override
	{
		// rmdir removes only an empty directory, so the files go first. A name written several
		// times is listed several times; the later unlink calls fail and change nothing.
		for (auto &f : files_)
			unlink(f.c_str());
		rmdir(dir_.c_str());
		AfTest::TearDown();
	}
	std::string file(const std::string &name, const std::string &bytes)
	{
		std::string path = dir_ + "/" + name;
		// The temporary stream closes at the end of this statement, so the bytes are in the file
		// before a loader opens the path. An existing file of that name is replaced.
		std::ofstream(path, std::ios::binary) << bytes;
		files_.push_back(path);
		return path;
	}
	static std::string fixture(const char *name) { return slurp(std::string(AF_FIXTURE_DIR "/") + name); }
	long rld_config(uint32_t id, const std::string &path)
	{
		struct af_item_cfg r = {};
		r.id = id;
		snprintf(r.path, sizeof(r.path), "%s", path.c_str());
		return set(AF_ITEM_RLD_CONFIG, &r);
	}
	long rld_dtsi(uint32_t id, const std::string &node, const std::string &path)
	{
		struct af_item_dtsi r = {};
		r.id = id;
		snprintf(r.node, sizeof(r.node), "%s", node.c_str());
		snprintf(r.file, sizeof(r.file), "%s", path.c_str());
		// Nonzero on purpose of the record, not of the load: the tests below get their parameters
		// with this pattern in place.
		r.spare = 0x1122334455667788ULL;
		return set(AF_ITEM_RLD_DTSI, &r);
	}
	// A copy by value of what the parameter block points to, so that a state from before a load
	// can be compared with the one after it.
	struct Params {
		uint32_t alg_method, shot_mode, search_dir, skip_frame, thres[4];
		int32_t step[3];
		uint32_t max_search_cnt;
		uint8_t weight[64];
		uint32_t enable, dbg_msg, re_trigger;
	};
	static Params params(uint32_t id)
	{
		AF_PARAM *p = af_get_param_block(id);
		Params r;
		r.alg_method = *p->alg_method;
		r.shot_mode = *p->shot_mode;
		r.search_dir = *p->search_dir;
		r.skip_frame = *p->skip_frame;
		memcpy(r.thres, p->thres, sizeof(r.thres));
		memcpy(r.step, p->step_size, sizeof(r.step));
		r.max_search_cnt = *p->max_search_cnt;
		memcpy(r.weight, p->win_weight, 64);
		r.enable = *p->enable;
		r.dbg_msg = *p->dbg_msg;
		r.re_trigger = *p->re_trigger;
		return r;
	}
	// Comparing raw bytes works because the struct has no padding: 60 bytes of 4-byte members and
	// 64 weight bytes make 124. A new field must keep that true and must be filled in params(), or
	// the compare reads undefined bytes.
	static bool same(const Params &a, const Params &b) { return !memcmp(&a, &b, sizeof(a)); }

	std::string dir_;
	std::vector<std::string> files_;
};

const char kConfig[] = "[INFO]\n"
		       "af_version = 0x01000000\n"
		       "[CRV_AF]\n"
		       "alg_method = 2\n"
		       "shot_mode = 1\n"
		       "search_dir = 1\n"
		       "skip_frame = 3\n"
		       "thres = 30, 70, 90, 40\n"
		       "step_size = 8, 4, 2\n"
		       "max_search_cnt = 300\n"
		       "win_weight0 = 1, 2, 3, 4, 5, 6, 7, 8\n"
		       "win_weight1 = 1, 1, 1, 1, 1, 1, 1, 1\n"
		       "win_weight2 = 1, 1, 1, 1, 1, 1, 1, 1\n"
		       "win_weight3 = 1, 1, 1, 1, 1, 1, 1, 1\n"
		       "win_weight4 = 1, 1, 1, 1, 1, 1, 1, 1\n"
		       "win_weight5 = 1, 1, 1, 1, 1, 1, 1, 1\n"
		       "win_weight6 = 1, 1, 1, 1, 1, 1, 1, 1\n"
		       "win_weight7 = 9, 9, 9, 9, 9, 9, 9, 9\n"
		       "enable = 0\n"
		       "dbg_msg = 7\n";

TEST_F(AfLoad, ConfigurationFileFillsTheParameters)
{
	std::string path = file("af.cfg", kConfig);
	EXPECT_EQ(rld_config(2, path), 0);
	// The loader's complaints start with "aft_cfg", so a count of 0 means that the version matched
	// and every key was accepted.
	EXPECT_EQ(logged("aft_cfg"), 0) << log();
	Params p = params(2);
	EXPECT_EQ(p.alg_method, 2u);
	EXPECT_EQ(p.shot_mode, 1u);
	EXPECT_EQ(p.search_dir, 1u);
	EXPECT_EQ(p.skip_frame, 3u);
	EXPECT_EQ(p.thres[0], 30u);
	EXPECT_EQ(p.thres[3], 40u);
	EXPECT_EQ(p.step[0], 8);
	EXPECT_EQ(p.step[2], 2);
	EXPECT_EQ(p.max_search_cnt, 300u);
	EXPECT_EQ(p.weight[7], 8u);
	EXPECT_EQ(p.weight[8], 1u);
	EXPECT_EQ(p.weight[63], 9u);
	EXPECT_EQ(p.enable, 1u) << "enable, dbg_msg and re_trigger never load";
	EXPECT_EQ(p.dbg_msg, 0u);
	EXPECT_EQ(params(0).alg_method, 0u) << "only the id named";
	EXPECT_STREQ(af_get_info(2)->cfg_name, path.c_str());
	// Two allocations stay live while the module is loaded; unload() expects them to be gone.
	EXPECT_EQ(crv_isp_sim_vmem_live(), 2) << "the parser's file is closed again";

	// The /proc command goes through the same item; "info" shows id 0's name.
	EXPECT_EQ(proc_write("cmd", "w rld_cfg 0 " + path + "\n"), (long)(13 + path.size()));
	EXPECT_NE(proc_read("info").find(" AF config : " + path + "\n"), std::string::npos);
	EXPECT_EQ(params(0).max_search_cnt, 300u);
}

// Each case damages one place in the good file. The last two columns are the values after the
// load: 40 and 2 come from the file, 60 and 0 are the defaults that stay when a key is refused. A
// wrong version is reported, yet the keys still load.
TEST_F(AfLoad, ConfigurationProblemsAreReportedKeyByKey)
{
	struct Case {
		const char *what;
		std::string from, to;	// a replacement in the good file
		std::vector<const char *> lines;
		uint32_t thres3, alg_method;
	} cases[] = {
		{ "another version", "af_version = 0x01000000", "af_version = 2",
		  { "aft_cfg_load:af cfg version not match. (cfg: 0x2) (af module: 0x1000000) \r\n" }, 40, 2 },
		{ "no version", "af_version = 0x01000000", "",
		  { "aft_cfg_parsing_param:section_name(INFO) key_name(af_version)\r\n",
		    "aft_cfg_load:af cfg version not match. (cfg: 0x0) (af module: 0x1000000) \r\n" }, 40, 2 },
		{ "three thresholds", "thres = 30, 70, 90, 40", "thres = 30, 70, 90",
		  { "aft_cfg_parsing_param:thres(3), key number not match (4)\r\n" }, 60, 2 },
		{ "a missing key", "alg_method = 2\n", "",
		  { "aft_cfg_parsing_param:section_name(CRV_AF) key_name(alg_method)\r\n" }, 40, 0 },
		{ "not a number", "alg_method = 2", "alg_method = two",
		  { "aft_cfg_parsing_param:alg_method(0), key number not match (1)\r\n" }, 40, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Loading the module afresh brings the defaults back. Otherwise the alg_method of 2 from
		// an earlier case would still stand where "a missing key" expects 0.
		unload();
		ASSERT_EQ(load(), 0);
		std::string text = kConfig;
		// If the text to replace is not in kConfig, find() returns npos and replace() throws, so a
		// stale case cannot pass unnoticed.
		text.replace(text.find(c.from), c.from.size(), c.to);
		kstub_printk_clear();
		EXPECT_EQ(rld_config(0, file("af.cfg", text)), 0);
		for (const char *l : c.lines)
			EXPECT_EQ(logged(l), 1) << l << log();
		EXPECT_EQ(params(0).thres[3], c.thres3);
		EXPECT_EQ(params(0).alg_method, c.alg_method);
		EXPECT_EQ(params(0).max_search_cnt, 300u) << "the other keys load";
	}
	// A file that does not open changes nothing, and the item still succeeds.
	Params before = params(0);
	std::string name = af_get_info(0)->cfg_name;
	kstub_printk_clear();
	EXPECT_EQ(rld_config(0, dir_ + "/none.cfg"), 0);
	EXPECT_EQ(logged("aft_api_set_config:load cfg fail!\r\n"), 1);
	EXPECT_TRUE(same(before, params(0)));
	EXPECT_EQ(af_get_info(0)->cfg_name, name);
	// A path of 256 characters or more is cut to 255.
	struct af_item_cfg r = {};
	// All 256 bytes are filled, so the path arrives without a terminating zero. The log was not
	// cleared since the previous failure, hence a count of 2 below.
	memset(r.path, 'x', sizeof(r.path));
	EXPECT_EQ(set(AF_ITEM_RLD_CONFIG, &r), 0);
	EXPECT_EQ(logged("aft_api_set_config:load cfg fail!\r\n"), 2);
}

TEST_F(AfLoad, DeviceTreeFileFillsTheParameters)
{
	std::string path = file("af.dtb", fixture("af_good.dtb"));
	kstub_printk_clear();
	EXPECT_EQ(rld_dtsi(0, "/af", path), 0);
	// Read as a little-endian word, the bytes 00 00 00 01 make 0x01000000.
	EXPECT_EQ(logged("aft_dtsi"), 0) << "version-info 00 00 00 01 is the module's" << log();
	Params p = params(0);
	EXPECT_EQ(p.alg_method, 2u);
	EXPECT_EQ(p.shot_mode, 1u);
	EXPECT_EQ(p.search_dir, 1u);
	EXPECT_EQ(p.skip_frame, 2u);
	EXPECT_EQ(p.thres[0], 25u);
	EXPECT_EQ(p.thres[1], 75u);
	EXPECT_EQ(p.thres[2], 90u);
	EXPECT_EQ(p.thres[3], 50u);
	EXPECT_EQ(p.step[0], 8);
	EXPECT_EQ(p.step[1], 4);
	EXPECT_EQ(p.step[2], 2);
	EXPECT_EQ(p.max_search_cnt, 300u);
	for (int i = 0; i < 64; i++)
		ASSERT_EQ(p.weight[i], i % 16) << i;
	EXPECT_EQ(p.enable, 1u);
	EXPECT_EQ(crv_isp_sim_vmem_live(), 2) << "the file buffer is freed";
}

// Calls the loader directly to see its own result, which stays 0 although several children are
// refused. The three sizes in a "size not match" line must be equal: af_thres fails with 12
// against 16 and 16, af_step_size with 16 and 16 against 12. Each child is judged alone, so the
// good ones still load.
TEST_F(AfLoad, DeviceTreeChildrenCountOnlyWhenTheirSizesAgree)
{
	std::string path = file("af.dtb", fixture("af_partial.dtb"));
	Params before = params(0);
	kstub_printk_clear();
	EXPECT_EQ(aft_dtsi_load("/af", path.c_str(), 0, af_get_param_block(0)), 0);
	const char *lines[] = {
		"aft_dtsi_load:AF dtsi version not match (dtsi: 0x1) (AF module: 0x1000000)! \r\n",
		"aft_dtsi_load:/af/af_alg_method size not available! \r\n",
		"aft_dtsi_load:/af/af_shot_mode size not match (0) (4) (4)! \r\n",
		"aft_dtsi_load:/af/af_search_dir size not available! \r\n",
		"aft_dtsi_load:/af/af_thres size not match (12) (16) (16)! \r\n",
		"aft_dtsi_load:/af/af_step_size size not match (16) (16) (12)! \r\n",
	};
	for (const char *l : lines)
		EXPECT_EQ(logged(l), 1) << l << log();
	Params p = params(0);
	EXPECT_EQ(p.alg_method, before.alg_method);
	EXPECT_EQ(p.shot_mode, before.shot_mode);
	EXPECT_EQ(p.search_dir, before.search_dir);
	EXPECT_EQ(memcmp(p.thres, before.thres, sizeof(p.thres)), 0);
	EXPECT_EQ(memcmp(p.step, before.step, sizeof(p.step)), 0);
	EXPECT_EQ(p.skip_frame, 2u) << "the good children load";
	EXPECT_EQ(p.max_search_cnt, 300u);
	EXPECT_EQ(memcmp(p.weight, before.weight, 64), 0) << "an absent child changes nothing";

	// A node path of 60 characters leaves no room for any child's path.
	kstub_printk_clear();
	std::string node = "/" + std::string(59, 'n');
	EXPECT_EQ(aft_dtsi_load(node.c_str(), path.c_str(), 0, af_get_param_block(0)), 0);
	// Eight lines, as many as the parameters the good tree fills; the load as a whole still
	// returns 0.
	EXPECT_EQ(logged("aft_dtsi_load:unexpected node = "), 8);
	EXPECT_EQ(params(0).alg_method, before.alg_method);
}

// A file that cannot be read as a tree gives 5; a missing node or a failed allocation gives -5. In
// each case of the table the parameters stay as they were and the file buffer is freed.
TEST_F(AfLoad, DeviceTreeFilesThatCannotBeUsed)
{
	std::string good = fixture("af_good.dtb");
	std::string bad_magic = good;
	bad_magic[0] = 0;
	std::string long_total = good;
	// The header stores totalsize big-endian from byte 4 on, so this sets its highest byte and
	// claims about 2 GB.
	long_total[4] = 0x7F;	// totalsize far beyond the bytes read
	// A good tree followed by zeros up to 262145 bytes, one more than 0x40000, so its length is
	// the only thing wrong with it.
	std::string padded = good + std::string(0x40000 + 1 - good.size(), '\0');
	struct Case {
		const char *what;
		std::string bytes;
		const char *node;
		int ret;
		const char *line;
	} cases[] = {
		{ "no such file", "", "/af", 5, "aft_dtsi_load:open " },
		{ "an empty file", "", "/af", 5, "aft_dtsi_load:read " },
		{ "ten bytes", good.substr(0, 10), "/af", 5, "aft_dtsi_load:read " },
		{ "cut in half", good.substr(0, good.size() / 2), "/af", 5, "aft_dtsi_load:read " },
		{ "one byte short", good.substr(0, good.size() - 1), "/af", 5, "aft_dtsi_load:read " },
		{ "not a tree", bad_magic, "/af", 5, "aft_dtsi_load:read " },
		{ "a size beyond the file", long_total, "/af", 5, "aft_dtsi_load:read " },
		{ "longer than the buffer", padded, "/af", 5, "aft_dtsi_load:read " },
		{ "no such node", good, "/other", -5, "aft_dtsi_load:/other not available! \r\n" },
	};
	Params before = params(0);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The case is picked by its text. Renamed in the table alone, it would write an empty file
		// and meet the "read" line instead of "open".
		std::string path = std::string(c.what) == "no such file" ? dir_ + "/none.dtb"
									 : file("t.dtb", c.bytes);
		kstub_printk_clear();
		EXPECT_EQ(aft_dtsi_load(c.node, path.c_str(), 0, af_get_param_block(0)), c.ret);
		EXPECT_EQ(logged(c.line), 1) << log();
		EXPECT_TRUE(same(before, params(0)));
		EXPECT_EQ(crv_isp_sim_vmem_live(), 2);
		// through the item: a failure is a line, the call succeeds
		kstub_printk_clear();
		EXPECT_EQ(rld_dtsi(0, c.node, path), 0);
		EXPECT_EQ(logged("aft_api_set_dtsi:load dtsi fail! \r\n"), 1);
	}
	// Makes the loader's buffer allocation fail; TearDown() switches this off again with -1.
	crv_isp_sim_fail_vmem(0);
	EXPECT_EQ(aft_dtsi_load("/af", file("g.dtb", good).c_str(), 0, af_get_param_block(0)), -5);
	EXPECT_EQ(logged("aft_dtsi_load:fail to allocate pfdt_addr. \r\n"), 1);
}

// The kernel thread id of the calling thread.
long tid() { return syscall(SYS_gettid); }

// Blocked in the kernel on a futex: a contended C library lock.
bool in_futex(long t)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/task/%ld/syscall", t);
	std::ifstream f(path);
	// The file starts with the number of the system call the thread is blocked in. For a running
	// thread it holds a word instead, the read fails, and nr does not equal SYS_futex.
	long nr = -1;
	f >> nr;
	return nr == SYS_futex;
}

struct Loader {
	AfLoad *test;
	uint32_t id;
	std::string path;
	// Stays 0 until the thread has started and stored its id. The test thread polls it meanwhile,
	// so both sides use atomic access.
	long tid = 0;
	bool done = false;
};

// Two processes load configuration files at once: the parser's section
// map is the module's one, so the second load waits for the first.
TEST_F(AfLoad, TwoLoadsAtOnceEachGetTheirOwnFile)
{
	std::string a = kConfig, b = kConfig;
	// 20 is the length of the replaced text, and the new text is as long, so this step moves no
	// key.
	b.replace(b.find("max_search_cnt = 300"), 20, "max_search_cnt = 444");
	// the same keys at other places in the file, so a map of the one file
	// points elsewhere in the other
	b.insert(0, "[PAD]\n" + std::string(200, '#') + "\n");
	// The inserted lines put every key of b 207 characters (6 + 200 + 1) further on than in a. The
	// ids differ, so each result can be read back separately.
	Loader la{ this, 0, file("a.cfg", a) }, lb{ this, 2, file("b.cfg", b) };
	// Calls the dispatcher directly, so the two threads do not share the fixture's dev_, which
	// ioctl() opens on first use without a lock.
	auto run = [](void *arg) -> void * {
		Loader *l = static_cast<Loader *>(arg);
		__atomic_store_n(&l->tid, tid(), __ATOMIC_SEQ_CST);
		struct af_item_cfg r = {};
		r.id = l->id;
		snprintf(r.path, sizeof(r.path), "%s", l->path.c_str());
		aft_api_set_cmd(AF_ITEM_RLD_CONFIG, &r);
		__atomic_store_n(&l->done, true, __ATOMIC_SEQ_CST);
		return nullptr;
	};
	// Closed before any thread starts, so that the first load is sure to stop inside the parser.
	crv_isp_sim_cfg_gate(1);
	pthread_t ta, tb;
	ASSERT_EQ(pthread_create(&ta, nullptr, run, &la), 0);
	// Polls for at least 20 seconds (200000 times 100 microseconds) before giving up. The second
	// thread starts only once the first is known to hold, which fixes their order.
	for (int i = 0; i < 200000 && crv_isp_sim_cfg_waiting() < 1; i++)
		usleep(100);
	ASSERT_EQ(crv_isp_sim_cfg_waiting(), 1) << "the first load holds at its first key";
	ASSERT_EQ(pthread_create(&tb, nullptr, run, &lb), 0);
	// the second load waits for the first, or (without the lock) reaches the gate too
	for (int i = 0; i < 200000; i++) {
		long t = __atomic_load_n(&lb.tid, __ATOMIC_SEQ_CST);
		// Either outcome ends the wait: two loads at the gate mean that nothing kept the second
		// out, a futex wait means that it is blocked on a lock. A tid of 0 is skipped because the
		// thread has not started yet.
		if (crv_isp_sim_cfg_waiting() == 2 || (t && in_futex(t)))
			break;
		usleep(100);
	}
	EXPECT_EQ(crv_isp_sim_cfg_waiting(), 1);
	// The gate has to open before the joins, since a load held there would never finish.
	crv_isp_sim_cfg_gate(0);
	pthread_join(ta, nullptr);
	pthread_join(tb, nullptr);
	// A section map shared between the loads would point into the wrong places of one file. Both
	// the differing count and the last weight, near the end of the file, must therefore come out
	// right for each id.
	EXPECT_EQ(params(0).max_search_cnt, 300u);
	EXPECT_EQ(params(2).max_search_cnt, 444u);
	EXPECT_EQ(params(0).weight[63], 9u);
	EXPECT_EQ(params(2).weight[63], 9u);
	EXPECT_EQ(logged("key name"), 0) << log();
}

} // namespace
