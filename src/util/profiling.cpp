/*
 * Keeps the state for the optional profiles, starts and stops them, and records ProfileRegion
 * spans. StartProfiling creates each requested file empty, resets that profile's data under dataMu
 * and then sets its bit in recording. ProfileRegion reads recording to decide whether to time
 * itself, and its destructor adds the span to the blocking totals and/or the event list under
 * dataMu. StopProfiling builds each file's text from the shared State and writes it in place of
 * the empty file. Lock order is mu, then dataMu; regions take only dataMu.
 */
#include "util/profiling.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "core/writer.hpp"
#include "lazylib/profiler.hpp"

namespace kov::util {

namespace {

// Relative names, so the files land in whatever directory is current when profiling starts and
// stops; the CPU name is also passed to the profiler, which writes that file itself.
constexpr const char* kCPUFile = "cpu.prof";
constexpr const char* kMemFile = "mem.prof";
constexpr const char* kBlockFile = "block.prof";
constexpr const char* kTraceFile = "trace.out";

// Bits of recording, set with fetch_or at start and cleared with fetch_and at stop, so either
// profile can be turned on or off without touching the other.
constexpr unsigned kBlockOn = 1;
constexpr unsigned kTraceOn = 2;
// Cap on kept trace events; regions ending past it are only counted in State::dropped.
constexpr std::size_t kMaxEvents = 1000000;

// Which recorders run; read by every ProfileRegion.
std::atomic<unsigned> recording{0};

// Steady clock, so only differences between two readings mean anything, and wall-clock changes
// cannot make a span negative.
std::int64_t clockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// start is an absolute clockNs reading; traceJSON shifts it to be relative to traceStart when
// writing.
struct Event {
  std::string name;
  bool blocking;
  long tid;
  std::int64_t start;
  std::int64_t dur;
};

// Per region name: how many spans ended, their summed duration and the longest one, all in
// nanoseconds.
struct BlockStat {
  std::int64_t count = 0;
  std::int64_t total = 0;
  std::int64_t max = 0;
};

// A snapshot taken at block-profile start and again at stop; the profile prints the differences.
struct Usage {
  std::int64_t wall = 0;
  std::int64_t user = 0;
  std::int64_t sys = 0;
  long voluntary = 0;
  long involuntary = 0;
};

Usage usageNow() {
  Usage u;
  u.wall = clockNs();
  struct rusage ru{};
  if (::getrusage(RUSAGE_SELF, &ru) == 0) {
    // Whole seconds plus microseconds, both in nanoseconds: 2 s and 250000 µs give 2250000000. If
    // getrusage fails, these and the switch counts stay 0.
    u.user = std::int64_t(ru.ru_utime.tv_sec) * 1000000000 + std::int64_t(ru.ru_utime.tv_usec) * 1000;
    u.sys = std::int64_t(ru.ru_stime.tv_sec) * 1000000000 + std::int64_t(ru.ru_stime.tv_usec) * 1000;
    u.voluntary = ru.ru_nvcsw;
    u.involuntary = ru.ru_nivcsw;
  }
  return u;
}

// Everything profiling keeps; made on first use, never at start-up.
struct State {
  std::mutex mu;  // StartProfiling and StopProfiling
  const lazylib::ProfilerApi* cpu = nullptr;
  // Each descriptor is -1 while its profile is off; StopProfiling uses that test to decide what to
  // write.
  int cpuFd = -1;
  int memFd = -1;
  int blockFd = -1;
  int traceFd = -1;

