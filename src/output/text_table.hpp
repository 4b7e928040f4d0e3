#pragma once
// Display widths of terminal text and the borderless table the table printer
// writes its lists with.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/writer.hpp"

namespace kov::output {

// Terminal columns the text takes: per character cluster
// (core::NextGrapheme), East Asian wide and full-width characters, emoji
// sequences and flags count two, ambiguous ones (● ○) one, combining marks
// nothing; ANSI SGR sequences (ESC [ ... m) count zero. A byte that is not
// valid UTF-8 counts one.
std::size_t DisplayWidth(std::string_view s);

// The text when it has at most n bytes; otherwise its head followed by "..."
// in at most n bytes, cut between two character clusters so that none is
// split (an emoji sequence or a flag is kept whole or left out whole).
std::string Shorten(std::string_view s, std::size_t n);

// Whether the text, stripped of surrounding white space, is a decimal
// number: an optional minus sign, digits grouped in threes by commas or plain
// digits, then optionally a point and digits.
bool IsDecimalNumber(std::string_view s);

// A table built and written in one go. Titles are upper-cased; columns are
// as wide as their widest title or cell line. The header line ends each
// title with a tab except the last, which gets one space; each row line ends
// every cell, the last included, with a tab. A cell with line feeds spans
// several lines and the other cells of its row are blank on the extra lines.
class TextTable {
 public:
  enum class Style {
    Left,      // titles and cells left-aligned
    Centered,  // titles centred; cells right-aligned when they are numbers
  };

  TextTable(std::vector<std::string> titles, Style style);
  void Append(std::vector<std::string> row);
  std::string Render() const;
  void WriteTo(core::Writer& w) const { (void)w.Write(Render()); }

 private:
  std::vector<std::string> titles_;
  std::vector<std::vector<std::string>> rows_;
  Style style_;
};

}  // namespace kov::output
