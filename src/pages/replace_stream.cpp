/*
 * Scans the bytes written to it for placeholders and passes everything else on to the borrowed
 * inner stream. Write is a state machine whose state and half-read name carry over between calls,
 * so a placeholder may be split across writes. When the closing marker and ">" arrive, the derived
 * Process writes the replacement in the placeholder's place.
 */
#include "pages/replace_stream.h"

#include <cstring>

namespace temberlo {

TReplaceStream::TReplaceStream(ByteStream& InStream, char Ch) : FInsStream(InStream), FCh(Ch) {}

std::size_t TReplaceStream::Read(void* Buffer, std::size_t Count) { return FInsStream.Read(Buffer, Count); }

std::int64_t TReplaceStream::Seek(std::int64_t Offset, SeekOrigin Origin) {
  return FInsStream.Seek(Offset, Origin);
}

void TReplaceStream::SetSize(std::int64_t /*NewSize*/) {}

void TReplaceStream::WriteCh(char P) { FInsStream.Write(&P, 1); }

void TReplaceStream::PassThrough(const char* begin, const char* end) {
  if (begin != end) FInsStream.Write(begin, static_cast<std::size_t>(end - begin));
}

// The scanner works byte by byte in meaning, but hands text through in runs: a pass-through run ends
// only where a placeholder begins or the buffer ends, since "<" plus a non-marker byte passes as well.
std::size_t TReplaceStream::Write(const void* Buffer, std::size_t Count) {
  const char* p = static_cast<const char*>(Buffer);
  const char* const end = p + Count;
  while (p != end) {
    switch (FState) {
      case psCode: {
        const char* run = p;
        for (;;) {
          const void* found = std::memchr(p, '<', static_cast<std::size_t>(end - p));
          if (found == nullptr) {
            p = end;
            PassThrough(run, end);
            break;
          }
          const char* lt = static_cast<const char*>(found);
          if (lt + 1 == end) {
            PassThrough(run, lt);
            // A '<' at the end of the buffer is held back, not written, until the next write shows
            // whether a marker follows it.
            FState = psInTrans;
            p = end;
            break;
          }
          if (lt[1] == FCh) {
            PassThrough(run, lt);
            FState = psToken;
            p = lt + 2;
            break;
          }
          // "<" and the byte after it pass unexamined.
          p = lt + 2;
        }
        break;
      }
      case psInTrans:
        if (*p == FCh) {
          FState = psToken;
        } else {
          // The held '<' and the byte after it go through together, and that byte is not examined
          // further.
          const char pair[2] = {'<', *p};
          FInsStream.Write(pair, 2);
          FState = psCode;
        }
        ++p;
        break;
      case psToken: {
        const void* found = std::memchr(p, FCh, static_cast<std::size_t>(end - p));
        const char* stop = found ? static_cast<const char*>(found) : end;
        FCurrName.append(p, stop);
        if (found != nullptr) {
          FState = psOutTrans;
          p = stop + 1;
        } else {
          p = end;
        }
        break;
      }
      case psOutTrans:
        if (*p == '>') {
          Process(FCurrName);
          FCurrName.clear();
          FState = psCode;
        } else {
          // A marker not followed by '>' belongs to the name, so "<%a%b%>" gives the name "a%b".
          FCurrName.push_back(FCh);
          FCurrName.push_back(*p);
          FState = psToken;
        }
        ++p;
        break;
    }
  }
  // Every byte counts as written, including those held in a pending '<' or in an unfinished name.
  return Count;
}

}  // namespace temberlo
