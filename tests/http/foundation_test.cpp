// The station as a whole process: start-up, address lines, assets, cookies, bad clients and the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <ctime>
#include <thread>

#include "station_process.h"

namespace temberlo::testing {
namespace {

TEST(FoundationTest, AssetsCarryTheProgramsTimeAndAnswer304WhenUnchanged) {
  StationProcess station;
  HttpClient client(station.port());
  const HttpReply css = client.Get("/jquery.js");
  ASSERT_EQ(css.status, 200);
  EXPECT_EQ(css.Header("Content-Type"), "application/x-javascript");
  EXPECT_EQ(css.Header("Cache-Control"), "public");
  EXPECT_FALSE(css.Header("Last-Modified").empty());
  // Date and Last-Modified must be the same text, so an asset reply carries one time in both
  // headers.
  EXPECT_EQ(css.Header("Date"), css.Header("Last-Modified"));
  EXPECT_NE(css.body.find("jQuery"), std::string::npos);

  const std::string stamp = css.Header("Last-Modified");
  // Sending back the exact Last-Modified text is the usual revalidation, answered with 304.
  EXPECT_EQ(client.Get("/jquery.js", {{"If-Modified-Since", stamp}}).status, 304);
  // A stamp later than the asset's time also counts as unchanged, so the comparison is not a test
  // for equality.
  EXPECT_EQ(client.Get("/jquery.js", {{"If-Modified-Since", "Sat, 01 Jan 2050 00:00:00 GMT"}}).status, 304);
  // A stamp earlier than the asset's time, and text that does not parse as a date, both get the
  // full answer.
  EXPECT_EQ(client.Get("/jquery.js", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}).status, 200);
  EXPECT_EQ(client.Get("/jquery.js", {{"If-Modified-Since", "garbage"}}).status, 200);
}

TEST(FoundationTest, PathsCompareExactlyAndTheQueryAndMethodDoNotMatter) {
  StationProcess station;
  HttpClient client(station.port());
  // The query string is ignored when matching, and a POST to an asset is served like a GET.
  EXPECT_EQ(client.Get("/jquery.js?v=3").status, 200);
  EXPECT_EQ(client.Post("/jquery.js", "a=b").status, 200);
  // Matching is literal and case-sensitive, and a leading ".." is not resolved to a file outside
  // the assets.
  EXPECT_EQ(client.Get("/JQuery.js").status, 404);
  EXPECT_EQ(client.Get("/img/unknown.png").status, 404);
  EXPECT_EQ(client.Get("/../settings.ini").status, 404);
  // HEAD goes out through Send and Read(true), because Read(true) takes no body whatever
  // Content-Length says.
  client.Send("HEAD /jquery.js HTTP/1.1\r\nHost: x\r\n\r\n");
  const HttpReply head = client.Read(/*head=*/true);
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // Body bytes sent after the HEAD reply would stay in the client's pending buffer and be parsed
  // as the next status line, so a clean 200 here shows none were sent.
  EXPECT_EQ(client.Get("/jquery.js").status, 200);  // the connection is still in step
}

TEST(FoundationTest, AddressLinesNameThePortActuallyBound) {
  StationProcess station;
  ASSERT_FALSE(station.address_lines().empty());
  // The station's settings ask for port 0, so the port is learned from this line, and the
  // localhost line must come first.
  EXPECT_EQ(station.address_lines()[0], "http://localhost:" + std::to_string(station.port()));
  for (const auto& line : station.address_lines()) {
    EXPECT_EQ(line.substr(line.rfind(':')), ":" + std::to_string(station.port())) << line;
  }
}

TEST(FoundationTest, SessionCookieIsHttpOnlyAndKeptAcrossRequests) {
  StationProcess station;
  HttpClient client(station.port());
  // A request that stores nothing in its session leaves no session behind.
  EXPECT_TRUE(client.Get("/jquery.js").Headers("Set-Cookie").empty());
  const HttpReply first = client.Get("/");  // the page stores the language in the session
  std::string cookie;
  for (const auto& value : first.Headers("Set-Cookie")) {
    // rfind(prefix, 0) == 0 is a starts-with test; if several values match, the last one is kept.
    if (value.rfind("TEMBERLO_SESSION=", 0) == 0) cookie = value;
  }
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos);
  EXPECT_NE(cookie.find("Path=/"), std::string::npos);
  // Remember stored the cookie from the first reply and Get sends it back, so the second page must
  // not start a new session.
  for (const auto& value : client.Get("/").Headers("Set-Cookie")) {
    EXPECT_NE(value.rfind("TEMBERLO_SESSION=", 0), 0u) << "the same session goes on";
  }
}

TEST(FoundationTest, BadClientsNeitherCrashTheServerNorBlockOthers) {
  StationProcess station;
  // silent and partial keep their connections open to the end of the test, so every later request
  // is served while two connections hang.
  HttpClient silent(station.port());  // connects and sends nothing
  HttpClient partial(station.port());
  partial.Send("GET /jquery.js HTTP/1.1\r\nHost: x\r\n");  // stops mid-header
  {
    HttpClient huge(station.port());
    // A single 64 KiB header is refused with a 431 reply; Raw would throw if the server closed the
    // connection without answering.
    const HttpReply reply = huge.Raw("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n");
    EXPECT_EQ(reply.status, 431);
  }
  {
    HttpClient garbage(station.port());
    // Control bytes where the method belongs give 400.
    EXPECT_EQ(garbage.Raw("\x01\x02 nonsense\r\n\r\n").status, 400);
  }
  {
    HttpClient escapes(station.port());
    // Malformed percent escapes in the path and the query still end in a plain 404.
    EXPECT_EQ(escapes.Get("/%zz%4?x=%%%").status, 404);
  }
  {
    HttpClient leaving(station.port());
    // Content-Length promises 1000 bytes, but only 7 follow before the client is destroyed and its
    // socket closed.
    leaving.Send("POST /json HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 1000\r\n\r\nfunc=Ne");
  }  // disconnects mid-body
  HttpClient other(station.port());
  EXPECT_EQ(other.Get("/jquery.js").status, 200);
  // Stop sends StopSignal, and exit code 0 is expected even while silent and partial are still
  // connected.
  EXPECT_EQ(station.Stop(), 0);
}

