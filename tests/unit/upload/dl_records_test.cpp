/*
 * Unit tests for TdlRecords, a table of upload entries stored under keys built by KeyFor from a
 * session and a plain id. The tests check that keys keep different session and id pairs apart
 * while each entry still reports its plain id. They check that a duplicate add or an update of a
 * missing key throws and leaves the table as it was. They check that GetByIndex and GetById return
 * default values when nothing matches, and that Take and Remove act only for the entry's owner.
 * The last test checks that Lock lets its own thread in while blocking other threads.
 */
#include "upload/dl_records.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

namespace temberlo {
namespace {

// Compares all five fields one by one, so a record matches only when names, id and both sizes are
// equal.
bool SameRecord(const TdlRecord& a, const TdlRecord& b) {
  return a.tmpfilename == b.tmpfilename && a.filename == b.filename && a.dl_id == b.dl_id &&
         a.file_sz == b.file_sz && a.up_sz == b.up_sz;
}

TEST(TdlRecordsTest, KeysSeparateSessionsAndKeepThePlainId) {
  // Each pair would collide if session and id were simply joined: "a"+"bc" and "ab"+"c" both give
  // "abc", and ""+"1:x" and "1:x"+"" both give "1:x". The last pair differs only in letter case.
  const struct {
    std::string session_a, id_a, session_b, id_b;
  } pairs[] = {
      {.session_a = "s1", .id_a = "12", .session_b = "s2", .id_b = "12"},
      {.session_a = "a", .id_a = "bc", .session_b = "ab", .id_b = "c"},
      {.session_a = "", .id_a = "1:x", .session_b = "1:x", .id_b = ""},
      {.session_a = "s", .id_a = "Id", .session_b = "s", .id_b = "id"},
  };
  for (const auto& pair : pairs) {
    EXPECT_NE(TdlRecords::KeyFor(pair.session_a, pair.id_a), TdlRecords::KeyFor(pair.session_b, pair.id_b));
  }
  TdlRecords records;
  const std::string key = TdlRecords::KeyFor("session", "12");
  records.AddDlFile(key, "/tmp/uploadA", "talk.pptx", 100);
  const TdlRecord expected{
      .tmpfilename = "/tmp/uploadA", .filename = "talk.pptx", .dl_id = "12", .file_sz = 100, .up_sz = 0};
  // The entry reports the plain id "12", not the key it is stored under, and up_sz starts at 0.
  EXPECT_TRUE(SameRecord(records.GetById(key), expected));
  // An unknown key still tells its plain id, with empty names and sizes 0.
  const TdlRecord unknown = records.GetById(TdlRecords::KeyFor("other", "7"));
  EXPECT_TRUE(SameRecord(
      unknown, TdlRecord{.tmpfilename = "", .filename = "", .dl_id = "7", .file_sz = 0, .up_sz = 0}));
}

TEST(TdlRecordsTest, DuplicateAddFailsAndKeepsTheFirstEntry) {
  TdlRecords records;
  const std::string key = TdlRecords::KeyFor("s", "12");
  records.AddDlFile(key, "/tmp/first", "a.pptx", 10);
  // up_sz is stored as given, even when negative; the check below expects -4 to still be there
  // after the failed add.
  records.UdpateFlFile(key, -4);
  try {
    records.AddDlFile(key, "/tmp/second", "b.pptx", 20);
    FAIL() << "a duplicate id was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Duplicate upload id");
  }
  // The failed add leaves one entry, which still holds the first file's names and sizes.
  EXPECT_EQ(records.Count(), 1);
  EXPECT_TRUE(SameRecord(
      records.GetById(key),
      TdlRecord{
          .tmpfilename = "/tmp/first", .filename = "a.pptx", .dl_id = "12", .file_sz = 10, .up_sz = -4}));
  // Letter case matters: this is another entry.
  records.AddDlFile(TdlRecords::KeyFor("s", "ID"), "/tmp/x", "x", 0);
  // Keys from "ID" and "id" differ, so this is a third entry rather than a duplicate.
  records.AddDlFile(TdlRecords::KeyFor("s", "id"), "/tmp/y", "y", 0);
  EXPECT_EQ(records.Count(), 3);
}

TEST(TdlRecordsTest, UpdateOfAMissingIdFailsWithoutCreatingOne) {
  TdlRecords records;
  const std::string key = TdlRecords::KeyFor("s", "12");
  records.AddDlFile(key, "/tmp/f", "f", 0);
  // Clear empties the table, so the update below targets a key that is gone.
  records.Clear();
  try {
    records.UdpateFlFile(key, 5);
    FAIL() << "an update of a missing id succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Upload id not found");
  }
  // The failed update throws before it inserts anything.
  EXPECT_EQ(records.Count(), 0);
}

