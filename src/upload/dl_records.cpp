/*
 * Keeps the uploads in progress in a std::map under one recursive mutex, and every method holds
 * that mutex for its whole body, so each call acts on the table as a single step. Records are
 * copied in and out by value, while Take moves one out and erases it. Keys come from KeyFor, and
 * DlIdOfKey reads the plain id back out of a key. Lock lets a caller keep the table still across
 * several calls.
 */
#include "upload/dl_records.h"

#include <charconv>
#include <iterator>
#include <stdexcept>

namespace temberlo {

namespace {

// Keys are "<length of the session id>:<session id><dl_id>", which no two pairs share.
std::string DlIdOfKey(const std::string& key) {
  std::size_t length = 0;
  const char* first = key.data();
  const char* last = key.data() + key.size();
  // Example: "3:abcxyz" parses 3, and `end` stops at ':', so prefix is 2 and the result is "xyz".
  // A key without leading digits, without the colon, or with a length longer than the rest is
  // returned whole.
  const auto [end, error] = std::from_chars(first, last, length);
  if (error != std::errc() || end == last || *end != ':') return key;
  const auto prefix = static_cast<std::size_t>(end - first) + 1;
  // Compared by subtraction so that a huge parsed length cannot overflow prefix + length. Prefix
  // never exceeds key.size(), because `end` stops short of `last`.
  if (length > key.size() - prefix) return key;
  return key.substr(prefix + length);
}

}  // namespace

std::string TdlRecords::KeyFor(const std::string& session_id, const std::string& dl_id) {
  // The length prefix keeps pairs apart: ("a","bc") gives "1:abc" and ("ab","c") gives "2:abc".
  std::string key = std::to_string(session_id.size());
  key += ':';
  key += session_id;
  key += dl_id;
  return key;
}

void TdlRecords::AddDlFile(const std::string& key, const std::string& atmp_fnm, const std::string& afilename,
                           std::int64_t afile_sz) {
  std::lock_guard guard(FLock);
  TdlRecord record{.tmpfilename = atmp_fnm,
                   .filename = afilename,
                   .dl_id = DlIdOfKey(key),
                   .file_sz = afile_sz,
                   .up_sz = 0};
  // try_emplace stores nothing when the key exists, so the earlier entry keeps its file and
  // progress.
  if (!FRecs.try_emplace(key, std::move(record)).second) throw std::runtime_error("Duplicate upload id");
}

void TdlRecords::UdpateFlFile(const std::string& key, std::int64_t dl_size) {
  std::lock_guard guard(FLock);
  auto it = FRecs.find(key);
  if (it == FRecs.end()) throw std::runtime_error("Upload id not found");
  // Any value is stored as given; there is no check against file_sz or earlier values.
  it->second.up_sz = dl_size;
}

TdlRecord TdlRecords::GetById(const std::string& key) const {
  std::lock_guard guard(FLock);
  auto it = FRecs.find(key);
  if (it != FRecs.end()) return it->second;
  TdlRecord missing;
  missing.dl_id = DlIdOfKey(key);
  return missing;
}

TdlRecord TdlRecords::GetByIndex(std::int32_t aidx) const {
  std::lock_guard guard(FLock);
  if (aidx < 0 || static_cast<std::size_t>(aidx) >= FRecs.size()) return TdlRecord{};
  // std::next walks the map from its start, so this takes time linear in aidx. Adding or removing
  // an entry shifts the indices of the entries after it.
  return std::next(FRecs.begin(), aidx)->second;
}

std::int32_t TdlRecords::Count() const {
  std::lock_guard guard(FLock);
  return static_cast<std::int32_t>(FRecs.size());
}

void TdlRecords::Clear() {
  std::lock_guard guard(FLock);
  FRecs.clear();
}

std::optional<TdlRecord> TdlRecords::Take(const std::string& key, std::string_view tmpfilename) {
  std::lock_guard guard(FLock);
  auto it = FRecs.find(key);
  // An empty tmpfilename matches whatever file the entry holds.
  if (it == FRecs.end() || (!tmpfilename.empty() && it->second.tmpfilename != tmpfilename)) {
    return std::nullopt;
  }
  // Moved out before erase, which would otherwise destroy the record.
  TdlRecord record = std::move(it->second);
  FRecs.erase(it);
  return record;
}

bool TdlRecords::Remove(const std::string& key, std::string_view tmpfilename) {
  return Take(key, tmpfilename).has_value();
}

// Because the mutex is recursive, the holder may still call the other methods, which lock it
// again.
std::unique_lock<std::recursive_mutex> TdlRecords::Lock() const { return std::unique_lock(FLock); }

}  // namespace temberlo
