// Splitting a comma list of names, as the file manager page sends it: names in double quotes (a
// doubled quote inside stands for one), separated by commas; unquoted names also end at a blank.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace temberlo {

// Rules: blanks and control characters (codes 1 to 32) before an item are skipped. An item that begins
// with '"' runs to the next '"' that is not doubled (or to the end of the text); other items run up to
// the next ',' or character of code 32 or less. After an item, blanks are skipped and one ',' is passed
// over with the blanks behind it; two commas in a row give an empty item, and a comma at the very end a
// last, empty item. The text ends at its first NUL character.
std::vector<std::string> SplitCommaList(std::string_view text);

}  // namespace temberlo
