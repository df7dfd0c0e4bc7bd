// AI-runtime stand-in: opens models of its own file format, checks what a
// real runtime would (record signs, live media memory, the engine record,
// the order of open, start, proc, stop and close) and writes the outputs a
// test chose into the buffers carved from the caller's io buffer.
#include "ai_runtime.h"
#include "ai_standin.h"
#include "medial_standin.h"
#include "nnrun_hw.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

namespace {

// Slot 0 stays unused, because process id 0 means "no network yet" to vendor_ai3_net_open and
// net_of.
constexpr int kMaxNets = AI_STANDIN_MAX_PROC_ID + 1;
constexpr uint32_t kNetLevel = 0xFF000000u;

// Open leads from NET_FREE to NET_OPENED; start and stop switch between NET_OPENED and
// NET_STARTED; close is accepted in NET_OPENED only. NET_FREE is 0, so zeroing the table frees
// each slot.
enum net_state { NET_FREE, NET_OPENED, NET_STARTED };

// One slot of g_nets, indexed by process id. The caller owns the model, io and input memory; the
// slot keeps addresses plus its own copy of the model header and layer table.
struct network {
	net_state state;
	ai_standin_model model;
	uint64_t io_pa, io_va;
	// Byte offset of each output in the io buffer, a multiple of 64, fixed at open.
	uint32_t out_off[AI_STANDIN_MAX_LAYERS];
	// Both path lists are handed out by pointer at open, so they must live in the static table and
	// not on a stack.
	uint32_t in_path[1];
	uint32_t out_path[AI_STANDIN_MAX_LAYERS];
	// This flag and out_set record what was bound for the next run; a successful run clears them.
	bool input_set;
	ai_buf input;
	bool out_set[AI_STANDIN_MAX_LAYERS];
	const vendor_ai_cpu_engine *engine;
	uint64_t work_pa, work_va;
	uint32_t work_size;
};

struct output_choice {
	uint32_t path_id;
	std::vector<uint8_t> bytes;
};

// Holds a copy of the input, so a test can inspect a run after the caller has reused or freed its
// buffer.
struct run_record {
	uint32_t proc_id;
	uint64_t input_pa;
	std::vector<uint8_t> input;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// Shared by calls held at the gate and by ai_standin_wait_blocked, hence broadcast and not signal.
pthread_cond_t g_gate_cond = PTHREAD_COND_INITIALIZER;
bool g_dev_inited;
network g_nets[kMaxNets];
std::vector<output_choice> g_outputs;
std::vector<output_choice> g_queued; // in the order queued
std::vector<run_record> g_runs;
std::vector<uint8_t> g_last_input;
int g_fail[AI_CALL_NUM], g_calls[AI_CALL_NUM];
int g_violations;
char g_last_violation[160];
bool g_gate_closed;
ai_standin_call g_gate_call;
int g_blocked;
// Counts gate openings. A held call leaves once the number differs from the one it saw on arrival,
// even if the gate was closed again before it woke.
unsigned g_gate_epoch;
const void *g_last_engine;

// Holds g_lock for a scope. Calls that run the engine in the middle lock by hand instead, since
// the lock must be dropped around the engine's callback.
struct guard {
	guard() { pthread_mutex_lock(&g_lock); }
	~guard() { pthread_mutex_unlock(&g_lock); }
};

// Needs the lock held. Returns -1 so that a refusing call can return it directly; injected
// failures give -2, which keeps the two apart and leaves the violation count alone.
int violation(const char *what)
{
	g_violations++;
	snprintf(g_last_violation, sizeof(g_last_violation), "%s", what);
	return -1;
}

// Counts the call and answers an injected failure.
bool injected(ai_standin_call c)
{
	g_calls[c]++;
	// With g_fail at 3, two calls bring it to 2 and 1 and pass, the third reaches 0 and fails. It
	// then stays 0, so later calls pass; 0 or less injects nothing.
	if (g_fail[c] > 0 && --g_fail[c] == 0)
		return true;
	return false;
}

network *net_of(uint32_t proc_id)
{
	// The range test must come before the table is indexed, as ids come straight from the caller.
	if (proc_id == 0 || proc_id >= kMaxNets || g_nets[proc_id].state == NET_FREE)
		return nullptr;
	return &g_nets[proc_id];
}

// Copies the header first and checks it before using out_num, which bounds the second copy both by
// the file size and by the room in m->layers. The caller must have checked that va is readable for
// size bytes.
bool parse_model(uint64_t va, uint32_t size, ai_standin_model *m)
{
	if (size < offsetof(ai_standin_model, layers))
		return false;
	memset(m, 0, sizeof(*m));
	memcpy(m, reinterpret_cast<const void *>(va), offsetof(ai_standin_model, layers));
	// The recorded file size must match exactly, so a truncated or padded model is refused. A
	// model needs at least one output.
	if (m->magic != AI_STANDIN_MODEL_MAGIC || m->version != AI_STANDIN_MODEL_VER ||
	    m->file_size != size || m->out_num == 0 || m->out_num > AI_STANDIN_MAX_LAYERS)
		return false;
	size_t need = offsetof(ai_standin_model, layers) + m->out_num * sizeof(ai_standin_layer);
	if (size < need)
		return false;
	memcpy(m->layers, reinterpret_cast<const void *>(va + offsetof(ai_standin_model, layers)),
	       m->out_num * sizeof(ai_standin_layer));
	return true;
}

uint32_t layer_bytes(const ai_standin_layer &l)
{
	return l.width * l.height * l.channel * l.batch * ai_standin_elem_size(l.fmt);
}

bool live(uint64_t pa, uint64_t va, size_t size)
{
	return va && medial_standin_is_live(pa, reinterpret_cast<const void *>(va), size);
}

// Builds the record from the model alone, so net_get and the check in net_set agree on address and
// size. Fields not set here stay 0.
void describe_layer(const network &n, uint32_t i, ai_buf *b)
{
	const ai_standin_layer &l = n.model.layers[i];
	memset(b, 0, sizeof(*b));
	b->sign = AI_BUF_SIGN;
	b->pa = n.io_pa + n.out_off[i];
	b->va = n.io_va + n.out_off[i];
	b->size = layer_bytes(l);
	b->fmt = l.fmt;
	b->width = l.width;
	b->height = l.height;
	b->channel = l.channel;
	b->batch = l.batch;
	b->scale = l.scale;
	b->zero_point = l.zero_point;
}

// Called with the lock held; blocks while the gate holds calls of this kind.
void pass_gate(ai_standin_call c)
{
	if (!g_gate_closed || g_gate_call != c)
		return;
	// The wait below releases g_lock, so other calls can change anything meanwhile; callers must
	// not rely on a network state they read before the gate.
	unsigned epoch = g_gate_epoch;
	g_blocked++;
	// Wakes ai_standin_wait_blocked, which watches g_blocked.
	pthread_cond_broadcast(&g_gate_cond);
	while (g_gate_closed && epoch == g_gate_epoch)
		pthread_cond_wait(&g_gate_cond, &g_lock);
	g_blocked--;
}

// Start and stop: a network in state from goes to state to.
int move_state(ai_standin_call c, uint32_t proc_id, net_state from, net_state to, const char *refusal)
{
	guard g;
	// Tested before the state, so an injected failure leaves the network as it was and counts no
	// violation.
	if (injected(c))
		return -2;
	network *n = net_of(proc_id);
	if (!n || n->state != from)
		return violation(refusal);
	// Only the state changes: bound inputs and outputs survive a stop and a new start.
	n->state = to;
	return 0;
}

// NV12 holds a full-size luma plane and half as many chroma bytes: 64 x 32 gives 2048 * 3 / 2 =
// 3072. The cast keeps the product in 64 bits.
uint64_t input_bytes(const network &n)
{
	return static_cast<uint64_t>(n.model.in_width) * n.model.in_height * 3 / 2;
}

} // namespace

extern "C" {

uint32_t ai_standin_elem_size(uint32_t fmt)
{
	// Formats for which the lookup gives 0 count as one byte per element, so a layer's size does
	// not collapse to 0.
	uint32_t size = ai_pxlfmt_elem_size(fmt);
	return size ? size : 1;
}

// Writes the header, the out_num layers in use and extra filler bytes. An out_num of 0 is written
// too, but parse_model refuses such a file.
int ai_standin_write_model(const char *path, uint32_t in_width, uint32_t in_height,
			   const ai_standin_layer *layers, uint32_t out_num, uint32_t extra)
{
	if (out_num > AI_STANDIN_MAX_LAYERS)
		return -1;
	ai_standin_model m;
	memset(&m, 0, sizeof(m));
	m.magic = AI_STANDIN_MODEL_MAGIC;
	m.version = AI_STANDIN_MODEL_VER;
	m.in_width = in_width;
	m.in_height = in_height;
	m.out_num = out_num;
	m.ronly_size = 4096;
	uint32_t io = 0;
	for (uint32_t i = 0; i < out_num; i++) {
		m.layers[i] = layers[i];
		// Rounds up to 64 as net_open does when it places the outputs; the two must stay in step.
		// Layers of 100 and 64 bytes take 128 + 64, and with the 4096 added below io_size is 4288.
		io += (layer_bytes(layers[i]) + 63u) & ~63u;
	}
	m.io_size = io + 4096;
	size_t head = offsetof(ai_standin_model, layers) + out_num * sizeof(ai_standin_layer);
	m.file_size = static_cast<uint32_t>(head + extra);
	FILE *f = fopen(path, "wb");
	if (!f)
		return -1;
	bool ok = fwrite(&m, 1, head, f) == head;
	// The filler follows a fixed pattern (0, 7, 14 and so on, modulo 256), so equal arguments give
	// equal files.
	for (uint32_t i = 0; ok && i < extra; i++)
		ok = fputc(static_cast<int>(i * 7u & 0xFF), f) != EOF;
	// fclose stands first so that the file is closed even after a failed write, and its own
	// failure counts too.
	return fclose(f) == 0 && ok ? 0 : -1;
}

void ai_standin_reset(void)
{
	guard g;
	g_dev_inited = false;
	// Frees the slots directly: networks still open get no close event in the engine.
	memset(g_nets, 0, sizeof(g_nets));
	g_outputs.clear();
	g_queued.clear();
	g_runs.clear();
	g_last_input.clear();
	memset(g_fail, 0, sizeof(g_fail));
	memset(g_calls, 0, sizeof(g_calls));
	g_violations = 0;
	g_last_violation[0] = 0;
	g_gate_closed = false;
	g_blocked = 0;
	g_last_engine = nullptr;
	airt_standin_reset();
}

// Sets a lasting choice, used by each run with nothing queued for that path; a second call for the
// path replaces the bytes.
void ai_standin_set_output(uint32_t path_id, const void *data, size_t len)
{
	guard g;
	const uint8_t *p = static_cast<const uint8_t *>(data);
	for (output_choice &o : g_outputs)
		if (o.path_id == path_id) {
			o.bytes.assign(p, p + len);
			return;
		}
	g_outputs.push_back(output_choice{path_id, std::vector<uint8_t>(p, p + len)});
}

// Each entry serves one output of one run and is then dropped. Entries for the same path are used
// in the order queued, ahead of the lasting choice.
void ai_standin_queue_output(uint32_t path_id, const void *data, size_t len)
{
	guard g;
	const uint8_t *p = static_cast<const uint8_t *>(data);
	g_queued.push_back(output_choice{path_id, std::vector<uint8_t>(p, p + len)});
}

int ai_standin_run_count(void)
{
	guard g;
	return static_cast<int>(g_runs.size());
}

int ai_standin_run_info(int n, ai_standin_run *out)
{
	guard g;
	if (n < 0 || static_cast<size_t>(n) >= g_runs.size() || !out)
		return -1;
	// The input pointer handed out leads into g_runs, so ai_standin_reset invalidates it.
	const run_record &r = g_runs[static_cast<size_t>(n)];
	*out = ai_standin_run{r.proc_id, r.input_pa, r.input.data(), r.input.size()};
	return 0;
}

void ai_standin_fail(enum ai_standin_call call, int nth)
{
	guard g;
	// Counting starts now, whatever g_calls holds: 1 fails the next call, 0 cancels a pending
	// failure.
	g_fail[call] = nth;
}

int ai_standin_calls(enum ai_standin_call call)
{
	guard g;
	return g_calls[call];
}

int ai_standin_violations(void)
{
	guard g;
	return g_violations;
}

const char *ai_standin_last_violation(void)
{
	return g_last_violation;
}

const uint8_t *ai_standin_last_input(size_t *len)
{
	// The pointer returned leads into g_last_input, which the next successful run overwrites.
	guard g;
	*len = g_last_input.size();
	return g_last_input.data();
}

const void *ai_standin_last_engine(void)
{
	guard g;
	return g_last_engine;
}

// Counts networks, not contexts: an open network adds 1 when both of its contexts are set.
int ai_standin_context_count(void)
{
	guard g;
	int n = 0;
	for (uint32_t id = 1; id < kMaxNets; id++) {
		void *ctx0 = nullptr, *ctx1 = nullptr;
		n += g_nets[id].state != NET_FREE && airt_standin_contexts(id, &ctx0, &ctx1) && ctx0 &&
		     ctx1;
	}
	return n;
}

// Includes a network whose open or close event is still running in the engine, since its slot is
// not free then.
int ai_standin_open_count(void)
{
	guard g;
	int n = 0;
	for (const network &net : g_nets)
		n += net.state != NET_FREE;
	return n;
}

int ai_standin_dev_inited(void)
{
	guard g;
	return g_dev_inited;
}

// Holds one kind of call at a time; a second close replaces the kind. Calls already held stay
// until ai_standin_open_gate.
void ai_standin_close_gate(enum ai_standin_call call)
{
	guard g;
	g_gate_closed = true;
	g_gate_call = call;
}

int ai_standin_wait_blocked(int n, int timeout_ms)
{
	// pthread_cond_timedwait takes an absolute time, by default on CLOCK_REALTIME.
	struct timespec until;
	clock_gettime(CLOCK_REALTIME, &until);
	until.tv_sec += timeout_ms / 1000;
	until.tv_nsec += (timeout_ms % 1000) * 1000000L;
	// Carries into the seconds: 700000000 ns plus a 500 ms timeout is 1200000000, which becomes
	// one more second and 200000000 ns.
	if (until.tv_nsec >= 1000000000L) {
		until.tv_sec++;
		until.tv_nsec -= 1000000000L;
	}
	guard g;
	while (g_blocked < n)
		if (pthread_cond_timedwait(&g_gate_cond, &g_lock, &until) == ETIMEDOUT)
			return g_blocked >= n ? 0 : -1;
	return 0;
}

void ai_standin_open_gate(void)
{
	guard g;
	g_gate_closed = false;
	// Without the new epoch, a gate closed again at once would trap the calls this opening should
	// release.
	g_gate_epoch++;
	pthread_cond_broadcast(&g_gate_cond);
}

int vendor_ai3_dev_init(void *cfg)
{
	guard g;
	if (injected(AI_CALL_DEV_INIT))
		return -2;
	if (!cfg)
		return violation("dev_init without configuration");
	const uint8_t *c = static_cast<const uint8_t *>(cfg);
	for (int i = 0; i < NNRUN_DEV_CFG_SIZE; i++)
		if (c[i])
			return violation("dev_init configuration not zeroed");
	if (g_dev_inited)
		return violation("dev_init twice");
	g_dev_inited = true;
	return 0;
}

int vendor_ai3_dev_uninit(void)
{
	guard g;
	if (injected(AI_CALL_DEV_UNINIT))
		return -2;
	if (!g_dev_inited)
		return violation("dev_uninit before dev_init");
	for (const network &n : g_nets)
		if (n.state != NET_FREE)
			return violation("dev_uninit with a network open");
	g_dev_inited = false;
	return 0;
}

int vendor_ai3_dev_get(uint32_t query_id, void *query)
{
	guard g;
	if (injected(AI_CALL_DEV_GET))
		return -2;
	if (!g_dev_inited)
		return violation("dev_get before dev_init");
	if (query_id != AI_DEV_QUERY_MODEL_INFO || !query)
		return violation("dev_get: unknown query");
	ai_model_info *q = static_cast<ai_model_info *>(query);
	ai_standin_model m;
	// Memory must be live before parse_model reads it.
	if (!live(q->model_pa, q->model_va, q->model_size))
		return violation("dev_get: model memory not live");
	if (!parse_model(q->model_va, q->model_size, &m))
		return violation("dev_get: not a model");
	q->io_size = m.io_size;
	q->ronly_size = m.ronly_size;
	return 0;
}

// Checks everything and reserves a slot under the lock, sends the engine its open event without
// it, then locks again to publish the result. *proc_id and info are written only on success.
int vendor_ai3_net_open(uint32_t *proc_id, ai_net_open_cfg *cfg, NNRUN_NET_INFO *info,
			const vendor_ai_cpu_engine *engine)
{
	pthread_mutex_lock(&g_lock);
	int r = 0;
	network *n = nullptr;
	uint32_t id = 0;
	ai_standin_model m;
	// Held before the checks, so they judge the state as it is once the gate opens.
	pass_gate(AI_CALL_NET_OPEN);
	if (injected(AI_CALL_NET_OPEN)) {
		r = -2;
	} else if (!g_dev_inited) {
		r = violation("net_open before dev_init");
	} else if (!proc_id || *proc_id != 0 || !cfg || !info) {
		r = violation("net_open: bad arguments");
	} else if (!engine || memcmp(engine->sign, "AENG", 4) != 0 || engine->version != 1 ||
		   !engine->proc || cfg->engine != engine) {
		r = violation("net_open: bad engine record");
	} else if (!live(cfg->model_pa, cfg->model_va, cfg->model_size) ||
		   !parse_model(cfg->model_va, cfg->model_size, &m)) {
		r = violation("net_open: bad model");
	} else if (!live(cfg->io_pa, cfg->io_va, cfg->io_size) || cfg->io_size < m.io_size ||
		   !live(cfg->ronly_pa, cfg->ronly_va, cfg->ronly_size) ||
		   cfg->ronly_size < m.ronly_size) {
		r = violation("net_open: io or read-only buffer not live or too small");
	} else {
		// Takes the lowest free id; reaching kMaxNets means that none is left.
		for (id = 1; id < kMaxNets && g_nets[id].state != NET_FREE; id++)
			;
		if (id == kMaxNets)
			r = violation("net_open: too many networks");
	}
	if (r == 0) {
		n = &g_nets[id];
		memset(n, 0, sizeof(*n));
		// Claims the slot before the lock is dropped, so a concurrent open cannot pick the same
		// id.
		n->state = NET_OPENED;
		n->model = m;
		n->io_pa = cfg->io_pa;
		n->io_va = cfg->io_va;
		n->engine = engine;
		n->in_path[0] = AI_PATH_LAYER0_IN;
		uint32_t off = 0;
		for (uint32_t i = 0; i < m.out_num; i++) {
			n->out_off[i] = off;
			n->out_path[i] = m.layers[i].path_id;
			off += (layer_bytes(m.layers[i]) + 63u) & ~63u;
		}
	}
	pthread_mutex_unlock(&g_lock);
	if (r)
		return r;
	// The engine's open event stores its contexts back into us, so it runs
	// without the lock.
	r = engine->proc(id, kNetLevel, 0xF4000000u, nullptr, nullptr);
	guard g;
	if (r) {
		n->state = NET_FREE;
		airt_standin_forget(id);
		return violation("net_open: engine refused the open event");
	}
	g_last_engine = engine;
	info->out_num = m.out_num;
	info->in_path_list = n->in_path;
	info->out_path_list = n->out_path;
	*proc_id = id;
	return 0;
}

int vendor_ai3_net_start(uint32_t proc_id)
{
	return move_state(AI_CALL_NET_START, proc_id, NET_OPENED, NET_STARTED, "net_start: not opened");
}

int vendor_ai3_net_get(uint32_t proc_id, uint32_t path_id, ai_buf *buf)
{
	guard g;
	if (injected(AI_CALL_NET_GET))
		return -2;
	network *n = net_of(proc_id);
	if (!n || !buf)
		return violation("net_get: no such network");
	if (path_id == AI_PATH_LAYER0_IN) {
		memset(buf, 0, sizeof(*buf));
		// The bound record supplies the addresses, which are 0 before net_set; the shape fields
		// below come from the model either way.
		if (n->input_set)
			*buf = n->input;
		buf->sign = AI_BUF_SIGN;
		buf->fmt = AI_PXLFMT_NV12;
		buf->width = n->model.in_width;
		buf->height = n->model.in_height;
		buf->channel = 2;
		buf->batch = 1;
		buf->size = static_cast<uint32_t>(input_bytes(*n));
		return 0;
	}
	// An alias for the first output, whatever path id the model gives it. net_set has no such
	// alias and compares the model's own ids.
	if (path_id == AI_PATH_LAYER0_OUT) {
		describe_layer(*n, 0, buf);
		return 0;
	}
	for (uint32_t i = 0; i < n->model.out_num; i++)
		if (n->out_path[i] == path_id) {
			describe_layer(*n, i, buf);
			return 0;
		}
	return violation("net_get: unknown path");
}

int vendor_ai3_net_set(uint32_t proc_id, uint32_t path_id, ai_buf *buf)
{
	guard g;
	if (injected(AI_CALL_NET_SET))
		return -2;
	network *n = net_of(proc_id);
	if (!n || n->state != NET_STARTED)
		return violation("net_set: not started");
	if (!buf || buf->sign != AI_BUF_SIGN)
		return violation("net_set: record without its sign");
	if (path_id == n->in_path[0]) {
		if (buf->fmt != AI_PXLFMT_NV12 || buf->width != n->model.in_width ||
		    buf->height != n->model.in_height || buf->line_ofs < buf->width ||
		    buf->size < input_bytes(*n))
			return violation("net_set: input record does not fit the model");
		if (!live(buf->pa, buf->va, input_bytes(*n)))
			return violation("net_set: input memory not live");
		// Copies the record, not the pixels: the memory must stay live until the run has read it.
		n->input = *buf;
		n->input_set = true;
		return 0;
	}
	for (uint32_t i = 0; i < n->model.out_num; i++)
		if (n->out_path[i] == path_id) {
			ai_buf want;
			describe_layer(*n, i, &want);
			// Outputs must sit exactly where net_get described them; only the size may be larger.
			if (buf->pa != want.pa || buf->va != want.va || buf->size < want.size)
				return violation("net_set: output buffer is not the layer's");
			n->out_set[i] = true;
			return 0;
		}
	return violation("net_set: unknown path");
}

// Validates under the lock, runs the CPU layer without it, then locks again to record the input
// and write the outputs. A refused or failed run keeps its bindings and adds no run record.
int vendor_ai3_net_proc(uint32_t proc_id)
{
	pthread_mutex_lock(&g_lock);
	int r = 0;
	network *n = net_of(proc_id);
	if (injected(AI_CALL_NET_PROC)) {
		r = -2;
	} else if (!n || n->state != NET_STARTED) {
		r = violation("net_proc: not started");
	} else if (!n->input_set) {
		r = violation("net_proc: no input");
	} else {
		for (uint32_t i = 0; i < n->model.out_num && r == 0; i++)
			if (!n->out_set[i])
				r = violation("net_proc: an output was not set");
	}
	// Checked again because the caller may have freed the memory since net_set.
	if (r == 0 && !live(n->input.pa, n->input.va, input_bytes(*n)))
		r = violation("net_proc: input memory freed");
	if (r == 0)
		pass_gate(AI_CALL_NET_PROC);
	const vendor_ai_cpu_engine *engine = r == 0 ? n->engine : nullptr;
	pthread_mutex_unlock(&g_lock);
	// The CPU layer runs in the engine, which may call back into us.
	if (engine && engine->proc(proc_id, AI_STANDIN_CPU_LAYER, AI_STANDIN_CPU_OP, nullptr, nullptr) != 0) {
		guard g;
		return violation("net_proc: the engine failed its CPU layer");
	}
	pthread_mutex_lock(&g_lock);
	// Looked up afresh, since the network may have been closed while the lock was released.
	n = net_of(proc_id);
	if (r == 0 && !n)
		r = violation("net_proc: network closed while it ran");
	if (r == 0) {
		const uint8_t *in = reinterpret_cast<const uint8_t *>(n->input.va);
		g_last_input.assign(in, in + input_bytes(*n));
		g_runs.push_back(run_record{proc_id, n->input.pa, g_last_input});
		for (uint32_t i = 0; i < n->model.out_num; i++) {
			ai_buf b;
			describe_layer(*n, i, &b);
			uint8_t *dst = reinterpret_cast<uint8_t *>(b.va);
			// Clears the whole layer first, so a short or absent choice leaves zeros, not bytes of
			// an earlier run.
			memset(dst, 0, b.size);
			const std::vector<uint8_t> *bytes = nullptr;
			// The list's size stands for "not found"; the loop stops at the first match, which is
			// the oldest entry.
			size_t queued = g_queued.size();
			for (size_t q = 0; q < g_queued.size() && queued == g_queued.size(); q++)
				if (g_queued[q].path_id == n->out_path[i])
					queued = q;
			output_choice taken;
			if (queued < g_queued.size()) {
				// Copied out because the erase destroys the entry, while bytes must stay valid
				// until the memcpy.
				taken = g_queued[queued];
				g_queued.erase(g_queued.begin() + static_cast<std::ptrdiff_t>(queued));
				bytes = &taken.bytes;
			} else {
				for (const output_choice &o : g_outputs)
					if (o.path_id == n->out_path[i])
						bytes = &o.bytes;
			}
			if (bytes)
				memcpy(dst, bytes->data(), bytes->size() < b.size ? bytes->size() : b.size);
			n->out_set[i] = false;
		}
		// The next run needs its input and each output set again.
		n->input_set = false;
	}
	pthread_mutex_unlock(&g_lock);
	return r;
}

int vendor_ai3_net_stop(uint32_t proc_id)
{
	return move_state(AI_CALL_NET_STOP, proc_id, NET_STARTED, NET_OPENED, "net_stop: not started");
}

int vendor_ai3_net_close(uint32_t proc_id)
{
	pthread_mutex_lock(&g_lock);
	int r = injected(AI_CALL_NET_CLOSE) ? -2 : 0;
	network *n = net_of(proc_id);
	if (r == 0 && (!n || n->state != NET_OPENED))
		r = violation("net_close: not opened or still started");
	const vendor_ai_cpu_engine *engine = r == 0 ? n->engine : nullptr;
	pthread_mutex_unlock(&g_lock);
	if (r)
		return r;
	// Runs unlocked because the engine calls back for its contexts to free them, so it must come
	// before airt_standin_forget. The slot stays NET_OPENED until the end, which keeps a
	// concurrent open from reusing the id.
	engine->proc(proc_id, kNetLevel, 0xF7000000u, nullptr, nullptr);
	airt_standin_forget(proc_id);
	guard g;
	n->state = NET_FREE;
	return 0;
}

int vendor_ai_net_get(uint32_t proc_id, uint32_t param_id, void *value)
{
	guard g;
	network *n = net_of(proc_id);
	if (!n || param_id != VENDOR_AI_NET_PARAM_CFG_WORKBUF || !value)
		return violation("vendor_ai_net_get: bad arguments");
	// The same figure that dev_get reports as io_size; the addresses in the record are left alone.
	static_cast<vendor_ai_workbuf *>(value)->size = n->model.io_size;
	return 0;
}

int vendor_ai_net_set(uint32_t proc_id, uint32_t param_id, void *value)
{
	guard g;
	network *n = net_of(proc_id);
	if (!n || param_id != VENDOR_AI_NET_PARAM_CFG_WORKBUF || !value)
		return violation("vendor_ai_net_set: bad arguments");
	const vendor_ai_workbuf *w = static_cast<const vendor_ai_workbuf *>(value);
	// A larger buffer is accepted, but all of its stated size must be live.
	if (w->size < n->model.io_size || !live(w->pa, w->va, w->size))
		return violation("vendor_ai_net_set: work buffer not live or too small");
	n->work_pa = w->pa;
	n->work_va = w->va;
	n->work_size = w->size;
	return 0;
}

} // extern "C"
