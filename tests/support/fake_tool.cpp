/*
 * Builds, and rebuilds, a shell script that stands in for a command-line tool, and parses the call
 * log that the script appends to. Each setter changes one field and then calls write(), which
 * regenerates the whole script from the current settings. Rules become case branches in the order
 * they were added, so the earliest rule that matches wins. Each answer's output and error text go
 * into files in dataDir_ and the script cats them, so canned text is never quoted into the script.
 * calls() reads the length-prefixed records back.
 */
#include "support/fake_tool.hpp"

#include <filesystem>
#include <stdexcept>

namespace kov::testing {

namespace {

// Wraps s in single quotes for sh; an embedded quote becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Reads "<len>:<bytes>" at pos into v; false when the log ends before the
// field does (a call still writing its record).
bool readField(const std::string& s, std::size_t& pos, std::string& v) {
  if (pos >= s.size()) return false;
  std::size_t digits = pos;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // Digits that run to the end of the log may be a length still being written, so this counts as
  // unfinished rather than malformed.
  if (digits == s.size()) return false;
  if (digits == pos || s[digits] != ':') throw std::runtime_error("fake tool log: malformed field");
  std::size_t len = std::stoul(s.substr(pos, digits - pos));
  // Compared by subtraction so that a huge len cannot overflow the sum; for "3:abc" at pos 0,
  // digits is 1, v is "abc" and pos ends at 5.
  if (s.size() - (digits + 1) < len) return false;
  v = s.substr(digits + 1, len);
  pos = digits + 1 + len;
  return true;
}

}  // namespace

FakeTool::FakeTool(TempEnv& env, std::string name)
    : env_(env), name_(std::move(name)), path_(env.binDir() + "/" + name_), dataDir_(env.root() + "/fake-tools/" + name_) {
  // The directory must exist before write(), which stores the .out and .err answer files in it.
  std::filesystem::create_directories(dataDir_);
  write();
}

FakeTool& FakeTool::on(const std::vector<std::string>& prefix, const std::string& out, int exitCode,
                       const std::string& err) {
  rules_.push_back({prefix, out, err, exitCode});
  write();
  return *this;
}

FakeTool& FakeTool::otherwise(const std::string& out, int exitCode, const std::string& err) {
  fallback_ = {{}, out, err, exitCode};
  write();
  return *this;
}

FakeTool& FakeTool::sleep(std::chrono::seconds d) {
  sleepSeconds_ = static_cast<long>(d.count());
  write();
  return *this;
}

FakeTool& FakeTool::recordEnv(const std::vector<std::string>& names) {
  envNames_ = names;
  write();
  return *this;
}

FakeTool& FakeTool::readStdin(bool on) {
  readStdin_ = on;
  write();
  return *this;
}

void FakeTool::write() {
  std::string d = shellQuote(dataDir_);
  // LC_ALL=C makes ${#a} count bytes, not characters, which matches the byte lengths readField
  // takes.
  std::string s = "#!/bin/sh\nLC_ALL=C\nexport LC_ALL\nd=" + d + "\n";
  // One record per call: A<argc> then " <len>:<arg>" per argument,
  // " E<len>:<name><len>:<value>" per recorded variable, " I<len>:<input>".
  s += "rec=\"A$#\"\nfor a in \"$@\"; do rec=\"$rec ${#a}:$a\"; done\n";
  for (const auto& n : envNames_) {
    // ${NAME+x} is non-empty only when the variable is set, so a variable set to empty is recorded
    // with length 0 and an unset one is left out.
    s += "if [ -n \"${" + n + "+x}\" ]; then v=\"$" + n + "\"; rec=\"$rec E" + std::to_string(n.size()) + ":" + n +
         "${#v}:$v\"; fi\n";
  }
  // $(...) strips trailing newlines, so an x is appended and then removed to keep the input byte
  // for byte.
  if (readStdin_) s += "in=$(cat; echo x); in=\"${in%x}\"; rec=\"$rec I${#in}:$in\"\n";
  // The record is written before the sleep and the answer, so a call that is killed during the
  // sleep still shows up.
  s += "printf '%s\\n' \"$rec\" >> \"$d/calls\"\n";
  if (sleepSeconds_ > 0) s += "sleep " + std::to_string(sleepSeconds_) + "\n";
  s += "args=\"$*\"\ncase \"$args\" in\n";
  auto answer = [&](const Rule& r, const std::string& key) {
    env_.writeFile(dataDir_ + "/" + key + ".out", r.out);
    env_.writeFile(dataDir_ + "/" + key + ".err", r.err);
    return "cat \"$d/" + key + ".out\"; cat \"$d/" + key + ".err\" >&2; exit " + std::to_string(r.exitCode) + " ;;\n";
  };
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    std::string joined;
    for (std::size_t j = 0; j < rules_[i].prefix.size(); ++j) joined += (j ? " " : "") + rules_[i].prefix[j];
    std::string q = shellQuote(joined);
    // With $* joining the arguments by blanks, prefix {"auth","token"} gives 'auth token'|'auth
    // token'' '*, which matches "auth token" and "auth token --host x" but not "auth tokens".
    s += "  " + q + "|" + q + "' '*) " + answer(rules_[i], "rule" + std::to_string(i));
  }
  s += "  *) " + answer(fallback_, "default");
  s += "esac\n";
  env_.writeScript(name_, s);
}

// The calls whose records are whole: a record ends with its line feed, and
// one still being written (the log's file exists before the line is in it)
// is not read yet.
std::vector<ToolCall> FakeTool::calls() const {
  std::string log = ReadFileOrEmpty(dataDir_ + "/calls");
  std::vector<ToolCall> out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    if (log[pos] != 'A') throw std::runtime_error("fake tool log: expected a record");
    auto end = log.find_first_of(" \n", pos);
    // A count that is not yet followed by a blank or a line feed belongs to a record still being
    // written.
    if (end == std::string::npos) break;
    int argc = std::stoi(log.substr(pos + 1, end - pos - 1));
    std::size_t at = end;
    ToolCall call;
    bool whole = true;
    for (int i = 0; whole && i < argc; ++i) {
      ++at;  // the blank
      std::string arg;
      whole = readField(log, at, arg);
      call.args.push_back(std::move(arg));
    }
    // After the arguments, each entry is a blank and then a kind letter; at + 1 < size makes sure
    // that letter is present.
    while (whole && at + 1 < log.size() && log[at] == ' ') {
      char kind = log[at + 1];
      at += 2;
      if (kind == 'E') {
        std::string name, value;
        whole = readField(log, at, name) && readField(log, at, value);
        call.env[name] = value;
      } else if (kind == 'I') {
        whole = readField(log, at, call.stdinData);
      } else {
        throw std::runtime_error("fake tool log: unknown entry");
      }
    }
    // A record counts only once its line feed follows; otherwise reading stops and it is picked up
    // by a later call.
    if (!whole || at >= log.size() || log[at] != '\n') break;
    pos = at + 1;
    out.push_back(std::move(call));
  }
  return out;
}

}  // namespace kov::testing
