#include "yaml/writer.hpp"

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "yaml/resolve.hpp"

namespace kov::yaml {

namespace {

constexpr int kIndent = 4;
// The longest key written in the simple "key: value" form.
constexpr std::size_t kMaxSimpleKey = 128;

// Printable in the emitter's sense: line feed, ASCII 0x20-0x7E and the
// non-ASCII characters of the Basic Multilingual Plane except the byte
// order mark and U+FFFE/U+FFFF. Characters beyond the BMP count as special.
bool isPrintable(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = b(i);
  return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c == 0xC2 && b(i + 1) >= 0xA0) || (c > 0xC2 && c < 0xED) ||
         (c == 0xED && b(i + 1) < 0xA0) || c == 0xEE ||
         (c == 0xEF && !(b(i + 1) == 0xBB && b(i + 2) == 0xBF) &&
          !(b(i + 1) == 0xBF && (b(i + 2) == 0xBE || b(i + 2) == 0xBF)));
}

bool isBreakAt(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == '\n' || c == '\r') return true;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
    return true;
  return false;
}

std::size_t width(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

struct Analysis {
  bool multiline = false;
  bool blockPlainAllowed = true;
  bool singleQuotedAllowed = true;
  bool blockAllowed = true;
};

Analysis analyze(std::string_view v) {
  Analysis a;
  if (v.empty()) {
    a.blockPlainAllowed = true;
    a.singleQuotedAllowed = true;
    a.blockAllowed = false;
    return a;
  }
  bool blockIndicators = false;
  if (v.substr(0, 3) == "---" || v.substr(0, 3) == "...") blockIndicators = true;
  bool precededByWhitespace = true;
  auto blankz = [&](std::size_t k) {
    return k >= v.size() || v[k] == ' ' || v[k] == '\t' || isBreakAt(v, k) || v[k] == '\0';
  };
  bool followedByWhitespace = blankz(width(v, 0));
  bool leadingSpace = false, leadingBreak = false, trailingSpace = false, trailingBreak = false;
  bool breakSpace = false, spaceBreak = false, previousSpace = false, previousBreak = false;
  bool lineBreaks = false, special = false;
  for (std::size_t i = 0; i < v.size();) {
    char c = v[i];
    std::size_t w = width(v, i);
    bool last = i + w >= v.size();
    if (i == 0) {
      switch (c) {
        case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*': case '!':
        case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
          blockIndicators = true;
          break;
        case '?': case ':':
          if (followedByWhitespace) blockIndicators = true;
          break;
        case '-':
          if (followedByWhitespace) blockIndicators = true;
          break;
        default: break;
      }
    } else {
      if (c == ':' && followedByWhitespace) blockIndicators = true;
      if (c == '#' && precededByWhitespace) blockIndicators = true;
    }
    if (!isPrintable(v, i)) special = true;
    if (c == ' ') {
      if (i == 0) leadingSpace = true;
      if (last) trailingSpace = true;
      if (previousBreak) breakSpace = true;
      previousSpace = true;
      previousBreak = false;
    } else if (isBreakAt(v, i)) {
      lineBreaks = true;
      if (i == 0) leadingBreak = true;
      if (last) trailingBreak = true;
      if (previousSpace) spaceBreak = true;
      previousBreak = true;
      previousSpace = false;
    } else {
      previousSpace = false;
      previousBreak = false;
    }
    precededByWhitespace = blankz(i);
    i += w;
    if (i < v.size()) followedByWhitespace = blankz(i + width(v, i));
  }
  a.multiline = lineBreaks;
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) a.blockPlainAllowed = false;
  if (trailingSpace) a.blockAllowed = false;
  if (breakSpace) {
    a.blockPlainAllowed = false;
    a.singleQuotedAllowed = false;
  }
  if (spaceBreak || special) {
    a.blockPlainAllowed = false;
    a.singleQuotedAllowed = false;
    a.blockAllowed = false;
  }
  if (lineBreaks) a.blockPlainAllowed = false;
  if (blockIndicators) a.blockPlainAllowed = false;
  return a;
}

