#pragma once
// BandPool: a small pool of threads that runs one row loop over a picture in horizontal bands,
// one band per thread, the calling thread taking the first band itself. The frame pipeline uses
// one pool for all its per-pixel stages; the window and the command line each own one.
//
// Threads: ForRows is called by one thread at a time (the pool's owner); it hands the loop to
// the workers under the pool's mutex and returns only when every band is done, so everything the
// bands wrote is visible to the caller afterwards and the caller's data before the call is
// visible to the bands. Bands of one call must write disjoint rows. Nothing allocates per call.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace pixmora {

class BandPool {
public:
    // `threads` counts the caller too: 1 runs every band on the caller (no worker is started).
    // 0 takes the number of processor cores, at most kMaxThreads. Below `minRows` rows per band
    // a loop is not split further (waking a thread costs more than a few rows).
    explicit BandPool(int threads = 0, int minRows = kDefaultMinRows);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    static constexpr int kMaxThreads = 8;
    static constexpr int kDefaultMinRows = 16;

    // The threads that run bands, the caller included.
    int threads() const { return m_threads; }

    // Calls fn(begin, end) for contiguous bands covering rows [0, rows), at most threads() bands
    // of at least the pool's minimum rows each (one band when the rows are fewer); returns when
    // all are done. fn must not call ForRows of the same pool. An exception thrown by a band ends
    // the program.
    template<class Fn>
    void ForRows(int rows, Fn&& fn) {
        using F = std::remove_reference_t<Fn>;
        run(
            rows,
            [](void* ctx, int begin, int end) noexcept { (*static_cast<F*>(ctx))(begin, end); },
            const_cast<void*>(static_cast<const void*>(&fn)));
    }

    // The band of index `band` of `bands` over `rows` rows: rows [begin, end). Exposed for tests.
    static std::pair<int, int> Band(int rows, int bands, int band);
    // How many bands ForRows makes of `rows` rows with `threads` threads.
    static int BandCount(int rows, int threads, int minRows);

private:
    using BandFn = void (*)(void*, int, int) noexcept;
    void run(int rows, BandFn fn, void* ctx);
    void workerLoop(int index);

    int m_threads = 1;
    int m_minRows = kDefaultMinRows;
    std::vector<std::thread> m_workers;

    // Shared with the workers, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake; // a new loop, or the end
    std::condition_variable m_done; // the last band of a loop finished
    uint64_t m_generation = 0;      // counts loops; a worker runs each generation once
    int m_bands = 0;                // bands of the current loop (band 0 is the caller's)
    int m_rows = 0;
    BandFn m_fn = nullptr;
    void* m_ctx = nullptr;
    int m_pending = 0; // worker bands of the current loop not yet finished
    bool m_stop = false;
};

} // namespace pixmora
