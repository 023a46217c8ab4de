/*
 * Tests for Tmpartformstream, a writable stream that parses a multipart form body as it arrives.
 * It stores each file part in a temp file and registers it in a TdlRecords table, keyed by the
 * parser's session and the latest dl_id field. Feed sends a built body in pieces and collects what
 * was stored. The main test requires every way of cutting a body to give the same outcome as one
 * write. Other tests cover large binary files, TakeUpload handing over a single finished upload,
 * and the progress figures. They also cover cleanup when a parser is destroyed or fails, two
 * sessions using one id, many parts, the unsupported stream calls, and a temp folder that cannot
 * be written.
 */
#include "upload/mpart_form_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir_fixture.h"

namespace temberlo {
namespace {

const std::string kBound = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
const std::string kShort = "XyZ";  // a short boundary makes lines longer than the window cheap

// Reads a file in binary mode so that CR and LF bytes come back unchanged; a path that cannot be
// opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Body builders.
std::string Part(const std::string& bound, const std::string& disposition, const std::string& content) {
  // The CR LF after the content belongs to the next delimiter, not to the file. For example,
  // File(b, "a.txt", "x") must store just "x".
  return "--" + bound + "\r\nContent-Disposition: " + disposition +
         "\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
}
std::string Field(const std::string& bound, const std::string& name, const std::string& value) {
  return Part(bound, "form-data; name=\"" + name + "\"", value);
}
// The part's header without content or a closing CR LF, for bodies that stop inside a file.
std::string FileHead(const std::string& bound, const std::string& filename) {
  return "--" + bound + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}
std::string File(const std::string& bound, const std::string& filename, const std::string& content) {
  return FileHead(bound, filename) + content + "\r\n";
}
// The closing delimiter differs from a part delimiter by the "--" directly after the boundary.
std::string Close(const std::string& bound) { return "--" + bound + "--\r\n"; }

// Bytes of every value, lines of every kind, and no 'X' so that kShort never occurs.
std::string BinaryContent() {
  // Byte values come from (i*37 + i/7) % 256, for example 0, 37, 74 for i = 0, 1, 2. After every
  // 97th byte a "\r\r\n" is added, and after every 131st byte a run of 40 'L' ending in a bare CR.
  // The final bare CR sits right before the CR LF of the next delimiter.
  std::string out;
  for (int i = 0; i < 1500; ++i) {
    char c = static_cast<char>((i * 37 + i / 7) % 256);
    if (c == 'X') c = 'x';
    out += c;
    if (i % 97 == 0) out += "\r\r\n";
    if (i % 131 == 0) out += std::string(40, 'L') + "\r";
  }
  return out + "\r";
}

// What one registry entry held: its plain id, file name and the temp file's bytes.
struct Stored {
  std::string dl_id;
  std::string filename;
  std::string content;
  bool operator==(const Stored&) const = default;
};

// Compared as a whole between one write and split writes, so a split may not change the stored
// files, sizes, failure or byte count.
struct Outcome {
  std::vector<Stored> stored;
  std::vector<std::int64_t> sizes;  // file_sz of each entry
  bool failed = false;
  std::int64_t counted = 0;  // only when not failed
  bool operator==(const Outcome&) const = default;
};

// Lets gtest print an outcome in failure messages, with content escaped by PrintToString.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << (outcome.failed ? "failed" : "ok") << ", " << outcome.counted << " counted";
  for (const Stored& s : outcome.stored) {
    out << "\n  [" << s.dl_id << "] " << s.filename << ": " << ::testing::PrintToString(s.content);
  }
  return out;
}

// Feeds `body` to a new parser, cut at `cuts` (increasing positions), and reports what it stored.
Outcome Feed(const std::string& bound, const std::string& body, const std::vector<std::size_t>& cuts) {
  // Both records and parser live until Feed returns, so the entries are read below before the
  // parser is destroyed; destruction removes what the parser still has registered.
  TdlRecords records;
  Tmpartformstream parser(bound, static_cast<std::int64_t>(body.size()), records, "session");
  Outcome outcome;
  std::size_t from = 0;
  try {
    // The loop runs once more than there are cuts, so the last piece ends at the body's end. With
    // no cuts, the whole body goes in one Write. Cuts must increase, or to - from would wrap
    // around.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      const std::size_t to = i < cuts.size() ? cuts[i] : body.size();
      // Each Write must report all its bytes as taken, even on the way to a failure on a later
      // write.
      EXPECT_EQ(parser.Write(body.data() + from, to - from), to - from);
      from = to;
    }
    outcome.counted = parser.BytesCounted();
  } catch (const std::runtime_error&) {
    outcome.failed = true;
  }
  // Entries are read even after a failure, so a case that fails still reports what was stored
  // before the error.
  for (std::int32_t i = 0; i < records.Count(); ++i) {
    const TdlRecord record = records.GetByIndex(i);
    outcome.stored.push_back({record.dl_id, record.filename, ReadFile(record.tmpfilename)});
    outcome.sizes.push_back(record.file_sz);
  }
  return outcome;
}

