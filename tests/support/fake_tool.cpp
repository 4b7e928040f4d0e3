#include "support/fake_tool.hpp"

#include <filesystem>
#include <stdexcept>

namespace kov::testing {

namespace {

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

// Reads "<len>:<bytes>" at pos.
std::string readField(const std::string& s, std::size_t& pos) {
  auto colon = s.find(':', pos);
  if (colon == std::string::npos) throw std::runtime_error("fake tool log: malformed field");
  std::size_t len = std::stoul(s.substr(pos, colon - pos));
  std::string v = s.substr(colon + 1, len);
  pos = colon + 1 + len;
  return v;
}

}  // namespace

FakeTool::FakeTool(TempEnv& env, std::string name)
    : env_(env), name_(std::move(name)), path_(env.binDir() + "/" + name_), dataDir_(env.root() + "/fake-tools/" + name_) {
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
  std::string s = "#!/bin/sh\nLC_ALL=C\nexport LC_ALL\nd=" + d + "\n";
  // One record per call: A<argc> then " <len>:<arg>" per argument,
  // " E<len>:<name><len>:<value>" per recorded variable, " I<len>:<input>".
  s += "rec=\"A$#\"\nfor a in \"$@\"; do rec=\"$rec ${#a}:$a\"; done\n";
  for (const auto& n : envNames_) {
    s += "if [ -n \"${" + n + "+x}\" ]; then v=\"$" + n + "\"; rec=\"$rec E" + std::to_string(n.size()) + ":" + n +
         "${#v}:$v\"; fi\n";
  }
  if (readStdin_) s += "in=$(cat; echo x); in=\"${in%x}\"; rec=\"$rec I${#in}:$in\"\n";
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
    s += "  " + q + "|" + q + "' '*) " + answer(rules_[i], "rule" + std::to_string(i));
  }
  s += "  *) " + answer(fallback_, "default");
  s += "esac\n";
  env_.writeScript(name_, s);
}

std::vector<ToolCall> FakeTool::calls() const {
  std::string log = ReadFileOrEmpty(dataDir_ + "/calls");
  std::vector<ToolCall> out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    if (log[pos] != 'A') throw std::runtime_error("fake tool log: expected a record");
    auto sp = log.find(' ', pos);
    auto nl = log.find('\n', pos);
    std::size_t end = std::min(sp, nl);
    int argc = std::stoi(log.substr(pos + 1, end - pos - 1));
    pos = end;
    ToolCall call;
    for (int i = 0; i < argc; ++i) {
      ++pos;  // the blank
      call.args.push_back(readField(log, pos));
    }
    while (pos < log.size() && log[pos] == ' ') {
      char kind = log[pos + 1];
      pos += 2;
      if (kind == 'E') {
        std::string name = readField(log, pos);
        call.env[name] = readField(log, pos);
      } else if (kind == 'I') {
        call.stdinData = readField(log, pos);
      } else {
        throw std::runtime_error("fake tool log: unknown entry");
      }
    }
    if (pos < log.size() && log[pos] == '\n') ++pos;
    out.push_back(std::move(call));
  }
  return out;
}

}  // namespace kov::testing
