/*
 * Asks the user for free text, a password, several lines, a yes or no, or a choice from a list,
 * and fills an Answer. DefaultAskOne first makes a display copy of the prompt with control
 * characters removed and secrets masked. It also wraps Select validators so they see the caller's
 * own option text. It then asks through TermAsker when both input and output are terminals, and
 * through LineAsker otherwise. TermAsker reads single keys in raw mode and redraws the whole
 * question through Screen before each key, while LineAsker writes the question and reads whole
 * lines. Both ask again until the reply parses and passes every validator, and both return read
 * errors such as EOF or interrupt as they are.
 */
#include "prompt/prompt.hpp"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "core/utf8.hpp"
#include "prompt/terminal.hpp"

namespace kov::prompt {

namespace {

// The detail behind the error that ErrInterrupt returns.
class InterruptError : public core::ErrorDetail {
 public:
  std::string Error() const override { return "interrupt"; }
};

constexpr int kDefaultPageSize = 7;
constexpr std::string_view kSelectHelp = "[Use arrows to move, type to filter]";
constexpr std::string_view kMultilineHelp = "[Enter an empty line to finish]";

core::Error validate(const Answer& a, const AskOptions& opts) {
  // Validators run in order and the first error wins, so later ones are not called; with no
  // validators every answer is valid.
  for (const auto& v : opts.Validators) {
    if (auto err = v(a)) return err;
  }
  return {};
}

std::string invalidText(const core::Error& err) { return "Sorry, your reply was invalid: " + err.what(); }

// The options that contain the filter, ignoring case, as positions.
std::vector<int> filterOptions(const std::vector<std::string>& options, const std::string& filter) {
  // An empty filter keeps every option. For example, the filter "Pro" against
  // {"prod","dev","Preprod"} gives {0, 2}.
  std::vector<int> out;
  std::string f = core::ToLower(filter);
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (f.empty() || core::ToLower(options[i]).find(f) != std::string::npos) out.push_back(int(i));
  }
  return out;
}

core::Error checkSelect(const Select& p, int& defaultIndex) {
  // Rejects an empty list, and a default that is not exactly one of the options; otherwise
  // defaultIndex is the default's position, or 0 with no default.
  if (p.Options.empty()) return core::NewError("please provide options to select from");
  defaultIndex = 0;
  if (!p.Default.empty()) {
    auto it = std::find(p.Options.begin(), p.Options.end(), p.Default);
    if (it == p.Options.end()) return core::Errorf("default value %s not found in options", core::Quote(p.Default));
    defaultIndex = int(it - p.Options.begin());
  }
  return {};
}

// ---------------------------------------------------------------------------
// Line by line, for input that is not a terminal.

class LineAsker {
 public:
  // inputIsTerminal can be true while the output is not a terminal; the password question uses it
  // to turn echo off.
  LineAsker(const Stdio& io, bool inputIsTerminal) : io_(io), tty_(inputIsTerminal) {}

  core::Error ask(const Input& p, Answer& a, const AskOptions& opts) {
    while (true) {
      out("? " + p.Message + " " + (p.Default.empty() ? "" : "(" + p.Default + ") "));
      auto line = read();
      if (!line) return line.err();
      // An empty line takes the default; any other line is used as read, without trimming.
      a.Text = line->empty() ? p.Default : *line;
      if (auto err = validate(a, opts)) {
        out("X " + invalidText(err) + "\n");
        continue;
      }
      return {};
    }
  }

  core::Error ask(const Password& p, Answer& a, const AskOptions& opts) {
    while (true) {
      out("? " + p.Message + " ");
      core::Result<std::string> line = std::string();
      if (tty_) {
        // The TermMode lives only inside this block, around this one read.
        TermMode noEcho(io_.In, io_.Out, TermMode::NoEcho);
        line = read(false);
      } else {
        line = read();
      }
      if (!line) return line.err();
      a.Text = *line;
      if (auto err = validate(a, opts)) {
        out("X " + invalidText(err) + "\n");
        continue;
      }
      return {};
    }
  }

