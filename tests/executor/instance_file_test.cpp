#include "executor/instance_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "C:\\KELVOR\\KELVOR.TMP";
constexpr const char* kSwap = "C:\\KELVOR\\KELVOR.SHL";

TEST(InstanceFile, SlotNamesKeepTheDirectoryTheExtensionAndEightCharacters) {
  struct Case {
    const char* name;
    int slot;
    const char* want;
  };
  const Case cases[] = {
      {"C:\\KELVOR\\KELVOR.SHL", 0, "C:\\KELVOR\\KELVOR.SHL"},
      {"C:\\KELVOR\\KELVOR.TMP", 1, "C:\\KELVOR\\KELVOR1.TMP"},
      {"C:\\KELVOR\\KELVOR.TMP", 99, "C:\\KELVOR\\KELVOR99.TMP"},
      {"C:\\KELVOR\\KELVOR.TMP", 100, "C:\\KELVOR\\KELVO100.TMP"},
      {"C:\\KELVOR\\KELVOR.SHL", 999, "C:\\KELVOR\\KELVO999.SHL"},
      {"C:\\KELVOR\\SWAPFILE.SHL", 7, "C:\\KELVOR\\SWAPFIL7.SHL"},
      {"C:\\KELVOR\\SWAPFILE.SHL", 42, "C:\\KELVOR\\SWAPFI42.SHL"},
      {"C:K.SHL", 3, "C:K3.SHL"},
      {"C:\\NOEXT", 2, "C:\\NOEXT2"},
      {"C:\\A.B\\SWAP", 5, "C:\\A.B\\SWAP5"},
  };
  for (const Case& c : cases) EXPECT_EQ(slotName(c.name, c.slot), c.want) << c.name << " " << c.slot;
  // Every slot has a name of its own, and every name is a DOS name.
  for (const char* name : {kMarker, kSwap}) {
    std::set<std::string> names;
    for (int n = 0; n < kInstanceSlots; ++n) {
      std::string file = slotName(name, n).substr(10);
      size_t dot = file.find('.');
      EXPECT_LE(dot, 8u) << file;
      EXPECT_EQ(file.size() - dot, 4u) << file;
      names.insert(file);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kInstanceSlots));
  }
}

struct Held : ::testing::Test {
  Held() { sm.drive.write("KELVOR/README", ""); }
  bool exists(const std::string& rel) const { return fs::exists(fs::symlink_status(sm.drive.path / rel)); }
  // The slot files nobody holds, as forEachLeftOver goes through them.
  std::vector<std::string> leftOvers(const char* name, bool remove = false) {
    std::vector<std::string> found;
    forEachLeftOver(sm.m, name, [&](HeldFile& h) {
      found.push_back(h.dosName);
      releaseFile(sm.m, h, remove);
    });
    return found;
  }
  size_t filesInKelvor() const {
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(sm.drive.path / "KELVOR")) ++files;
    return files;
  }
  test::SimMachine sm;
};

TEST_F(Held, EachHolderHasItsOwnFileAndALeftOverOneIsDealtWithOnce) {
  HeldFile a, b, c;
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "A\r\n", a), 0);
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "B\r\n", b), 0);
  ASSERT_EQ(holdEmptyFile(sm.m, kMarker, c), 0);
  EXPECT_EQ(a.dosName, "C:\\KELVOR\\KELVOR.TMP");
  EXPECT_EQ(b.dosName, "C:\\KELVOR\\KELVOR1.TMP");
  EXPECT_EQ(c.dosName, "C:\\KELVOR\\KELVOR2.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR.TMP"), "A\r\n");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR1.TMP"), "B\r\n");
  EXPECT_TRUE(leftOvers(kMarker).empty());

  // The first holder is gone without deleting its file: that one is left
  // over, and a written file does not go over it until it has been dealt with.
  releaseFile(sm.m, a, false);
  EXPECT_EQ(leftOvers(kMarker), std::vector<std::string>{"C:\\KELVOR\\KELVOR.TMP"});
  HeldFile d;
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "D\r\n", d), 0);
  EXPECT_EQ(d.dosName, "C:\\KELVOR\\KELVOR3.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR.TMP"), "A\r\n");
  EXPECT_EQ(leftOvers(kMarker, true), std::vector<std::string>{"C:\\KELVOR\\KELVOR.TMP"});
  EXPECT_FALSE(exists("KELVOR/KELVOR.TMP"));
  EXPECT_TRUE(leftOvers(kMarker).empty());
  HeldFile e;
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "E\r\n", e), 0);
  EXPECT_EQ(e.dosName, "C:\\KELVOR\\KELVOR.TMP");

  // An empty file takes over a left-over one of its names, emptied.
  releaseFile(sm.m, b, false);
  HeldFile f;
  ASSERT_EQ(holdEmptyFile(sm.m, kMarker, f), 0);
  EXPECT_EQ(f.dosName, "C:\\KELVOR\\KELVOR1.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR1.TMP"), "");
  // A written one takes over a left-over empty one: nothing was ever in it.
  releaseFile(sm.m, f, false);
  HeldFile g;
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "G\r\n", g), 0);
  EXPECT_EQ(g.dosName, "C:\\KELVOR\\KELVOR1.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR1.TMP"), "G\r\n");
  // Only the files themselves were ever made.
  EXPECT_EQ(filesInKelvor(), 5u);  // README, KELVOR.TMP, KELVOR1.TMP, KELVOR2.TMP, KELVOR3.TMP
  for (HeldFile* h : {&c, &d, &e, &g}) releaseFile(sm.m, *h, true);
  EXPECT_EQ(filesInKelvor(), 1u);
}

