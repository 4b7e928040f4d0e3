/*
 * Measures how many terminal columns text takes and lays out TextTable as padded, tab-separated
 * lines. Render upper-cases the titles, splits each title and cell on line feeds, and sets each
 * column's width to its widest line. It then pads the header and every cell line to that width.
 * DisplayWidth skips SGR sequences and adds up the grapheme widths from core::NextGrapheme, and
 * pad measures with it, so coloured cells still line up. Append sizes each row to the title count,
 * which lets Render index row[c] for every column.
 */
#include "output/text_table.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "core/utf8.hpp"

namespace kov::output {

namespace {

// The length of the SGR sequence starting at s[i], or 0 when there is none.
std::size_t sgrLength(std::string_view s, std::size_t i) {
  // Only ESC, '[', any run of digits and semicolons, then 'm' counts: "\x1b[31m" gives 5 and
  // "\x1b[m" gives 3. "\x1b[2J" gives 0, so its bytes are measured as ordinary text. The i + 1
  // check keeps a trailing ESC from reading past the end.
  if (s[i] != '\x1b' || i + 1 >= s.size() || s[i + 1] != '[') return 0;
  std::size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) j++;
  if (j < s.size() && s[j] == 'm') return j + 1 - i;
  return 0;
}

// Always returns at least one line: "" gives one empty line and "a\n" gives "a" and "". The views
// point into s, so s must outlive them; in Render the heads and rows_ they point into outlive
// cells.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

enum class Align { Left, Right, Center };

// Text already as wide as width gets no fill. Centred text puts the odd column on the right: a
// fill of 5 gives 2 spaces before and 3 after.
void pad(std::string& out, std::string_view text, std::size_t width, Align align) {
  std::size_t w = DisplayWidth(text);
  std::size_t fill = width > w ? width - w : 0;
  std::size_t left = align == Align::Right ? fill : align == Align::Center ? fill / 2 : 0;
  out.append(left, ' ');
  out += text;
  out.append(fill - left, ' ');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t DisplayWidth(std::string_view s) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < s.size();) {
    // The SGR check comes first so escape bytes add no width, which keeps coloured and plain cells
    // the same width.
    if (std::size_t n = sgrLength(s, i)) {
      i += n;
      continue;
    }
    auto g = core::NextGrapheme(s, i);
    width += std::size_t(g.width);
    i += g.size;
  }
  return width;
}

// The length test is on bytes, not columns. With n = 10 and a 12-byte text, the head keeps whole
// clusters within 7 bytes and "..." brings the result to at most 10.
std::string Shorten(std::string_view s, std::size_t n) {
  if (s.size() <= n) return std::string(s);
  // The cut falls between two clusters: a character, or an emoji sequence or
  // flag, is kept whole or left out whole.
  std::string out(s.substr(0, core::GraphemeHead(s, n >= 3 ? n - 3 : 0)));
  out += "...";
  return out;
}

// Traced for " -1,234.50 ": trimmed, minus taken, one leading digit, the group "234", then a point
// and two digits, so i reaches the end and the result is true. "1234,567" fails because more than
// three digits come before the comma, "1,2345" fails at the digit after the group, and "12." fails
// for an empty fraction.
bool IsDecimalNumber(std::string_view s) {
  const std::string_view space = " \t\n\r\v\f";
  std::size_t b = s.find_first_not_of(space);
  if (b == std::string_view::npos) return false;
  s = s.substr(b, s.find_last_not_of(space) - b + 1);
  std::size_t i = 0;
  // s is not empty after trimming, so reading s[0] stays in range.
  if (s[i] == '-') i++;
  std::size_t digits = 0;
  while (i + digits < s.size() && isDigit(s[i + digits])) digits++;
  if (digits == 0) return false;
  i += digits;
  if (i < s.size() && s[i] == ',') {
    // Grouped: one to three leading digits, then groups of exactly three.
    if (digits > 3) return false;
    while (i < s.size() && s[i] == ',') {
      if (i + 4 > s.size()) return false;
      if (!isDigit(s[i + 1]) || !isDigit(s[i + 2]) || !isDigit(s[i + 3])) return false;
      i += 4;
    }
    if (i < s.size() && isDigit(s[i])) return false;
  }
  if (i < s.size() && s[i] == '.') {
    i++;
    std::size_t frac = 0;
    while (i < s.size() && isDigit(s[i])) {
      i++;
      frac++;
    }
    if (frac == 0) return false;
  }
  return i == s.size();
}

TextTable::TextTable(std::vector<std::string> titles, Style style) : titles_(std::move(titles)), style_(style) {}

void TextTable::Append(std::vector<std::string> row) {
  // Short rows are filled with empty cells and extra cells are dropped, so every row has exactly
  // one cell per title.
  row.resize(titles_.size());
  rows_.push_back(std::move(row));
}

std::string TextTable::Render() const {
  const std::size_t cols = titles_.size();
  std::vector<std::string> heads;
  heads.reserve(cols);
  for (const auto& t : titles_) heads.push_back(core::ToUpper(t));

  // Indexed as cells[row][column][line]; the views point into rows_, which lives as long as this
  // call.
  std::vector<std::vector<std::vector<std::string_view>>> cells;
  cells.reserve(rows_.size());
  std::vector<std::size_t> widths(cols, 0);
  for (std::size_t c = 0; c < cols; c++) {
    for (auto line : splitLines(heads[c])) widths[c] = std::max(widths[c], DisplayWidth(line));
  }
  for (const auto& row : rows_) {
    auto& split = cells.emplace_back();
    for (std::size_t c = 0; c < cols; c++) {
      split.push_back(splitLines(row[c]));
      for (auto line : split.back()) widths[c] = std::max(widths[c], DisplayWidth(line));
    }
  }

  std::string out;
  const Align headAlign = style_ == Style::Centered ? Align::Center : Align::Left;
  for (std::size_t c = 0; c < cols; c++) {
    pad(out, heads[c], widths[c], headAlign);
    // Only the last title is followed by a space; row lines end every cell with a tab.
    out += c + 1 == cols ? ' ' : '\t';
  }
  out += '\n';

  for (std::size_t r = 0; r < rows_.size(); r++) {
    // A row is as tall as its tallest cell. Shorter cells print an empty view on the extra lines,
    // padded to the column width.
    std::size_t height = 1;
    for (const auto& lines : cells[r]) height = std::max(height, lines.size());
    for (std::size_t l = 0; l < height; l++) {
      for (std::size_t c = 0; c < cols; c++) {
        const auto& lines = cells[r][c];
        std::string_view text = l < lines.size() ? lines[l] : std::string_view();
        Align align = Align::Left;
        // Alignment is decided on the whole cell text, so a multi-line cell is never
        // right-aligned.
        if (style_ == Style::Centered && IsDecimalNumber(rows_[r][c])) align = Align::Right;
        pad(out, text, widths[c], align);
        out += '\t';
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace kov::output