  core::Error ask(const Multiline& p, Answer& a, const AskOptions& opts) {
    while (true) {
      out("? " + p.Message + " " + std::string(kMultilineHelp) + "\n");
      std::vector<std::string> lines;
      while (true) {
        auto line = read(false);
        if (!line) {
          // EOF after at least one line ends the text the same way an empty line does; EOF before
          // any line is returned as an error.
          if (core::Is(line.err(), core::ErrEOF()) && !lines.empty()) break;
          return line.err();
        }
        if (line->empty()) break;
        lines.push_back(*line);
      }
      std::string text;
      for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
      // With no lines, that is when the first line is empty, the default is used. Lines are joined
      // with "\n" and get no trailing line end.
      a.Text = lines.empty() ? p.Default : text;
      if (auto err = validate(a, opts)) {
        out("X " + invalidText(err) + "\n");
        continue;
      }
      return {};
    }
  }

  core::Error ask(const Confirm& p, Answer& a, const AskOptions& opts) {
    while (true) {
      out("? " + p.Message + " " + (p.Default ? "(Y/n) " : "(y/N) "));
      auto line = read();
      if (!line) return line.err();
      // Case and surrounding spaces are ignored, so " Yes " counts as yes; anything other than y,
      // yes, n or no asks again.
      std::string v = core::ToLower(core::TrimSpace(*line));
      if (v.empty()) {
        a.Yes = p.Default;
      } else if (v == "y" || v == "yes") {
        a.Yes = true;
      } else if (v == "n" || v == "no") {
        a.Yes = false;
      } else {
        out("X " + core::Sprintf("Sorry, your reply was invalid: %s is not a valid answer, please try again.",
                                 core::Quote(*line)) +
            "\n");
        continue;
      }
      if (auto err = validate(a, opts)) {
        out("X " + invalidText(err) + "\n");
        continue;
      }
      return {};
    }
  }

  // The answer is an option's text, its number in the list, or a filter
  // that picks the first option containing it (as typing does on a
  // terminal); an empty line takes the default.
  core::Error ask(const Select& p, Answer& a, const AskOptions& opts) {
    int def = 0;
    if (auto err = checkSelect(p, def)) return err;
    while (true) {
      std::string text = "? " + p.Message + "\n";
      for (std::size_t i = 0; i < p.Options.size(); ++i) {
        text += core::Sprintf("  %d) %s", i + 1, p.Options[i]);
        if (i < p.Descriptions.size() && !p.Descriptions[i].empty()) text += " - " + p.Descriptions[i];
        text += "\n";
      }
      out(text);
      auto line = read(false);
      if (!line) return line.err();
      // Any reply that pick cannot match prints the options again along with the complaint.
      int chosen = pick(p, def, *line);
      if (chosen < 0) {
        out("X " + core::Sprintf("Sorry, your reply was invalid: %s is not one of the options", core::Quote(*line)) +
            "\n");
        continue;
      }
      a.Index = chosen;
      a.Text = p.Options[std::size_t(chosen)];
      if (auto err = validate(a, opts)) {
        out("X " + invalidText(err) + "\n");
        continue;
      }
      return {};
    }
  }

 private:
  // Tries, in order, the exact text, a 1-based number, a match ignoring case, and then the first
  // option containing the text ignoring case; it returns -1 when none fits. With {"dev","prod"},
  // "2", "PROD" and "ro" all give 1. An option whose text is itself a number wins over the
  // numbering, because exact text is checked first.
  static int pick(const Select& p, int def, const std::string& raw) {
    std::string line(core::TrimSpace(raw));
    if (line.empty()) return def;
    for (std::size_t i = 0; i < p.Options.size(); ++i) {
      if (p.Options[i] == line) return int(i);
    }
    // Only plain digit strings of at most 8 digits count as numbers, so atoi stays in range. 0 and
    // numbers past the list fall through to the text matches.
    if (line.find_first_not_of("0123456789") == std::string::npos && line.size() < 9) {
      int n = std::atoi(line.c_str());
      if (n >= 1 && n <= int(p.Options.size())) return n - 1;
    }
    for (std::size_t i = 0; i < p.Options.size(); ++i) {
      if (core::EqualFold(p.Options[i], line)) return int(i);
    }
    auto matches = filterOptions(p.Options, line);
    return matches.empty() ? -1 : matches.front();
  }

