// Frame ring cost per 100 KB unit: reserve and publish, then a reader's
// latest read and release. Frames are never copied, so the cost does not
// grow with the unit size; the figure is per operation, there is no peer.
#include "base_ring.h"
#include "ratio.h"

namespace {

constexpr uint32_t kUnit = 100 * 1024;

void BM_push_latest(benchmark::State &s)
{
	ringbuffer *rb = ringbuffer_create(4242, 4 * 1024 * 1024, 64);
	cursor c{};
	ringbuffer_attach(4242, &c);
	for (auto _ : s) {
		ringbuffer_region r{};
		if (ringbuffer_get_empty_buffer(rb, kUnit, &r) != 0) {
			s.SkipWithError("no room");
			break;
		}
		r.data[0] = 1;
		ringbuffer_push_unit(rb, &r);
		ringbuffer_frame f{};
		if (ringbuffer_get_latest_unit(&c, &f) == 0) {
			benchmark::DoNotOptimize(f.data[0]);
			ringbuffer_put_unit(&c, &f);
		}
	}
	ringbuffer_detach(&c);
	ringbuffer_destroy(rb);
	s.SetItemsProcessed(static_cast<int64_t>(s.iterations()));
}

void BM_push_only(benchmark::State &s)
{
	ringbuffer *rb = ringbuffer_create(4243, 4 * 1024 * 1024, 64);
	for (auto _ : s) {
		ringbuffer_region r{};
		ringbuffer_get_empty_buffer(rb, kUnit, &r);
		ringbuffer_push_unit(rb, &r);
	}
	ringbuffer_destroy(rb);
	s.SetItemsProcessed(static_cast<int64_t>(s.iterations()));
}

BENCHMARK(BM_push_latest)->Name("ring/push_and_latest_100KB");
BENCHMARK(BM_push_only)->Name("ring/push_100KB");

} // namespace

int main(int argc, char **argv)
{
	return bench::run_and_report(argc, argv, {});
}
