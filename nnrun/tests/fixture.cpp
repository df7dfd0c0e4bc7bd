#include "fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Becomes true only when the namespace, both mounts and the mkdir have all succeeded; SetUp fails
// the test otherwise.
bool g_scratch;

bool write_proc(const char *path, const std::string &text)
{
	// The kernel wants an id map in a single write, so a short write counts as failure and is not
	// continued.
	int fd = open(path, O_WRONLY);
	if (fd < 0)
		return false;
	bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return ok;
}

// Runs before main, while the process has one thread: as root a new mount
// namespace is enough, otherwise a user namespace makes us root in it.
__attribute__((constructor)) void enter_namespace()
{
	// Read before unshare: inside a new user namespace without a map, getuid and getgid return the
	// overflow id. For uid 1000 the map line becomes "0 1000 1".
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWNS) != 0) {
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return;
		// An unprivileged process may write gid_map only after setgroups is denied, so this comes
		// first.
		write_proc("/proc/self/setgroups", "deny");
		write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
		write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
	}
	// With shared propagation the tmpfs mounted next could also appear over the host's /etc.
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		return;
	if (mount("nnrun-test", "/etc", "tmpfs", 0, "size=64m") != 0)
		return;
	g_scratch = mkdir("/etc/plugins", 0755) == 0;
}

void clear_plugins()
{
	DIR *d = opendir("/etc/plugins");
	if (!d)
		return;
	while (dirent *e = readdir(d))
		if (e->d_name[0] != '.')
			unlink((std::string("/etc/plugins/") + e->d_name).c_str());
	closedir(d);
}

} // namespace

bool scratch_etc_ready()
{
	return g_scratch;
}