// One body with the parser's boundary and the expected results; fails and taken default to false.
struct BodyCase {
  const char* label;
  std::string bound;  // what the parser is given
  std::string body;
  std::vector<Stored> stored;
  bool fails = false;
  bool taken = false;  // TakeUpload hands over the single upload
};

// Per these cases, a content line ends the part when the boundary starts within its first nine
// bytes. "12345678XyZ" starts it at offset 8 and ends the part, while "123456789XyZ" starts it at
// offset 9 and stays content. The CR LF before an ending line is dropped. A file part before any
// dl_id field registers under the empty id. A second file under the same id makes the parser throw
// after storing the first. A body cut before its final LF keeps its file, but TakeUpload does not
// hand it over.
std::vector<BodyCase> BodyCases() {
  const std::string& b = kBound;
  const std::string& s = kShort;
  const std::string binary = BinaryContent();
  return {
      {.label = "CR LF content",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "a.txt", "line1\r\nline2\r\n") + Close(b),
       .stored = {{"12", "a.txt", "line1\r\nline2\r\n"}},
       .taken = true},
      {.label = "lone line feeds",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "a.txt", "a\nb\n\nc\n") + Close(b),
       .stored = {{"12", "a.txt", "a\nb\n\nc\n"}},
       .taken = true},
      {.label = "carriage returns at the end and alone",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "a.txt", "\r\r\n\rabc\r") + Close(b),
       .stored = {{"12", "a.txt", "\r\r\n\rabc\r"}},
       .taken = true},
      {.label = "empty file",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "empty.txt", "") + Close(b),
       .stored = {{"12", "empty.txt", ""}},
       .taken = true},
      {.label = "lines that look like delimiters but hold no boundary",
       .bound = b,
       .body = Field(b, "dl_id", "12") +
               File(b, "a.txt", "--" + b.substr(0, b.size() - 1) + "\r\n--\r\n" + b.substr(1) + "--\r\n") +
               Close(b),
       .stored = {{"12", "a.txt", "--" + b.substr(0, b.size() - 1) + "\r\n--\r\n" + b.substr(1) + "--\r\n"}},
       .taken = true},
      {.label = "a content line holding the boundary ends the part",
       .bound = s,
       .body = Field(s, "dl_id", "12") + File(s, "a.txt", "keep\r\nsome XyZ text\r\nlost") + Close(s),
       .stored = {{"12", "a.txt", "keep"}},
       .taken = true},
      {.label = "the boundary beyond the first bytes of a long line is content",
       .bound = s,
       .body = Field(s, "dl_id", "12") + File(s, "a.txt", "0123456789abcdefXyZ tail\r\nnext") + Close(s),
       .stored = {{"12", "a.txt", "0123456789abcdefXyZ tail\r\nnext"}},
       .taken = true},
      {.label = "the boundary counts up to the ninth byte of a line",
       .bound = s,
       .body = Field(s, "dl_id", "12") + File(s, "a.txt", "a\n123456789XyZ\r\n12345678XyZ\r\nlost") + Close(s),
       .stored = {{"12", "a.txt", "a\n123456789XyZ"}},
       .taken = true},
      {.label = "long lines with carriage returns everywhere",
       .bound = s,
       .body = Field(s, "dl_id", "7") + File(s, "bin.dat", binary) + Close(s),
       .stored = {{"7", "bin.dat", binary}},
       .taken = true},
      {.label = "lines before the first delimiter are dropped",
       .bound = b,
       .body = "preamble\r\n--" + b + " trailing\r\n--" + b + "\t\r\n" + File(b, "a.txt", "x") + Close(b),
       .stored = {{"", "a.txt", "x"}},
       .taken = true},
      {.label = "text fields are read and dropped",
       .bound = b,
       .body = Field(b, "comment", "multi\r\nline\r\n") + Field(b, "dl_id", "12") + Field(b, "other", "") +
               File(b, "a.txt", "data") + Field(b, "after", "x") + Close(b),
       .stored = {{"12", "a.txt", "data"}},
       .taken = true},
      {.label = "a file before the dl_id field registers under the empty id",
       .bound = b,
       .body = File(b, "a.txt", "data") + Field(b, "dl_id", "12") + Close(b),
       .stored = {{"", "a.txt", "data"}},
       .taken = true},
      {.label = "a boundary in quotes matches nothing",
       .bound = "\"" + s + "\"",
       .body = Field(s, "dl_id", "12") + File(s, "a.txt", "data") + Close(s),
       .stored = {}},
      {.label = "parameters without a space after the semicolon are not found",
       .bound = b,
       .body =
           Field(b, "dl_id", "12") + Part(b, "form-data;name=\"file\";filename=\"a.txt\"", "data") + Close(b),
       .stored = {}},
      {.label = "a path in the file name is cut to its last component",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "C:\\Users\\bob\\Desktop\\talk.pptx", "p") + Close(b),
       .stored = {{"12", "talk.pptx", "p"}},
       .taken = true},
      {.label = "forward slashes too",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "../../etc/passwd", "p") + Close(b),
       .stored = {{"12", "passwd", "p"}},
       .taken = true},
      {.label = "a UTF-8 name",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "Pr\xC3\xA4sentation \xC3\xBC.pptx", "p") + Close(b),
       .stored = {{"12", "Pr\xC3\xA4sentation \xC3\xBC.pptx", "p"}},
       .taken = true},
      {.label = "the header name in any letter case",
       .bound = b,
       .body = "--" + b +
               "\r\nCONTENT-disposition: form-data; name=\"file\"; filename=\"u.bin\"\r\n\r\nu\r\n" +
               Close(b),
       .stored = {{"", "u.bin", "u"}},
       .taken = true},
      {.label = "a file input left empty stores nothing",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "", "") + Close(b),
       .stored = {}},
      {.label = "an unusable name stores nothing and sets no id",
       .bound = b,
       .body = Field(b, "dl_id", "12") + Part(b, "form-data; name=\"dl_id\"; filename=\"..\"", "99") +
               File(b, "a.txt", "ok") + Close(b),
       .stored = {{"12", "a.txt", "ok"}},
       .taken = true},
      {.label = "two files under two ids",
       .bound = b,
       .body = Field(b, "dl_id", "1") + File(b, "a.txt", "A") + Field(b, "dl_id", "2") +
               File(b, "b.txt", "B") + Close(b),
       .stored = {{"1", "a.txt", "A"}, {"2", "b.txt", "B"}}},
      {.label = "two files under one id fail",
       .bound = b,
       .body = Field(b, "dl_id", "1") + File(b, "a.txt", "A") + File(b, "b.txt", "B") + Close(b),
       .stored = {{"1", "a.txt", "A"}},
       .fails = true},
      {.label = "a body cut before the last line feed leaves the upload incomplete",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "a.txt", "hello\r\nworld") + "--" + b + "--",
       .stored = {{"12", "a.txt", "hello\r\nworld"}}},
      {.label = "a body cut inside the content",
       .bound = b,
       .body = Field(b, "dl_id", "12") + FileHead(b, "a.txt") + "hello\r\nwor",
       .stored = {{"12", "a.txt", "hello"}}},
      {.label = "an epilogue after the closing delimiter",
       .bound = b,
       .body = Field(b, "dl_id", "12") + File(b, "a.txt", "x") + Close(b) + "epilogue\r\n\r\nmore\r\n",
       .stored = {{"12", "a.txt", "x"}},
       .taken = true},
  };
}

