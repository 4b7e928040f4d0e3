// Prompts answered line by line through a pipe, as when standard input is
// not a terminal.
#include <poll.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/error.hpp"
#include "prompt/prompt.hpp"

namespace kov::prompt {
namespace {

// Standard input from a string, standard output into a temporary file.
class Piped {
 public:
  // The whole input is written and the write end closed before any question is asked, so after its
  // last byte a read returns end of input instead of waiting. The temporary file's descriptor
  // serves as standard output.
  explicit Piped(const std::string& input) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], input.data(), input.size()), ssize_t(input.size()));
    close(p[1]);
    in_ = p[0];
    out_ = fileno(file_ = std::tmpfile());
  }
  // fclose also closes out_, since out_ is the file's own descriptor, so only the pipe end is
  // closed by hand.
  ~Piped() {
    close(in_);
    std::fclose(file_);
  }
  // Points the prompt at this object's descriptors. The required flag adds the Required validator,
  // which the tests show refusing an empty line with "Value is required".
  AskOptions opts(bool required = false) const {
    AskOptions o;
    o.IO = Stdio{in_, out_};
    if (required) o.Validators.push_back(Required);
    return o;
  }
  // The offset is rewound first, so the result holds everything the prompt has written so far,
  // whatever reads came before.
  std::string output() const {
    std::string s;
    char buf[4096];
    lseek(out_, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(out_, buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
    return s;
  }

 private:
  // in_ is the read end of the pipe and out_ the temporary file's descriptor.
  int in_ = -1, out_ = -1;
  std::FILE* file_ = nullptr;
};

TEST(PipedPrompt, TextAnswers) {
  struct Case {
    std::string input;
    std::string def;
    bool required;
    std::string want;
    std::size_t refusals;
  };
  // With "\n\nx\n" and a required answer, the two empty lines are each refused and then x is
  // accepted, so the refusal text appears twice. A trailing carriage return is dropped, and a last
  // line with no line end still counts.
  const Case cases[] = {
      {"feature\n", "", false, "feature", 0},
      {"\n", "main", false, "main", 0},
      {"\n", "", false, "", 0},
      {"\n\nx\n", "", true, "x", 2},
      {"   \n", "", true, "   ", 0},  // blanks pass the required check
      {"abc\r\n", "", false, "abc", 0},
      {"last", "", false, "last", 0},  // no line end before the end of input
  };
  for (const auto& c : cases) {
    Piped io(c.input);
    auto r = AskInput(Input{"Name:", c.def, {}}, io.opts(c.required));
    ASSERT_TRUE(r.ok()) << c.input << ": " << r.err().what();
    EXPECT_EQ(*r, c.want) << c.input;
    std::string out = io.output();
    // Counts the refusal lines by searching again from one past each hit.
    std::size_t refusals = 0;
    for (auto p = out.find("X Sorry, your reply was invalid: Value is required"); p != std::string::npos;
         p = out.find("X Sorry, your reply was invalid: Value is required", p + 1)) {
      ++refusals;
    }
    EXPECT_EQ(refusals, c.refusals) << c.input;
    // The output must start with the question itself, with "(default) " added only when there is a
    // default, for example "? Name: (main) ".
    EXPECT_EQ(out.rfind("? Name: " + (c.def.empty() ? "" : "(" + c.def + ") "), 0), 0u) << out;
  }
}

// Input that ends before any line fails with the EOF error; the default "x" is not used.
TEST(PipedPrompt, EndOfInputIsEOF) {
  Piped io("");
  auto r = AskInput(Input{"Name:", "x", {}}, io.opts());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(core::Is(r.err(), core::ErrEOF()));
  EXPECT_EQ(r.err().what(), "EOF");
}

// Only the question and a line end are written; the typed secret is never echoed.
TEST(PipedPrompt, SecretIsNotWrittenBack) {
  Piped io("s3cret-token\n");
  auto r = AskPassword(Password{"Paste your authentication token:"}, io.opts(true));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "s3cret-token");
  EXPECT_EQ(io.output(), "? Paste your authentication token: \n");
}

