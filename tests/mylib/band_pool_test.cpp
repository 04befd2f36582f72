// The row pool: bands cover every row once, each loop's writes are seen by the caller, and the
// workers take loop after loop (run under ThreadSanitizer too).
#include "mylib/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace pixmora;

TEST(BandPool, BandsCoverTheRowsInOrderAndDifferByOneRowAtMost) {
    struct Case {
        int rows;
        int bands;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{7, 2}, Case{7, 3}, Case{8, 8}, Case{9, 8},
                         Case{2160, 2}, Case{1081, 3}, Case{17, 16}}) {
        int next = 0;
        int smallest = c.rows;
        int largest = 0;
        for (int b = 0; b < c.bands; ++b) {
            const auto [begin, end] = BandPool::Band(c.rows, c.bands, b);
            EXPECT_EQ(begin, next) << c.rows << "/" << c.bands << " band " << b;
            smallest = std::min(smallest, end - begin);
            largest = std::max(largest, end - begin);
            next = end;
        }
        EXPECT_EQ(next, c.rows) << c.rows << "/" << c.bands;
        EXPECT_LE(largest - smallest, 1) << c.rows << "/" << c.bands;
        EXPECT_GE(smallest, 1) << c.rows << "/" << c.bands;
    }
}

TEST(BandPool, SmallPicturesAreNotSplitBelowTheMinimumRows) {
    struct Case {
        int rows, threads, minRows, bands;
    };
    for (const Case c :
         {Case{0, 2, 16, 0}, Case{1, 2, 16, 1}, Case{31, 2, 16, 1}, Case{32, 2, 16, 2},
          Case{2160, 2, 16, 2}, Case{5, 8, 1, 5}, Case{5, 1, 1, 1}, Case{100, 3, 0, 3}}) {
        EXPECT_EQ(BandPool::BandCount(c.rows, c.threads, c.minRows), c.bands)
            << c.rows << " rows, " << c.threads << " threads, min " << c.minRows;
    }
}

TEST(BandPool, EveryRowIsVisitedOnceAndTheResultIsSeenAfterwards) {
    for (int threads : {1, 2, 3, 8}) {
        BandPool pool(threads, 1);
        EXPECT_EQ(pool.threads(), threads);
        std::vector<int> rows(257, 0);
        // Loop after loop with changing heights: a worker never runs a band twice or misses one,
        // also when a loop has fewer bands than the pool has threads.
        for (int round = 1; round <= 200; ++round) {
            const int height = 1 + (round * 37) % 257;
            pool.ForRows(height, [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    rows[static_cast<size_t>(y)] += round; // plain writes: the pool orders them
                }
            });
            for (int y = 0; y < height; ++y) {
                ASSERT_EQ(rows[static_cast<size_t>(y)], round)
                    << "threads " << threads << " round " << round << " row " << y;
                rows[static_cast<size_t>(y)] = 0;
            }
        }
    }
}

TEST(BandPool, BandsRunOnSeveralThreads) {
    BandPool pool(2, 1);
    std::atomic<int> bands{0};
    std::thread::id ids[2];
    pool.ForRows(2, [&](int begin, int) {
        ids[begin] = std::this_thread::get_id();
        bands.fetch_add(1);
    });
    EXPECT_EQ(bands.load(), 2);
    EXPECT_EQ(ids[0], std::this_thread::get_id()); // the caller takes the first band
    EXPECT_NE(ids[1], std::this_thread::get_id());
}

TEST(BandPool, PoolsComeAndGoWithoutLoops) {
    for (int i = 0; i < 20; ++i) {
        BandPool pool(3);
        (void)pool;
    }
    BandPool pool(0); // the machine's cores
    EXPECT_GE(pool.threads(), 1);
    EXPECT_LE(pool.threads(), BandPool::kMaxThreads);
}
