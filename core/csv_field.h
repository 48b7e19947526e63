// One field of the program's CSV texts: the saved values, the value log and the command line's CSV.
#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The separator of every CSV text the program writes.
inline constexpr char16_t kCsvSeparator = u';';

// A field as it goes into a line. A number, or a ", "-separated list of numbers as the value
// columns show them ("-1.500", "1, -2, 3"), stays as it is. A text stays as it is too unless
// it holds the separator, a double quote, a carriage return or a line feed (then it is enclosed
// in double quotes, each quote inside doubled, so it stays one field of one line), or it
// begins with '=', '+', '-', '@', a tab or a carriage return, which a spreadsheet would take
// for a formula: then it is enclosed in double quotes with a single quote put before its first
// character ("'=1+2"), and a spreadsheet shows it as the text it is.
std::u16string CsvField(std::u16string_view text);
// The same for a UTF-8 text.
std::string CsvFieldUtf8(std::string_view text);

}  // namespace quillmar
