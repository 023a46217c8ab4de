// Uploads through the real server: a real client (curl) and hand-built bodies, the file list, the
// latest file and deletion, names already taken, refused sessions, two uploads at once, a client that
// goes away mid-body, and the progress figures while a body arrives. The station runs with a private
// TMPDIR so that every test can check that no temporary file stays behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "remote_call.h"
#include "station_process.h"

namespace temberlo::testing {
namespace {

namespace fs = std::filesystem;

// Bytes that a careless parser would get wrong: line ends of every kind, lines that begin like a
// delimiter but are none, and binary noise. (A line holding the boundary itself ends a part, as in any
// multipart body, so content never holds it.)
std::string TrickyContent(std::size_t noise_bytes, unsigned seed) {
  const std::string near_boundary = std::string(kMultipartBoundary).substr(0, 20);
  std::string content = "\r\n--" + near_boundary + "\r\n--\r\n----\nlone LF\n\r\r\n";
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < noise_bytes; ++i) content += static_cast<char>(random() & 0xFF);
  return content + "\r\n\r";
}

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/temberlo-uptmp-XXXXXX";
    temp_dir_ = ::mkdtemp(pattern);
    station_ = std::make_unique<StationProcess>("", "secret", std::vector<std::string>{},
                                                std::vector<std::string>{"TMPDIR=" + temp_dir_});
    auto admin = LoggedIn(*station_, "admin", "secret");
    for (const char* name : {"alice", "bob"}) {
      ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", name}, {"Password", "pw"}, {"isAdmin", "false"}}), "\"Ok\"");
    }
  }
  void TearDown() override {
    station_.reset();
    fs::remove_all(temp_dir_);
  }

  std::string UserFile(const std::string& user, const std::string& name) const {
    return station_->data_dir() + "/" + user + "/" + name;
  }
  // The names in the private temporary folder, after waiting up to 5 s for it to become empty.
  std::vector<std::string> TempFilesLeft() const {
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 50; ++attempt) {
      names.clear();
      for (const auto& entry : fs::directory_iterator(temp_dir_)) names.push_back(entry.path().filename());
      if (names.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return names;
  }
  std::string Upload(HttpClient& client, const std::string& name, const std::string& content,
                     const std::string& dl_id = "1") {
    return client.PostMultipart("/upload_file", MultipartBody({{"dl_id", dl_id}}, name, content)).body;
  }

  std::string temp_dir_;
  std::unique_ptr<StationProcess> station_;
};