void write_file(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

std::string model_path(uint32_t id)
{
	const char *p = hw_network_model_path(id);
	return p ? p : "";
}

uint32_t yolo_values_per_cell(const yolo_net &n)
{
	// YOLOv5 has a box, an objectness value and the class scores; YOLOv6 has no objectness. Two
	// classes give 7 and 6 values.
	return (n.type == NNRUN_NET_TYPE_YOLOV5 ? 5u : 4u) + static_cast<uint32_t>(n.class_num);
}

ai_standin_layer yolo_layer(const yolo_net &n, uint32_t i)
{
	// Strides are 8, 16 and 32, so a 64 x 64 input gives grids of 8, 4 and 2 cells a side. YOLOv5
	// with two classes has 3 * 7 = 21 channels.
	uint32_t stride = 8u << i;
	uint32_t anchors = n.type == NNRUN_NET_TYPE_YOLOV5 ? 3 : 1;
	return ai_standin_layer{out_path(i), n.width / stride, n.height / stride,
				anchors * yolo_values_per_cell(n), 1, kQ8, 1.0f, 0};
}

std::vector<ai_standin_layer> write_yolo_model(const yolo_net &n, uint32_t extra)
{
	std::vector<ai_standin_layer> layers;
	for (int i = 0; i < n.bottom_num; i++)
		layers.push_back(yolo_layer(n, static_cast<uint32_t>(i)));
	EXPECT_EQ(ai_standin_write_model(model_path(n.id).c_str(), n.width, n.height, layers.data(),
					 static_cast<uint32_t>(layers.size()), extra),
		  0);
	return layers;
}

std::string yolo_desc(const yolo_net &n, const std::string &more)
{
	const char *head = n.type == NNRUN_NET_TYPE_YOLOV5 ? "yolov5" : "yolov6";
	char buf[1024];
	// class_map is spliced in before a key and needs its trailing comma; more follows a closed
	// object and has to start with one.
	snprintf(buf, sizeof(buf),
		 "{\"input_width\": %u, \"input_height\": %u, \"version\": 1.2, \"quant\": 1, "
		 "\"type\": \"%s\", \"framework\": \"CAFFE\", %s"
		 "\"%s\": {\"bottom_num\": %d, \"class_num\": %d, "
		 "\"nms_threshold\": %g, \"confindence_threshold\": %g}%s}",
		 n.width, n.height, n.type == NNRUN_NET_TYPE_YOLOV5 ? "YOLOV5" : "YOLOV6", n.class_map.c_str(), head,
		 n.bottom_num, n.class_num, n.nms, n.conf, more.c_str());
	return buf;
}

void write_yolo(const yolo_net &n)
{
	write_yolo_model(n);
	write_file(model_path(n.id) + ".dsc", yolo_desc(n));
}

yolo_layer_data::yolo_layer_data(const yolo_net &n, uint32_t l)
	: net(n), layer(l), rows(n.height / (8u << l)), cols(n.width / (8u << l)),
	  step(yolo_values_per_cell(n))
{
	uint32_t anchors = n.type == NNRUN_NET_TYPE_YOLOV5 ? 3 : 1;
	// Cells a test doesn't set stay zero, and so does their score.
	q.assign(static_cast<size_t>(anchors) * rows * cols * step, 0);
}

void yolo_layer_data::set(int anchor, int row, int col, int index, float v)
{
	// Order is anchor, row, column, value. With 8 columns and step 7, anchor 0, row 2, column 3,
	// index 4 is (2 * 8 + 3) * 7 + 4 = 137. at() catches only an offset past the end; a column too
	// large lands in the next row.
	size_t at = ((static_cast<size_t>(anchor) * rows + row) * cols + col) * step + index;
	// 0.75 is stored as 192. Finer fractions are cut towards zero, and values must stay below 128
	// to fit.
	q.at(at) = static_cast<int16_t>(v * 256.0f);
}

void yolo_layer_data::give()
{
	ai_standin_set_output(out_path(layer), q.data(), q.size() * sizeof(int16_t));
}

void StandinTest::SetUp()
{
	ASSERT_TRUE(scratch_etc_ready()) << "no private mount namespace for the model paths";
	clear_plugins();
	medial_standin_reset();
	ai_standin_reset();
	test_log_clear();
}

void StandinTest::TearDown()
{
	clear_plugins();
}

media_buf::media_buf(uint32_t bytes, const char *name)
{
	void *v = nullptr;
	EXPECT_EQ(mdx_common_mem_alloc(name, &pa, &v, bytes, 0), 0);
	va = static_cast<uint8_t *>(v);
	size = bytes;
}

media_buf::~media_buf()
{
	if (va) {
		EXPECT_EQ(mdx_common_mem_free(pa, va), 0);
	}
}

void fill_pattern(uint8_t *p, size_t n, uint32_t seed)
{
	// In rows of 64 bytes, the byte below differs by 64 * 7 + 13 = 461, or 205 modulo 256, before
	// the xor.
	for (size_t i = 0; i < n; i++)
		p[i] = static_cast<uint8_t>((i * 7 + (i >> 6) * 13 + seed * 29) ^ (i >> 9));
}

void write_raw_net(const raw_net &n, const std::string &desc_more)
{
	// The values form a single row, n.values wide, in one channel.
	ai_standin_layer l = {n.path(), n.values, 1, 1, 1, AI_PXLFMT_INT16 | static_cast<uint32_t>(n.frac), n.scale,
			     0};
	ASSERT_EQ(ai_standin_write_model(model_path(n.id).c_str(), n.width, n.height, &l, 1, 128), 0);
	char buf[160];
	snprintf(buf, sizeof(buf), "{\"input_width\": %u, \"input_height\": %u, \"type\": \"SSD\"", n.width,
		 n.height);
	write_file(model_path(n.id) + ".dsc", buf + desc_more + "}");
}

void give_raw(const raw_net &n, const std::vector<float> &v, bool queue)
{
	std::vector<int16_t> q(v.size());
	// The scale is left out here: with 8 fraction bits, 1.5 becomes 384 whatever n.scale is.
	for (size_t i = 0; i < v.size(); i++)
		q[i] = static_cast<int16_t>(v[i] * static_cast<float>(1 << n.frac));
	if (queue)
		ai_standin_queue_output(n.path(), q.data(), q.size() * sizeof(int16_t));
	else
		ai_standin_set_output(n.path(), q.data(), q.size() * sizeof(int16_t));
}

void ServiceTest::SetUp()
{
	StandinTest::SetUp();
	ASSERT_EQ(nnrun_ctx_init(0x3 | 0x34 | 0x40 | 0x100 | 0x2000), 0);
}

void ServiceTest::TearDown()
{
	// Must precede the live count below, which would otherwise include the test's own buffers.
	bufs_.clear();
	EXPECT_EQ(nnrun_ctx_deinit(), 0);
	EXPECT_EQ(medial_standin_live_count(), 0) << "media memory left behind";
	EXPECT_EQ(ai_standin_open_count(), 0);
	EXPECT_EQ(medial_standin_refused_count(), 0);
	EXPECT_EQ(ai_standin_violations(), 0) << ai_standin_last_violation();
	StandinTest::TearDown();
}

void ServiceTest::load(uint32_t id)
{
	NNRUN_LOAD_PARAM p = {id, 0, 0};
	ASSERT_EQ(nnrun_proc_task(TASK_LOAD, &p), 0) << "network " << id;
}

media_buf &ServiceTest::media(uint32_t bytes, const char *name)
{
	// Buffers are held by pointer, so references returned earlier stay valid when the vector
	// grows.
	bufs_.emplace_back(new media_buf(bytes, name));
	// The seed is the count after adding: 1 for the first buffer, 2 for the second, so their
	// contents differ.
	fill_pattern(bufs_.back()->va, bytes, static_cast<uint32_t>(bufs_.size()));
	return *bufs_.back();
}

std::vector<uint8_t> run_input(int n)
{
	ai_standin_run r;
	if (ai_standin_run_info(n, &r) != 0)
		return {};
	return std::vector<uint8_t>(r.input, r.input + r.input_len);
}

void ServiceTest::reload(const raw_net &n)
{
	write_raw_net(n);
	NNRUN_LOAD_PARAM p = {n.id, 0, 0};
	// The network has to be loaded already, or this assertion fails.
	ASSERT_EQ(nnrun_proc_task(TASK_UNLOAD, &p), 0);
	load(n.id);
}