  std::mutex dataMu;  // the recorded regions below
  Usage blockStart;
  std::map<std::string, BlockStat> blocked;
  std::int64_t traceStart = 0;
  long traceTid = 0;
  std::vector<Event> events;
  // Events not kept because the cap was reached; written to the trace's otherData.
  std::size_t dropped = 0;
};

// A function-local static, so the State (with its mutexes) is built on the first call, not during
// static initialisation.
State& state() {
  static State s;
  return s;
}

void report(const std::string& text) { (void)core::Stderr()->Write(text); }

// Replaces the file with an empty one, never writing through a link that
// stands in its place.
core::Result<int> createFile(const char* name) {
  ::unlink(name);
  // The earlier unlink removes whatever stood at the name; if a symbolic link is put back before
  // this open, O_NOFOLLOW makes it fail instead of following it.
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return core::NewError(core::PathError("open", name, errno));
  return fd;
}

core::Error closeFd(int fd) {
  if (::close(fd) != 0) return core::NewError(std::string("close: ") + core::ErrnoText(errno));
  return {};
}

// The mode the file got when it was created (0666 less the umask).
unsigned modeOf(int fd) {
  struct stat st{};
  // Falls back to 0644 when fstat fails.
  if (::fstat(fd, &st) != 0) return 0644;
  return unsigned(st.st_mode & 0777);
}

std::string readProcStatus() {
  // Without /proc (or when it can't be read) the section stays empty.
  auto text = core::ReadFile("/proc/self/status");
  if (!text) return {};
  std::string out;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t nl = text->find('\n', start);
    // A last line without a newline runs to the end of the text.
    if (nl == std::string::npos) nl = text->size();
    std::string_view line(text->data() + start, nl - start);
    for (std::string_view key : {"VmPeak:", "VmSize:", "VmHWM:", "VmRSS:", "VmData:", "RssAnon:"}) {
      if (line.starts_with(key)) {
        out += line;
        out += '\n';
      }
    }
    start = nl + 1;
  }
  return out;
}

std::string heapSummary() {
  struct mallinfo2 mi = ::mallinfo2();
  std::string out = "# kov heap summary (glibc allocator) at the end of the run\n";
  // Bytes in use: chunks handed out from the heap plus memory in separately mmapped blocks.
  out += core::Sprintf("in_use_bytes: %d\n", mi.uordblks + mi.hblkhd);
  out += core::Sprintf("heap_in_use_bytes: %d\n", mi.uordblks);
  out += core::Sprintf("heap_free_bytes: %d\n", mi.fordblks);
  out += core::Sprintf("heap_arena_bytes: %d\n", mi.arena);
  out += core::Sprintf("heap_free_chunks: %d\n", mi.ordblks);
  out += core::Sprintf("heap_releasable_bytes: %d\n", mi.keepcost);
  out += core::Sprintf("mmap_bytes: %d\n", mi.hblkhd);
  out += core::Sprintf("mmap_regions: %d\n", mi.hblks);
  out += "\n# process memory (/proc/self/status)\n";
  out += readProcStatus();
  out += "\n# malloc_info\n";
  char* buf = nullptr;
  std::size_t len = 0;
  // malloc_info writes its XML into a memory stream; buf and len are only valid after fclose, and
  // buf must be freed afterwards.
  if (FILE* f = ::open_memstream(&buf, &len)) {
    ::malloc_info(0, f);
    std::fclose(f);
    if (buf) out.append(buf, len);
    std::free(buf);
  }
  return out;
}

std::string dur(std::int64_t ns) { return core::Duration(ns).String(); }

std::string blockProfile(State& s) {
  // The end snapshot is taken before waiting for dataMu, so time spent on the lock is not counted
  // in the figures.
  Usage now = usageNow();
  std::lock_guard lk(s.dataMu);
  const Usage& b = s.blockStart;
  std::string out = "# kov blocking profile: time spent waiting, per blocking region\n";
  out += core::Sprintf("wall: %s\n", dur(now.wall - b.wall));
  out += core::Sprintf("cpu: user %s, system %s\n", dur(now.user - b.user), dur(now.sys - b.sys));
  out += core::Sprintf("context switches: %d voluntary, %d involuntary\n", now.voluntary - b.voluntary,
                       now.involuntary - b.involuntary);
  out += "\n";
  out += core::Sprintf("%8s  %-14s %-14s %s\n", "count", "total", "max", "region");
  std::vector<std::pair<std::string, BlockStat>> rows(s.blocked.begin(), s.blocked.end());
  // Largest total wait first; the stable sort keeps the map's name order among equal totals.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
  for (const auto& [name, st] : rows) {
    out += core::Sprintf("%8d  %-14s %-14s %s\n", st.count, dur(st.total), dur(st.max), name);
  }
  return out;
}

// Nanoseconds to microseconds with three decimals, the unit of trace timestamps: 1234567 ns gives
// "1234.567".
std::string micros(std::int64_t ns) { return core::Sprintf("%d.%03d", ns / 1000, ns % 1000); }

std::string traceJSON(State& s) {
  std::int64_t end = clockNs();
  std::lock_guard lk(s.dataMu);
  const long pid = long(::getpid());
  // Chrome trace JSON: a metadata event naming the process, one complete ("X") event covering the
  // whole run from ts 0, then one per recorded region, all times in microseconds from traceStart.
  std::string out = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
  out += core::Sprintf("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%d,\"tid\":%d,\"args\":{\"name\":\"kov\"}}",
                       pid, s.traceTid);
  out += core::Sprintf(",\n{\"name\":\"kov\",\"cat\":\"run\",\"ph\":\"X\",\"ts\":0,\"dur\":%s,\"pid\":%d,\"tid\":%d}",
                       micros(end - s.traceStart), pid, s.traceTid);
  for (const auto& e : s.events) {
    out += ",\n{\"name\":";
    core::AppendJSONString(out, e.name);
    out += core::Sprintf(",\"cat\":\"%s\",\"ph\":\"X\",\"ts\":%s,\"dur\":%s,\"pid\":%d,\"tid\":%d}",
                         e.blocking ? "blocking" : "work", micros(e.start - s.traceStart), micros(e.dur), pid, e.tid);
  }
  out += core::Sprintf("\n],\"otherData\":{\"droppedEvents\":\"%d\"}}\n", s.dropped);
  return out;
}

}  // namespace