TEST_F(UploadTest, FilesFromCurlAndHandBuiltBodiesArriveByteForByteAndCanBeListedAndDeleted) {
  auto alice = LoggedIn(*station_, "alice", "pw");
  EXPECT_EQ(Call(*alice, "getFileList"), "[]");
  EXPECT_EQ(Call(*alice, "getLastFile"), "\"\"");

  // A real client: curl builds the body, with a boundary of its own.
  const std::string big = TrickyContent(3 << 20, 1);
  const std::string source = temp_dir_ + "/../temberlo-curl-source-" + std::to_string(::getpid());
  std::ofstream(source, std::ios::binary) << big;
  const std::string command = "curl -s -b 'TEMBERLO_SESSION=" + alice->cookies.at("TEMBERLO_SESSION") +
                              "' -F dl_id=1 -F 'file=@" + source + ";filename=talk.pptx' http://127.0.0.1:" +
                              std::to_string(station_->port()) + "/upload_file";
  std::FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char answer[256] = {};
  const std::size_t got = std::fread(answer, 1, sizeof answer - 1, out);
  ::pclose(out);
  fs::remove(source);
  EXPECT_EQ(std::string(answer, got), "Ok");
  EXPECT_TRUE(ReadFile(UserFile("alice", "talk.pptx")) == big);

  struct Case {
    std::string sent;    // the filename of the part
    std::string stored;  // the name in the user's folder
    std::string content;
  };
  const Case cases[] = {
      {.sent = "notes.odp", .stored = "notes.odp", .content = TrickyContent(1000, 2)},
      {.sent = "C:\\Users\\me\\deck.pptx", .stored = "deck.pptx", .content = "from a full Windows path"},
      {.sent = "/home/me/other.pptx", .stored = "other.pptx", .content = "from a full POSIX path"},
      {.sent = "Pr\xC3\xA4sentation \xC3\xBC.pptx", .stored = "Pr\xC3\xA4sentation \xC3\xBC.pptx", .content = "umlauts"},
      {.sent = "empty.pptx", .stored = "empty.pptx", .content = ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Upload(*alice, c.sent, c.content), "Ok") << c.sent;
    EXPECT_TRUE(fs::exists(UserFile("alice", c.stored))) << c.stored;
    EXPECT_TRUE(ReadFile(UserFile("alice", c.stored)) == c.content) << c.stored;
  }

  const auto list = nlohmann::json::parse(Call(*alice, "getFileList"));
  std::map<std::string, std::int64_t> sizes;
  for (const auto& entry : list) {
    EXPECT_FALSE(entry.at("filetime").get<std::string>().empty());
    sizes[entry.at("filename")] = entry.at("filesize");
  }
  std::map<std::string, std::int64_t> expected{{"talk.pptx", static_cast<std::int64_t>(big.size())}};
  for (const Case& c : cases) expected[c.stored] = static_cast<std::int64_t>(c.content.size());
  EXPECT_EQ(sizes, expected);
  // bob's list is his own.
  EXPECT_EQ(Call(*LoggedIn(*station_, "bob", "pw"), "getFileList"), "[]");

  // The latest file by its time, whatever the order of the folder.
  fs::last_write_time(UserFile("alice", "notes.odp"), fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(Call(*alice, "getLastFile"), "\"notes.odp\"");

  // Deleting: quoted names with blanks and doubled quotes, unquoted names split at blanks, and names
  // that must not reach outside the folder.
  // A Windows file name cannot hold a double quote: the Windows program (run through a launcher) is
  // asked to delete a name that does not exist there.
  if (ProgramLauncher().empty()) std::ofstream(UserFile("alice", "say \"hi\".pptx")) << "x";
  std::ofstream(station_->data_dir() + "/outside.pptx") << "keep";
  EXPECT_EQ(Call(*alice, "DeleteFiles", {{"files", "\"Pr\xC3\xA4sentation \xC3\xBC.pptx\",\"say \"\"hi\"\".pptx\""}}),
            "\"Ok\"");
  EXPECT_EQ(Call(*alice, "DeleteFiles", {{"files", "deck.pptx other.pptx"}}), "\"Ok\"");
  EXPECT_EQ(Call(*alice, "DeleteFiles", {{"files", "\"..\",\"../outside.pptx\",..\\outside.pptx,missing.pptx,,"}}),
            "\"Ok\"");
  EXPECT_TRUE(fs::exists(station_->data_dir() + "/outside.pptx"));
  std::set<std::string> left;
  for (const auto& entry : nlohmann::json::parse(Call(*alice, "getFileList"))) left.insert(entry.at("filename"));
  EXPECT_EQ(left, (std::set<std::string>{"talk.pptx", "notes.odp", "empty.pptx"}));
  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
}

TEST_F(UploadTest, ATakenNameKeepsTheOldFileAndARefusedSessionWritesNothing) {
  auto alice = LoggedIn(*station_, "alice", "pw");
  ASSERT_EQ(Upload(*alice, "report.pptx", "old"), "Ok");
  const std::string answer = Upload(*alice, "REPORT.pptx", "new");
  EXPECT_NE(answer.find("REPORT.pptx"), std::string::npos) << answer;
  EXPECT_NE(answer.find("already exists"), std::string::npos) << answer;
  EXPECT_EQ(ReadFile(UserFile("alice", "report.pptx")), "old");
  EXPECT_FALSE(fs::exists(UserFile("alice", "REPORT.pptx")));
  // An unusable name registers no upload: nothing is stored.
  EXPECT_EQ(Upload(*alice, "..", "dots"), "Ok");

  // A session that is not logged in: refused before any byte is written, and the connection closes.
  HttpClient stranger(station_->port());
  stranger.Get("/");
  const HttpReply refused = stranger.PostMultipart("/upload_file", MultipartBody({{"dl_id", "1"}}, "evil.pptx",
                                                                                  std::string(1 << 20, 'e')));
  EXPECT_EQ(refused.body, "not Ok");
  EXPECT_TRUE(stranger.Closed());
  // A multipart body posted elsewhere than "/upload_file" stores nothing either.
  alice->PostMultipart("/json", MultipartBody({{"dl_id", "2"}}, "elsewhere.pptx", "x"));

  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(station_->data_dir())) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), station_->data_dir()));
  }
  EXPECT_EQ(files, (std::set<std::string>{"settings.ini", "alice/report.pptx"}));
}

struct Progress {
  std::int64_t uSize = 0;
  std::int64_t fSize = 0;
};

