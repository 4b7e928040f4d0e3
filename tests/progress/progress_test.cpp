/*
 * Tests for progress reporting: the plain-line reporter used when output is not a terminal, the
 * in-place terminal bar, byte formatting, a reader that advances a bar, and the spinner's stop
 * line. Plain mode writes one line per update and a "Complete" line on Finish; terminal mode
 * redraws a single line starting with a carriage return, limited by ThrottleDuration, and ends it
 * with "\r\n". The capture helper redirects a real file descriptor to a temp file, so the
 * spinner's writes to standard output and standard error can be checked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "core/fs.hpp"
#include "progress/progress_bar.hpp"
#include "progress/reader.hpp"
#include "progress/spinner.hpp"
#include "support/temp_env.hpp"

namespace kov::progress {
namespace {

// IsTTY is left unset, so the bar writes plain lines.
std::shared_ptr<ProgressBar> lines(const std::shared_ptr<core::StringWriter>& w, std::int64_t max) {
  ProgressBarConfig c;
  c.Description = "Uploading";
  c.Max = max;
  c.Writer = w;
  c.ShowBytes = true;  // no effect on plain lines
  return NewProgressBar(c);
}

TEST(LineReporter, KnownTotal) {
  auto w = std::make_shared<core::StringWriter>();
  auto bar = lines(w, 200);
  bar->Add(50);
  bar->SetCurrent(199);
  bar->Add(1);
  // Every update writes a line with the percentage to one decimal place: 50/200 gives 25.0% and
  // 199/200 gives 99.5%.
  EXPECT_EQ(w->str(), "Uploading: 50/200 (25.0%)\nUploading: 199/200 (99.5%)\nUploading: 200/200 (100.0%)\n");
}

TEST(LineReporter, UnknownTotal) {
  // A total of zero or below counts as unknown, and each line shows the running count instead.
  for (std::int64_t max : {0, -1}) {
    auto w = std::make_shared<core::StringWriter>();
    auto bar = lines(w, max);
    bar->Add(7);
    bar->Add(3);
    EXPECT_EQ(w->str(), "Uploading: 7 processed\nUploading: 10 processed\n");
  }
}

TEST(LineReporter, AfterFinishOnlyTotalAndDescriptionChange) {
  auto w = std::make_shared<core::StringWriter>();
  auto bar = lines(w, 10);
  bar->SetDescription("Sending");
  bar->Add(5);
  bar->Finish();
  bar->Add(1);
  bar->SetCurrent(9);
  bar->Finish();
  bar->SetTotal(100);
  bar->SetDescription("Other");
  // After the first Finish, further updates, a second Finish, SetTotal and SetDescription write
  // nothing more.
  EXPECT_EQ(w->str(), "Sending: 5/10 (50.0%)\nSending: Complete\n");
}

TEST(DownloadBar, PlainLinesUnlessTheWriterIsATerminal) {
  testing::TempEnv env;
  std::string path = env.root() + "/progress.txt";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  auto file = std::make_shared<core::FdWriter>(fd, true);
  // A regular file is not a terminal, so the download bar falls back to plain lines.
  auto bar = NewDownloadProgressBar("Downloading a.zip", 2000, file);
  bar->Add(500);
  bar->Finish();
  EXPECT_EQ(*core::ReadFile(path), "Downloading a.zip: 500/2000 (25.0%)\nDownloading a.zip: Complete\n");

  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  // A pipe is not a terminal either; with a total of -1, the line shows the running count.
  auto pipeBar = NewDownloadProgressBar("d", -1, std::make_shared<core::FdWriter>(pipefd[1], true));
  pipeBar->Add(3);
  char buf[64] = {};
  ssize_t n = ::read(pipefd[0], buf, sizeof buf);
  ::close(pipefd[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? std::size_t(n) : 0), "d: 3 processed\n");
}

TEST(TerminalBar, DrawsInPlaceThrottlesAndClearsOnFinish) {
  auto w = std::make_shared<core::StringWriter>();
  ProgressBarConfig c;
  c.Description = "Copying";
  c.Max = 100;
  c.Writer = w;
  c.IsTTY = true;
  c.ShowCounters = true;
  c.ThrottleDuration = core::Hour;  // only the first update and the finish draw
  auto bar = NewProgressBar(c);
  EXPECT_EQ(w->str(), "");  // nothing until the first update without ShowTime
  bar->Add(25);
  std::string first = w->str();
  // The terminal line starts with a carriage return and the description, then the percentage
  // padded to three characters.
  EXPECT_EQ(first.rfind("\rCopying  25% |", 0), 0u) << first;
  EXPECT_NE(first.find("| (25/100)"), std::string::npos) << first;
  bar->Add(25);
  // The second update falls inside the hour-long throttle window, so nothing is drawn.
  EXPECT_EQ(w->str(), first);  // throttled
  bar->Finish();
  std::string all = w->str();
  EXPECT_NE(all.find("100% |"), std::string::npos) << all;
  EXPECT_NE(all.find("(100/100)"), std::string::npos) << all;
  // The line is cleared and the completion writes its line feed.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
  std::size_t len = all.size();
  bar->Add(1);
  bar->Finish();
  // Once finished, the bar ignores both Add and Finish.
  EXPECT_EQ(w->str().size(), len);
}

TEST(TerminalBar, ReachingTheTotalFinishes) {
  auto w = std::make_shared<core::StringWriter>();
  ProgressBarConfig c;
  c.Max = 10;
  c.Writer = w;
  c.IsTTY = true;
  c.ShowTime = true;  // draws the empty bar at once
  auto bar = NewProgressBar(c);
  // With no description, the line starts straight with the percentage.
  EXPECT_EQ(w->str().rfind("\r  0% |", 0), 0u) << w->str();
  bar->Add(10);
  // Adding up to Max finishes the bar without a call to Finish.
  EXPECT_EQ(w->str().substr(w->str().size() - 2), "\r\n");
}

TEST(TerminalBar, UnknownTotalSpinsWithBytes) {
  auto w = std::make_shared<core::StringWriter>();
  ProgressBarConfig c;
  c.Description = "Fetching";
  c.Max = -1;
  c.Writer = w;
  c.IsTTY = true;
  c.ShowBytes = true;
  c.ShowCounters = true;
  // A one-nanosecond throttle lets every update draw.
  c.ThrottleDuration = core::Nanosecond;
  auto bar = NewProgressBar(c);
  bar->Add(1500);
  // With an unknown total, the line shows a spinner frame and the byte count in place of a bar:
  // 1500 is shown as "1.5 kB".
  EXPECT_EQ(w->str(), "\rFetching ⠋ (1.5 kB)");
}

TEST(FormatBytes, Units) {
  // Units are decimal (powers of 1000) with one decimal place from kB upward, so 1500000 is "1.5
  // MB".
  EXPECT_EQ(FormatBytes(0), "0 B");
  EXPECT_EQ(FormatBytes(999), "999 B");
  EXPECT_EQ(FormatBytes(1000), "1.0 kB");
  EXPECT_EQ(FormatBytes(1500000), "1.5 MB");
  EXPECT_EQ(FormatBytes(3000000000), "3.0 GB");
}

TEST(Reader, AdvancesTheBarByTheBytesRead) {
  std::string data = "hello world";
  std::size_t pos = 0;
  ReadFunc source = [&](std::span<char> buf) -> ReadResult {
    // At the end of the data, the source returns zero bytes together with ErrEOF.
    if (pos == data.size()) return {0, core::ErrEOF()};
    std::size_t n = std::min<std::size_t>(4, data.size() - pos);
    std::memcpy(buf.data(), data.data() + pos, n);
    pos += n;
    return {n, {}};
  };
  auto w = std::make_shared<core::StringWriter>();
  Reader r(source, lines(w, 11));
  char buf[16];
  std::string got;
  for (;;) {
    auto res = r.Read(buf);
    got.append(buf, res.n);
    if (res.err) {
      EXPECT_TRUE(core::Is(res.err, core::ErrEOF()));
      break;
    }
  }
  EXPECT_EQ(got, data);
  // Reads of 4, 4 and 3 bytes give 4/11 (36.4%), 8/11 (72.7%) and 11/11 (100.0%); the final
  // zero-byte EOF read adds no line.
  EXPECT_EQ(w->str(), "Uploading: 4/11 (36.4%)\nUploading: 8/11 (72.7%)\nUploading: 11/11 (100.0%)\n");
}

// Captures what the process writes to one file descriptor while fn runs.
std::string capture(int target, const std::function<void()>& fn) {
  testing::TempEnv env;
  std::string path = env.root() + "/captured";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The original descriptor is duplicated first so that it can be put back once fn returns.
  int saved = ::dup(target);
  ::dup2(fd, target);
  ::close(fd);
  fn();
  ::dup2(saved, target);
  ::close(saved);
  // The file is read only after the descriptor is restored.
  return *core::ReadFile(path);
}

TEST(Spinner, StopLineGoesToStandardErrorOnly) {
  for (bool enabled : {false, true}) {
    std::string err;
    std::string out = capture(1, [&] {
      err = capture(2, [&] {
        auto s = NewSpinner("Fetching open pull requests for o/r", enabled);
        s->Stop(false, "✗ Failed to fetch pull requests: boom");
      });
    });
    EXPECT_EQ(out, "") << enabled;
    // Whether the spinner is enabled or not, the stop line is a carriage return, the message and a
    // line feed, written to standard error only.
    EXPECT_EQ(err, "\r✗ Failed to fetch pull requests: boom\n") << enabled;
  }
}

TEST(Spinner, EveryStopWritesItsLineWhateverTheFlag) {
  auto w = std::make_shared<core::StringWriter>();
  Spinner s("Creating release", true, w);
  EXPECT_FALSE(s.Finished());
  // An enabled spinner counts as finished only after Stop, and a second Stop still writes its
  // line.
  s.Stop(true, "done");
  EXPECT_TRUE(s.Finished());
  s.Stop(false, "done");
  EXPECT_EQ(w->str(), "\rdone\n\rdone\n");

  auto disabled = std::make_shared<core::StringWriter>();
  Spinner d("x", false, disabled);
  // A disabled spinner counts as finished from the start, and stopping it with an empty message
  // still writes "\r\n".
  EXPECT_TRUE(d.Finished());
  d.Stop(false, "");
  EXPECT_EQ(disabled->str(), "\r\n");
}

TEST(Spinner, ClearsItsLineOnATerminal) {
  // A pseudo-terminal pair: what is written to the slave side can be read back from the master.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Spinner s("Deleting", true, std::make_shared<core::FdWriter>(slave, true));
  s.Stop(true, "ok");
  char buf[64] = {};
  // A single read is expected to return everything the spinner wrote.
  ssize_t n = ::read(master, buf, sizeof buf);
  ::close(master);
  // The terminal turns the line feed into a carriage return and line feed.
  EXPECT_EQ(std::string(buf, n > 0 ? std::size_t(n) : 0), "\r\x1b[K\rok\r\n");
}

}  // namespace
}  // namespace kov::progress
