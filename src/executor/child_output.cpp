#include "executor/child_output.h"

#include <algorithm>
#include "executor/combining.h"

namespace kelvor {

namespace {

// Beyond this a stretch of bytes starts a new piece: libvterm keeps an array
// of the size of each write on its stack.
constexpr size_t kPieceMax = 4096;

bool printableAscii(char c) { return c >= 0x20 && c < 0x7F; }

void add(ScannedOutput& out, std::string_view s, OutputPiece::Kind kind) {
  if (s.empty()) return;
  size_t begin = out.pieces.empty() ? 0 : out.pieces.back().end;
  out.bytes.append(s);
  bool join = !out.pieces.empty() && out.pieces.back().kind == kind && kind != OutputPiece::Kind::Settle &&
              (kind == OutputPiece::Kind::Text || out.bytes.size() - begin <= kPieceMax);
  if (join) {
    out.pieces.back().end = out.bytes.size();
  } else {
    out.pieces.push_back(OutputPiece{kind, out.bytes.size()});
  }
}

void addBytes(ScannedOutput& out, std::string_view s) { add(out, s, OutputPiece::Kind::Bytes); }

// What is dropped still ends libvterm's run of text, as the sequence would
// have: NUL does, and nothing else. (libvterm reads the ASCII after a UTF-8
// character in the same run as ASCII, whatever set GL holds.)
void dropped(ScannedOutput& out) { addBytes(out, std::string_view("\0", 1)); }

size_t encodeUtf8(char32_t c, char* s) {
  auto byte = [](char32_t v) { return static_cast<char>(v); };
  if (c < 0x80) {
    s[0] = byte(c);
    return 1;
  }
  if (c < 0x800) {
    s[0] = byte(0xC0 | (c >> 6));
    s[1] = byte(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    s[0] = byte(0xE0 | (c >> 12));
    s[1] = byte(0x80 | ((c >> 6) & 0x3F));
    s[2] = byte(0x80 | (c & 0x3F));
    return 3;
  }
  s[0] = byte(0xF0 | (c >> 18));
  s[1] = byte(0x80 | ((c >> 12) & 0x3F));
  s[2] = byte(0x80 | ((c >> 6) & 0x3F));
  s[3] = byte(0x80 | (c & 0x3F));
  return 4;
}

// The well-formed UTF-8 character that starts at s[i], whole: its length,
// or 0 when it is broken or cut off.
size_t wholeCharacter(std::string_view s, size_t i, char32_t& c) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto follows = [&](size_t k, unsigned char lower, unsigned char upper) {
    return i + k < s.size() && at(k) >= lower && at(k) <= upper;
  };
  unsigned char b = at(0);
  if (b >= 0xC2 && b <= 0xDF) {
    if (!follows(1, 0x80, 0xBF)) return 0;
    c = (char32_t{b} & 0x1F) << 6 | (at(1) & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (!follows(1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) || !follows(2, 0x80, 0xBF)) return 0;
    c = (char32_t{b} & 0x0F) << 12 | (char32_t{at(1)} & 0x3F) << 6 | (at(2) & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!follows(1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) || !follows(2, 0x80, 0xBF) ||
        !follows(3, 0x80, 0xBF))
      return 0;
    c = (char32_t{b} & 0x07) << 18 | (char32_t{at(1)} & 0x3F) << 12 | (char32_t{at(2)} & 0x3F) << 6 | (at(3) & 0x3F);
    return 4;
  }
  return 0;
}

}  // namespace

void OutputScanner::scan(std::string_view in, ScannedOutput& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    auto b = static_cast<unsigned char>(in[i]);
    if (need_ > 0) {
      if (b >= lower_ && b <= upper_) {
        cp_ = (cp_ << 6) | (b & 0x3F);
        lower_ = 0x80;
        upper_ = 0xBF;
        if (--need_ == 0) codePoint(cp_, out);
        continue;
      }
      need_ = 0;  // the character breaks off here, and this byte starts afresh
      lower_ = 0x80;
      upper_ = 0xBF;
      codePoint(0xFFFD, out);
    }
    if (state_ == State::Ground && b >= 0x20 && b != 0x7F) {
      size_t end = text(in, i, out);
      if (end > i) {
        i = end - 1;
        continue;
      }
    }
    if (b < 0x80) {
      codePoint(b, out);
    } else if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1;
      cp_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2;
      cp_ = b & 0x0F;
      if (b == 0xE0) lower_ = 0xA0;  // no overlong forms
      if (b == 0xED) upper_ = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3;
      cp_ = b & 0x07;
      if (b == 0xF0) lower_ = 0x90;
      if (b == 0xF4) upper_ = 0x8F;  // nothing past U+10FFFF
    } else {
      codePoint(0xFFFD, out);
    }
  }
}