TEST(FoundationTest, APortNumberAbove16BitsKeepsItsLowBits) {
  // 70000 & 0xFFFF = 4464.
  char pattern[] = "/tmp/temberlo-port-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  std::FILE* ini = std::fopen((dir + "/settings.ini").c_str(), "w");
  std::fputs("[General]\nServerPort=70000\n", ini);
  std::fclose(ini);
  // The program runs in the shell's background for StartupPause seconds, is then signalled and
  // waited for, so the pipe from popen ends only when the program is gone.
  const std::string command = "TEMBERLO_ADMIN_PASSWORD=x " + ProgramCommand() +
                              " --headless --presenter simulated --data-dir " + dir + " & pid=$!; sleep " + StartupPause() + "; kill -" + std::to_string(StopSignal()) + " $pid; wait $pid";
  std::FILE* out = ::popen(command.c_str(), "r");
  char line[256] = {};
  // Only the first stdout line is read, and it must be the localhost address line with the masked
  // port.
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  ::pclose(out);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(std::string(line), "http://localhost:4464\n");
}

TEST(FoundationTest, ATakenPortIsReportedAndTheProgramKeepsRunning) {
  StationProcess first;
  char pattern[] = "/tmp/temberlo-taken-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  std::FILE* ini = std::fopen((dir + "/settings.ini").c_str(), "w");
  // The second program is told to use the port the first one already holds.
  std::fprintf(ini, "[General]\nServerPort=%d\n", first.port());
  std::fclose(ini);
  // Redirections apply left to right: stderr goes to the pipe, then stdout to /dev/null. kill -0
  // sends no signal and succeeds only while the process lives, so RUNNING shows the program
  // outlived the failed bind. EXIT=$? reports the exit code that wait collected.
  const std::string command = "TEMBERLO_ADMIN_PASSWORD=x " + ProgramCommand() +
                              " --headless --presenter simulated --data-dir " + dir +
                              " 2>&1 >/dev/null & pid=$!; sleep " + StartupPause() + "; kill -0 $pid && echo RUNNING; kill -" + std::to_string(StopSignal()) +
                              " $pid; wait $pid;"
                              " echo EXIT=$?";
  std::FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  ::pclose(out);
  std::filesystem::remove_all(dir);
  // The error output must name the taken port.
  EXPECT_NE(text.find(std::to_string(first.port())), std::string::npos) << text;
  EXPECT_NE(text.find("RUNNING"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT=0"), std::string::npos) << text;
}

TEST(FoundationTest, AFirstStartMakesItsDataFolderAndABackendThatIsMissingIsReported) {
  char pattern[] = "/tmp/temberlo-first-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  // This folder is two levels below a new temporary one, does not exist yet and has a space in its
  // name, hence the single quotes in the command.
  const std::string dir = root + "/Brevold Software/Temberlo";
  const std::string command = "TEMBERLO_ADMIN_PASSWORD=x " + ProgramCommand() +
                              " --headless --presenter simulated --data-dir '" + dir + "' & pid=$!; sleep " +
                              StartupPause() + "; kill -" + std::to_string(StopSignal()) +
                              " $pid; wait $pid; echo EXIT=$?";
  std::FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  ::pclose(out);
  // Without a settings.ini the program uses this port, and it must write settings.ini into the
  // folder it created.
  EXPECT_NE(text.find("http://localhost:8081"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIT=0"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(dir + "/settings.ini"));

  // A backend this build does not have: the Windows one here, LibreOffice's in the Windows build.
  const std::string missing = ProgramLauncher().empty() ? "powerpoint" : "impress";
  // No pause or signal is needed here, because the program must end by itself with exit code 1.
  out = ::popen((ProgramCommand() + " --headless --presenter " + missing + " --data-dir '" + dir + "' 2>&1; echo EXIT=$?")
                    .c_str(),
                "r");
  text.clear();
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  ::pclose(out);
  std::filesystem::remove_all(root);
  EXPECT_NE(text.find("EXIT=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("has no"), std::string::npos) << text;
}

TEST(FoundationTest, VersionAndHelp) {
  // WEXITSTATUS takes the exit code from the wait status that pclose returns.
  std::FILE* out = ::popen((ProgramCommand() + " --version").c_str(), "r");
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  EXPECT_EQ(WEXITSTATUS(::pclose(out)), 0);
  EXPECT_EQ(std::string(line), "1.0.1.96\n");
  // 2>&1 sends the usage error into the pipe, and an unknown option must end with exit code 2.
  out = ::popen((ProgramCommand() + " --bogus 2>&1").c_str(), "r");
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  EXPECT_EQ(WEXITSTATUS(::pclose(out)), 2);
  EXPECT_NE(text.find("Unknown option '--bogus'"), std::string::npos) << text;
}

}  // namespace
}  // namespace temberlo::testing
