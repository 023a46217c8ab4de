// Remote calls through "/json" for the HTTP tests: a call by name with its fields, answered as the raw
// body, plus the show status and the account list read from their JSON answers.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "station_process.h"

namespace temberlo::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string FormBody(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return body;
}

// Posts func=`func` and the fields to "/json"; answers the body, which must come with status 200.
inline std::string Call(HttpClient& client, const std::string& func, const Fields& fields = {}) {
  Fields all{{"func", func}};
  all.insert(all.end(), fields.begin(), fields.end());
  const HttpReply reply = client.Post("/json", FormBody(all));
  EXPECT_EQ(reply.status, 200) << func;
  return reply.body;
}

// The show status as the status operations answer it.
struct ShowStatus {
  std::string PresName;
  std::string CurrUser;
  int SlideCount = 0;
  int CurrSlide = 0;
  int CurrClick = 0;
  int ClickCount = 0;
  bool operator==(const ShowStatus&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShowStatus& s) {
  return out << "{" << s.PresName << ", owner '" << s.CurrUser << "', slide " << s.CurrSlide << "/" << s.SlideCount
             << ", click " << s.CurrClick << "/" << s.ClickCount << "}";
}

// Parses a status answer; a failure text gives PresName "<failure: text>".
inline ShowStatus ParseStatus(const std::string& body) {
  const auto json = nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    ShowStatus failure;
    failure.PresName = "<failure: " + body + ">";
    return failure;
  }
  return ShowStatus{.PresName = json.value("PresName", ""),
                    .CurrUser = json.value("CurrUser", ""),
                    .SlideCount = json.value("SlideCount", -100),
                    .CurrSlide = json.value("CurrSlide", -100),
                    .CurrClick = json.value("CurrClick", -100),
                    .ClickCount = json.value("ClickCount", -100)};
}

inline ShowStatus Status(HttpClient& client, const std::string& func = "GetCurrPresRecEx", const Fields& fields = {}) {
  return ParseStatus(Call(client, func, fields));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A client of its own, logged in as `user`.
inline std::unique_ptr<HttpClient> LoggedIn(const StationProcess& station, const std::string& user,
                                            const std::string& password) {
  auto client = std::make_unique<HttpClient>(station.port());
  StationProcess::LogIn(*client, user, password);
  return client;
}

}  // namespace temberlo::testing