using MpartFormStreamTest = testing::TempDirTest;

// For each case, the outcome of one write must match the expectations, including the byte count.
// Then every single cut, byte-by-byte writes and twenty random chunkings must reproduce that
// outcome exactly.
TEST_F(MpartFormStreamTest, EveryWayOfSplittingABodyStoresTheSameFiles) {
  for (const BodyCase& c : BodyCases()) {
    SCOPED_TRACE(c.label);
    const Outcome whole = Feed(c.bound, c.body, {});
    EXPECT_EQ(whole.stored, c.stored) << whole;
    EXPECT_EQ(whole.failed, c.fails);
    if (!c.fails) {
      EXPECT_EQ(whole.counted, static_cast<std::int64_t>(c.body.size()));
    }

    // Cuts run from 1 to size - 1, so both pieces are non-empty and every position between two
    // bytes is tried once.
    for (std::size_t cut = 1; cut < c.body.size(); ++cut) {
      const Outcome split = Feed(c.bound, c.body, {cut});
      ASSERT_EQ(split, whole) << "split at " << cut;
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut < c.body.size(); ++cut) every_byte.push_back(cut);
    ASSERT_EQ(Feed(c.bound, c.body, every_byte), whole) << "byte by byte";
    for (unsigned seed = 1; seed <= 20; ++seed) {
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::size_t> step(1, 64);
      std::vector<std::size_t> cuts;
      // Cut positions grow by 1 to 64 bytes from a seeded generator, so runs repeat and a failing
      // seed can be replayed.
      for (std::size_t at = step(random); at < c.body.size(); at += step(random)) cuts.push_back(at);
      ASSERT_EQ(Feed(c.bound, c.body, cuts), whole) << "random chunks, seed " << seed;
    }
  }
}