std::string doubleQuoted(std::string_view v) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < v.size();) {
    std::size_t w = width(v, i);
    unsigned char c = static_cast<unsigned char>(v[i]);
    bool bom = c == 0xEF && i + 2 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0xBB &&
               static_cast<unsigned char>(v[i + 2]) == 0xBF;
    if (!isPrintable(v, i) || bom || isBreakAt(v, i) || c == '"' || c == '\\') {
      char32_t r = core::DecodeRune(v, i).rune;
      out.push_back('\\');
      switch (r) {
        case 0x00: out.push_back('0'); break;
        case 0x07: out.push_back('a'); break;
        case 0x08: out.push_back('b'); break;
        case 0x09: out.push_back('t'); break;
        case 0x0A: out.push_back('n'); break;
        case 0x0B: out.push_back('v'); break;
        case 0x0C: out.push_back('f'); break;
        case 0x0D: out.push_back('r'); break;
        case 0x1B: out.push_back('e'); break;
        case 0x22: out.push_back('"'); break;
        case 0x5C: out.push_back('\\'); break;
        case 0x85: out.push_back('N'); break;
        case 0xA0: out.push_back('_'); break;
        case 0x2028: out.push_back('L'); break;
        case 0x2029: out.push_back('P'); break;
        default: {
          int digits;
          if (r <= 0xFF) {
            out.push_back('x');
            digits = 2;
          } else if (r <= 0xFFFF) {
            out.push_back('u');
            digits = 4;
          } else {
            out.push_back('U');
            digits = 8;
          }
          for (int k = (digits - 1) * 4; k >= 0; k -= 4) out.push_back(hex[(r >> k) & 0xF]);
        }
      }
    } else {
      out.append(v.substr(i, w));
    }
    i += w;
  }
  out.push_back('"');
  return out;
}