// Lines are joined with "\n" up to the first empty line, and the rest stays unread. An empty first
// line gives the default, and input ending with no line at all gives EOF when the default is
// empty.
TEST(PipedPrompt, MultilineEndsAtAnEmptyLine) {
  struct Case {
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"first\nsecond\n\nnot read\n", "first\nsecond"},
      {"only\n", "only"},  // the end of input ends it too
      {"\n", "fallback"},
  };
  for (const auto& c : cases) {
    Piped io(c.input);
    auto r = AskMultiline(Multiline{"Body:", "fallback"}, io.opts());
    ASSERT_TRUE(r.ok()) << r.err().what();
    EXPECT_EQ(*r, c.want);
  }
  Piped none("");
  EXPECT_EQ(AskMultiline(Multiline{"Body:", ""}, none.opts()).err().what(), "EOF");
}

// An empty line takes the default, and y, yes, n or no are read in any letter case. "maybe" is
// refused and the question asked again.
TEST(PipedPrompt, YesNo) {
  struct Case {
    std::string input;
    bool def;
    bool want;
  };
  const Case cases[] = {
      {"\n", false, false}, {"\n", true, true},    {"y\n", false, true}, {"YES\n", false, true},
      {"n\n", true, false}, {"No\n", true, false}, {"maybe\ny\n", false, true},
  };
  for (const auto& c : cases) {
    Piped io(c.input);
    auto r = AskConfirm(Confirm{"Proceed?", c.def}, io.opts());
    ASSERT_TRUE(r.ok()) << c.input;
    EXPECT_EQ(*r, c.want) << c.input;
  }
  // The output shows the refusal with the rejected text quoted between two writings of the
  // question.
  Piped io("maybe\n\n");
  ASSERT_TRUE(AskConfirm(Confirm{"Proceed?", false}, io.opts()).ok());
  EXPECT_EQ(io.output(),
            "? Proceed? (y/N) \n"
            "X Sorry, your reply was invalid: \"maybe\" is not a valid answer, please try again.\n"
            "? Proceed? (y/N) \n");
}

// An answer is taken as the option's exact text, as a 1-based number ("2" is gitlab), or as the
// first option containing it in any letter case ("bucket" is bitbucket). An empty line takes the
// default, or the first option without one.
TEST(PipedPrompt, SingleChoiceByTextNumberOrFilter) {
  const std::vector<std::string> platforms = {"github", "gitlab", "gitea", "forgejo", "bitbucket"};
  struct Case {
    std::string input;
    std::string def;
    std::string want;
  };
  const Case cases[] = {
      {"\n", "", "github"},      {"\n", "gitea", "gitea"},  {"forgejo\n", "", "forgejo"},
      {"2\n", "", "gitlab"},     {"LAB\n", "", "gitlab"},   {"bucket\n", "", "bitbucket"},
      {"nope\n5\n", "", "bitbucket"},
  };
  for (const auto& c : cases) {
    Piped io(c.input);
    Select s;
    s.Message = "Select platform:";
    s.Options = platforms;
    s.Default = c.def;
    auto r = AskSelect(s, io.opts());
    ASSERT_TRUE(r.ok()) << c.input << r.err().what();
    EXPECT_EQ(*r, c.want) << c.input;
  }
  // The expected errors come from the Select's own fields: a default missing from the options,
  // then no options at all.
  Piped io("\n");
  Select bad;
  bad.Message = "Pick:";
  bad.Options = {"a"};
  bad.Default = "b";
  EXPECT_EQ(AskSelect(bad, io.opts()).err().what(), "default value \"b\" not found in options");
  bad.Options.clear();
  bad.Default.clear();
  EXPECT_EQ(AskSelect(bad, io.opts()).err().what(), "please provide options to select from");
}

