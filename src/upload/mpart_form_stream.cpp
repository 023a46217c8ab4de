#include "upload/mpart_form_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "upload/part_headers.h"

namespace temberlo {

namespace {

// Header lines longer than this are dropped, and a part keeps at most this many header lines.
constexpr std::size_t kMaxHeaderLine = 8 * 1024;
constexpr std::size_t kMaxHeaderLines = 64;
// A "dl_id" value is cut to this many bytes.
constexpr std::size_t kMaxIdLength = 1024;

const char* FindLineFeed(const char* data, std::size_t size) {
  return static_cast<const char*>(std::memchr(data, '\n', size));
}

// Only ever asked about a few dozen bytes.
const char* FindLastLineFeed(const char* data, std::size_t size) {
  for (std::size_t i = size; i > 0; --i) {
    if (data[i - 1] == '\n') return data + i - 1;
  }
  return nullptr;
}

// Where `bound` (not empty) first starts in [data, end), or `end`. Positions are screened a block at a
// time on the boundary's first and last bytes, a loop the compiler turns into vector instructions;
// only the few positions that pass are compared in full.
const char* FindBoundary(const char* data, const char* end, std::string_view bound) {
  const auto size = static_cast<std::size_t>(end - data);
  if (size < bound.size()) return end;
  const auto* starts = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* lasts = starts + bound.size() - 1;
  const auto first_byte = static_cast<unsigned char>(bound.front());
  const auto last_byte = static_cast<unsigned char>(bound.back());
  const auto matches = [&](std::size_t at) {
    return starts[at] == first_byte && lasts[at] == last_byte &&
           std::memcmp(data + at, bound.data(), bound.size()) == 0;
  };
  const std::size_t positions = size - bound.size() + 1;
  constexpr std::size_t kBlock = 32;
  std::size_t at = 0;
  for (; at + kBlock <= positions; at += kBlock) {
    unsigned char any = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
      any |= static_cast<unsigned char>(-(starts[at + k] == first_byte) & -(lasts[at + k] == last_byte));
    }
    if (any == 0) continue;
    for (std::size_t k = 0; k < kBlock; ++k) {
      if (matches(at + k)) return data + at + k;
    }
  }
  for (; at < positions; ++at) {
    if (matches(at)) return data + at;
  }
  return end;
}

std::string_view LineEndText(bool crlf) { return crlf ? "\r\n" : "\n"; }

void AppendCapped(std::string& out, std::string_view bytes, std::size_t cap) {
  if (out.size() < cap) out.append(bytes.substr(0, cap - out.size()));
}

}  // namespace

Tmpartformstream::Tmpartformstream(std::string ABound, std::int64_t ASz, TdlRecords& records,
                                   std::string session_id)
    : FBound(std::move(ABound)),
      searchable_(!FBound.empty() && FBound.find('\n') == std::string::npos),
      FAllSize(ASz),
      records_(records),
      session_id_(std::move(session_id)) {}

Tmpartformstream::~Tmpartformstream() {
  for (OwnUpload& upload : uploads_) {
    try {
      records_.Remove(upload.key, upload.file.Path());
    } catch (...) {
      // Only a failing lock can throw here; the file is deleted below all the same.
    }
  }
  // The TempFile members delete every file that was not handed over.
}

std::size_t Tmpartformstream::Read(void*, std::size_t) { throw std::runtime_error("not implemented"); }

std::int64_t Tmpartformstream::Seek(std::int64_t, SeekOrigin) { return 0; }

void Tmpartformstream::SetSize(std::int64_t) {}

std::size_t Tmpartformstream::Write(const void* Buffer, std::size_t Count) {
  if (failed_) throw std::runtime_error("The upload was refused after an earlier error");
  if (Count == 0) return 0;
  const char* data = static_cast<const char*>(Buffer);
  try {
    std::size_t done = 0;
    while (done < Count) done += Step(data + done, Count - done);
    ReportProgress();
  } catch (...) {
    failed_ = true;
    throw;
  }
  return Count;
}