// Printed characters from in[i] on, as many as come whole and need nothing
// but printing, taken in runs: as print() would take them one by one, into
// the same pieces. Stops at anything else (a control, a broken or cut-off
// character, a C1 control, a mark too many, ASCII while GL is not plain),
// which the byte-wise path takes. Returns where it stopped.
size_t OutputScanner::text(std::string_view in, size_t i, ScannedOutput& out) {
  const bool plain = plainText();
  size_t run = i;  // the run of one kind not yet added
  auto kind = OutputPiece::Kind::Text;
  // What the last piece may still take of bytes, as add() joins them.
  auto roomInPiece = [&] {
    if (out.pieces.empty() || out.pieces.back().kind != OutputPiece::Kind::Bytes) return kPieceMax;
    size_t begin = out.pieces.size() > 1 ? out.pieces[out.pieces.size() - 2].end : 0;
    return kPieceMax - std::min(kPieceMax, out.bytes.size() - begin);
  };
  size_t room = roomInPiece();
  auto flush = [&] {
    add(out, in.substr(run, i - run), kind);
    run = i;
    room = roomInPiece();
  };
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      if (!plain || b < 0x20 || b == 0x7F) break;
      if (kind != OutputPiece::Kind::Text) flush();
      kind = OutputPiece::Kind::Text;
      ++i;
      while (i < in.size() && printableAscii(in[i])) ++i;
      repeatable_ = true;
      marks_ = 0;
      continue;
    }
    char32_t c = 0;
    size_t len = wholeCharacter(in, i, c);
    if (len == 0 || c < 0xA0) break;
    Printed as = printedAs(c);
    bool mark = as == Printed::Mark;
    if (mark && marks_ >= kMarksMax) break;
    auto k = plain && as == Printed::Single ? OutputPiece::Kind::Text : OutputPiece::Kind::Bytes;
    if (k != kind) flush();
    kind = k;
    if (kind == OutputPiece::Kind::Bytes) {
      if (i - run + len > room) {
        flush();
        room = kPieceMax;  // add() starts a new piece with this character
      }
    }
    i += len;
    shift_ = 0;
    repeatable_ = !mark;
    marks_ = mark ? marks_ + 1 : 0;
  }
  add(out, in.substr(run, i - run), kind);
  return i;
}

void OutputScanner::codePoint(char32_t c, ScannedOutput& out) {
  if (c >= 0x80 && c < 0xA0) {  // a C1 control: its ESC form
    codePoint(0x1B, out);
    codePoint(c - 0x40, out);
    return;
  }
  if (c == 0x18 || c == 0x1A) {  // CAN, SUB: whatever sequence or string runs is dropped
    state_ = State::Ground;
    control(c, out);
    return;
  }
  if (c == 0x1B) {
    if (state_ == State::Str) {
      state_ = State::StrEsc;
      return;
    }
    state_ = State::Esc;
    inter_ = 0;
    bad_ = false;
    return;
  }
  switch (state_) {
    case State::Ground: ground(c, out); return;
    case State::Esc: escape(c, out); return;
    case State::Csi: csi(c, out); return;
    case State::Str:
    case State::StrEsc: string(c, out); return;
  }
}

void OutputScanner::ground(char32_t c, ScannedOutput& out) {
  if (c < 0x20 || c == 0x7F) {
    control(c, out);
  } else {
    print(c, out);
  }
}

