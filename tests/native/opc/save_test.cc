#include "opc/save.hh"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

namespace fs = std::filesystem;

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarn-save-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Names in the directory other than the given ones.
  std::vector<std::string> listing() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  std::expected<void, IoError> save(const fs::path& target, std::string_view bytes) {
    return save_file_atomically(target, bytes, kPackageSaveMessages);
  }

  fs::path dir_;
};

TEST_F(SaveTest, CreatesAndReplacesLeavingNoStagingFile) {
  const fs::path target = dir_ / "deck.pptx";
  ASSERT_TRUE(save(target, "first"));
  EXPECT_EQ(slurp(target), "first");
  ASSERT_TRUE(save(target, "second"));
  EXPECT_EQ(slurp(target), "second");
  ASSERT_TRUE(save(target, ""));
  EXPECT_EQ(slurp(target), "");
  EXPECT_EQ(listing(), std::vector<std::string>{"deck.pptx"});
}

TEST_F(SaveTest, SkipsStagingNamesThatExist) {
  const fs::path target = dir_ / "deck.pptx";
  const std::string taken = staging_file_name("deck.pptx", "quarn", ::getpid(), 0);
  EXPECT_EQ(taken, ".deck.pptx.quarn-" + std::to_string(::getpid()) + "-0.tmp");
  spit(dir_ / taken, "someone else's");
  ASSERT_TRUE(save(target, "new"));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(slurp(dir_ / taken), "someone else's");
  EXPECT_EQ(listing(), (std::vector<std::string>{taken, "deck.pptx"}));
}

TEST_F(SaveTest, FailsWhenEveryStagingNameIsTaken) {
  for (int i = 0; i < 128; ++i) spit(dir_ / staging_file_name("d.pptx", "quarn", ::getpid(), i), "");
  auto r = save(dir_ / "d.pptx", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "could not allocate PowerPoint package save staging file");
  EXPECT_FALSE(fs::exists(dir_ / "d.pptx"));
}

TEST_F(SaveTest, FollowsSymbolicLinks) {
  fs::create_directories(dir_ / "real");
  spit(dir_ / "real" / "deck.pptx", "old");
  fs::create_symlink("real/deck.pptx", dir_ / "link.pptx");  // relative to the link's folder
  ASSERT_TRUE(save(dir_ / "link.pptx", "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.pptx"));
  EXPECT_EQ(fs::read_symlink(dir_ / "link.pptx"), "real/deck.pptx");
  EXPECT_EQ(slurp(dir_ / "real" / "deck.pptx"), "new");
  EXPECT_EQ(listing(), (std::vector<std::string>{"link.pptx", "real"}));
}

TEST_F(SaveTest, FollowsFortyLinksButNotFortyOne) {
  spit(dir_ / "t", "old");
  std::string prev = "t";
  for (int i = 1; i <= 41; ++i) {
    const std::string name = "l" + std::to_string(i);
    fs::create_symlink(prev, dir_ / name);
    prev = name;
  }
  ASSERT_TRUE(save(dir_ / "l40", "new"));
  EXPECT_EQ(slurp(dir_ / "t"), "new");
  auto r = save(dir_ / "l41", "newer");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "too many levels of symbolic links");
  EXPECT_EQ(slurp(dir_ / "t"), "new");
}

TEST_F(SaveTest, PathsWithoutFileNameAndMissingDirectories) {
  for (const fs::path& p : {dir_ / "..", fs::path("/")}) {
    auto r = save(p, "x");
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().text(), "invalid PowerPoint package file name") << p;
  }
  auto odp = save_file_atomically(dir_ / "..", "x", kOdpSaveMessages);
  ASSERT_FALSE(odp);
  EXPECT_EQ(odp.error().text(), "invalid ODP file name");
  auto missing = save(dir_ / "nowhere" / "deck.pptx", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, IoError::Kind::kOs);
  EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST_F(SaveTest, FailedSavesLeaveTheTargetAsItWas) {
  // Permissions do not bind root, so the saves run in a child that drops to
  // an unprivileged user when the tests run as root.
  constexpr uid_t kNobody = 65534;
  const fs::path target = dir_ / "deck.pptx";
  spit(target, "precious");
  ::chmod(target.c_str(), 0400);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    // A read-only target fails before any staging file exists.
    auto r = save(target, "new");
    if (r || r.error().os_code != EACCES) ::_exit(1);
    // A folder we cannot create files in.
    ::chmod(target.c_str(), 0600);
    ::chmod(dir_.c_str(), 0500);
    auto locked = save(target, "new");
    ::chmod(dir_.c_str(), 0700);
    ::_exit(locked ? 2 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(target), "precious");
  EXPECT_EQ(listing(), std::vector<std::string>{"deck.pptx"});
}