std::optional<TdlRecord> Tmpartformstream::TakeUpload() {
  if (failed_ || uploads_.size() != 1 || !uploads_.front().complete) return std::nullopt;
  OwnUpload& upload = uploads_.front();
  auto record = records_.Take(upload.key, upload.file.Path());
  if (!record) return std::nullopt;
  upload.file.Release();  // already closed when its part ended
  uploads_.clear();
  return record;
}

std::size_t Tmpartformstream::Step(const char* data, std::size_t size) {
  if (skip_line_) return SkipLine(data, size);
  switch (FState) {
    case TmpState::mpsNone:
      // Only "--" + boundary, with one carriage return at most, can be the first delimiter line.
      return CollectLine(data, size, FBound.size() + 3);
    case TmpState::mpsHeader:
      return CollectLine(data, size, kMaxHeaderLine + 1);
    case TmpState::mpsContent:
      return ConsumeContent(data, size);
    case TmpState::mpsBound:
      break;
  }
  FSz += static_cast<std::int64_t>(size);
  return size;
}

std::size_t Tmpartformstream::SkipLine(const char* data, std::size_t size) {
  const char* lf = FindLineFeed(data, size);
  const std::size_t used = lf == nullptr ? size : static_cast<std::size_t>(lf - data) + 1;
  FSz += static_cast<std::int64_t>(used);
  if (lf != nullptr) skip_line_ = false;
  return used;
}

std::size_t Tmpartformstream::CollectLine(const char* data, std::size_t size, std::size_t limit) {
  const char* lf = FindLineFeed(data, size);
  const std::size_t length = lf == nullptr ? size : static_cast<std::size_t>(lf - data);
  if (FCurrLine.size() + length > limit) {
    // Too long to matter in this state: the whole line is dropped.
    FCurrLine.clear();
    skip_line_ = true;
    return SkipLine(data, size);
  }
  FCurrLine.append(data, length);
  FSz += static_cast<std::int64_t>(length);
  if (lf == nullptr) return size;
  FSz += 1;
  ProcCurrLine();
  return length + 1;
}

bool Tmpartformstream::DelLast0D() {
  if (FCurrLine.empty() || FCurrLine.back() != '\r') return false;
  FCurrLine.pop_back();
  return true;
}

void Tmpartformstream::ProcCurrLine() {
  DelLast0D();
  std::string line = std::exchange(FCurrLine, {});
  if (FState == TmpState::mpsNone) {
    if (line.size() == FBound.size() + 2 && line.starts_with("--") && line.ends_with(FBound)) {
      FState = TmpState::mpsHeader;
      FHeader.clear();
    }
  } else if (!line.empty()) {
    if (FHeader.size() < kMaxHeaderLines) FHeader.push_back(std::move(line));
  } else {
    StartContent();
  }
}

void Tmpartformstream::StartContent() {
  FState = TmpState::mpsContent;
  kind_ = PartKind::kText;
  held_ = LineEnd::kNone;
  streaming_ = false;
  pending_cr_ = false;
  const std::string disposition = SanitizeUtf8(DispositionValue(FHeader));
  const std::string filename = DispositionParameter(disposition, " filename");
  FCurrField = Dequote(DispositionParameter(disposition, " name"));
  if (filename.empty()) return;

  const auto name = UsableUploadName(Dequote(filename));
  if (!name) {
    // A file input left empty, or a name that cannot name a file here: the part is not stored.
    kind_ = PartKind::kDropped;
    return;
  }
  FHeaderSz = FSz + static_cast<std::int64_t>(FBound.size()) + 8;
  const std::int64_t size = FAllSize != 0 ? std::max<std::int64_t>(FAllSize - FHeaderSz, 0) : 0;
  OwnUpload& upload = uploads_.emplace_back(
      OwnUpload{.key = TdlRecords::KeyFor(session_id_, FDl_Id), .file = platform::CreateUploadTempFile()});
  try {
    records_.AddDlFile(upload.key, upload.file.Path(), *name, size);
  } catch (...) {
    uploads_.pop_back();  // deletes the file it had created
    throw;
  }
  kind_ = PartKind::kFile;
  flushed_sz_ = FSz;
  progress_due_ = false;
}

Tmpartformstream::OwnUpload* Tmpartformstream::CurrentUpload() {
  return kind_ == PartKind::kFile ? &uploads_.back() : nullptr;
}