// A control acts in the middle of a sequence too. Those libvterm does
// nothing with still go to it: they end its run of text, which decides how
// it reads the characters after a UTF-8 one.
void OutputScanner::control(char32_t c, ScannedOutput& out) {
  if (c == 0x0E) gl_ = 1;
  if (c == 0x0F) gl_ = 0;
  char b = static_cast<char>(c);
  addBytes(out, std::string_view(&b, 1));
}

void OutputScanner::print(char32_t c, ScannedOutput& out) {
  bool mark = combiningMark(c);
  if (mark && marks_ >= kMarksMax) return;
  auto kind = c < 0x7F && plainText() ? OutputPiece::Kind::Text : OutputPiece::Kind::Bytes;
  char utf8[4];
  if (shift_ && c < 0x7F) {
    // A single shift goes to libvterm only right before the ASCII character
    // it shifts: libvterm would read the bytes of a UTF-8 one through the set.
    const char shifted[3] = {'\x1b', shift_, static_cast<char>(c)};
    add(out, std::string_view(shifted, 3), kind);
  } else {
    add(out, std::string_view(utf8, encodeUtf8(c, utf8)), kind);
  }
  shift_ = 0;
  // After a mark libvterm's glyph to repeat may be the mark alone, of width
  // 0 (when the cursor moved in between, or the mark came in a write of its own).
  repeatable_ = !mark;
  marks_ = mark ? marks_ + 1 : 0;
}

void OutputScanner::escape(char32_t c, ScannedOutput& out) {
  if (c < 0x20 || c == 0x7F) {
    control(c, out);
  } else if (c < 0x30) {
    if (inter_ != 0) bad_ = true;
    inter_ = static_cast<char>(c);
  } else if (c < 0x7F) {
    state_ = State::Ground;
    if (bad_) {
      dropped(out);
    } else {
      escapeEnd(static_cast<char>(c), out);
    }
  } else if (c > 0x7F) {
    state_ = State::Ground;  // a character ends the sequence and is printed
    ground(c, out);
  }
}

void OutputScanner::escapeEnd(char c, ScannedOutput& out) {
  const char seq[3] = {'\x1b', inter_ ? inter_ : c, c};
  std::string_view whole(seq, inter_ ? 3 : 2);
  std::string_view sets = "()*+";
  if (inter_ == 0) {
    switch (c) {
      case '[':
        state_ = State::Csi;
        leader_ = inter_ = 0;
        argc_ = 0;
        arg_ = -1;
        return;
      case ']':
      case 'P':
      case 'X':
      case '^':
      case '_':
        state_ = State::Str;
        keep_ = c == 'P';
        str_.clear();
        return;
      case '8': add(out, whole, OutputPiece::Kind::Settle); return;
      case 'c':
        resetTerminal();
        addBytes(out, whole);
        return;
      case 'N':
      case 'O': shift_ = c; return;
      case 'n':
      case 'o':
        gl_ = c == 'n' ? 2 : 3;
        addBytes(out, whole);
        return;
      case '7':
      case 'D':
      case 'E':
      case 'H':
      case 'M':
      case '=':
      case '>': addBytes(out, whole); return;
      default: dropped(out); return;
    }
  }
  if (size_t g = sets.find(inter_); g != std::string_view::npos && (c == '0' || c == 'A' || c == 'B')) {
    plain_[g] = c == 'B';
    addBytes(out, whole);
  } else if (inter_ == '#' && std::string_view("34568").find(c) != std::string_view::npos) {
    if (c == '3' || c == '4' || c == '6') odd_ = true;  // double-width lines
    addBytes(out, whole);
  } else if (inter_ == ' ' && (c == 'F' || c == 'G')) {
    addBytes(out, whole);
  } else {
    dropped(out);
  }
}

