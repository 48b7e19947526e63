// Benchmarks of the viewer core's per-read work: expanding a request and decoding and formatting its rows.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "core/request.h"
#include "core/value_decoding.h"

namespace quillmar {
namespace {

// Measures the cost of expanding request fields into entries and of decoding stored answers into
// rows, at 100 and 10000 rows. The TakeRequest benchmarks pass fields that alternate between
// iterations. The decoding benchmarks share DecodeRows, which expands one request before timing
// starts, gives each entry the same fixed answer and then times DecodeRow under the request's
// lock.
RequestFields EpathFields(std::int64_t rows, int generation) {
  RequestFields fields;
  // Both texts write the number 14, so successive passes differ in spelling but not in the service
  // asked for.
  fields.service = WideString(generation % 2 ? u"0x0E" : u"14");  // a change forces each rebuild
  fields.class_text = WideString(u"1");
  fields.instance = WideString(u"1");
  fields.attribute = WideString::FromUtf8Text("1-" + std::to_string(rows));
  fields.epath_form = true;
  return fields;
}

void BM_TakeRequestEpath(benchmark::State& state) {
  Request request;
  int generation = 0;
  for (auto _ : state) {
    request.TakeRequest(EpathFields(state.range(0), ++generation));
    benchmark::DoNotOptimize(request.entry_count());
  }
  // Items come from the argument, not from entry_count(): 50 iterations at 100 rows count as 5000
  // items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TakeRequestEpath)->Arg(100)->Arg(10000);

void BM_TakeRequestTags(benchmark::State& state) {
  std::u16string tags;
  // Built once, outside the timed loop; an argument of 2 gives "Line.Tag0,Line.Tag1," with a
  // trailing comma.
  for (std::int64_t i = 0; i < state.range(0); ++i) tags += u"Line.Tag" + WideString::FromUtf8Text(std::to_string(i)).str() + u",";
  Request request;
  int generation = 0;
  for (auto _ : state) {
    RequestFields fields;
    fields.tag = tags;
    // Generation 1 asks for "1", generation 2 for "2", so no pass repeats the fields of the one
    // before.
    fields.count = WideString(++generation % 2 ? u"1" : u"2");
    request.TakeRequest(fields);
    benchmark::DoNotOptimize(request.entry_count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TakeRequestTags)->Arg(100)->Arg(10000);

// Every row of one refresh, decoded and formatted as the value table does it.
void DecodeRows(benchmark::State& state, bool epath, const ByteBuffer& answer) {
  Request request;
  RequestFields fields;
  fields.service = WideString(u"14");
  fields.class_text = WideString(u"1");
  fields.instance = WideString(u"1");
  fields.attribute = WideString::FromUtf8Text("1-" + std::to_string(state.range(0)));
  std::u16string tags;
  for (std::int64_t i = 0; i < state.range(0); ++i) tags += u"T,";
  fields.tag = tags;
  fields.epath_form = epath;
  request.TakeRequest(fields);
  {
    // This guard ends with its block, before the timed loop takes the same lock.
    std::lock_guard guard(request.lock());
    for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
      request.entry(i).response = answer;
      request.entry(i).read_status = 1;
    }
  }
  AliasData alias;
  DecodedRow row;
  for (auto _ : state) {
    // Locked once per pass, so one acquisition is spread over all the rows.
    std::lock_guard guard(request.lock());
    for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
      DecodeRow(request.entry(i), epath, alias, row);
      benchmark::DoNotOptimize(row.value);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DecodeRowsEpath(benchmark::State& state) { DecodeRows(state, true, {0x3F, 0x80, 0x00, 0x00}); }
BENCHMARK(BM_DecodeRowsEpath)->Arg(100)->Arg(10000);

void BM_DecodeRowsTag(benchmark::State& state) {
  // Ten bytes per row here against four in the EPath case, so the two rates cover different answer
  // sizes.
  DecodeRows(state, false, {0xC4, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0xFF, 0xFF});
}
BENCHMARK(BM_DecodeRowsTag)->Arg(100)->Arg(10000);

}  // namespace
}  // namespace quillmar

BENCHMARK_MAIN();
