#include "scenario/screen_svg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "machine/cp437.h"

namespace kelvor {

namespace {

// A VGA text cell: 720 x 400 pixels for the whole screen.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kFontSize = 15;
constexpr int kBaseline = 12;  // from the cell's top
constexpr int kScanLines = 8;  // the cursor shape counts in these

constexpr std::array<std::string_view, 16> kColours = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                                       "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                                       "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

int foreground(const Cell& c) { return c.attr & 0x0F; }
int background(const Cell& c) { return (c.attr >> 4) & 0x07; }  // bit 7 blinks: drawn steady

// Cells that draw no glyph: they break a run of text.
bool blank(const Cell& c) {
  char32_t u = cp437ToUnicode(c.ch);
  return u == U' ' || u == 0x00A0;
}

void appendEscaped(std::string& out, char32_t u) {
  switch (u) {
    case U'&': out += "&amp;"; return;
    case U'<': out += "&lt;"; return;
    case U'>': out += "&gt;"; return;
    default: break;
  }
  if (u < 0x20) u = 0xFFFD;  // XML allows no control character here, not even as a reference
  if (u >= 0x7F && u <= 0x9F) {
    char ref[12];
    std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(u));
    out += ref;
    return;
  }
  appendUtf8(out, u);
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

void backgroundRuns(std::string& out, const Page& p, int row) {
  for (int c = 0; c < kCols;) {
    int bg = background(p[row * kCols + c]);
    int end = c + 1;
    while (end < kCols && background(p[row * kCols + end]) == bg) ++end;
    out += "<rect x=\"";
    appendNumber(out, c * kCellWidth);
    out += "\" y=\"";
    appendNumber(out, row * kCellHeight);
    out += "\" width=\"";
    appendNumber(out, (end - c) * kCellWidth);
    out += "\" height=\"";
    appendNumber(out, kCellHeight);
    out += "\" fill=\"";
    out += kColours[bg];
    out += "\"/>\n";
    c = end;
  }
}

// Each glyph gets its own x, so the grid holds whatever the font's widths.
void textRuns(std::string& out, const Page& p, int row) {
  for (int c = 0; c < kCols;) {
    const Cell& first = p[row * kCols + c];
    if (blank(first)) {
      ++c;
      continue;
    }
    int fg = foreground(first);
    int end = c + 1;
    while (end < kCols && !blank(p[row * kCols + end]) && foreground(p[row * kCols + end]) == fg) ++end;
    out += "<text x=\"";
    for (int i = c; i < end; ++i) {
      if (i > c) out += ' ';
      appendNumber(out, i * kCellWidth);
    }
    out += "\" y=\"";
    appendNumber(out, row * kCellHeight + kBaseline);
    out += "\" fill=\"";
    out += kColours[fg];
    out += "\">";
    for (int i = c; i < end; ++i) appendEscaped(out, cp437ToUnicode(p[row * kCols + i].ch));
    out += "</text>\n";
    c = end;
  }
}

// The cursor as the hardware draws it: the scan lines of its shape, in the
// colour of the text under it. A pending wrap shows it in the last column.
void cursor(std::string& out, const Video& v) {
  if (v.cursorStart >= kScanLines) return;
  int row = std::clamp(v.row, 0, kRows - 1), col = std::clamp(v.col, 0, kCols - 1);
  int first = v.cursorStart, last = std::clamp(int{v.cursorEnd}, first, kScanLines - 1);
  int top = row * kCellHeight + first * kCellHeight / kScanLines;
  int bottom = row * kCellHeight + (last + 1) * kCellHeight / kScanLines;
  out += "<rect x=\"";
  appendNumber(out, col * kCellWidth);
  out += "\" y=\"";
  appendNumber(out, top);
  out += "\" width=\"";
  appendNumber(out, kCellWidth);
  out += "\" height=\"";
  appendNumber(out, bottom - top);
  out += "\" fill=\"";
  out += kColours[foreground(v.at(0, row, col))];
  out += "\"/>\n";
}

}  // namespace

std::string screenSvg(const Video& v) {
  const Page& p = v.pages[0];
  std::string out;
  out.reserve(64 * 1024);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(out, kCols * kCellWidth);
  out += "\" height=\"";
  appendNumber(out, kRows * kCellHeight);
  out += "\" viewBox=\"0 0 ";
  appendNumber(out, kCols * kCellWidth);
  out += ' ';
  appendNumber(out, kRows * kCellHeight);
  out += "\">\n<g shape-rendering=\"crispEdges\">\n";
  for (int r = 0; r < kRows; ++r) backgroundRuns(out, p, r);
  out += "</g>\n<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" font-size=\"";
  appendNumber(out, kFontSize);
  out += "\">\n";
  for (int r = 0; r < kRows; ++r) textRuns(out, p, r);
  out += "</g>\n";
  cursor(out, v);
  out += "</svg>\n";
  return out;
}

}  // namespace kelvor
