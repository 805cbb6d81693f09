#pragma once
// Monospaced text of a receipt: UTF-8 read as code points, each one column wide except East
// Asian wide and fullwidth characters, which take two.
#include <string>
#include <string_view>
#include <vector>

namespace pos::receipt::text {

// The code points of `s`; a malformed byte becomes U+FFFD and a control character (line breaks
// and tabs included) a space, so no input can break a line or move the print head.
std::u32string Decode(std::string_view s);
void Append(std::string& out, char32_t cp);
std::string Encode(std::u32string_view cps);
// `s` decoded and encoded again: the text every receipt line is made of.
std::string Clean(std::string_view s);

int Width(char32_t cp);
int Width(std::string_view s);

// `s` broken into lines of at most `width` columns: at spaces where it can, inside a word too
// long for a line otherwise. Runs of spaces collapse; empty text gives no lines.
std::vector<std::string> Wrap(std::string_view s, int width);

}  // namespace pos::receipt::text
