/*
 * Tests the shell helpers: the list of addresses the window shows, command-line parsing, and
 * reading and naming file version information.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data_folder.h"
#include "shell/address_lines.h"
#include "shell/command_line.h"
#include "shell/version_info.h"

namespace temberlo {
namespace {

TEST(AddressLinesTest, PortSuffixAndOrder) {
  using Lines = std::vector<std::string>;
  // Port 80 is left out of the URLs and any other port is appended. localhost comes first,
  // followed by the resolver's addresses in their order.
  EXPECT_EQ(AddressLines(80, {"192.168.1.5"}), (Lines{"http://localhost", "http://192.168.1.5"}));
  EXPECT_EQ(AddressLines(8080, {"10.0.0.2", "192.168.1.5"}),
            (Lines{"http://localhost:8080", "http://10.0.0.2:8080", "http://192.168.1.5:8080"}));
  // A loopback address from the resolver is listed, not filtered out.
  EXPECT_EQ(AddressLines(8081, {"127.0.1.1"}), (Lines{"http://localhost:8081", "http://127.0.1.1:8081"}));
}

TEST(AddressLinesTest, AResolverFailureLeavesTheLocalhostLineAndTheMessage) {
  std::string error;
  // On a resolver exception, FillLinks keeps the localhost line and places the exception message
  // in error.
  const auto lines = FillLinks(8081, error, []() -> std::vector<std::string> {
    throw std::runtime_error("Host not found");
  });
  EXPECT_EQ(lines, std::vector<std::string>{"http://localhost:8081"});
  EXPECT_EQ(error, "Host not found");
}

TEST(CommandLineTest, OptionsAndErrors) {
  std::string error;
  // Both the "--option value" and "--option=value" forms are accepted.
  auto line = ParseCommandLine({"--data-dir", "/tmp/x", "--presenter=simulated", "--headless"}, error);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->data_dir, "/tmp/x");
  EXPECT_EQ(line->presenter, "simulated");
  EXPECT_TRUE(line->headless);
  // An unknown presenter is refused with a message that names it.
  EXPECT_FALSE(ParseCommandLine({"--presenter", "beamer"}, error));
  EXPECT_NE(error.find("beamer"), std::string::npos);
  // A missing option value and an unknown option are refused in the same way.
  EXPECT_FALSE(ParseCommandLine({"--data-dir"}, error));
  EXPECT_FALSE(ParseCommandLine({"--frobnicate"}, error));
}

TEST(VersionInfoTest, FileFunctionTable) {
  struct Case {
    std::uint32_t type, subtype;
    const char* text;
  } cases[] = {
      {0, 9, "Unknown"},        {1, 0, "Application"},          {2, 3, "DLL"},
      {3, 0, "Unknown Driver"}, {3, 8, "InstallableDriver"},    {3, 10, "Communications Driver"},
      {3, 11, ""},              {4, 3, "Truetype Font"},        {4, 4, ""},
      {5, 0x1A2B, "Virtual Defice Identifier = 00001A2B"},      {6, 1, ""},
      {7, 5, "Static-link Library"},                            {8, 0, ""},
  };
  // Combinations that have no text give an empty string. Type 5 prints the subtype as eight
  // hexadecimal digits, so 0x1A2B becomes 00001A2B.
  for (const auto& c : cases) EXPECT_EQ(FileFunction(c.type, c.subtype), c.text) << c.type << "/" << c.subtype;
}

TEST(VersionInfoTest, NeverFailsAndFillsOnlyWhatItCanRead) {
  TFileVersionInfo info;
  info.FileVersion = "stale";
  ReadVersionInfo("/no/such/file", info);
  // An unreadable file clears the earlier "stale" value instead of keeping it.
  EXPECT_EQ(info.FileVersion, "");
  EXPECT_EQ(info.FileType, "");
  // Another executable carries no version block on this system.
  ReadVersionInfo("/bin/sh", info);
  EXPECT_EQ(info.FileVersion, "");
  EXPECT_FALSE(info.PreRelease);
}

}  // namespace
}  // namespace temberlo