TEST_F(Held, AMissingDirectoryIsItsDosError) {
  HeldFile h;
  EXPECT_EQ(holdWrittenFile(sm.m, "C:\\NODIR\\KELVOR.TMP", "x", h), 3);
  EXPECT_EQ(holdEmptyFile(sm.m, "C:\\NODIR\\KELVOR.TMP", h), 3);
  EXPECT_EQ(holdEmptyFile(sm.m, "C:\\KELVOR\\README\\KELVOR.TMP", h), 3);
  EXPECT_EQ(holdEmptyFile(sm.m, "Q:\\KELVOR.TMP", h), 15);
  EXPECT_TRUE(h.dosName.empty());
  EXPECT_TRUE(leftOvers("C:\\NODIR\\KELVOR.TMP").empty());
}

// C:\KELVOR is reached through no link, even one that stays on the drive:
// no slot is taken, listed or removed through it.
TEST(InstanceFile, AKelvorDirectoryThatIsALinkHoldsNoSlot) {
  test::SimMachine sm;
  sm.drive.write("REAL/KELVOR1.TMP", "left\r\n");
  fs::create_directory_symlink("REAL", sm.drive.path / "KELVOR");
  HeldFile h;
  EXPECT_EQ(holdWrittenFile(sm.m, kMarker, "x\r\n", h), 3);
  EXPECT_EQ(holdEmptyFile(sm.m, kSwap, h), 3);
  bool any = false;
  forEachLeftOver(sm.m, kMarker, [&](HeldFile&) { any = true; });
  removeLeftOverFiles(sm.m, kMarker);
  EXPECT_FALSE(any);
  EXPECT_EQ(sm.drive.read("REAL/KELVOR1.TMP"), "left\r\n");
  EXPECT_FALSE(fs::exists(sm.drive.path / "REAL/KELVOR.TMP"));
  EXPECT_FALSE(fs::exists(sm.drive.path / "REAL/KELVOR.SHL"));
}

// A link, a directory or a pipe under a slot's name is nobody's slot file:
// never written through, emptied or waited on, only passed over.
TEST_F(Held, WhatIsNoOrdinaryFileOfItsOwnIsPassedOver) {
  test::TempDir outside;
  outside.write("TARGET", "keep me");
  fs::create_symlink(outside.path / "TARGET", sm.drive.path / "KELVOR/KELVOR.SHL");
  fs::create_symlink("README", sm.drive.path / "KELVOR/KELVOR1.SHL");
  fs::create_directory(sm.drive.path / "KELVOR/KELVOR2.SHL");
  ASSERT_EQ(mkfifo((sm.drive.path / "KELVOR/KELVOR3.SHL").c_str(), 0600), 0);
  EXPECT_TRUE(leftOvers(kSwap, true).empty());
  HeldFile h, w;
  ASSERT_EQ(holdEmptyFile(sm.m, kSwap, h), 0);
  EXPECT_EQ(h.dosName, "C:\\KELVOR\\KELVOR4.SHL");
  ASSERT_EQ(holdWrittenFile(sm.m, kSwap, "x", w), 0);
  EXPECT_EQ(w.dosName, "C:\\KELVOR\\KELVOR5.SHL");
  EXPECT_EQ(outside.read("TARGET"), "keep me");
  EXPECT_EQ(sm.drive.read("KELVOR/README"), "");
  for (const char* name : {"KELVOR.SHL", "KELVOR1.SHL", "KELVOR2.SHL", "KELVOR3.SHL"})
    EXPECT_TRUE(exists(std::string("KELVOR/") + name)) << name;
}

