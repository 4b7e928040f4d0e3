/*
 * Scripted login UI for the interactive-flow tests. Each prompt takes its answer from its own
 * queue, and every call, whether prompt or output, appends one line to transcript so a test can
 * compare the whole dialogue. Queued answers are results, so an error can be queued to stand for a
 * cancelled prompt. An empty queue returns an error instead of blocking, so an unscripted prompt
 * ends the flow.
 */
#pragma once
// A scripted login UI: answers from queues and keeps a transcript of every
// call, one line per call.
#include <deque>
#include <string>
#include <vector>

#include "authflow/authflow.hpp"

namespace kov::authflow::testing {

class FakeUI : public UI {
 public:
  using UI::Printf;

  std::vector<std::string> transcript;
  std::deque<core::Result<bool>> confirms;
  std::deque<core::Result<std::string>> users, tokens, passwords;
  std::deque<core::Result<Method>> methods;
  // Returned by every OpenURL call. Left empty, the browser counts as opened.
  core::Error openError;
  // The methods passed to the most recent SelectMethod, so tests can check what the dialogue
  // offered.
  std::vector<Method> offered;

  core::Result<bool> Confirm(const std::string& question, bool def) override {
    // The suffix records which answer is the default: [Y/n] when def is true.
    transcript.push_back("confirm " + question + (def ? " [Y/n]" : " [y/N]"));
    return next(confirms);
  }
  core::Error OpenURL(const std::string& url) override {
    transcript.push_back("open " + url);
    return openError;
  }
  void Printf(std::string_view format, std::span<const core::Value> args) override {
    transcript.push_back("printf " + core::SprintfV(format, args));
  }
  void Println(const std::string& line) override { transcript.push_back("println " + line); }
  core::Result<std::string> PromptPassword() override {
    transcript.push_back("password");
    return next(passwords);
  }
  core::Result<std::string> PromptToken() override {
    transcript.push_back("token");
    return next(tokens);
  }
  core::Result<std::string> PromptUser(const std::string& def, bool required) override {
    transcript.push_back("user default=" + def + (required ? " required" : ""));
    return next(users);
  }
  core::Result<Method> SelectMethod(const std::string& platform, const std::vector<Method>& ms) override {
    transcript.push_back("select " + platform);
    offered = ms;
    return next(methods);
  }

 private:
  template <class T>
  static T next(std::deque<T>& q) {
    // The error converts to whichever Result type the queue holds.
    if (q.empty()) return core::NewError("fake UI: unexpected prompt");
    T v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace kov::authflow::testing
