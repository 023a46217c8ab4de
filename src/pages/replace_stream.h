// The write-through filter that page templates are written through: bytes pass on to an inner stream,
// except placeholders "<" marker name marker ">", which are swallowed and replaced by what the derived
// stream's Process writes for the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_stream.h"

namespace temberlo {

// Scanner states: collecting a name, passing text through, after a "<", after the marker in a name.
enum TpsState : std::uint8_t { psToken = 0, psCode = 1, psInTrans = 2, psOutTrans = 3 };

class TReplaceStream : public ByteStream {
 public:
  // InStream is borrowed and must outlive this stream.
  TReplaceStream(ByteStream& InStream, char Ch);
  ~TReplaceStream() override = default;
  TReplaceStream(const TReplaceStream&) = delete;
  TReplaceStream& operator=(const TReplaceStream&) = delete;

  using ByteStream::Write;
  // Runs the scanner over the bytes and returns Count. State and name carry over to the next write.
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  // Reading and seeking pass down to the inner stream; SetSize does nothing.
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, SeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;

  TpsState State() const { return FState; }
  const std::string& CurrName() const { return FCurrName; }

 protected:
  // Writes one byte to the inner stream.
  void WriteCh(char P);
  // Writes the replacement for Name to the inner stream.
  virtual void Process(const std::string& Name) = 0;
  ByteStream& InsStream() { return FInsStream; }

 private:
  void PassThrough(const char* begin, const char* end);

  TpsState FState = psCode;
  ByteStream& FInsStream;
  char FCh;
  std::string FCurrName;
};

}  // namespace temberlo