  void out(std::string_view s) { (void)core::WriteAll(io_.Out, s); }

  // Reads a line; the answer's line end is written when the terminal did
  // not echo it.
  core::Result<std::string> read(bool newline = true) {
    auto line = ReadLine(io_.In);
    // When the input is not a terminal, nothing echoes the typed line, so the question's own line
    // is ended here. An interrupt also ends the line, so the next output starts on a fresh one.
    if (newline && !tty_) out("\n");
    if (!line && core::Is(line.err(), ErrInterrupt())) out("\n");
    return line;
  }

  Stdio io_;
  bool tty_;
};

// ---------------------------------------------------------------------------
// On a terminal.

// One line of text being edited, held as UTF-8 with the cursor as a byte
// offset: typing at the end appends, and nothing is encoded again per key.
class LineEditor {
 public:
  // The cursor always sits on a character start, so inserting the whole encoding there and moving
  // past it keeps it on one.
  void insert(char32_t r) {
    std::string enc;
    core::AppendRune(enc, r);
    buf_.insert(pos_, enc);
    pos_ += enc.size();
    ++runes_;
  }
  void backspace() {
    // Does nothing at the start of the line; otherwise it removes the whole character before the
    // cursor, not just one byte.
    if (pos_ == 0) return;
    std::size_t from = before(pos_);
    buf_.erase(from, pos_ - from);
    pos_ = from;
    --runes_;
  }
  void del() {
    if (pos_ >= buf_.size()) return;
    buf_.erase(pos_, after(pos_) - pos_);
    --runes_;
  }
  void left() {
    if (pos_ > 0) pos_ = before(pos_);
  }
  void right() {
    if (pos_ < buf_.size()) pos_ = after(pos_);
  }
  void home() { pos_ = 0; }
  void end() { pos_ = buf_.size(); }
  // Rebuilds the line one decoded character at a time, stops at the first one DecodeRune gives
  // size 0, and puts the cursor at the end.
  void set(std::string_view s) {
    buf_.clear();
    runes_ = 0;
    for (std::size_t i = 0; i < s.size();) {
      auto d = core::DecodeRune(s, i);
      if (!d.size) break;
      core::AppendRune(buf_, d.rune);
      ++runes_;
      i += d.size;
    }
    pos_ = buf_.size();
  }
  bool empty() const { return buf_.empty(); }
  // The number of characters.
  std::size_t size() const { return runes_; }
  const std::string& text() const { return buf_; }
  // The cursor as a byte offset in text().
  std::size_t pos() const { return pos_; }
  // The cursor as a number of characters.
  std::size_t runesBefore() const {
    std::size_t n = 0;
    // Counts the bytes before the cursor that are not UTF-8 continuation bytes (10xxxxxx). For
    // "héllo" with the cursor at byte 3, that gives 2.
    for (std::size_t i = 0; i < pos_; ++i) n += (static_cast<unsigned char>(buf_[i]) & 0xc0) != 0x80;
    return n;
  }