// Runs `body` in a child whose files may not grow past `limit` bytes, with
// SIGXFSZ handled by `disposition` and no core dump; the limit dies with
// the child. Gives the child's wait status, and its id through `pid`.
template <class Body>
int in_size_limited_child(rlim_t limit, sighandler_t disposition, Body body, pid_t* pid = nullptr) {
  const pid_t child = ::fork();
  if (child == 0) {
    const struct rlimit size {limit, limit};
    const struct rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, disposition);
    ::_exit(body());
  }
  if (pid != nullptr) *pid = child;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return status;
}

TEST_F(SaveTest, FailedWriteRemovesTheStagingFile) {
  // A file size limit makes the write into the staging file fail (EFBIG);
  // it runs in a child so the limit does not outlive the test.
  const fs::path target = dir_ / "deck.pptx";
  spit(target, "precious");
  const int status = in_size_limited_child(100, SIG_IGN, [&] {
    auto r = save(target, std::string(1000, 'x'));
    return r ? 1 : (r.error().os_code == EFBIG ? 0 : 2);
  });
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(target), "precious");
  EXPECT_EQ(listing(), std::vector<std::string>{"deck.pptx"});
}

TEST_F(SaveTest, KeepsTheOldModeAndGivesNewFilesTheUmaskMode) {
  const fs::path target = dir_ / "private.pptx";
  spit(target, "old");
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(save(target, "new"));
  EXPECT_EQ(mode_of(target), 0600u);
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(save(target, "newer"));
  EXPECT_EQ(mode_of(target), 0640u);

  const mode_t old_mask = ::umask(027);
  const fs::path fresh = dir_ / "fresh.pptx";
  auto r = save(fresh, "x");
  ::umask(old_mask);
  ASSERT_TRUE(r);
  EXPECT_EQ(mode_of(fresh), 0640u);
}

TEST_F(SaveTest, WritesSpecialFilesInPlace) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto r = save(dir_ / "pipe", "through the pipe");
    ::_exit(r ? 0 : 1);
  }
  std::ifstream in(dir_ / "pipe", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(got, "through the pipe");
  EXPECT_EQ(listing(), std::vector<std::string>{"pipe"});
}

