#include "mylib/band_pool.h"

#include <algorithm>

namespace pixmora {

BandPool::BandPool(int threads, int minRows)
    : m_minRows(std::max(minRows, 1)) {
    if (threads <= 0) {
        threads = static_cast<int>(std::thread::hardware_concurrency());
    }
    m_threads = std::clamp(threads, 1, kMaxThreads);
    m_workers.reserve(static_cast<size_t>(m_threads - 1));
    for (int i = 1; i < m_threads; ++i) {
        m_workers.emplace_back([this, i] { workerLoop(i); });
    }
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) {
        t.join();
    }
}

std::pair<int, int> BandPool::Band(int rows, int bands, int band) {
    // Equal shares, the remainder spread over the first bands, so bands differ by one row at most.
    const int base = rows / bands;
    const int extra = rows % bands;
    const int begin = band * base + std::min(band, extra);
    return {begin, begin + base + (band < extra ? 1 : 0)};
}

int BandPool::BandCount(int rows, int threads, int minRows) {
    if (rows <= 0) {
        return 0;
    }
    minRows = std::max(minRows, 1);
    return std::clamp(rows / minRows, 1, std::max(threads, 1));
}

void BandPool::run(int rows, BandFn fn, void* ctx) {
    const int bands = BandCount(rows, m_threads, m_minRows);
    if (bands == 0) {
        return;
    }
    if (bands == 1) {
        fn(ctx, 0, rows);
        return;
    }
    // Hand-off caller -> workers: the loop's description is written under m_mutex and a new
    // generation announced; each worker with an index below `bands` takes its band. The caller
    // runs band 0, then waits under the same mutex until m_pending reaches 0, so the workers'
    // writes happen before ForRows returns.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bands = bands;
        m_rows = rows;
        m_fn = fn;
        m_ctx = ctx;
        m_pending = bands - 1;
        ++m_generation;
    }
    m_wake.notify_all();
    const auto [begin, end] = Band(rows, bands, 0);
    fn(ctx, begin, end);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
}

void BandPool::workerLoop(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) {
            return;
        }
        seen = m_generation;
        if (index >= m_bands) {
            continue; // a loop with fewer bands than threads
        }
        const BandFn fn = m_fn;
        void* ctx = m_ctx;
        const auto [begin, end] = Band(m_rows, m_bands, index);
        lock.unlock();
        fn(ctx, begin, end);
        lock.lock();
        if (--m_pending == 0) {
            m_done.notify_one();
        }
    }
}

} // namespace pixmora
