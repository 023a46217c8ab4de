/*
 * Turns the type and subtype numbers of a fixed file-information block into the text that names
 * the file's function.
 */
#include "shell/version_info.h"

#include <cstdio>

namespace temberlo {

std::string FileFunction(std::uint32_t file_type, std::uint32_t file_subtype) {
  static const char* const kDrivers[] = {"Unknown Driver",  "Printer Driver", "Keyboard Driver",
                                         "Language Driver", "Display Driver", "Mouse Driver",
                                         "Network Driver",  "System Driver",  "InstallableDriver",
                                         "Sound Driver",    "Communications Driver"};
  static const char* const kFonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
  switch (file_type) {
    case 0: return "Unknown";
    case 1: return "Application";
    case 2: return "DLL";
    // Subtypes past the end of a table give an empty string instead of being read outside it: the
    // eleven driver names cover subtypes 0 to 10.
    case 3: return file_subtype <= 10 ? kDrivers[file_subtype] : "";
    case 4: return file_subtype <= 3 ? kFonts[file_subtype] : "";
    case 5: {
      char hex[9];
      // Eight uppercase hex digits and the terminator fill the nine bytes: subtype 255 gives
      // "000000FF".
      std::snprintf(hex, sizeof hex, "%08X", file_subtype);
      return std::string("Virtual Defice Identifier = ") + hex;
    }
    case 7: return "Static-link Library";
    default: return "";
  }
}

}  // namespace temberlo
