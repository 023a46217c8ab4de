// Throughput of the multipart parser in process: a body is written into it in chunks as the web layer
// would, and the file part lands in a temporary file under TMPDIR (run with TMPDIR=/dev/shm to leave the
// disk out of the figure).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "upload/dl_records.h"
#include "upload/mpart_form_stream.h"

namespace temberlo {
namespace {

const std::string kBound = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
constexpr std::size_t kContentSize = 64 << 20;

enum class Lines { kLong, kShort, kBinary };
enum class Part { kFile, kTextField };

// One part with kContentSize bytes of content: lines of 1 MiB, lines of 80 bytes ending in CR LF, or
// random bytes (compressed data: a line feed every 256 bytes on average, lines of any length).
std::string MakeBody(Lines lines, Part part) {
  std::string body = "--" + kBound + "\r\nContent-Disposition: form-data; name=\"dl_id\"\r\n\r\n12\r\n";
  body += "--" + kBound + "\r\nContent-Disposition: form-data; name=\"";
  body += part == Part::kFile ? "file\"; filename=\"big.bin\"" : "comment\"";
  body += "\r\nContent-Type: application/octet-stream\r\n\r\n";
  body.reserve(body.size() + kContentSize + 100);
  if (lines == Lines::kBinary) {
    std::mt19937 random(42);
    while (body.size() < kContentSize) body += static_cast<char>(random() & 0xff);
  } else {
    const std::size_t line_length = lines == Lines::kLong ? (1 << 20) : 80;
    std::string line(line_length - 2, 'a');
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
    line += "\r\n";
    while (body.size() < kContentSize) body += line;
  }
  body += "\r\n--" + kBound + "--\r\n";
  return body;
}

void ParseBody(benchmark::State& state, const std::string& body) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  TdlRecords records;
  for (auto _ : state) {
    Tmpartformstream parser(kBound, static_cast<std::int64_t>(body.size()), records, "bench");
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      parser.Write(body.data() + at, std::min(chunk, body.size() - at));
    }
    if (auto upload = parser.TakeUpload()) ::unlink(upload->tmpfilename.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_FileLongLines(benchmark::State& state) {
  static const std::string body = MakeBody(Lines::kLong, Part::kFile);
  ParseBody(state, body);
}

void BM_FileShortLines(benchmark::State& state) {
  static const std::string body = MakeBody(Lines::kShort, Part::kFile);
  ParseBody(state, body);
}

void BM_FileBinary(benchmark::State& state) {
  static const std::string body = MakeBody(Lines::kBinary, Part::kFile);
  ParseBody(state, body);
}

// The same bodies as a text field: the parsing alone, no file written.
void BM_TextLongLines(benchmark::State& state) {
  static const std::string body = MakeBody(Lines::kLong, Part::kTextField);
  ParseBody(state, body);
}

void BM_TextShortLines(benchmark::State& state) {
  static const std::string body = MakeBody(Lines::kShort, Part::kTextField);
  ParseBody(state, body);
}

BENCHMARK(BM_FileLongLines)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileShortLines)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileBinary)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextLongLines)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextShortLines)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace temberlo

BENCHMARK_MAIN();
