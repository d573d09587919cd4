// The text a child writes in the output benchmarks: 10 MB of lines of one
// kind.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

namespace kelvor::bench {

constexpr size_t kTextBytes = 10 << 20;

using LineOf = std::string (*)(size_t);

// Lines like a build log: plain text, every eighth line in colour.
inline std::string logLine(size_t i) {
  std::string line = (i % 8 == 0) ? "\x1b[1;32mok\x1b[0m " : "";
  line += "line " + std::to_string(i) + " ";
  while (line.size() < 79) line += static_cast<char>('a' + (line.size() + i) % 26);
  return line + "\n";
}

// Lines like a tree listing in UTF-8, every fourth one naming a file in CJK.
inline std::string treeLine(size_t i) {
  std::string line = "\u2502 \u00e9t\u00e9 " + std::to_string(i) + " ";
  for (int k = 0; k < 20; ++k) line += "\u2500";
  line += " \u2713 fin \u00c0 la ma\u00efs \u00fc\u00df";
  if (i % 4 == 0) line += " \u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb";
  return line + "\n";
}

// Lines like a full-screen program's redraws: a cursor move, then short runs
// of text each in its own 256-colour or direct pen.
inline std::string escapeLine(size_t i) {
  std::string line = "\x1b[" + std::to_string(i % 24 + 1) + ";1H";
  for (int k = 0; k < 8; ++k) {
    size_t c = (i * 8 + static_cast<size_t>(k)) * 37;
    line += k % 2 ? "\x1b[38;5;" + std::to_string(c % 256) + ";48;5;" + std::to_string((c / 7) % 256) + "m"
                  : "\x1b[38;2;" + std::to_string(c % 256) + ";" + std::to_string((c / 3) % 256) + ";" +
                        std::to_string((c / 5) % 256) + "m";
    line += "cell" + std::to_string(k) + " ";
  }
  return line + "\x1b[0m\x1b[K";
}

inline std::string text(LineOf lineOf) {
  std::string s;
  for (size_t i = 0; s.size() < kTextBytes; ++i) s += lineOf(i);
  return s;
}

inline void writeText(const std::filesystem::path& file, LineOf lineOf) {
  std::ofstream(file, std::ios::binary) << text(lineOf);
}

}  // namespace kelvor::bench
