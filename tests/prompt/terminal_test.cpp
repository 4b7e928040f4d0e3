// Prompts on a pseudo-terminal: keys typed into the master side, the
// prompt drawing on the slave side in raw mode.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <termios.h>
#include <unistd.h>

#include "core/strings.hpp"
#include "prompt/prompt.hpp"
#include "support/pty.hpp"

namespace kov::prompt {
namespace {

using kov::testing::Pty;
using namespace std::chrono_literals;

AskOptions on(const Pty& pty, bool required = false) {
  AskOptions o;
  o.IO = Stdio{pty.slave(), pty.slave()};
  if (required) o.Validators.push_back(Required);
  return o;
}

// Whether the terminal is back in its ordinary (cooked, echoing) mode.
bool cooked(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

template <class F>
auto ask(F f) {
  return std::async(std::launch::async, std::move(f));
}

TEST(TerminalPrompt, TypeToFilterPicksTheFirstMatch) {
  Pty pty;
  Select s;
  s.Message = "Select platform:";
  s.Options = {"github", "gitlab", "gitea", "forgejo", "bitbucket"};
  auto answer = ask([&] { return AskSelect(s, on(pty)); });
  pty.readUntil("[Use arrows to move, type to filter]");
  pty.write("bucket");
  pty.readUntil("bucket");
  pty.write("\r");
  auto r = answer.get();
  ASSERT_TRUE(r.ok()) << r.err().what();
  EXPECT_EQ(*r, "bitbucket");
  EXPECT_TRUE(cooked(pty.slave()));
}

TEST(TerminalPrompt, ArrowsMoveTheSelectionAndWrap) {
  Pty pty;
  Select s;
  s.Message = "Pick:";
  s.Options = {"one", "two", "three"};
  s.Default = "two";
  auto answer = ask([&] { return AskSelect(s, on(pty)); });
  pty.readUntil("three");
  pty.write("\x1b[B");  // down to three
  pty.readUntil("> three");
  pty.write("\x1b[B");  // wraps to one
  pty.readUntil("> one");
  pty.write("\r");
  auto r = answer.get();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "one");
}

TEST(TerminalPrompt, SecretIsMasked) {
  Pty pty;
  auto answer = ask([&] { return AskPassword(Password{"Paste your authentication token:"}, on(pty, true)); });
  pty.readUntil("token:");
  pty.write("\r");  // empty: refused, asked again
  pty.readUntil("Value is required");
  pty.write("hunter2");
  pty.readUntil("*******");
  pty.write("\r");
  auto r = answer.get();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "hunter2");
  EXPECT_EQ(pty.readFor(50ms).find("hunter2"), std::string::npos);
  EXPECT_TRUE(cooked(pty.slave()));
}

TEST(TerminalPrompt, TextDefaultsEditingAndCompletion) {
  Pty pty;
  auto def = ask([&] { return AskInput(Input{"Target branch (base):", "main", {}}, on(pty)); });
  pty.readUntil("(main)");
  pty.write("\r");
  EXPECT_EQ(*def.get(), "main");

  auto edited = ask([&] { return AskInput(Input{"Name:", "", {}}, on(pty)); });
  pty.readUntil("Name:");
  pty.write("helo\x1b[D" "l\x1b[C!\x7f\r");  // left, insert, right, typo removed
  EXPECT_EQ(*edited.get(), "hello");

  Input key{"Enter configuration key:", "", [](const std::string& typed) {
              std::vector<std::string> out;
              for (std::string k : {"output", "editor", "browser", "remote", "color", "prompt"}) {
                if (k.rfind(typed, 0) == 0) out.push_back(k);
              }
              return out;
            }};
  auto completed = ask([&] { return AskInput(key, on(pty)); });
  pty.readUntil("key:");
  pty.write("e\t\r");
  EXPECT_EQ(*completed.get(), "editor");
}

TEST(TerminalPrompt, YesNoAndMultiline) {
  Pty pty;
  auto yes = ask([&] { return AskConfirm(Confirm{"Create this issue?", true}, on(pty)); });
  pty.readUntil("(Y/n)");
  pty.write("\r");
  EXPECT_TRUE(*yes.get());
  auto no = ask([&] { return AskConfirm(Confirm{"Are you sure you want to proceed?", false}, on(pty)); });
  pty.readUntil("(y/N)");
  pty.write("\r");
  EXPECT_FALSE(*no.get());
  auto body = ask([&] { return AskMultiline(Multiline{"Comment body:", ""}, on(pty)); });
  pty.readUntil("[Enter an empty line to finish]");
  pty.write("first line\rsecond\r\r");
  EXPECT_EQ(*body.get(), "first line\nsecond");
  EXPECT_TRUE(cooked(pty.slave()));
}

TEST(TerminalPrompt, CtrlCIsAnInterruptAndRestoresTheTerminal) {
  Pty pty;
  auto r1 = ask([&] { return AskInput(Input{"Name:", "", {}}, on(pty)); });
  pty.readUntil("Name:");
  pty.write("abc\x03");
  auto e1 = r1.get();
  ASSERT_FALSE(e1.ok());
  EXPECT_EQ(e1.err().what(), "interrupt");
  EXPECT_TRUE(core::Is(e1.err(), ErrInterrupt()));
  EXPECT_TRUE(cooked(pty.slave()));

  Select s;
  s.Message = "Pick:";
  s.Options = {"a", "b"};
  auto r2 = ask([&] { return AskSelect(s, on(pty)); });
  pty.readUntil("Pick:");
  pty.write("\x03");
  EXPECT_EQ(r2.get().err().what(), "interrupt");
  EXPECT_TRUE(cooked(pty.slave()));

  auto r3 = ask([&] { return AskInput(Input{"Name:", "", {}}, on(pty)); });
  pty.readUntil("Name:");
  pty.write("\x04");  // Ctrl-D on an empty line: end of input
  EXPECT_EQ(r3.get().err().what(), "EOF");
}

// A terminating signal while the terminal is in raw mode puts it back
// before the process ends.
TEST(TerminalPrompt, TerminatingSignalRestoresTheTerminal) {
  Pty pty;
  ASSERT_TRUE(cooked(pty.slave()));
  pid_t pid = fork();
  if (pid == 0) {
    (void)AskInput(Input{"Waiting:", "", {}}, on(pty));
    _exit(0);
  }
  pty.readUntil("Waiting:");
  termios during{};
  ASSERT_EQ(tcgetattr(pty.slave(), &during), 0);
  EXPECT_FALSE(during.c_lflag & ICANON);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(cooked(pty.slave()));
}


// What is typed reaches the answer as typed: an invalid byte is U+FFFD and
// the keys after it are kept (also when they arrive later), an escape
// sequence is never part of it.
TEST(TerminalPrompt, TypedBytesAreKeptAndEscapeSequencesLeftOut) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // in turn, each once the prompt drew
    std::string answer;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"invalid byte", {"a\xFF" "bcd\r"}, "a" + bad + "bcd"},
      {"lead byte, then Enter later", {"x\xC3", "\r"}, "x" + bad},
      {"character in two pieces", {"caf\xC3", "\xA9\r"}, "café"},
      {"sequences pasted", {"ab\x1b[31mc\x1b[0m\x1b]0;title\x07" "d\x1b[200~e\r"}, "abcde"},
      {"sequence in two pieces", {"ab\x1b[", "Dx\r"}, "axb"},
  };
  Pty pty;
  for (const auto& c : cases) {
    auto answer = ask([&] { return AskInput(Input{"Name:", "", {}}, on(pty)); });
    pty.readUntil("Name:");
    for (const auto& w : c.writes) {
      pty.write(w);
      pty.readFor(30ms);
    }
    auto r = answer.get();
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.err().what();
    EXPECT_EQ(*r, c.answer) << c.name;
  }
}