std::size_t Tmpartformstream::ConsumeContent(const char* data, std::size_t size) {
  if (streaming_) return StreamContent(data, size);
  if (FCurrLine.empty()) {
    if (const std::size_t used = PassPlainContent(data, size); used != 0) return used;
  }

  // The first `window` bytes of a line decide whether it is a delimiter line.
  const std::size_t window = FBound.size() + 8;
  const std::size_t room = window - FCurrLine.size();
  const char* lf = FindLineFeed(data, std::min(size, room + 1));
  if (lf != nullptr) {
    const auto length = static_cast<std::size_t>(lf - data);
    FSz += static_cast<std::int64_t>(length) + 1;
    if (FCurrLine.empty()) {
      ContentLine(std::string_view(data, length));
    } else {
      FCurrLine.append(data, length);
      ContentLine(FCurrLine);
    }
    FCurrLine.clear();
    return length + 1;
  }
  if (size <= room) {
    FCurrLine.append(data, size);
    FSz += static_cast<std::int64_t>(size);
    return size;
  }
  // The line is longer than the window.
  FSz += static_cast<std::int64_t>(room);
  std::string_view head(data, room);
  if (!FCurrLine.empty()) {
    FCurrLine.append(data, room);
    head = FCurrLine;
  }
  if (head.find(FBound) != std::string_view::npos) {
    EndPart();
    skip_line_ = true;
  } else {
    BeginStreaming(head);
  }
  FCurrLine.clear();
  return room;
}

std::size_t Tmpartformstream::StreamContent(const char* data, std::size_t size) {
  const char* lf = FindLineFeed(data, size);
  const std::size_t length = lf == nullptr ? size : static_cast<std::size_t>(lf - data);
  FSz += static_cast<std::int64_t>(length);
  Emit(std::string_view(data, length));
  if (lf == nullptr) return size;
  FSz += 1;
  held_ = pending_cr_ ? LineEnd::kCrLf : LineEnd::kLf;
  pending_cr_ = false;
  streaming_ = false;
  if (kind_ == PartKind::kFile) {
    flushed_sz_ = FSz;
    progress_due_ = true;
  } else if (kind_ == PartKind::kText && FCurrField == "dl_id") {
    FDl_Id = std::exchange(id_line_, {});
  }
  return length + 1;
}

// At the start of a content line: passes on, as one run, the lines before the first one that may be a
// delimiter line. Returns the bytes consumed; 0 leaves the line at `data` to be read line by line.
std::size_t Tmpartformstream::PassPlainContent(const char* data, std::size_t size) {
  // The "dl_id" field keeps its last line only: it is read line by line.
  if (!searchable_ || (kind_ == PartKind::kText && FCurrField == "dl_id")) return 0;
  const std::size_t used = PlainLines(data, size);
  if (used == 0) return 0;
  FSz += static_cast<std::int64_t>(used);
  if (data[used - 1] != '\n') {
    // All of `data`, and its last line is already longer than the window: it streams.
    BeginStreaming(std::string_view(data, used));
    return used;
  }
  // Complete lines: each line end but the last reaches the file now, the last one is held.
  std::string_view run(data, used - 1);
  const bool crlf = !run.empty() && run.back() == '\r';
  if (crlf) run.remove_suffix(1);
  if (OwnUpload* upload = CurrentUpload()) {
    EmitHeldLineEnd();
    upload->file.Write(run);
    flushed_sz_ = FSz;
    progress_due_ = true;
  }
  held_ = crlf ? LineEnd::kCrLf : LineEnd::kLf;
  return used;
}

