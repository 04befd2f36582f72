/*
 * Tests that UniqueFd closes its descriptor exactly once, closing through its owner of the moment,
 * whether that owner was reached by move construction or by move assignment. It also tests reset,
 * closeChecked with a custom close function, and the wording of SystemErrorText and ErrnoText.
 * Descriptors are opened on /dev/null.
 */
#include "mylib/system_error.h"
#include "mylib/unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

using namespace pixmora;

namespace {

bool IsOpen(int fd) {
    // F_GETFD fails with -1 on a closed descriptor, so this tells whether a close has happened.
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(UniqueFd, ClosesOnceWhenItsOwnerGoes) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd first(raw);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(IsOpen(raw));
        EXPECT_EQ(third.get(), raw);
    }
    // Only third still held raw at the end of the block, and its destructor closed it.
    EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFd, MovingOverAnOwnerClosesItsDescriptor) {
    const int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    UniqueFd owner(a);
    // Move assignment closes the descriptor the owner held before, a.
    owner = UniqueFd(b);
    EXPECT_FALSE(IsOpen(a));
    EXPECT_TRUE(IsOpen(b));
    owner.reset();
    EXPECT_FALSE(IsOpen(b));
    // With nothing held, closeChecked returns 0.
    EXPECT_EQ(owner.closeChecked(), 0) << "nothing left to close";
}

TEST(UniqueFd, ClosesThroughTheGivenFunctionAndReportsItsResult) {
    std::vector<int> closed;
    // This close records each descriptor it is given, then fails with EIO.
    const auto failingClose = [&closed](int fd) {
        closed.push_back(fd);
        errno = EIO;
        return -1;
    };
    {
        UniqueFd moved;
        {
            UniqueFd fd(42, failingClose);
            moved = std::move(fd);
        }
        EXPECT_TRUE(closed.empty()) << "a moved-from owner closes nothing";
    }
    EXPECT_EQ(closed, std::vector<int>{42});

    UniqueFd checked(7, failingClose);
    errno = 0;
    // closeChecked passes on close's -1 and errno, yet the owner is still left empty.
    EXPECT_EQ(checked.closeChecked(), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(checked.valid());
    EXPECT_EQ(closed, (std::vector<int>{42, 7}));
}

TEST(SystemErrorText, NamesTheCallThenTheSystemsText) {
    EXPECT_EQ(SystemErrorText("open", ENOENT), "open: No such file or directory");
    EXPECT_EQ(SystemErrorText("VIDIOC_STREAMON", ENOSPC),
              "VIDIOC_STREAMON: No space left on device");
    EXPECT_EQ(ErrnoText(EACCES), "Permission denied");
    EXPECT_EQ(ErrnoText(123456), "Unknown error 123456");
}