// A paste that answers one question and the next: what comes after the
// first Enter waits for the second question.
TEST(TerminalPrompt, APasteAnswersOneQuestionAfterAnother) {
  Pty pty;
  auto first = ask([&] { return AskInput(Input{"First:", "", {}}, on(pty)); });
  pty.readUntil("First:");
  pty.write("one\rtwo\r");
  EXPECT_EQ(*first.get(), "one");
  auto second = ask([&] { return AskInput(Input{"Second:", "", {}}, on(pty)); });
  EXPECT_EQ(*second.get(), "two");
}

// A long paste into a narrow terminal: the answer is whole, the question
// is written once, and what is written grows with the paste, not with its
// square (no redraw of the whole line per key).
TEST(TerminalPrompt, ALongPasteInANarrowTerminalIsDrawnOnce) {
  Pty pty;
  winsize ws{};
  ws.ws_col = 24;
  ws.ws_row = 10;
  ASSERT_EQ(::ioctl(pty.master(), TIOCSWINSZ, &ws), 0);
  std::string text;
  for (int i = 0; i < 5000; ++i) text += char('a' + i % 26);
  for (const char* message : {"Title:", "Token:"}) {
    std::string prompt = std::string("? ") + message;
    auto answer = ask([&] {
      if (std::string(message) == "Token:") return AskPassword(Password{message}, on(pty));
      return AskInput(Input{message, "", {}}, on(pty));
    });
    pty.readUntil(message);
    std::size_t start = pty.output().size();
    std::thread paste([&] { pty.write(text + "\r"); });
    auto r = answer.get();
    paste.join();
    auto out = pty.readFor(100ms).substr(start);
    ASSERT_TRUE(r.ok()) << message;
    EXPECT_EQ(*r, text) << message;
    EXPECT_EQ(out.find(message), std::string::npos) << message;
    EXPECT_LT(out.size(), 3 * text.size()) << message;
  }
}

// A change of the terminal's size while a question is open draws it once
// more for the new width; the answer is kept.
TEST(TerminalPrompt, AResizeDrawsTheQuestionAgainOnce) {
  Pty pty;
  auto answer = ask([&] { return AskInput(Input{"Name:", "", {}}, on(pty)); });
  pty.readUntil("Name:");
  pty.write("abcdefghijklmnopqrstuvwxyz");
  pty.readUntil("xyz");
  winsize ws{};
  ws.ws_col = 10;
  ws.ws_row = 10;
  ASSERT_EQ(::ioctl(pty.master(), TIOCSWINSZ, &ws), 0);
  std::size_t start = pty.output().size();
  ::raise(SIGWINCH);
  pty.readUntil("xyz");
  pty.write("!\r");
  EXPECT_EQ(*answer.get(), "abcdefghijklmnopqrstuvwxyz!");
  auto out = pty.readFor(50ms).substr(start);
  EXPECT_EQ(core::Split(out, "Name:").size(), 2u) << out;
}

}  // namespace
}  // namespace kov::prompt