// 300 KiB of random bytes with "\r\n\r\n" placed at offset 70000 to put empty lines inside the
// content. Chunks of 64 KiB, 16 KiB and 4099 bytes make the write edges fall at different offsets
// within lines, as do random steps of up to 100000 bytes.
TEST_F(MpartFormStreamTest, LargeBinaryFilesSurviveLargeWrites) {
  std::mt19937 random(3);
  std::string content(300 * 1024, '\0');
  for (char& c : content) c = static_cast<char>(random() & 0xff);
  content.replace(70000, 4, "\r\n\r\n");
  const std::string body = Field(kBound, "dl_id", "12") + File(kBound, "a.bin", content) + Close(kBound);
  const std::vector<Stored> expected = {{"12", "a.bin", content}};

  EXPECT_EQ(Feed(kBound, body, {}).stored, expected);
  for (const std::size_t chunk : {std::size_t{64} << 10, std::size_t{16} << 10, std::size_t{4099}}) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = chunk; at < body.size(); at += chunk) cuts.push_back(at);
    EXPECT_EQ(Feed(kBound, body, cuts).stored, expected) << "chunks of " << chunk;
  }
  std::uniform_int_distribution<std::size_t> step(1, 100000);
  std::vector<std::size_t> cuts;
  for (std::size_t at = step(random); at < body.size(); at += step(random)) cuts.push_back(at);
  EXPECT_EQ(Feed(kBound, body, cuts).stored, expected) << "random chunks";
}

// Every body is fed in one write to a parser told the length is 0, and errors are swallowed so
// that failing cases still get checked. Only cases marked taken may hand over an upload, and only
// once. Handing it over removes its entry; otherwise the entries stay until the parser is
// destroyed.
TEST_F(MpartFormStreamTest, TakeUploadHandsOverExactlyOneCompletedUpload) {
  for (const BodyCase& c : BodyCases()) {
    SCOPED_TRACE(c.label);
    TdlRecords records;
    std::optional<TdlRecord> taken;
    {
      Tmpartformstream parser(c.bound, 0, records, "session");
      try {
        parser.Write(c.body);
      } catch (const std::runtime_error&) {
      }
      taken = parser.TakeUpload();
      ASSERT_EQ(taken.has_value(), c.taken);
      EXPECT_FALSE(parser.TakeUpload().has_value());
      // Once taken, the registry is empty; otherwise it still holds one entry per stored file.
      EXPECT_EQ(records.Count(), c.taken ? 0 : static_cast<std::int32_t>(c.stored.size()));
    }
    // Destroying the parser removes any entries it still had.
    EXPECT_EQ(records.Count(), 0);
    if (taken) {
      EXPECT_EQ(taken->dl_id, c.stored.at(0).dl_id);
      EXPECT_EQ(taken->filename, c.stored.at(0).filename);
      EXPECT_EQ(ReadFile(taken->tmpfilename), c.stored.at(0).content);
      // The handed-over temp file outlives the parser, and removing it here also proves it
      // existed.
      EXPECT_TRUE(std::filesystem::remove(taken->tmpfilename));
    }
  }
}

