// Runs the registered benchmarks and prints, after the usual table, the
// ratios that a benchmark program names: "ours against peer" as a speed
// factor (peer time / our time; above 1 means ours is faster).
// `scripts/bench --benchmark_repetitions=5` takes the ratios of medians.
#ifndef BENCH_RATIO_H
#define BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class collecting_reporter : public benchmark::ConsoleReporter {
public:
	// With --benchmark_repetitions the median of the repetitions (reported
	// after them) stands for the benchmark, under its name without the
	// repetition count: one slow stretch of a shared machine then moves
	// no ratio.
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &r : runs) {
			if (r.error_occurred)
				continue;
			benchmark::BenchmarkName name = r.run_name;
			name.repetitions.clear();
			if (r.run_type == Run::RT_Iteration ||
			    (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
				times[name.str()] = r.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(runs);
	}
	std::map<std::string, double> times;
};

struct ratio {
	std::string ours, peer, label;
	double target; // minimum speed factor asked of ours, 0 for none
};

// Returns 0; the ratios are a report, not a verdict.
inline int run_and_report(int argc, char **argv, const std::vector<ratio> &ratios)
{
	benchmark::Initialize(&argc, argv);
	collecting_reporter rep;
	benchmark::RunSpecifiedBenchmarks(&rep);
	std::printf("\nratios (peer time / our time):\n");
	for (const ratio &r : ratios) {
		auto o = rep.times.find(r.ours), p = rep.times.find(r.peer);
		if (o == rep.times.end() || p == rep.times.end() || o->second <= 0) {
			std::printf("  %-48s n/a\n", r.label.c_str());
			continue;
		}
		double f = p->second / o->second;
		if (r.target > 0)
			std::printf("  %-48s %6.2fx  (target %.2fx: %s)\n", r.label.c_str(), f,
				    r.target, f >= r.target ? "met" : "NOT met");
		else
			std::printf("  %-48s %6.2fx\n", r.label.c_str(), f);
	}
	benchmark::Shutdown();
	return 0;
}

} // namespace bench

#endif