  // Applies an editing key; false when the key is not an editing key.
  bool edit(const Key& k) {
    switch (k.kind) {
      case KeyKind::Rune:
        insert(k.rune);
        return true;
      case KeyKind::Backspace:
        backspace();
        return true;
      case KeyKind::Delete:
        del();
        return true;
      case KeyKind::Left:
        left();
        return true;
      case KeyKind::Right:
        right();
        return true;
      case KeyKind::Home:
        home();
        return true;
      case KeyKind::End:
        end();
        return true;
      case KeyKind::ClearLine:
        buf_.clear();
        // Empties the line and resets the cursor and the character count together, keeping the
        // three fields consistent.
        pos_ = runes_ = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  // The start of the character before (after) the byte offset.
  std::size_t before(std::size_t i) const {
    // Steps back over continuation bytes to a lead byte; callers make sure i is above 0.
    do {
      --i;
    } while (i > 0 && (static_cast<unsigned char>(buf_[i]) & 0xc0) == 0x80);
    return i;
  }
  std::size_t after(std::size_t i) const {
    // Steps forward past the current character's continuation bytes; callers make sure i is below
    // the buffer size.
    do {
      ++i;
    } while (i < buf_.size() && (static_cast<unsigned char>(buf_[i]) & 0xc0) == 0x80);
    return i;
  }
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t runes_ = 0;
};

class TermAsker {
 public:
  explicit TermAsker(const Stdio& io) : io_(io), screen_(io.Out), keys_(io.In) {
    const char* nc = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    // Colour is off when NO_COLOR is set and non-empty, or when TERM is "dumb".
    color_ = !(nc && *nc) && !(term && std::string_view(term) == "dumb");
  }

  core::Error ask(const Input& p, Answer& a, const AskOptions& opts) {
    // Raw mode is held for the whole question, across retries. If entering it fails, the question
    // ends before anything is drawn.
    TermMode mode(io_.In, io_.Out, TermMode::Raw);
    if (mode.err()) return mode.err();
    // Holds the last rejection, shown above the question on each drawing until another rejection
    // replaces it.
    std::string problem;
    while (true) {
      LineEditor ed;
      std::vector<std::string> suggestions;
      std::size_t nextSuggestion = 0;
      std::string head = question(p.Message) + (p.Default.empty() ? "" : paint("37", "(" + p.Default + ")") + " ");
      while (true) {
        auto k = next([&] {
          std::vector<std::string> lines;
          if (!problem.empty()) lines.push_back(problem);
          lines.push_back(head + ed.text());
          screen_.Draw(lines, lines.size() - 1, head.size() + ed.pos());
        });
        if (!k) return k.err();
        if (k->kind == KeyKind::Enter) break;
        // The line is left showing what had been typed when the interrupt came.
        if (k->kind == KeyKind::Interrupt) return quit(head + ed.text(), ErrInterrupt());
        if (k->kind == KeyKind::EndOfInput) {
          // EndOfInput ends the question only on an empty line; otherwise the key is ignored.
          if (ed.empty()) return quit(head, core::ErrEOF());
          continue;
        }
        // The first Tab asks Suggest about the current text, and later Tabs cycle through that
        // list with wrap-around. An editing key clears the list, so the next Tab asks again. With
        // {"a","b"}, three Tabs set "a", "b", "a".
        if (k->kind == KeyKind::Tab && p.Suggest) {
          if (suggestions.empty()) {
            suggestions = p.Suggest(ed.text());
            nextSuggestion = 0;
          }
          if (!suggestions.empty()) {
            ed.set(suggestions[nextSuggestion % suggestions.size()]);
            ++nextSuggestion;
          }
          continue;
        }
        if (ed.edit(*k)) suggestions.clear();
      }
      a.Text = ed.empty() ? p.Default : ed.text();
      if (auto err = validate(a, opts)) {
        problem = paint("31", "X " + invalidText(err));
        continue;
      }
      // The question is left on screen with the answer in cyan, including a default taken from an
      // empty line.
      screen_.Finish({question(p.Message) + paint("36", a.Text)});
      return {};
    }
  }

  core::Error ask(const Password& p, Answer& a, const AskOptions& opts) {
    TermMode mode(io_.In, io_.Out, TermMode::Raw);
    if (mode.err()) return mode.err();
    std::string problem;
    std::string head = question(p.Message);
    while (true) {
      LineEditor ed;
      while (true) {
        auto k = next([&] {
          std::vector<std::string> lines;
          if (!problem.empty()) lines.push_back(problem);
          // One star is drawn per character, and the cursor column counts characters, so the
          // cursor lines up with the stars.
          lines.push_back(head + std::string(ed.size(), '*'));
          screen_.Draw(lines, lines.size() - 1, head.size() + ed.runesBefore());
        });
        if (!k) return k.err();
        if (k->kind == KeyKind::Enter) break;
        if (k->kind == KeyKind::Interrupt) return quit(head, ErrInterrupt());
        if (k->kind == KeyKind::EndOfInput) {
          if (ed.empty()) return quit(head, core::ErrEOF());
          continue;
        }
        ed.edit(*k);
      }
      a.Text = ed.text();
      if (auto err = validate(a, opts)) {
        problem = paint("31", "X " + invalidText(err));
        continue;
      }
      // The final line shows only the question, never the password or its length.
      screen_.Finish({head});
      return {};
    }
  }

  core::Error ask(const Multiline& p, Answer& a, const AskOptions& opts) {
    TermMode mode(io_.In, io_.Out, TermMode::Raw);
    if (mode.err()) return mode.err();
    std::string problem;
    std::string head = question(p.Message);
    while (true) {
      std::vector<std::string> done;
      LineEditor ed;
      while (true) {
        auto k = next([&] {
          std::vector<std::string> lines;
          if (!problem.empty()) lines.push_back(problem);
          lines.push_back(head + paint("36", std::string(kMultilineHelp)));
          for (const auto& l : done) lines.push_back(l);
          lines.push_back(ed.text());
          // The edited line has no prefix, so its byte offset is the cursor column.
          screen_.Draw(lines, lines.size() - 1, ed.pos());
        });
        if (!k) return k.err();
        // Enter on an empty line ends the text; otherwise the line moves to done and a fresh
        // editor starts.
        if (k->kind == KeyKind::Enter) {
          if (ed.empty()) break;
          done.push_back(ed.text());
          ed = LineEditor();
          continue;
        }
        if (k->kind == KeyKind::Interrupt) return quit(head, ErrInterrupt());
        if (k->kind == KeyKind::EndOfInput) {
          // EndOfInput with nothing at all typed quits. On an empty current line it ends the text
          // like Enter, and otherwise it is ignored.
          if (ed.empty() && done.empty()) return quit(head, core::ErrEOF());
          if (ed.empty()) break;
          continue;
        }
        ed.edit(*k);
      }
      std::string text;
      for (std::size_t i = 0; i < done.size(); ++i) text += (i ? "\n" : "") + done[i];
      a.Text = done.empty() ? p.Default : text;
      if (auto err = validate(a, opts)) {
        problem = paint("31", "X " + invalidText(err));
        continue;
      }
      std::vector<std::string> final{head};
      for (const auto& l : done) final.push_back(paint("36", l));
      screen_.Finish(final);
      return {};
    }
  }

  core::Error ask(const Confirm& p, Answer& a, const AskOptions& opts) {
    TermMode mode(io_.In, io_.Out, TermMode::Raw);
    if (mode.err()) return mode.err();
    std::string problem;
    std::string head = question(p.Message) + paint("37", p.Default ? "(Y/n)" : "(y/N)") + " ";
    while (true) {
      LineEditor ed;
      while (true) {
        auto k = next([&] {
          std::vector<std::string> lines;
          if (!problem.empty()) lines.push_back(problem);
          lines.push_back(head + ed.text());
          screen_.Draw(lines, lines.size() - 1, head.size() + ed.pos());
        });
        if (!k) return k.err();
        if (k->kind == KeyKind::Enter) break;
        if (k->kind == KeyKind::Interrupt) return quit(head + ed.text(), ErrInterrupt());
        if (k->kind == KeyKind::EndOfInput) {
          if (ed.empty()) return quit(head, core::ErrEOF());
          continue;
        }
        ed.edit(*k);
      }
      std::string v = core::ToLower(core::TrimSpace(ed.text()));
      if (v.empty()) {
        a.Yes = p.Default;
      } else if (v == "y" || v == "yes") {
        a.Yes = true;
      } else if (v == "n" || v == "no") {
        a.Yes = false;
      } else {
        problem = paint("31", core::Sprintf("X Sorry, your reply was invalid: %s is not a valid answer, please try "
                                            "again.",
                                            core::Quote(ed.text())));
        continue;
      }
      if (auto err = validate(a, opts)) {
        problem = paint("31", "X " + invalidText(err));
        continue;
      }
      // The answer is shown as "Yes" or "No", whatever was typed.
      screen_.Finish({question(p.Message) + paint("36", a.Yes ? "Yes" : "No")});
      return {};
    }
  }

  core::Error ask(const Select& p, Answer& a, const AskOptions& opts) {
    int def = 0;
    if (auto err = checkSelect(p, def)) return err;
    TermMode mode(io_.In, io_.Out, TermMode::Raw);
    if (mode.err()) return mode.err();
    // The cursor is hidden while the list is shown; this code shows it again only on a read error.
    screen_.HideCursor();
    std::string problem;
    std::string head = question(p.Message);
    int pageSize = p.PageSize > 0 ? p.PageSize : kDefaultPageSize;
    std::string filter;
    std::vector<int> shown = filterOptions(p.Options, filter);
    // sel indexes shown, not Options. With the starting empty filter, shown holds every option, so
    // the default's index fits.
    int sel = def;  // position in shown
    // A filter change is applied lazily, before the next drawing or before a key that acts on the
    // list. A paste of many characters therefore filters only once, and sel goes back to the first
    // match.
    bool filterChanged = false;
    while (true) {
      auto k = next([&] {
        if (filterChanged) {
          shown = filterOptions(p.Options, filter);
          sel = 0;
          filterChanged = false;
        }
        std::vector<std::string> lines;
        if (!problem.empty()) lines.push_back(problem);
        lines.push_back(head + (filter.empty() ? paint("36", std::string(kSelectHelp)) : filter));
        auto [start, end] = page(int(shown.size()), pageSize, sel);
        for (int i = start; i < end; ++i) {
          std::size_t opt = std::size_t(shown[std::size_t(i)]);
          std::string text = p.Options[opt];
          if (opt < p.Descriptions.size() && !p.Descriptions[opt].empty()) text += " - " + p.Descriptions[opt];
          lines.push_back(i == sel ? paint("1;36", "> " + text) : "  " + text);
        }
        std::size_t top = problem.empty() ? 0 : 1;
        // The cursor stays on the question line, after the filter text.
        screen_.Draw(lines, top, lines[top].size());
      });
      if (!k) {
        screen_.ShowCursor();
        return k.err();
      }
      // Keys that act on the list see it as the filter typed so far leaves it.
      if (filterChanged && k->kind != KeyKind::Rune && k->kind != KeyKind::Backspace &&
          k->kind != KeyKind::ClearLine && k->kind != KeyKind::Escape) {
        shown = filterOptions(p.Options, filter);
        sel = 0;
        filterChanged = false;
      }
      switch (k->kind) {
        case KeyKind::Enter: {
          // Enter does nothing while the filter matches no option.
          if (shown.empty()) break;
          a.Index = shown[std::size_t(sel)];
          a.Text = p.Options[std::size_t(a.Index)];
          if (auto err = validate(a, opts)) {
            problem = paint("31", "X " + invalidText(err));
            break;
          }
          screen_.Finish({question(p.Message) + paint("36", a.Text)});
          return {};
        }
        case KeyKind::Interrupt:
          return quit(head, ErrInterrupt());
        case KeyKind::EndOfInput:
          return quit(head, core::ErrEOF());
        case KeyKind::Up:
          // Up from the first shown option wraps to the last.
          if (!shown.empty()) sel = sel == 0 ? int(shown.size()) - 1 : sel - 1;
          break;
        case KeyKind::Down:
        case KeyKind::Tab:
          // Down and Tab wrap around; from the last of 3 shown options they go to 0.
          if (!shown.empty()) sel = sel + 1 >= int(shown.size()) ? 0 : sel + 1;
          break;
        case KeyKind::Backspace:
          if (!filter.empty()) {
            // A LineEditor drops the filter's last whole character rather than its last byte.
            LineEditor ed;
            ed.set(filter);
            ed.backspace();
            filter = ed.text();
            filterChanged = true;
          }
          break;
        case KeyKind::ClearLine:
        case KeyKind::Escape:
          filter.clear();
          filterChanged = true;
          break;
        case KeyKind::Rune:
          core::AppendRune(filter, k->rune);
          filterChanged = true;
          break;
        default:
          break;
      }
    }
  }

 private:
  // The visible window [start, end) of n options that keeps sel in view.
  static std::pair<int, int> page(int n, int size, int sel) {
    // Keeps sel near the middle when possible. With n=20 and size=7, sel=2 gives [0,7), sel=10
    // gives [7,14), and sel=18 gives [13,20); when n is below size, every option is shown.
    if (n < size) return {0, n};
    if (sel < size / 2) return {0, size};
    if (n - sel - 1 < size / 2) return {n - size, n};
    int above = size / 2;
    return {sel - above, sel - above + size};
  }

  // The next key. What the prompt shows is drawn first, unless more keys
  // are already there (a paste is taken whole and drawn once); a change of
  // the terminal's size draws it all again.
  template <class DrawFn>
  core::Result<Key> next(DrawFn&& draw) {
    // When more keys are waiting, the drawing is skipped, so a paste redraws only once at the end.
    if (!keys_.Ready()) draw();
    auto k = keys_.Read();
    // The Resize key still goes back to the caller. There it acts on nothing, so the next call
    // draws again.
    if (k && k->kind == KeyKind::Resize) screen_.Resized();
    return k;
  }

  // Leaves the given line as the final screen before returning the error.
  core::Error quit(const std::string& line, const core::Error& err) {
    screen_.Finish({line});
    return err;
  }

  std::string paint(std::string_view code, std::string_view s) const {
    if (!color_) return std::string(s);
    // Wraps the text in an SGR escape and resets afterwards; without colour, the text is returned
    // unchanged.
    return "\x1b[" + std::string(code) + "m" + std::string(s) + "\x1b[0m";
  }

  std::string question(const std::string& message) const {
    return paint("1;92", "?") + " " + paint("1", message + " ");
  }

  Stdio io_;
  Screen screen_;
  KeyReader keys_;
  bool color_ = true;
};

}  // namespace

const core::Error& ErrInterrupt() {
  // Built once, so every call returns the same error object.
  static const core::Error e = core::MakeError<InterruptError>();
  return e;
}

core::Error Required(const Answer& answer) {
  // An answer fails only when its text is empty and its Index is negative.
  if (answer.Text.empty() && answer.Index < 0) return core::NewError("Value is required");
  return {};
}

bool IsInteractive(const Stdio& io) { return ::isatty(io.In) == 1 && ::isatty(io.Out) == 1; }

namespace {

// What a question shows may quote a server or a tool (a title among the
// options, a name in the message): it is drawn without control characters
// or escape sequences, with the run's secrets masked (the options, records'
// names and titles, as records are: a short password does not hide the
// branch "main"). A text default is only cleaned (it is also the answer); a
// choice still answers with the caller's own option, validators included.
Prompt shownForm(const Prompt& prompt) {
  return std::visit(
      [](auto q) -> Prompt {
        using Q = decltype(q);
        // The lambda takes the question by value, so only the copy is cleaned and the caller's
        // prompt stays as given.
        q.Message = core::SafeText(q.Message);
        if constexpr (std::is_same_v<Q, Input>) {
          q.Default = core::StripControls(q.Default, core::Layout::OneLine);
        } else if constexpr (std::is_same_v<Q, Select>) {
          for (auto& o : q.Options) o = core::SafeLine(o, core::MaskScope::Records);
          for (auto& d : q.Descriptions) d = core::SafeLine(d, core::MaskScope::Records);
          q.Default = core::SafeLine(q.Default, core::MaskScope::Records);
        }
        return q;
      },
      prompt);
}

AskOptions shownOptions(const Prompt& prompt, const AskOptions& opts) {
  const auto* sel = std::get_if<Select>(&prompt);
  if (!sel) return opts;
  AskOptions out = opts;
  for (auto& v : out.Validators) {
    // The asker sets Text from the masked options, so each validator of a Select gets the caller's
    // text for the chosen index instead. An out-of-range index leaves Text as it is, and other
    // prompt kinds keep their validators unchanged.
    v = [v, options = sel->Options](const Answer& a) {
      Answer own = a;
      if (own.Index >= 0 && std::size_t(own.Index) < options.size()) own.Text = options[std::size_t(own.Index)];
      return v(own);
    };
  }
  return out;
}

core::Error askShown(const Prompt& prompt, Answer& answer, const AskOptions& opts) {
  // With no IO given, a default Stdio is used.
  Stdio io = opts.IO.value_or(Stdio{});
  if (IsInteractive(io)) {
    TermAsker asker(io);
    return std::visit([&](const auto& p) { return asker.ask(p, answer, opts); }, prompt);
  }
  // The interrupt key (or SIGINT) ends the question with an error rather
  // than the process.
  InterruptCatcher catcher;
  // Input alone can be a terminal, for example when output goes to a file; the password question
  // then still turns echo off.
  LineAsker asker(io, ::isatty(io.In) == 1);
  return std::visit([&](const auto& p) { return asker.ask(p, answer, opts); }, prompt);
}

}  // namespace

core::Error DefaultAskOne(const Prompt& original, Answer& answer, const AskOptions& originalOpts) {
  const Prompt prompt = shownForm(original);
  // The validators are wrapped using the original prompt, because they need the unmasked option
  // texts.
  const AskOptions opts = shownOptions(original, originalOpts);
  core::Error err = askShown(prompt, answer, opts);
  if (err) return err;
  if (const auto* sel = std::get_if<Select>(&original); sel && answer.Index >= 0 &&
                                                          std::size_t(answer.Index) < sel->Options.size()) {
    // The caller gets back its own option text, not the masked text the asker set.
    answer.Text = sel->Options[std::size_t(answer.Index)];
  }
  return {};
}

core::Result<std::string> AskInput(Input p, const AskOptions& opts) {
  Answer a;
  // Any error, EOF and interrupt included, is passed through; the text is returned only on
  // success.
  if (auto err = AskOne(Prompt(std::move(p)), a, opts)) return err;
  return a.Text;
}

core::Result<std::string> AskPassword(Password p, const AskOptions& opts) {
  Answer a;
  if (auto err = AskOne(Prompt(std::move(p)), a, opts)) return err;
  return a.Text;
}

core::Result<std::string> AskMultiline(Multiline p, const AskOptions& opts) {
  Answer a;
  if (auto err = AskOne(Prompt(std::move(p)), a, opts)) return err;
  return a.Text;
}

core::Result<bool> AskConfirm(Confirm p, const AskOptions& opts) {
  Answer a;
  a.Yes = p.Default;
  if (auto err = AskOne(Prompt(std::move(p)), a, opts)) return err;
  return a.Yes;
}

core::Result<std::string> AskSelect(Select p, const AskOptions& opts) {
  Answer a;
  if (auto err = AskOne(Prompt(std::move(p)), a, opts)) return err;
  return a.Text;
}

}  // namespace kov::prompt