// Processes of this test, each taking a marker and a swap file at the same
// moment and holding them until told to let go (or killed).
struct Holder {
  pid_t pid = -1;
  int reply = -1;    // its slot names come back here
  int release = -1;  // closed: let go, delete and end
};

std::string readLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

struct Contention : Held {
  ~Contention() override {
    for (Holder& h : holders) {
      if (h.pid > 0) {
        kill(h.pid, SIGKILL);
        waitpid(h.pid, nullptr, 0);
      }
      close(h.reply);
      close(h.release);
    }
  }
  // Starts `count` holders; they take their slots together once all are there.
  void start(int count) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    for (int i = 0; i < count; ++i) {
      int reply[2], release[2];
      ASSERT_EQ(pipe(reply), 0);
      ASSERT_EQ(pipe(release), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(go[1]);
        close(reply[0]);
        close(release[1]);
        for (const Holder& other : holders) {  // their ends of the others' pipes
          close(other.reply);
          close(other.release);
        }
        char c;
        while (read(go[0], &c, 1) < 0) {
        }
        HeldFile marker, swap;
        std::string text = "holder " + std::to_string(i) + "\r\n";
        int a = holdWrittenFile(sm.m, kMarker, text, marker);
        int b = holdEmptyFile(sm.m, kSwap, swap);
        std::string answer =
            std::to_string(a) + " " + std::to_string(b) + " " + marker.dosName + " " + swap.dosName + "\n";
        if (write(reply[1], answer.data(), answer.size()) < 0) _exit(2);
        while (read(release[0], &c, 1) > 0) {
        }
        releaseFile(sm.m, marker, true);
        releaseFile(sm.m, swap, true);
        _exit(0);
      }
      close(reply[1]);
      close(release[0]);
      holders.push_back(Holder{pid, reply[0], release[1]});
    }
    close(go[0]);
    close(go[1]);  // all at once
    for (Holder& h : holders) answers.push_back(readLine(h.reply));
  }
  void killHolder(size_t i) {
    kill(holders[i].pid, SIGKILL);
    waitpid(holders[i].pid, nullptr, 0);
    holders[i].pid = -1;
  }
  std::vector<Holder> holders;
  std::vector<std::string> answers;  // "0 0 MARKER SWAP" for each holder
};

TEST_F(Contention, ManyAtOnceEachGetTheirOwnLowestSlotsAndAKilledOnesAreTakenAgain) {
  constexpr int kCount = 120;  // more than there used to be slots
  start(kCount);
  std::set<std::string> markers, swaps, wantMarkers, wantSwaps;
  for (int n = 0; n < kCount; ++n) {
    wantMarkers.insert(slotName(kMarker, n));
    wantSwaps.insert(slotName(kSwap, n));
  }
  std::vector<std::string> markerOf(kCount);
  for (int i = 0; i < kCount; ++i) {
    char marker[64], swap[64];
    int a = -9, b = -9;
    ASSERT_EQ(sscanf(answers[i].c_str(), "%d %d %63s %63s", &a, &b, marker, swap), 4) << answers[i];
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    markers.insert(marker);
    swaps.insert(swap);
    markerOf[i] = marker;
    // Each marker is whole and its own writer's.
    std::string rel = "KELVOR/" + std::string(marker).substr(10);
    EXPECT_EQ(sm.drive.read(rel), "holder " + std::to_string(i) + "\r\n");
  }
  // Nobody was turned away or given a slot above those of the others.
  EXPECT_EQ(markers, wantMarkers);
  EXPECT_EQ(swaps, wantSwaps);
  EXPECT_TRUE(leftOvers(kMarker).empty());
  EXPECT_TRUE(leftOvers(kSwap).empty());

  // Every third one is killed: exactly theirs are left over, once each.
  std::set<std::string> killed;
  for (int i = 0; i < kCount; i += 3) {
    killHolder(static_cast<size_t>(i));
    killed.insert(markerOf[i]);
  }
  std::set<std::string> found;
  forEachLeftOver(sm.m, kMarker, [&](HeldFile& h) {
    EXPECT_TRUE(found.insert(h.dosName).second) << h.dosName;
    // Held while looked at: nobody else is given it meanwhile.
    std::vector<std::string> others = leftOvers(kMarker);
    EXPECT_EQ(std::find(others.begin(), others.end(), h.dosName), others.end()) << h.dosName;
    releaseFile(sm.m, h, true);
  });
  EXPECT_EQ(found, killed);
  EXPECT_TRUE(leftOvers(kMarker).empty());
  // The killed ones' swap files go, the live ones' stay.
  removeLeftOverFiles(sm.m, kSwap);
  size_t swapFiles = 0;
  for (const auto& entry : fs::directory_iterator(sm.drive.path / "KELVOR"))
    swapFiles += entry.path().extension() == ".SHL";
  EXPECT_EQ(swapFiles, static_cast<size_t>(kCount) - killed.size());

  // The lowest slot a killed one had is the next to be given.
  int lowest = 0;
  while (!killed.count(slotName(kMarker, lowest))) ++lowest;
  HeldFile next;
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "next\r\n", next), 0);
  EXPECT_EQ(next.dosName, slotName(kMarker, lowest));
  releaseFile(sm.m, next, true);

  // The others let go: nothing is left.
  for (Holder& h : holders) {
    if (h.pid < 0) continue;
    close(h.release);
    h.release = -1;
    int status = 0;
    waitpid(h.pid, &status, 0);
    h.pid = -1;
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(filesInKelvor(), 1u);
}