// The content is 2000 lines of 10 bytes, 20000 in all, written 7 bytes at a time. After each
// write, the test records the entry's file_sz and up_sz once the entry exists.
TEST_F(MpartFormStreamTest, ProgressFigures) {
  std::string content;
  for (int i = 0; i < 2000; ++i) content += "line " + std::to_string(i % 10) + "..\r\n";
  const std::string body = Field(kBound, "dl_id", "12") + File(kBound, "a.txt", content) + Close(kBound);
  const std::string key = TdlRecords::KeyFor("session", "12");

  TdlRecords records;
  Tmpartformstream parser(kBound, static_cast<std::int64_t>(body.size()), records, "session");
  std::vector<std::int64_t> figures;
  for (std::size_t at = 0; at < body.size(); at += 7) {
    parser.Write(std::string_view(body).substr(at, 7));
    const TdlRecord record = records.GetById(key);
    // Skips writes made before the file part has registered its entry.
    if (record.tmpfilename.empty()) continue;
    // The size is exact for the last part of a body whose length was announced.
    EXPECT_EQ(record.file_sz, static_cast<std::int64_t>(content.size()));
    figures.push_back(record.up_sz);
  }
  // The entry starts at 0; the first figures stored are negative, then they grow.
  while (!figures.empty() && figures.front() == 0) figures.erase(figures.begin());
  ASSERT_FALSE(figures.empty());
  EXPECT_LT(figures.front(), 0);
  // is_sorted checks that the figures never decrease.
  EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << ::testing::PrintToString(figures);
  // With the 37-byte kBound this is 20000 - 37 - 6 = 19957.
  EXPECT_EQ(figures.back(), static_cast<std::int64_t>(content.size() - kBound.size() - 6));
  EXPECT_EQ(parser.BytesCounted(), static_cast<std::int64_t>(body.size()));

  // Without an announced length the size is 0.
  TdlRecords unknown;
  // Length 0 means no announced length, so file_sz stays 0.
  Tmpartformstream unsized(kBound, 0, unknown, "session");
  unsized.Write(body);
  EXPECT_EQ(unknown.GetById(key).file_sz, 0);
}

// The body is cut mid-line inside the file, then given whole. In both runs, the live parser holds
// one entry and one temp file, and its destruction removes both, even for a finished body that was
// never taken.
TEST_F(MpartFormStreamTest, NothingIsLeftBehindWhenTheBodyIsAbandoned) {
  const std::string started = Field(kBound, "dl_id", "12") + FileHead(kBound, "a.txt") + "first\r\nsec";
  const std::string body = started + "ond\r\n" + Close(kBound);
  TdlRecords records;
  for (const std::size_t length : {started.size(), body.size()}) {
    {
      Tmpartformstream parser(kBound, 0, records, "session");
      parser.Write(std::string_view(body).substr(0, length));
      EXPECT_EQ(records.Count(), 1);
      EXPECT_EQ(Files().size(), 1U);
    }
    EXPECT_EQ(records.Count(), 0) << length;
    EXPECT_TRUE(Files().empty()) << length;
  }
}

TEST_F(MpartFormStreamTest, AParserErrorRefusesFurtherWritesAndCleansUp) {
  TdlRecords records;
  const std::string key = TdlRecords::KeyFor("session", "1");
  // An entry of another session under the same plain id, which the parser must leave alone.
  records.AddDlFile(TdlRecords::KeyFor("other session", "1"), "/elsewhere", "theirs", 0);
  {
    Tmpartformstream parser(kBound, 0, records, "session");
    parser.Write(Field(kBound, "dl_id", "1") + File(kBound, "a.txt", "A"));
    // A second file under dl_id 1 in the same session throws, and every later write throws too.
    EXPECT_THROW(parser.Write(File(kBound, "b.txt", "B")), std::runtime_error);
    EXPECT_THROW(parser.Write(Close(kBound)), std::runtime_error);
    EXPECT_FALSE(parser.TakeUpload().has_value());
  }
  // Only the other session's entry remains; the parser removed its own "a.txt" entry on
  // destruction.
  EXPECT_EQ(records.Count(), 1);
  EXPECT_EQ(records.GetByIndex(0).filename, "theirs");
}

TEST_F(MpartFormStreamTest, AnEntryRemovedByOthersFailsTheNextUpdate) {
  TdlRecords records;
  Tmpartformstream parser(kBound, 0, records, "session");
  parser.Write(Field(kBound, "dl_id", "12") + FileHead(kBound, "a.txt") + "first\r\n");
  ASSERT_EQ(records.Count(), 1);
  // Removes the parser's entry behind its back, so the progress update for the next line finds no
  // key and throws.
  records.Clear();
  try {
    parser.Write("second line\r\n");
    FAIL() << "the update of a vanished entry succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Upload id not found");
  }
}