// At the start of a line: the length of the complete lines at the start of `data` that are surely not
// delimiter lines; or all of `data` when its last line, too, is not one and is longer than the window.
std::size_t Tmpartformstream::PlainLines(const char* data, std::size_t size) const {
  const std::size_t window = FBound.size() + 8;
  // A boundary lies in the first `window` bytes of its line when it starts at most this far into it.
  const std::size_t lead = window - FBound.size();
  const char* const end = data + size;
  for (const char* from = data;;) {
    const char* const hit = FindBoundary(from, end, FBound);
    if (hit == end) break;
    const auto offset = static_cast<std::size_t>(hit - data);
    // The line holding the hit starts after the last line feed before it, or at `data`.
    const std::size_t look_from = offset > lead ? offset - lead - 1 : 0;
    if (const char* lf = FindLastLineFeed(data + look_from, offset - look_from); lf != nullptr) {
      return static_cast<std::size_t>(lf + 1 - data);  // the line after `lf` is a delimiter line
    }
    if (offset <= lead) return 0;  // the line at `data` is one
    from = hit + 1;                // too far into a long line to end the part
  }
  // No line in `data` is a delimiter line. A last line of up to `window` bytes is kept back: the rest
  // of it, in the next write, may still make it one.
  const std::size_t tail_from = size > window ? size - window - 1 : 0;
  if (const char* lf = FindLastLineFeed(data + tail_from, size - tail_from); lf != nullptr) {
    return static_cast<std::size_t>(lf + 1 - data);
  }
  return size > window ? size : 0;
}

void Tmpartformstream::ContentLine(std::string_view line) {
  if (line.find(FBound) != std::string_view::npos) {
    EndPart();
    return;
  }
  const bool stripped = !line.empty() && line.back() == '\r';
  if (stripped) line.remove_suffix(1);
  if (OwnUpload* upload = CurrentUpload()) {
    EmitHeldLineEnd();
    upload->file.Write(line);
    flushed_sz_ = FSz;
    progress_due_ = true;
  } else if (kind_ == PartKind::kText && FCurrField == "dl_id") {
    std::string id;
    if (held_ != LineEnd::kNone) id = LineEndText(held_ == LineEnd::kCrLf);
    AppendCapped(id, line, kMaxIdLength);
    FDl_Id = std::move(id);
  }
  held_ = stripped ? LineEnd::kCrLf : LineEnd::kLf;
}

void Tmpartformstream::BeginStreaming(std::string_view head) {
  streaming_ = true;
  pending_cr_ = false;
  if (kind_ == PartKind::kText && FCurrField == "dl_id") {
    id_line_.clear();
    if (held_ != LineEnd::kNone) id_line_ = LineEndText(held_ == LineEnd::kCrLf);
    held_ = LineEnd::kNone;
  } else {
    EmitHeldLineEnd();
  }
  Emit(head);
}

void Tmpartformstream::Emit(std::string_view bytes) {
  if (bytes.empty()) return;
  const bool ends_in_cr = bytes.back() == '\r';
  if (ends_in_cr) bytes.remove_suffix(1);
  if (OwnUpload* upload = CurrentUpload()) {
    if (pending_cr_) upload->file.Write("\r");
    upload->file.Write(bytes);
    flushed_sz_ = FSz;
    progress_due_ = true;
  } else if (kind_ == PartKind::kText && FCurrField == "dl_id") {
    if (pending_cr_) AppendCapped(id_line_, "\r", kMaxIdLength);
    AppendCapped(id_line_, bytes, kMaxIdLength);
  }
  pending_cr_ = ends_in_cr;
}

void Tmpartformstream::EmitHeldLineEnd() {
  if (held_ != LineEnd::kNone) {
    if (OwnUpload* upload = CurrentUpload()) upload->file.Write(LineEndText(held_ == LineEnd::kCrLf));
  }
  held_ = LineEnd::kNone;
}

void Tmpartformstream::EndPart() {
  if (OwnUpload* upload = CurrentUpload()) {
    ReportProgress();
    upload->file.Close();
    upload->complete = true;
  }
  kind_ = PartKind::kText;
  FState = TmpState::mpsHeader;
  FHeader.clear();
  held_ = LineEnd::kNone;
  streaming_ = false;
  pending_cr_ = false;
  id_line_.clear();
}

void Tmpartformstream::ReportProgress() {
  if (!progress_due_) return;
  if (OwnUpload* upload = CurrentUpload()) {
    // What the figure counts is on disk before it is reported.
    upload->file.Flush();
    records_.UdpateFlFile(upload->key, flushed_sz_ - FHeaderSz);
  }
  progress_due_ = false;
}

}  // namespace temberlo