void OutputScanner::csi(char32_t c, ScannedOutput& out) {
  if (c < 0x20 || c == 0x7F) {
    control(c, out);
  } else if (c > 0x7F) {
    state_ = State::Ground;
    ground(c, out);
  } else if (c >= '0' && c <= '9') {
    if (inter_) bad_ = true;
    arg_ = std::min(std::max(arg_, 0) * 10 + static_cast<int>(c - '0'), kArgMax);
  } else if (c == ';' || c == ':') {
    if (inter_) bad_ = true;
    if (argc_ < kArgs) {
      args_[argc_] = arg_;
      more_[argc_] = c == ':';
    }
    argc_ = std::min(argc_ + 1, kArgs);
    arg_ = -1;
  } else if (c >= 0x3C && c <= 0x3F) {
    if (leader_ || argc_ > 0 || arg_ >= 0 || inter_) bad_ = true;  // a leader only leads
    leader_ = static_cast<char>(c);
  } else if (c < 0x30) {
    if (inter_) bad_ = true;
    inter_ = static_cast<char>(c);
  } else if (c >= 0x40 && c < 0x7F) {
    state_ = State::Ground;
    if (bad_) {
      dropped(out);
    } else {
      csiEnd(static_cast<char>(c), out);
    }
  }
}

void OutputScanner::csiEnd(char final, ScannedOutput& out) {
  bool plain = !leader_ && !inter_;
  if ((leader_ && leader_ != '?' && leader_ != '>') ||
      (inter_ && std::string_view(" \"$'").find(inter_) == std::string_view::npos) ||
      (plain && final == 'b' && !repeatable_)) {
    dropped(out);
    return;
  }
  int count = argc_;
  if (count < kArgs) args_[count++] = arg_;
  std::string s = "\x1b[";
  if (leader_) s += leader_;
  bool settle = false;
  for (int i = 0; i < count; ++i) {
    int p = args_[i];
    if (p >= 0) s += std::to_string(p);
    if (i + 1 < count) s += more_[i] ? ':' : ';';
    if (plain && p == 4 && (final == 'h' || final == 'l')) insert_ = final == 'h';
    if (leader_ == '?' && !inter_ && final == 'h' && (p == 6 || p == 69)) odd_ = true;  // origin mode, margins
    if (leader_ == '?' && !inter_ && final == 'l' && (p == 1048 || p == 1049)) settle = true;
  }
  if (inter_) s += inter_;
  s += final;
  add(out, s, settle ? OutputPiece::Kind::Settle : OutputPiece::Kind::Bytes);
}

// libvterm answers a DCS asking for a setting (DECRQSS) and does nothing
// with any other string; it answers an unknown question by reading the
// length of the question as a pointer. Only the questions it knows pass.
void OutputScanner::stringEnd(ScannedOutput& out) {
  state_ = State::Ground;
  static constexpr std::string_view kQuestions[] = {"$qm", "$qr", "$qs", "$q q", "$q\"q"};
  if (keep_ && std::find(std::begin(kQuestions), std::end(kQuestions), str_) != std::end(kQuestions)) {
    addBytes(out, "\x1bP" + str_ + "\x1b\\");
  } else {
    dropped(out);
  }
}

void OutputScanner::string(char32_t c, ScannedOutput& out) {
  if (state_ == State::StrEsc) {
    if (c < 0x20) return;  // a control between ESC and '\' still ends the string here
    if (c != '\\') {
      state_ = State::Esc;  // another sequence begins: the string is dropped
      inter_ = 0;
      bad_ = false;
      escape(c, out);
      return;
    }
    stringEnd(out);
    return;
  }
  if (c == 0x07) {  // BEL ends a string as ST does
    stringEnd(out);
    return;
  }
  if (c < 0x20 || c == 0x7F || !keep_) return;
  char utf8[4];
  str_.append(utf8, encodeUtf8(c, utf8));
  if (str_.size() > kStringMax) {
    keep_ = false;
    str_.clear();
  }
}

void OutputScanner::resetTerminal() {
  gl_ = 0;
  std::fill(std::begin(plain_), std::end(plain_), true);
  shift_ = 0;
  insert_ = odd_ = false;
  // libvterm keeps the glyph to repeat through a reset
}

}  // namespace kelvor
