// A descriptor's owner closes it exactly once, whichever way it goes.
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(UniqueFd, ClosesOnceWhenItsOwnerGoesAndNotAfterItWasHandedOn) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    UniqueFd reading(ends[0]);
    UniqueFd moved(std::move(reading));
    EXPECT_FALSE(reading.IsOpen());
    EXPECT_EQ(moved.Get(), ends[0]);
    EXPECT_TRUE(IsOpenDescriptor(ends[0]));
  }
  EXPECT_FALSE(IsOpenDescriptor(ends[0]));

  int kept = -1;
  {
    UniqueFd writing(ends[1]);
    kept = writing.Release();
  }
  EXPECT_TRUE(IsOpenDescriptor(kept));

  UniqueFd owner(kept);
  owner = UniqueFd();  // given another: the first is closed
  EXPECT_FALSE(IsOpenDescriptor(kept));
  EXPECT_FALSE(owner.IsOpen());
}

}  // namespace