core::Error StartProfiling(bool cpu, bool mem, bool block, bool trace) {
  State& s = state();
  // Holding mu keeps a concurrent StopProfiling from closing files this call is still setting up.
  std::lock_guard lk(s.mu);

  if (cpu) {
    auto fd = createFile(kCPUFile);
    if (!fd) return core::Errorf("could not create CPU profile: %w", fd.err());
    auto api = lazylib::Profiler();
    if (!api) {
      ::close(*fd);
      return core::Errorf("could not start CPU profile: %w", api.err());
    }
    // The profiler reports failure by returning 0; it writes to the file by name, so the
    // descriptor is kept only until StopProfiling.
    if ((*api)->ProfilerStart(kCPUFile) == 0) {
      ::close(*fd);
      return core::Errorf("could not start CPU profile: %w",
                          core::NewError("the profiler refused to start (is one already running?)"));
    }
    s.cpu = *api;
    s.cpuFd = *fd;
  }
  if (mem) {
    auto fd = createFile(kMemFile);
    if (!fd) return core::Errorf("could not create memory profile: %w", fd.err());
    s.memFd = *fd;
  }
  if (block) {
    auto fd = createFile(kBlockFile);
    if (!fd) return core::Errorf("could not create block profile: %w", fd.err());
    s.blockFd = *fd;
    {
      // Regions may be ending on other threads, so the old data is reset under dataMu, and the
      // recording bit is set only after that.
      std::lock_guard dl(s.dataMu);
      s.blocked.clear();
      s.blockStart = usageNow();
    }
    recording.fetch_or(kBlockOn);
  }
  if (trace) {
    auto fd = createFile(kTraceFile);
    if (!fd) return core::Errorf("could not create trace file: %w", fd.err());
    s.traceFd = *fd;
    {
      std::lock_guard dl(s.dataMu);
      s.events.clear();
      s.dropped = 0;
      s.traceStart = clockNs();
      // The starting thread's id, used for the process-name and whole-run events.
      s.traceTid = long(::gettid());
    }
    recording.fetch_or(kTraceOn);
  }
  return {};
}

void StopProfiling() {
  State& s = state();
  std::lock_guard lk(s.mu);

  if (s.cpu) {
    s.cpu->ProfilerStop();
    s.cpu = nullptr;
    if (auto err = closeFd(s.cpuFd)) report(core::Sprintf("Error closing CPU profile: %v\n", err));
    s.cpuFd = -1;
  }
  if (s.memFd >= 0) {
    // The empty file made at start only holds the mode; the summary replaces it atomically with
    // that same mode.
    if (auto err = core::WriteFileAtomic(kMemFile, heapSummary(), modeOf(s.memFd))) {
      report(core::Sprintf("Error writing heap profile: %v\n", err));
    }
    if (auto err = closeFd(s.memFd)) report(core::Sprintf("Error closing memory profile: %v\n", err));
    s.memFd = -1;
  }
  if (s.blockFd >= 0) {
    if (auto err = core::WriteFileAtomic(kBlockFile, blockProfile(s), modeOf(s.blockFd))) {
      report(core::Sprintf("Error writing block profile: %v\n", err));
    }
    if (auto err = closeFd(s.blockFd)) report(core::Sprintf("Error closing block profile: %v\n", err));
    s.blockFd = -1;
    recording.fetch_and(~kBlockOn);
  }
  if (s.traceFd >= 0) {
    // Cleared before the JSON is built so regions that read the flags after this point add no more
    // events.
    recording.fetch_and(~kTraceOn);
    std::string json = traceJSON(s);
    auto err = core::WriteFileAtomic(kTraceFile, json, modeOf(s.traceFd));
    // A write error takes precedence; a close error is reported only when the write succeeded.
    if (auto cerr = closeFd(s.traceFd); cerr && !err) err = cerr;
    if (err) report(core::Sprintf("Error closing trace file: %v\n", err));
    s.traceFd = -1;
  }
}

ProfileRegion::ProfileRegion(std::string_view name, Kind kind) : kind_(kind) {
  unsigned on = recording.load(std::memory_order_relaxed);
  // Recorded when tracing is on, or when this is a Blocking region and the blocking profile is on;
  // otherwise start_ stays -1 and the destructor does nothing. A Work region with only block
  // profiling is not recorded.
  if ((on & kTraceOn) == 0 && !(kind == Kind::Blocking && (on & kBlockOn) != 0)) return;
  name_ = name;
  start_ = clockNs();
}

ProfileRegion::~ProfileRegion() {
  if (start_ < 0) return;
  // Measured before taking dataMu, so waiting for the lock is not part of the span.
  std::int64_t d = clockNs() - start_;
  unsigned on = recording.load(std::memory_order_relaxed);
  // Profiling stopped after the span began; nothing is recorded.
  if (on == 0) return;
  State& s = state();
  std::lock_guard lk(s.dataMu);
  if (kind_ == Kind::Blocking && (on & kBlockOn) != 0) {
    BlockStat& st = s.blocked[name_];
    st.count++;
    st.total += d;
    st.max = std::max(st.max, d);
  }
  if ((on & kTraceOn) != 0) {
    if (s.events.size() >= kMaxEvents) {
      s.dropped++;
    } else {
      // name_ is moved out, since the region is being destroyed.
      s.events.push_back(Event{std::move(name_), kind_ == Kind::Blocking, long(::gettid()), start_, d});
    }
  }
}

}  // namespace kov::util
