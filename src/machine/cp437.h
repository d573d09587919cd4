// Code page 437: the one place that knows which Unicode glyph each PC character code shows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor {

char32_t cp437ToUnicode(uint8_t code);
// The code page 437 code showing this glyph, or -1.
int unicodeToCp437(char32_t cp);
void appendUtf8(std::string& out, char32_t cp);
// Decodes one UTF-8 sequence at s[i], advancing i; malformed bytes give U+FFFD.
char32_t decodeUtf8(std::string_view s, size_t& i);

}  // namespace kelvor
