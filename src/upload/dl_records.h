// The table of uploads in progress. A multipart parser adds an entry when a file part begins and keeps
// its progress current; the progress query reads it; the request that carried the upload takes it.
//
// Entries are keyed by KeyFor(session id, "dl_id"), so browsers that send the same "dl_id" upload side
// by side; a record's dl_id field is the plain id. One instance lives for the whole program; start-up
// creates it and hands it out by reference.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace temberlo {

// One upload, copied in and out of the table.
struct TdlRecord {
  std::string tmpfilename;   // full path of the temporary file receiving the upload
  std::string filename;      // the client's file name, last path component only, checked
  std::string dl_id;         // the upload id as the form sent it
  std::int64_t file_sz = 0;  // expected size in bytes; 0 when unknown
  std::int64_t up_sz = 0;    // progress figure as the parser last stored it; may be negative early on
};

class TdlRecords {
 public:
  TdlRecords() = default;
  TdlRecords(const TdlRecords&) = delete;
  TdlRecords& operator=(const TdlRecords&) = delete;

  // The key of the upload `dl_id` of the session `session_id`. Distinct pairs give distinct keys.
  static std::string KeyFor(const std::string& session_id, const std::string& dl_id);

  // Adds an entry with up_sz 0; its dl_id is the id that `key` was made from. Throws
  // std::runtime_error("Duplicate upload id") when the key is present; that entry stays unchanged.
  void AddDlFile(const std::string& key, const std::string& atmp_fnm, const std::string& afilename,
                 std::int64_t afile_sz);

  // Sets the progress figure of an entry. Throws std::runtime_error("Upload id not found") when the
  // key is not present; no entry is created.
  void UdpateFlFile(const std::string& key, std::int64_t dl_size);

  // A copy of the entry; for a missing key a record with only dl_id set.
  TdlRecord GetById(const std::string& key) const;

  // A copy of the entry at `aidx` in key order; outside 0..Count()-1 an empty record.
  TdlRecord GetByIndex(std::int32_t aidx) const;

  std::int32_t Count() const;
  void Clear();

  // Removes and returns one entry. With a non-empty `tmpfilename`, only an entry for that file counts,
  // so an owner never takes or removes an entry that someone else registered under the same key.
  std::optional<TdlRecord> Take(const std::string& key, std::string_view tmpfilename = {});
  // Removes one entry, under the same rule as Take. Reports whether one was removed.
  bool Remove(const std::string& key, std::string_view tmpfilename = {});

  // Holds the table's lock for a sequence of calls (the lock is re-entrant).
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const;

 private:
  mutable std::recursive_mutex FLock;      // guards FRecs
  std::map<std::string, TdlRecord> FRecs;  // keyed by KeyFor(...), compared exactly
};

}  // namespace temberlo