// The id of a process that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(SaveTest, RemovesStagingFilesOfEndedSavesOfTheTargetOnly) {
  const fs::path target = dir_ / "deck.pptx";
  spit(target, "old");
  const pid_t ended = ended_process();
  ASSERT_GT(ended, 0);
  ASSERT_TRUE(::kill(ended, 0) != 0 && errno == ESRCH);
  // A process that is still running, until the test ends.
  struct Running {
    pid_t pid = ::fork();
    ~Running() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } running;
  ASSERT_GE(running.pid, 0);
  if (running.pid == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t live = running.pid;
  const std::string dead0 = staging_file_name("deck.pptx", "quarn", ended, 0);
  const std::string dead5 = staging_file_name("deck.pptx", "quarn", ended, 5);
  spit(dir_ / dead0, "half a deck");
  spit(dir_ / dead5, "");
  const std::string e = std::to_string(ended);
  std::vector<std::string> kept = {
      staging_file_name("deck.pptx", "quarn", live, 0),          // a live process
      staging_file_name("deck.pptx", "quarn", ::getpid(), 0),    // this one
      staging_file_name("other.pptx", "quarn", ended, 0),        // another target
      staging_file_name("deck.pptx", "quarn-odp", ended, 0),     // another caller
      staging_file_name("deck.pptx", "quarn", ended, 128),       // a counter never used
      ".deck.pptx.quarn-0" + e + "-0.tmp",                       // not written so
      ".deck.pptx.quarn-" + e + "-0.tmp.old",
      "deck.pptx.quarn-" + e + "-0.tmp",
      ".deck.pptx.quarn-0-0.tmp",
  };
  for (const std::string& name : kept) spit(dir_ / name, "kept");
  // Named like a leftover but not a regular file of ours: a link (to a file
  // outside the pattern), a folder, and a file a live save holds locked.
  const std::string link = staging_file_name("deck.pptx", "quarn", ended, 1);
  const std::string folder = staging_file_name("deck.pptx", "quarn", ended, 2);
  const std::string locked = staging_file_name("deck.pptx", "quarn", ended, 3);
  spit(dir_ / "pointed", "pointed");
  fs::create_symlink("pointed", dir_ / link);
  fs::create_directory(dir_ / folder);
  spit(dir_ / locked, "being written");
  const int held = ::open((dir_ / locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(save(target, "new"));
  ::close(held);
  EXPECT_EQ(slurp(target), "new");
  kept.insert(kept.end(), {"deck.pptx", "pointed", link, folder, locked});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listing(), kept);
  EXPECT_EQ(slurp(dir_ / "pointed"), "pointed");
  EXPECT_FALSE(fs::exists(dir_ / dead0));
  EXPECT_FALSE(fs::exists(dir_ / dead5));
}

TEST_F(SaveTest, RemovesStagingFilesOfEndedSavesUnderCutNames) {
  const pid_t ended = ended_process();
  ASSERT_GT(ended, 0);
  std::string wide;
  for (int i = 0; i < 120; ++i) wide += "\xC3\xA9";
  for (const std::string& file : {std::string(250, 'a') + ".pptx", wide + ".pptx"}) {
    SCOPED_TRACE(file.size());
    const std::string dead = staging_file_name(file, "quarn", ended, 0);
    const std::string mine = staging_file_name(file, "quarn", ::getpid(), 0);
    ASSERT_EQ(dead.find(file), std::string::npos);  // the name was cut
    spit(dir_ / dead, "left");
    spit(dir_ / mine, "mine");
    ASSERT_TRUE(save(dir_ / file, "new"));
    EXPECT_EQ(listing(), (std::vector<std::string>{mine, file}));
    fs::remove(dir_ / mine);
    fs::remove(dir_ / file);
  }
}

TEST_F(SaveTest, ASaveKilledWhileWritingIsCleanedUpByTheNextOne) {
  // The child is killed by the file size limit in the middle of writing its
  // staging file, as any kill there would leave it.
  const fs::path target = dir_ / "deck.pptx";
  spit(target, "precious");
  pid_t child = 0;
  const int status = in_size_limited_child(4096, SIG_DFL, [&] {
    (void)save(target, std::string(100000, 'x'));
    return 0;
  }, &child);
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string left = staging_file_name("deck.pptx", "quarn", child, 0);
  ASSERT_EQ(listing(), (std::vector<std::string>{left, "deck.pptx"}));
  EXPECT_EQ(fs::file_size(dir_ / left), 4096u);
  EXPECT_EQ(slurp(target), "precious");
  ASSERT_TRUE(save(target, "whole"));
  EXPECT_EQ(slurp(target), "whole");
  EXPECT_EQ(listing(), std::vector<std::string>{"deck.pptx"});
}

// A descriptor holding `path` locked, as a live writer holds its guard.
struct HeldLock {
  explicit HeldLock(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~HeldLock() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Group names of the form ".g-{pid}-{n}-{part}", the part "guard" or a
// number, for the sweep of guarded groups.
std::optional<GroupStagingName> test_group_name(std::string_view name) {
  if (!name.starts_with(".g-")) return std::nullopt;
  const size_t pid_end = name.find('-', 3);
  const size_t group_end = pid_end == std::string_view::npos ? pid_end : name.find('-', pid_end + 1);
  if (group_end == std::string_view::npos) return std::nullopt;
  const auto pid = read_staging_pid(name.substr(3, pid_end - 3));
  const std::string_view part = name.substr(group_end + 1);
  const bool is_guard = part == "guard";
  if (!pid || !read_staging_number(name.substr(pid_end + 1, group_end - pid_end - 1), 1000) ||
      (!is_guard && !read_staging_number(part, 1000))) {
    return std::nullopt;
  }
  return GroupStagingName{*pid, std::string(name.substr(0, group_end + 1)) + "guard", is_guard};
}

TEST_F(SaveTest, ALockedGuardKeepsItsGroupFromASweepThatTakesEveryProcessForGone) {
  // The sweep's test of a process says "gone" for every id but 77, as for
  // writers in another PID namespace: only the guards' locks decide.
  const ProcessGone gone = [](long pid) { return pid != 77; };
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> kept = {
      ".g-4242-1-guard", ".g-4242-1-0", ".g-4242-1-1",                     // locked: a live writer's
      ".g-" + own + "-2-guard", ".g-" + own + "-2-0",                      // locked, of this process
      ".g-77-3-0",                                                          // no guard, a live process
      ".g-4242-9-7", "elsewhere",                                           // a folder; a link's target
      ".g-4242-1", ".g-4242-x-0",                                           // not written so
  };
  const std::vector<std::string> removed = {
      ".g-4242-4-guard", ".g-4242-4-0", ".g-4242-4-12",  // a guard nobody holds
      ".g-4242-5-guard",                                 // a guard alone
      ".g-4242-6-0", ".g-4242-6-1",                      // no guard, a process that is gone
      ".g-" + own + "-7-0",                              // no guard, this id: an earlier process's
      ".g-4242-9-guard",                                 // its group's folder stays
  };
  for (const auto& name : kept) spit(dir_ / name, "kept");
  for (const auto& name : removed) spit(dir_ / name, "left");
  fs::remove(dir_ / ".g-4242-9-7");
  fs::create_directory(dir_ / ".g-4242-9-7");
  // A link in the place of a guard: the group cannot be judged.
  fs::create_symlink("elsewhere", dir_ / ".g-4242-8-guard");
  spit(dir_ / ".g-4242-8-0", "kept");
  const HeldLock live(dir_ / ".g-4242-1-guard");
  const HeldLock mine(dir_ / (".g-" + own + "-2-guard"));
  ASSERT_GE(live.fd, 0);
  ASSERT_GE(mine.fd, 0);

  remove_stale_staging_groups(dir_, test_group_name, ::getpid(), gone);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {".g-4242-8-guard", ".g-4242-8-0"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(), expected);
  EXPECT_EQ(slurp(dir_ / "elsewhere"), "kept");
}

TEST_F(SaveTest, ANewStagingFileIsTheWritersOnlyWhenItLocksTheFileItsNameNames) {
  const fs::path path = dir_ / ".staged";
  struct Case {
    const char* what;
    // What a sweep did between the creation and the lock.
    std::function<void(std::optional<HeldLock>& sweep)> meanwhile;
    NewStagingLock expected;
  };
  const std::vector<Case> cases = {
      {"untouched", [](std::optional<HeldLock>&) {}, NewStagingLock::kHeld},
      {"locked by a sweep", [&](std::optional<HeldLock>& sweep) { sweep.emplace(path); }, NewStagingLock::kLost},
      {"removed by a sweep", [&](std::optional<HeldLock>&) { fs::remove(path); }, NewStagingLock::kLost},
      {"removed, and the name made again",
       [&](std::optional<HeldLock>&) {
         fs::remove(path);
         spit(path, "another writer's");
       },
       NewStagingLock::kLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::optional<HeldLock> sweep;
    c.meanwhile(sweep);
    if (sweep) {
      ASSERT_GE(sweep->fd, 0);
    }
    EXPECT_EQ(lock_new_staging_file(fd, path), c.expected);
    if (c.expected == NewStagingLock::kHeld) {
      EXPECT_LT(HeldLock(path).fd, 0);  // the writer holds it
    }
    ::close(fd);
  }
}

TEST_F(SaveTest, AGuardIsCreatedLockedPassedOverWhenTakenAndRemovedOnRelease) {
  const fs::path path = dir_ / ".g-1-0-guard";
  auto guard = StagingGuard::create(path);
  ASSERT_TRUE(guard && *guard);
  EXPECT_LT(HeldLock(path).fd, 0);
  auto again = StagingGuard::create(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);  // taken: the writer passes over
  StagingGuard moved = std::move(**guard);
  (*guard)->release();  // a moved-from guard holds nothing
  EXPECT_TRUE(fs::exists(path));
  moved.release();
  EXPECT_FALSE(fs::exists(path));
  auto missing = StagingGuard::create(dir_ / "missing" / ".g-1-0-guard");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST(StagingNameTest, LongNamesAreCutAtCharacterBoundaries) {
  const std::string suffix = ".quarn-4242-0.tmp";
  const std::string ascii(300, 'a');
  const std::string name = staging_file_name(ascii, "quarn", 4242, 0);
  EXPECT_EQ(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(suffix));
  // 2-byte characters: the cut must not split one.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
  const std::string cut = staging_file_name(wide, "quarn", 4242, 0);
  EXPECT_LE(cut.size(), 255u);
  const std::string kept = cut.substr(1, cut.size() - 1 - suffix.size());
  EXPECT_EQ(kept.size() % 2, 0u);
  EXPECT_EQ(kept, wide.substr(0, kept.size()));
  // Ill-formed bytes become U+FFFD before the cut.
  const std::string bad = staging_file_name(std::string(299, 'b') + "\xFF", "quarn", 4242, 0);
  EXPECT_EQ(bad.size(), 255u);
  EXPECT_EQ(staging_file_name("deck.pptx", "quarn-odp", 7, 3), ".deck.pptx.quarn-odp-7-3.tmp");
}

}  // namespace
}  // namespace quarn::opc
