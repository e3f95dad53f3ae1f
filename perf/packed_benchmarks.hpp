#pragma once
// The 10-byte form's benchmarks for any set of adapters (perf/packed_loops.hpp), registered
// side by side: for each form and regime, throughput then latency, each adapter in turn, so that
// the figures to compare are measured next to each other. Names:
//     BM_<form><Adapter::name>/<regime>          throughput
//     BM_<form>Latency<Adapter::name>/<regime>   latency
// for instance BM_add<SoftPath>/operands:4096 beside BM_add<X87Path>/operands:4096, the pairs
// tools/path-ratios.sh divides.
#include <benchmark/benchmark.h>

#include <string>

#include "perf/packed_loops.hpp"
#include "perf/prepared_paths.hpp"

namespace calcmeter::packed {

template <class Adapter, Form form, bool latency>
void measure(benchmark::State& state, Regime regime, std::size_t count) {
  prepareBothPaths();
  const auto in = operandsFor<form>(regime, count);
  std::vector<OutputOf<form>> out(count);
  for (auto _ : state) {
    if constexpr (latency) chained<Adapter, form>(in, out);
    else independent<Adapter, form>(in, out);
    benchmark::ClobberMemory();
  }
  const auto operations = static_cast<double>(state.iterations()) * static_cast<double>(count);
  state.counters["ns_per_op"] = benchmark::Counter(operations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <Form form, bool latency, class... Adapters>
void registerTiming(const char* formName, const RegimeName& regime) {
  const auto one = [&]<class Adapter>() {
    if constexpr (hasForm<Adapter, form>()) {
      const std::string name = std::string("BM_") + formName + (latency ? "Latency" : "") + "<" + Adapter::name + ">/" + regime.suffix;
      benchmark::RegisterBenchmark(name.c_str(), measure<Adapter, form, latency>, regime.regime, regime.count);
    }
  };
  (one.template operator()<Adapters>(), ...);
}

template <Form form, class... Adapters>
void registerForm(const char* formName) {
  for (const RegimeName& regime : regimes) {
    registerTiming<form, false, Adapters...>(formName, regime);
    registerTiming<form, true, Adapters...>(formName, regime);
  }
}

template <class... Adapters>
void registerPackedBenchmarks() {
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    (registerForm<forms[i].form, Adapters...>(forms[i].name), ...);
  }(std::make_index_sequence<forms.size()>{});
}

}  // namespace calcmeter::packed