TEST(TdlRecordsTest, GetByIndexInsideAndOutsideTheTable) {
  TdlRecords records;
  // On an empty table, index 0 is already out of range and yields a default-constructed record.
  EXPECT_TRUE(SameRecord(records.GetByIndex(0), TdlRecord{}));
  records.AddDlFile(TdlRecords::KeyFor("s", "12"), "/tmp/f", "f.pptx", 3);
  EXPECT_EQ(records.GetByIndex(0).filename, "f.pptx");
  // The checks cover a negative index, one past the last entry and a far index; all yield the
  // default record.
  for (const std::int32_t outside : {-1, 1, 1000}) {
    EXPECT_TRUE(SameRecord(records.GetByIndex(outside), TdlRecord{})) << outside;
  }
}

TEST(TdlRecordsTest, TakeAndRemoveOnlyTheOwnersEntry) {
  TdlRecords records;
  const std::string key = TdlRecords::KeyFor("s", "12");
  records.AddDlFile(key, "/tmp/mine", "f", 0);
  // When a temp file name is passed, Take and Remove act only if it equals the entry's
  // tmpfilename; on a mismatch the entry stays.
  EXPECT_FALSE(records.Take(key, "/tmp/someone-else").has_value());
  EXPECT_FALSE(records.Remove(key, "/tmp/someone-else"));
  EXPECT_EQ(records.Count(), 1);
  const auto taken = records.Take(key, "/tmp/mine");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->tmpfilename, "/tmp/mine");
  EXPECT_EQ(records.Count(), 0);
  // After the entry was taken, its key is gone, so Take without a file name finds nothing.
  EXPECT_FALSE(records.Take(key).has_value());
  records.AddDlFile(key, "/tmp/again", "f", 0);
  // Without a file name, Remove deletes the entry whatever its temp file is. The second call
  // returns false because nothing is left.
  EXPECT_TRUE(records.Remove(key));
  EXPECT_FALSE(records.Remove(key));
}

TEST(TdlRecordsTest, LockIsReentrantAndExcludesOtherThreads) {
  TdlRecords records;
  std::future<std::int32_t> other;
  {
    // The returned hold keeps the table locked until the end of this block. AddDlFile on the same
    // thread still gets in, so the lock is reentrant.
    auto hold = records.Lock();
    records.AddDlFile(TdlRecords::KeyFor("s", "12"), "/tmp/f", "f", 0);  // same thread: no deadlock
    other = std::async(std::launch::async, [&records] {
      records.AddDlFile(TdlRecords::KeyFor("t", "12"), "/tmp/g", "g", 0);
      return records.Count();
    });
    // After 50 ms the other thread is still blocked in AddDlFile, so the lock excludes it.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(records.Count(), 1);
    // Clearing before the hold is released means the blocked thread then adds to an empty table,
    // so its Count is 1.
    records.Clear();
  }
  // get waits for the other thread, which can run only after the hold is released at the end of
  // the block.
  EXPECT_EQ(other.get(), 1);
}

}  // namespace
}  // namespace temberlo