// Both parsers share one registry and the id "12" and write in alternating 5-byte pieces. Their
// keys differ by session, so two entries exist and each TakeUpload returns its own file.
TEST_F(MpartFormStreamTest, TwoSessionsUploadUnderTheSameIdSideBySide) {
  TdlRecords records;
  Tmpartformstream alice(kBound, 0, records, "alice");
  Tmpartformstream bob(kBound, 0, records, "bob");
  const std::string a = Field(kBound, "dl_id", "12") + File(kBound, "a.pptx", "from alice") + Close(kBound);
  const std::string b = Field(kBound, "dl_id", "12") + File(kBound, "b.pptx", "from bob") + Close(kBound);
  for (std::size_t at = 0; at < std::max(a.size(), b.size()); at += 5) {
    if (at < a.size()) alice.Write(std::string_view(a).substr(at, 5));
    if (at < b.size()) bob.Write(std::string_view(b).substr(at, 5));
  }
  EXPECT_EQ(records.Count(), 2);
  const auto from_bob = bob.TakeUpload();
  const auto from_alice = alice.TakeUpload();
  ASSERT_TRUE(from_bob && from_alice);
  EXPECT_EQ(ReadFile(from_bob->tmpfilename), "from bob");
  EXPECT_EQ(ReadFile(from_alice->tmpfilename), "from alice");
  std::filesystem::remove(from_bob->tmpfilename);
  std::filesystem::remove(from_alice->tmpfilename);
}

// 5000 parts, each with its own dl_id, so no duplicate occurs; they are written in random chunks
// of 1 to 4096 bytes.
TEST_F(MpartFormStreamTest, ManyTinyParts) {
  std::string body;
  for (int i = 0; i < 5000; ++i) {
    body +=
        Field(kBound, "dl_id", std::to_string(i)) + File(kBound, "f" + std::to_string(i), std::to_string(i));
  }
  body += Close(kBound);
  TdlRecords records;
  {
    Tmpartformstream parser(kBound, 0, records, "session");
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> step(1, 4096);
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t n = std::min(step(random), body.size() - at);
      parser.Write(body.data() + at, n);
      at += n;
    }
    ASSERT_EQ(records.Count(), 5000);
    const TdlRecord last = records.GetById(TdlRecords::KeyFor("session", "4999"));
    EXPECT_EQ(last.filename, "f4999");
    EXPECT_EQ(ReadFile(last.tmpfilename), "4999");
    // The existing comment holds: with 5000 stored uploads, TakeUpload returns nothing.
    EXPECT_FALSE(parser.TakeUpload().has_value());  // more than one upload: none is handed over
  }
  // Destruction removes all 5000 entries.
  EXPECT_EQ(records.Count(), 0);
}

// Read always throws "not implemented". Seek returns 0 for both origins tried. A zero-length Write
// returns 0 and leaves the state at mpsNone and the byte count at 0.
TEST_F(MpartFormStreamTest, StreamOperations) {
  TdlRecords records;
  Tmpartformstream parser(kBound, 0, records, "session");
  char buffer[4];
  try {
    parser.Read(buffer, sizeof buffer);
    FAIL() << "Read succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "not implemented");
  }
  EXPECT_EQ(parser.Seek(0, SeekOrigin::kBegin), 0);
  EXPECT_EQ(parser.Seek(10, SeekOrigin::kEnd), 0);
  EXPECT_EQ(parser.Write(buffer, 0), 0U);
  EXPECT_EQ(parser.State(), TmpState::mpsNone);
  EXPECT_EQ(parser.BytesCounted(), 0);
}

// TMPDIR points to a folder that does not exist, so creating the temp file fails. That failure
// surfaces as a runtime_error from Write, with no entry left registered.
TEST_F(MpartFormStreamTest, AnUnwritableTempFolderIsAParserError) {
  ::setenv("TMPDIR", (Dir() + "/missing").c_str(), 1);
  TdlRecords records;
  Tmpartformstream parser(kBound, 0, records, "session");
  EXPECT_THROW(parser.Write(File(kBound, "a.txt", "data")), std::runtime_error);
  EXPECT_EQ(records.Count(), 0);
}

}  // namespace
}  // namespace temberlo
