// The plain records that cross the remote-call boundary. Field names and order are those of the JSON
// answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace temberlo {

struct TUserRec {
  std::string UserName;
  std::string UserPass;  // the stored form; never answered
  bool UserIsAdmin = false;
};

struct TPresRecord {
  std::string PresName = "none";
  std::string CurrUser;
  std::int32_t SlideCount = 0;
  std::int32_t CurrSlide = -1;
  std::int32_t CurrClick = 0;
  std::int32_t ClickCount = 0;
};

struct TSettsRec {
  bool AllowWinAuth = false;
  std::int32_t ServerPort = 8081;
};

struct TFileRec {
  std::string filename;
  std::int64_t filesize = 0;
  std::string filetime;
};

struct TFileUploadProgressRec {
  std::int64_t uSize = 0;
  std::int64_t fSize = 0;
};

using Tca = std::vector<std::int32_t>;
using Tfra = std::vector<TFileRec>;
using Tulist = std::vector<TUserRec>;

}  // namespace temberlo
