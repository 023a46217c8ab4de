// The multipart/form-data parser: a write-only byte stream that the web layer pours a request body
// into, chunk by chunk, as it arrives. Each file part goes straight into a new temporary file and is
// entered in the upload registry under KeyFor(session, "dl_id"), with its progress kept current; text
// fields other than "dl_id" are dropped. Memory stays flat: at most one short line is held.
//
// Use (see post_stream.h for the decisions before it):
//   Tmpartformstream parser(*boundary, AnnouncedBodySize(...), registry, session.Id());
//   for each chunk: parser.Write(chunk);        // throws on a parser error: end the request
//   if (auto upload = parser.TakeUpload()) ...   // "/upload_file": move upload->tmpfilename or delete it
// Whatever the parser registered and did not hand over is removed, files included, when it is
// destroyed: after an aborted body, an error, or a request that is not "/upload_file".
//
// Lines: a part ends at a content line whose first (boundary length + 8) bytes contain the boundary;
// the line end before it is not part of the content. The content of a file part reaches its file
// byte for byte, however the body is split into writes. Content is searched for the boundary rather
// than walked line by line, so the lines between two places where a delimiter could be pass to the file
// in one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_stream.h"
#include "platform/temp_file.h"
#include "upload/dl_records.h"

namespace temberlo {

enum class TmpState : std::uint8_t { mpsNone, mpsBound, mpsHeader, mpsContent };

class Tmpartformstream final : public ByteStream {
 public:
  // ABound: the boundary as the Content-Type gave it, without the leading "--". ASz: the announced
  // body length, 0 when unknown. `records` and the session id decide where uploads are registered.
  Tmpartformstream(std::string ABound, std::int64_t ASz, TdlRecords& records, std::string session_id);
  ~Tmpartformstream() override;
  Tmpartformstream(const Tmpartformstream&) = delete;
  Tmpartformstream& operator=(const Tmpartformstream&) = delete;

  using ByteStream::Write;
  // Throws std::runtime_error("not implemented").
  std::size_t Read(void* Buffer, std::size_t Count) override;
  // Consumes all `Count` bytes. Throws std::runtime_error when a temporary file cannot be created or
  // written, or the registry refuses an entry (duplicate id, entry gone); the parser then refuses
  // every further write.
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  // Position and size read as 0, whatever is asked.
  std::int64_t Seek(std::int64_t Offset, SeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;

  // The upload of this body, once the body is complete: when the parser registered exactly one file
  // part and that part ended with its delimiter line, its entry is removed from the registry and
  // returned, and the temporary file (closed) becomes the caller's to move or delete. Otherwise
  // nullopt, and nothing changes hands.
  std::optional<TdlRecord> TakeUpload();

  // Body bytes consumed so far.
  std::int64_t BytesCounted() const { return FSz; }
  TmpState State() const { return FState; }

 private:
  enum class PartKind : std::uint8_t { kText, kFile, kDropped };
  enum class LineEnd : std::uint8_t { kNone, kLf, kCrLf };

  // A file part this parser registered; the parser owns the file until TakeUpload hands it over.
  struct OwnUpload {
    std::string key;
    platform::TempFile file;
    bool complete = false;  // its part ended with a delimiter line
  };

  // Each step consumes at least one byte of `data`, or switches into a state that will.
  std::size_t Step(const char* data, std::size_t size);
  std::size_t SkipLine(const char* data, std::size_t size);
  std::size_t CollectLine(const char* data, std::size_t size, std::size_t limit);
  std::size_t ConsumeContent(const char* data, std::size_t size);
  std::size_t StreamContent(const char* data, std::size_t size);
  std::size_t PassPlainContent(const char* data, std::size_t size);
  std::size_t PlainLines(const char* data, std::size_t size) const;

  void ProcCurrLine();  // a complete line in mpsNone or mpsHeader
  bool DelLast0D();
  void StartContent();
  void ContentLine(std::string_view line);  // a complete content line that is not a delimiter
  void BeginStreaming(std::string_view head);
  void Emit(std::string_view bytes);  // content bytes of the current line, trailing CR held
  void EmitHeldLineEnd();
  void EndPart();
  void ReportProgress();
  OwnUpload* CurrentUpload();

  const std::string FBound;
  const bool searchable_;  // content may be searched for the boundary instead of read line by line
  TmpState FState = TmpState::mpsNone;
  std::vector<std::string> FHeader;  // header lines of the current part
  std::string FCurrLine;             // the start of the line being assembled
  std::string FCurrField;            // form field name of the current part
  std::string FDl_Id;                // upload id from the last "dl_id" field
  std::int64_t FSz = 0;              // body bytes consumed
  std::int64_t FHeaderSz = 0;        // FSz at the start of the current file part + boundary + 8
  const std::int64_t FAllSize;       // announced body length; 0 when unknown

  TdlRecords& records_;
  const std::string session_id_;
  std::vector<OwnUpload> uploads_;
  PartKind kind_ = PartKind::kText;
  LineEnd held_ = LineEnd::kNone;  // line end of the previous content line, written before the next
  bool streaming_ = false;         // the current content line is longer than the window: passed on
  bool pending_cr_ = false;        // a streamed run ended in CR, not yet known to be content
  bool skip_line_ = false;         // the rest of the current line is dropped
  bool failed_ = false;
  std::string id_line_;          // the current "dl_id" line while it is streamed
  std::int64_t flushed_sz_ = 0;  // FSz when content was last passed to the part file
  bool progress_due_ = false;    // flushed_sz_ not yet reported to the registry
};

}  // namespace temberlo
