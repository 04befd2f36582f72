// Running out of memory while measuring a recording's whole images closes the file it opened.
#include "media/finishing.h"

#include "support/alloc_counter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>

using namespace pixmora;
namespace fs = std::filesystem;

namespace {

// The number the next descriptor would get: the lowest free one.
int NextDescriptor() {
    const int fd = ::dup(STDERR_FILENO);
    ::close(fd);
    return fd;
}

} // namespace

TEST(FinishingAllocations, WholeImagesLengthClosesTheFileWhenItsBufferCannotBeHad) {
    const fs::path file = fs::temp_directory_path() /
                          ("pixmora_whole_images_" + std::to_string(::getpid()) + ".mjpeg");
    std::ofstream(file) << "not a JPEG";
    const std::string fileName = file.string();
    const int before = NextDescriptor();
    bool threw = false;
    try {
        const test::AllocationFailure noMemory;
        WholeImagesLength(fileName);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(NextDescriptor(), before) << "the descriptor was left open";
    fs::remove(file);
}
