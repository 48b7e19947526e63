// The line protocol of value rows, and the scheduling of several devices' cycles on few threads.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "cli/host_cycles.h"
#include "cli/row_output.h"

namespace quillmar::cli {
namespace {

TEST(InfluxLineProtocol, TagTextsEscapeWhatTheProtocolSeparatesBy) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"host:44818", "host:44818"},
      {"Tank Level", "Tank\\ Level"},
      {"a,b", "a\\,b"},
      {"x=1", "x\\=1"},
      {"a, b=c", "a\\,\\ b\\=c"},
      {"two\nlines\r", "two\\ lines\\ "},  // no line break may reach the line
      {"back\\slash", "back\\\\slash"},
      {"ends in\\", "ends\\ in\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(InfluxTagText(c.text), c.escaped) << c.text;
}

ValueRow EpathRow() {
  ValueRow row;
  row.ok = true;
  row.time_ns = 1765800000123456789;
  row.address = {.epath = true,
                 .service = 0x0E,
                 .class_id = 100,
                 .instance = 1,
                 .attribute = 2,
                 .tag = {},
                 .elements = 0};
  row.numbers = {-7.5};
  return row;
}

TEST(InfluxLineProtocol, RowsBecomeLinesWithSortedTagsValueAndStatus) {
  EXPECT_EQ(InfluxLines(EpathRow(), "plc 1,a"),
            "quillmar,attribute=2,class=100,host=plc\\ 1\\,a,instance=1 value=-7.5,status=\"success\" "
            "1765800000123456789\n");

  ValueRow service = EpathRow();
  service.address.service = 0x01;  // not Get Attribute Single: its own series
  service.numbers = {4660};
  EXPECT_EQ(InfluxLines(service, ""),
            "quillmar,attribute=2,class=100,instance=1,service=1 value=4660,status=\"success\" "
            "1765800000123456789\n");

  ValueRow levels = EpathRow();
  levels.address = {.epath = false,
                    .service = 0,
                    .class_id = 0,
                    .instance = 0,
                    .attribute = 0,
                    .tag = "Tank Levels",
                    .elements = 3};
  levels.numbers = {1, -2, 3.25};
  EXPECT_EQ(
      InfluxLines(levels, "h"),
      "quillmar,element=0,host=h,tag=Tank\\ Levels value=1,status=\"success\" 1765800000123456789\n"
      "quillmar,element=1,host=h,tag=Tank\\ Levels value=-2,status=\"success\" 1765800000123456789\n"
      "quillmar,element=2,host=h,tag=Tank\\ Levels value=3.25,status=\"success\" 1765800000123456789\n");

  // A failed read, a text attribute and a value that is no finite number carry the status alone.
  ValueRow failed = EpathRow();
  failed.ok = false;
  failed.numbers.clear();
  failed.status.kind = "timeout";
  EXPECT_EQ(InfluxLines(failed, "h"),
            "quillmar,attribute=2,class=100,host=h,instance=1 status=\"timeout\" 1765800000123456789\n");
  ValueRow infinite = EpathRow();
  infinite.numbers = {std::numeric_limits<double>::infinity()};
  EXPECT_EQ(InfluxLines(infinite, "h"),
            "quillmar,attribute=2,class=100,host=h,instance=1 status=\"success\" 1765800000123456789\n");
}

TEST(HostCyclesSchedule, MoreHostsThanWorkersShareThemWithoutOverlap) {
  constexpr std::size_t kHosts = 5;
  constexpr std::uint32_t kCycles = 3;
  std::mutex mutex;
  std::map<std::size_t, int> cycles;
  std::map<std::size_t, int> done;
  std::vector<bool> in_cycle(kHosts, false);
  int running = 0;
  int most_running = 0;
  bool overlapped = false;
  HostCycles::Run(
      {.hosts = kHosts, .workers = 2, .cycles = kCycles, .period = std::chrono::milliseconds(5)},
      [&](std::size_t host) {
        {
          std::lock_guard lock(mutex);
          overlapped = overlapped || in_cycle[host] || done[host] > 0;
          in_cycle[host] = true;
          most_running = std::max(most_running, ++running);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(mutex);
        in_cycle[host] = false;
        --running;
        ++cycles[host];
      },
      [&](std::size_t host) {
        std::lock_guard lock(mutex);
        ++done[host];
        EXPECT_EQ(cycles[host], static_cast<int>(kCycles)) << "done before the last cycle of host " << host;
      });
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(most_running, 2);
  for (std::size_t host = 0; host < kHosts; ++host) {
    EXPECT_EQ(cycles[host], static_cast<int>(kCycles)) << host;
    EXPECT_EQ(done[host], 1) << host;
  }
}

// With a worker each, a host's cycles and its end run on one thread: the library's kept session
// belongs to it. A host whose cycle takes long holds up no other host.
TEST(HostCyclesSchedule, PinnedHostsKeepTheirThreadAndDoNotWaitForEachOther) {
  std::mutex mutex;
  std::map<std::size_t, std::set<std::thread::id>> threads;
  std::atomic<int> quick_cycles{0};
  std::atomic<int> quick_cycles_when_slow_ended{-1};
  const auto start = std::chrono::steady_clock::now();
  const auto note = [&](std::size_t host) {
    std::lock_guard lock(mutex);
    threads[host].insert(std::this_thread::get_id());
  };
  HostCycles::Run(
      {.hosts = 3, .workers = 3, .cycles = 4, .period = std::chrono::milliseconds(10)},
      [&](std::size_t host) {
        note(host);
        if (host == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          if (quick_cycles_when_slow_ended < 0) quick_cycles_when_slow_ended = quick_cycles.load();
        } else {
          ++quick_cycles;
        }
      },
      note);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
  for (const auto& [host, ids] : threads) EXPECT_EQ(ids.size(), 1u) << host;
  EXPECT_EQ(quick_cycles_when_slow_ended, 8);  // both quick hosts were through before the slow one's first
}

}  // namespace
}  // namespace quillmar::cli