// Takers and recoverers at once, none of them dying: no recoverer ever
// finds a marker to log (a file being taken is empty or locked), and no
// taker is turned away or loses its file.
TEST_F(Contention, RecoverersNeverTakeAMarkerBeingWritten) {
  constexpr int kTakers = 12, kSweepers = 4, kRounds = 150;
  int go[2], out[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(out), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kTakers + kSweepers; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      close(out[0]);
      char c;
      while (read(go[0], &c, 1) < 0) {
      }
      int bad = 0;
      for (int r = 0; r < kRounds; ++r) {
        if (i < kTakers) {
          HeldFile h;
          std::string text = "taker " + std::to_string(i) + " " + std::to_string(r) + "\r\n";
          if (holdWrittenFile(sm.m, kMarker, text, h) != 0) ++bad;
          std::string mine(text.size(), '\0');
          if (pread(h.lock, mine.data(), mine.size(), 0) != static_cast<ssize_t>(mine.size()) || mine != text ||
              !stillNamed(h))
            ++bad;
          releaseFile(sm.m, h, true);
        } else {
          forEachLeftOver(sm.m, kMarker, [&](HeldFile& h) {
            struct stat st {};
            if (fstat(h.lock, &st) == 0 && st.st_size > 0) ++bad;  // a live marker taken for a dead one
            releaseFile(sm.m, h, true);
          });
        }
      }
      std::string answer = std::to_string(bad) + "\n";
      if (write(out[1], answer.data(), answer.size()) < 0) _exit(2);
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  close(out[1]);
  close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  for (size_t i = 0; i < pids.size(); ++i) EXPECT_EQ(readLine(out[0]), "0") << i;
  close(out[0]);
  EXPECT_EQ(filesInKelvor(), 1u);
}

TEST_F(Held, ADriveFullOfLiveHoldersTurnsTheNextAwayAndAFreedSlotIsGivenAgain) {
  test::AllSlotsHeld live(sm.drive, "KELVOR.TMP");
  if (!live.ready) GTEST_SKIP() << "fewer descriptors than slots";
  HeldFile more;
  EXPECT_EQ(holdWrittenFile(sm.m, kMarker, "x\r\n", more), kNoFreeSlot);
  EXPECT_EQ(holdEmptyFile(sm.m, kMarker, more), kNoFreeSlot);
  EXPECT_TRUE(more.dosName.empty());
  EXPECT_EQ(more.lock, -1);
  EXPECT_TRUE(leftOvers(kMarker).empty());
  live.release(500);
  ASSERT_EQ(holdWrittenFile(sm.m, kMarker, "x\r\n", more), 0);
  EXPECT_EQ(more.dosName, "C:\\KELVOR\\KELVO500.TMP");
}

}  // namespace
}  // namespace kelvor
