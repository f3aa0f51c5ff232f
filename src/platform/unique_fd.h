// One open descriptor and the duty to close it: closed once, when its owner
// goes or is given another, so no way out of a routine leaves it open.
#pragma once

#include <unistd.h>

#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Hands the descriptor on (to the OS or a library that closes it).
  int Release() { return std::exchange(fd_, -1); }
  // Closes it now: 0, or -1 with errno, for a writer to whom close's word
  // is the write's last.
  int Close() { return fd_ < 0 ? 0 : close(std::exchange(fd_, -1)); }
  // Closes what it holds, if anything, and takes `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};
