// Time (and, run one at a time under /usr/bin/time -v, peak memory) of reading hostile outside input:
// large EDS files and XML whose elements carry very many attributes.
#include <benchmark/benchmark.h>

#include <string>

#include "core/eds_file.h"
#include "core/eds_meanings.h"
#include "storage/xml_document.h"

namespace quillmar {
namespace {

constexpr const char* kDevice = "[Device]\nVendCode = 1;\nProdCode = 2;\nMajRev = 1;\n";

// One parameter per number, each with a link path of its own, as a large real file has them.
std::string ManyParameters(int count) {
  std::string text = std::string(kDevice) + "[Params]\n";
  for (int i = 1; i <= count; ++i) {
    const int instance = i % 250 + 1;
    char path[64];
    std::snprintf(path, sizeof path, "20 64 24 %02X 30 %02X", instance, i % 200 + 1);
    text += "Param" + std::to_string(i) + "=0,6,\"" + path + "\",0,0xC7,2,\"P" + std::to_string(i) + "\";\n";
  }
  return text;
}

// A file at the size limit made of the smallest entries that are kept: enumerations of two
// characters per value for parameters that exist, and parameters of empty fields.
std::string DenseFile() {
  std::string text = std::string(kDevice) + "[Params]\n";
  for (int i = 1; i <= 2000; ++i) text += "Param" + std::to_string(i) + "=,,,,,,;\n";
  text += "[EnumPar]\n";
  int number = 1;
  while (text.size() + 9000 < kMaxEdsFileBytes) {
    text += "Enum" + std::to_string(number++ % 2000 + 1) + "=";
    for (int k = 0; k < 2040; ++k) text += "1,,";
    text += ";\n";
  }
  return text;
}

void ReadAndKeep(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::optional<EdsFile> file = ReadEdsText(text);
    if (!file) {
      state.SkipWithError("not read");
      return;
    }
    EdsMeanings meanings(std::move(*file));
    benchmark::DoNotOptimize(meanings.file().parameters.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_EdsManyParameters(benchmark::State& state) {
  ReadAndKeep(state, ManyParameters(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EdsManyParameters)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EdsDenseFile(benchmark::State& state) {
  ReadAndKeep(state, DenseFile());
}
BENCHMARK(BM_EdsDenseFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// An update answer whose one element carries this many attributes.
void BM_XmlManyAttributes(benchmark::State& state) {
  std::string text = "<update><version>1.3</version><files><url";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += " a" + std::to_string(i) + "=\"x\"";
  text += ">https://h/f</url></files></update>";
  const std::u16string wide(text.begin(), text.end());  // one character per byte, as answers arrive
  for (auto _ : state) {
    XmlDocument document;
    document.Create(XmlDocument::kNoValidation | XmlDocument::kNoExternals);
    benchmark::DoNotOptimize(document.LoadText(wide));
  }
}
BENCHMARK(BM_XmlManyAttributes)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quillmar

BENCHMARK_MAIN();