// Waits until `poll` answers true, for up to 10 s.
template <typename Poll>
bool Eventually(Poll poll) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (poll()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(UploadTest, TwoSessionsUploadUnderTheSameIdAtOnceAndEachSeesItsOwnProgress) {
  struct Uploader {
    std::unique_ptr<HttpClient> body;   // the connection that carries the upload
    std::unique_ptr<HttpClient> query;  // the same session asking for progress meanwhile
    std::string content;
    std::string payload;
  };
  Uploader uploaders[2];
  const char* users[2] = {"alice", "bob"};
  for (int i = 0; i < 2; ++i) {
    Uploader& u = uploaders[i];
    u.body = LoggedIn(*station_, users[i], "pw");
    u.query = std::make_unique<HttpClient>(station_->port());
    u.query->cookies = u.body->cookies;
    u.content = TrickyContent((i + 1) * 300'000, 10 + i);
    u.payload = MultipartBody({{"dl_id", "upload1"}}, "same.pptx", u.content);
    // The first half only, so that both uploads are under way at once.
    ASSERT_TRUE(u.body->Send(u.body->MultipartHead("/upload_file", u.payload.size()) +
                             u.payload.substr(0, u.payload.size() / 2)));
  }
  for (Uploader& u : uploaders) {
    Progress progress;
    ASSERT_TRUE(Eventually([&] {
      const auto json = nlohmann::json::parse(Call(*u.query, "GetFileUploadProgress", {{"dl_id", "upload1"}}));
      progress = {.uSize = json.at("uSize"), .fSize = json.at("fSize")};
      return progress.uSize > 0;
    }));
    // The expected size is the announced body less what came before the file's content.
    EXPECT_GE(progress.fSize, static_cast<std::int64_t>(u.content.size()));
    EXPECT_LE(progress.fSize, static_cast<std::int64_t>(u.payload.size()));
    EXPECT_LE(progress.uSize, progress.fSize);
  }
  for (int i = 0; i < 2; ++i) {
    Uploader& u = uploaders[i];
    ASSERT_TRUE(u.body->Send(u.payload.substr(u.payload.size() / 2)));
    EXPECT_EQ(u.body->Read().body, "Ok") << users[i];
    EXPECT_TRUE(ReadFile(UserFile(users[i], "same.pptx")) == u.content) << users[i];
    EXPECT_EQ(Call(*u.query, "GetFileUploadProgress", {{"dl_id", "upload1"}}), R"({"uSize":0,"fSize":0})");
  }
  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
}

TEST_F(UploadTest, ProgressGrowsWhileASlowBodyArrives) {
  auto alice = LoggedIn(*station_, "alice", "pw");
  HttpClient query(station_->port());
  query.cookies = alice->cookies;
  const std::string content = TrickyContent(1 << 20, 3);
  const std::string payload = MultipartBody({{"dl_id", "slow"}}, "slow.pptx", content);
  ASSERT_TRUE(alice->Send(alice->MultipartHead("/upload_file", payload.size())));
  std::int64_t last = -1;
  constexpr int kPieces = 8;
  const std::size_t piece = payload.size() / kPieces + 1;
  for (int i = 0; i < kPieces - 1; ++i) {
    ASSERT_TRUE(alice->Send(payload.substr(i * piece, piece)));
    std::int64_t now = last;
    ASSERT_TRUE(Eventually([&] {
      now = nlohmann::json::parse(Call(query, "GetFileUploadProgress", {{"dl_id", "slow"}})).at("uSize");
      return now > last;
    })) << "piece " << i;
    EXPECT_LE(now, static_cast<std::int64_t>(i + 1) * static_cast<std::int64_t>(piece));
    last = now;
  }
  ASSERT_TRUE(alice->Send(payload.substr((kPieces - 1) * piece)));
  EXPECT_EQ(alice->Read().body, "Ok");
  EXPECT_TRUE(ReadFile(UserFile("alice", "slow.pptx")) == content);
}

TEST_F(UploadTest, AClientThatLeavesMidBodyLeavesNoFileBehind) {
  auto alice = LoggedIn(*station_, "alice", "pw");
  HttpClient query(station_->port());
  query.cookies = alice->cookies;
  const std::string payload = MultipartBody({{"dl_id", "gone"}}, "gone.pptx", TrickyContent(2 << 20, 4));
  {
    HttpClient leaving(station_->port());
    leaving.cookies = alice->cookies;
    ASSERT_TRUE(leaving.Send(leaving.MultipartHead("/upload_file", payload.size()) + payload.substr(0, payload.size() / 2)));
    ASSERT_TRUE(Eventually([&] {
      return nlohmann::json::parse(Call(query, "GetFileUploadProgress", {{"dl_id", "gone"}})).at("uSize") > 0;
    }));
  }  // closes the socket mid-body
  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
  EXPECT_TRUE(Eventually([&] {
    return Call(query, "GetFileUploadProgress", {{"dl_id", "gone"}}) == R"({"uSize":0,"fSize":0})";
  }));
  EXPECT_FALSE(fs::exists(UserFile("alice", "gone.pptx")));
  // The same id works again at once.
  EXPECT_EQ(Upload(*alice, "gone.pptx", "complete", "gone"), "Ok");
  EXPECT_EQ(ReadFile(UserFile("alice", "gone.pptx")), "complete");
}

}  // namespace
}  // namespace temberlo::testing
