// libFuzzer target for the multipart parser. The first input byte picks the boundary and the way the
// body is cut into writes; the rest is the body. The body is parsed twice, whole and in pieces, and
// both runs must store the same uploads; afterwards nothing may remain in the registry or on disk.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "upload/mpart_form_stream.h"

namespace {

std::string temp_dir;

struct Outcome {
  bool failed = false;
  std::int64_t counted = 0;
  std::vector<std::string> entries;  // dl_id, filename, size and content of each entry
  bool operator==(const Outcome&) const = default;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool TempDirEmpty() {
  DIR* dir = ::opendir(temp_dir.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  ::closedir(dir);
  return empty;
}

Outcome Parse(const std::string& bound, const std::string& body, unsigned seed, bool whole) {
  temberlo::TdlRecords records;
  Outcome outcome;
  {
    temberlo::Tmpartformstream parser(bound, static_cast<std::int64_t>(body.size()), records, "session");
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> step(1, (seed & 1) != 0 ? 8 : 300);
    try {
      for (std::size_t at = 0; at < body.size();) {
        const std::size_t n = whole ? body.size() : std::min(step(random), body.size() - at);
        Check(parser.Write(body.data() + at, n) == n);
        at += n;
      }
      outcome.counted = parser.BytesCounted();
    } catch (const std::runtime_error&) {
      outcome.failed = true;
    }
    for (std::int32_t i = 0; i < records.Count(); ++i) {
      const temberlo::TdlRecord record = records.GetByIndex(i);
      outcome.entries.push_back(record.dl_id + '\0' + record.filename + '\0' +
                                std::to_string(record.file_sz) + '\0' + ReadFile(record.tmpfilename));
    }
    if (whole) {
      if (auto taken = parser.TakeUpload()) {
        Check(records.Count() == 0);
        Check(::unlink(taken->tmpfilename.c_str()) == 0);
      }
    }
  }
  Check(records.Count() == 0);
  Check(TempDirEmpty());
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/temberlo-upload-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  temp_dir = pattern;
  ::setenv("TMPDIR", pattern, 1);
  std::atexit([] { ::rmdir(temp_dir.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bound = (data[0] & 0x80) != 0 ? "----WebKitFormBoundary7MA4YWxkTrZu0gW" : "XyZ";
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = Parse(bound, body, data[0], true);
  const Outcome pieces = Parse(bound, body, data[0], false);
  Check(whole == pieces);
  return 0;
}