std::string singleQuoted(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// Base64 as the original library writes binary data: one line when short,
// else lines of 70 characters, each ended by a line feed.
std::string binaryText(std::string_view raw) {
  std::string enc = core::Base64Encode(raw);
  constexpr std::size_t lineLen = 70;
  if (enc.size() < lineLen) return enc;
  std::string out;
  for (std::size_t i = 0; i < enc.size(); i += lineLen) {
    out.append(enc.substr(i, lineLen));
    out.push_back('\n');
  }
  return out;
}

class Emitter {
 public:
  std::string out;

  void root(const Node& n) {
    switch (n.kind) {
      case Kind::Mapping:
        if (n.entries.empty()) {
          out += "{}\n";
        } else {
          mapping(n, 0, false);
        }
        break;
      case Kind::Sequence:
        if (n.items.empty()) {
          out += "[]\n";
        } else {
          sequence(n, 0, false);
        }
        break;
      case Kind::Scalar:
        scalar(n, kIndent, false, true);
        break;
    }
  }

 private:
  static int nextIndent(int indent) { return kIndent * ((indent + kIndent) / kIndent); }

  // Writes the scalar text beginning on the current line, then ends the
  // line. blockIndent is the indentation of a literal block's lines.
  void scalar(const Node& n, int blockIndent, bool key, bool atLineStart) {
    std::string_view v = n.value;
    std::string tagPrefix;
    if (!key && !atLineStart) out.push_back(' ');
    if (n.style == Style::Plain) {
      out += n.value;
      if (!key) out.push_back('\n');
      return;
    }
    std::string text(v);
    bool literal = false;
    enum { Plain, Single, Double, Literal } style;
    if (n.style == Style::SingleQuoted) {
      style = Single;
    } else if (n.style == Style::DoubleQuoted) {
      style = Double;
    } else if (n.style == Style::Literal || n.style == Style::Folded) {
      style = Literal;
    } else if (!core::ValidUTF8(v)) {
      text = binaryText(v);
      tagPrefix = "!!binary ";
      style = text.find('\n') != std::string::npos ? Literal : Plain;
    } else if (text.find('\n') != std::string::npos) {
      style = Literal;
    } else if (PlainIsString(text)) {
      style = Plain;
    } else {
      style = Double;
    }
    Analysis a = analyze(text);
    if (style == Plain && (!a.blockPlainAllowed || (text.empty() && key))) style = Single;
    if (style == Single && !a.singleQuotedAllowed) style = Double;
    if (style == Literal && (!a.blockAllowed || key)) style = Double;
    // A line break inside a quoted scalar is folded by the reader, and a
    // key cannot span lines: both are escaped in double quotes instead.
    if (a.multiline && (style == Single || (key && style != Double))) style = Double;
    out += tagPrefix;
    switch (style) {
      case Plain: out += text; break;
      case Single: out += singleQuoted(text); break;
      case Double: out += doubleQuoted(text); break;
      case Literal: literal = true; literalBlock(text, blockIndent); break;
    }
    if (!key && !literal) out.push_back('\n');
  }

  void literalBlock(std::string_view v, int indent) {
    out.push_back('|');
    if (!v.empty() && (v[0] == ' ' || isBreakAt(v, 0))) out.push_back(char('0' + kIndent));
    if (v.empty() || !isBreakAt(v, v.size() - 1)) {
      out.push_back('-');
    } else if (v.size() == 1 || isBreakAt(v, v.size() - 2)) {
      out.push_back('+');
    }
    out.push_back('\n');
    bool breaks = true;
    for (std::size_t i = 0; i < v.size();) {
      if (isBreakAt(v, i)) {
        out.push_back('\n');
        i += width(v, i);
        breaks = true;
        continue;
      }
      if (breaks) {
        out.append(std::size_t(indent), ' ');
        breaks = false;
      }
      std::size_t w = width(v, i);
      out.append(v.substr(i, w));
      i += w;
    }
    if (!breaks || v.empty()) out.push_back('\n');
  }

  // A value after "key:" or "- ": scalars and empty collections stay on the
  // line; other collections start on the next line (mapping value) or on
  // the same line (sequence item).
  void value(const Node& n, int parentIndent, bool seqItem) {
    switch (n.kind) {
      case Kind::Scalar:
        scalar(n, seqItem ? parentIndent + 2 : nextIndent(parentIndent), false, false);
        return;
      case Kind::Mapping:
        if (n.entries.empty()) {
          out += " {}\n";
        } else if (seqItem) {
          out.push_back(' ');
          mapping(n, parentIndent + 2, true);
        } else {
          out.push_back('\n');
          mapping(n, nextIndent(parentIndent), false);
        }
        return;
      case Kind::Sequence:
        if (n.items.empty()) {
          out += " []\n";
        } else if (seqItem) {
          out.push_back(' ');
          sequence(n, parentIndent + 2, true);
        } else {
          out.push_back('\n');
          sequence(n, nextIndent(parentIndent), false);
        }
        return;
    }
  }

  void mapping(const Node& m, int indent, bool firstOnLine) {
    for (std::size_t i = 0; i < m.entries.size(); i++) {
      if (i > 0 || !firstOnLine) out.append(std::size_t(indent), ' ');
      const auto& e = m.entries[i];
      std::size_t start = out.size();
      scalar(e.key, indent, true, true);
      // The reader takes a simple "key:" only on one line and up to a
      // length; longer or multi-line keys are written as "? key".
      std::string_view written(out.data() + start, out.size() - start);
      bool multiline = false;
      for (std::size_t k = 0; k < e.key.value.size() && !multiline; k++) multiline = isBreakAt(e.key.value, k);
      if (written.size() > kMaxSimpleKey || multiline || written.find('\n') != written.npos) {
        out.insert(start, "? ");
        out.push_back('\n');
        out.append(std::size_t(indent), ' ');
      }
      out.push_back(':');
      value(e.value, indent, false);
    }
  }

  void sequence(const Node& s, int indent, bool firstOnLine) {
    for (std::size_t i = 0; i < s.items.size(); i++) {
      if (i > 0 || !firstOnLine) out.append(std::size_t(indent), ' ');
      out.push_back('-');
      value(s.items[i], indent, true);
    }
  }
};

}  // namespace

std::string Marshal(const Node& root) {
  Emitter e;
  e.root(root);
  return e.out;
}

}  // namespace kov::yaml