// Options holding escape sequences and a newline are drawn with the sequences removed and the
// newline turned into a space. The answer and what the validator sees are still the caller's
// original strings, and the cleaned text or a piece of it selects them.
TEST(PipedPrompt, ServerTextIsDrawnCleanedAndAnswersStayTheCallers) {
  const std::vector<std::string> titles = {"Fix\x1b[2J parser", "Add\x1b]52;c;eA==\x07 docs\nForged"};
  struct Case {
    std::string input, want;
  } cases[] = {{"2\n", titles[1]}, {"Fix parser\n", titles[0]}, {"docs\n", titles[1]}};
  for (const auto& c : cases) {
    Piped io(c.input);
    Select s;
    s.Message = "Select a pull request\x1b[8m:";
    s.Options = titles;
    s.Default = titles[1];
    std::vector<std::string> validated;
    auto opts = io.opts();
    // Records each answer the validator is given; an empty error accepts it.
    opts.Validators.push_back([&](const Answer& a) {
      validated.push_back(a.Text);
      return core::Error();
    });
    auto r = AskSelect(s, opts);
    ASSERT_TRUE(r.ok()) << c.input << r.err().what();
    EXPECT_EQ(*r, c.want) << c.input;
    EXPECT_EQ(validated, std::vector<std::string>{c.want}) << c.input;
    EXPECT_EQ(io.output(), "? Select a pull request:\n  1) Fix parser\n  2) Add docs Forged\n") << c.input;
  }
  Piped io("\n");
  // For free text the message and the default are drawn cleaned, and an empty line yields the
  // cleaned default rather than the original.
  auto r = AskInput(Input{"Title [\x1b[31mred\x1b[0m]:", "Old\x1b[2J title", {}}, io.opts());
  ASSERT_TRUE(r.ok()) << r.err().what();
  EXPECT_EQ(*r, "Old title");
  EXPECT_EQ(io.output(), "? Title [red]: (Old title) \n");
}

// AskOne is replaceable, and AskInput goes through it. The saved function is put back before the
// assertions, so a failing ASSERT, which returns early, cannot leave the replacement in place.
TEST(PipedPrompt, AskOneIsReplaceable) {
  auto saved = AskOne;
  AskOne = [](const Prompt& p, Answer& a, const AskOptions&) -> core::Error {
    a.Text = std::get<Input>(p).Message + "!";
    return {};
  };
  auto r = AskInput(Input{"hi", "", {}});
  AskOne = saved;
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "hi!");
}

// SIGINT while a question waits for its line ends the question with the
// error "interrupt" rather than the process.
TEST(PipedPrompt, InterruptEndsTheQuestion) {
  // The question runs in a child process so that SIGINT reaches a process waiting in a read, not
  // the test runner.
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(in[1]);
    close(out[0]);
    AskOptions o;
    o.IO = Stdio{in[0], out[1]};
    auto r = AskInput(Input{"Name:", "", {}}, o);
    std::string verdict = r.ok() ? "ok" : r.err().what();
    (void)!write(out[1], ("\n[" + verdict + "]").data(), verdict.size() + 3);
    // _exit leaves the child without running the test framework's exit handlers. Exit code 3 means
    // the error was ErrInterrupt.
    _exit(core::Is(r.err(), ErrInterrupt()) ? 3 : 4);
  }
  close(in[0]);
  close(out[1]);
  std::string seen;
  char buf[256];
  // Waits until the question is written, so the first signal comes while it is open.
  while (seen.find("? Name:") == std::string::npos) {
    ssize_t n = read(out[0], buf, sizeof buf);
    ASSERT_GT(n, 0);
    seen.append(buf, std::size_t(n));
  }
  // The prompt is written just before the read starts; a signal that lands
  // in between is seen only by the next one, so it is sent until the
  // question ends.
  kill(pid, SIGINT);
  // Reads until the child closes its end of the output pipe. Each 200 ms with nothing to read
  // sends SIGINT again.
  for (;;) {
    pollfd pfd{out[0], POLLIN, 0};
    int ready = poll(&pfd, 1, 200);
    if (ready == 0) {
      kill(pid, SIGINT);
      continue;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, std::size_t(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The parent keeps the input's write end open until the child is gone, so the question cannot
  // end through end of input and only the interrupt can end it.
  close(in[1]);
  close(out[0]);
  // A normal exit shows the signal was turned into an error rather than ending the child.
  ASSERT_TRUE(WIFEXITED(status)) << seen;
  EXPECT_EQ(WEXITSTATUS(status), 3) << seen;
  EXPECT_NE(seen.find("[interrupt]"), std::string::npos) << seen;
}

}  // namespace
}  // namespace kov::prompt
