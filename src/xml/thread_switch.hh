// A switch of this thread's, on while one lives and back as it was after.
// Each reader road kept so twin tests can hold it to its replacement is
// turned by a class deriving from this, over a thread_local flag of the
// reader's own.
#pragma once

#include <utility>

namespace quarn::xml {

class ThreadSwitch {
 public:
  ThreadSwitch(const ThreadSwitch&) = delete;
  ThreadSwitch& operator=(const ThreadSwitch&) = delete;

 protected:
  explicit ThreadSwitch(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
  ~ThreadSwitch() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

}  // namespace quarn::xml
