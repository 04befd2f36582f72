#pragma once
// Helpers of the differential tests of every SIMD kernel family (capture/convert/row_kernels.h,
// imaging/kernels.h): the SIMD levels a family has on this machine, and rows placed against
// inaccessible pages, so that a kernel reading or writing one byte past the end of its row, or
// one byte before its start, faults at once instead of passing unnoticed.
//
//   GuardedBuffer in(maxBytes), out(maxBytes);
//   for (const RowPlacement& p : kRowPlacements) {
//       const uint8_t* src = in.place(input, p);      // a copy of the vector `input`
//       uint8_t* dst = out.place(3 * width, p);       // room for the output row
//       kernel(src, dst, width);                      // then compare dst with the plain kernel's
//   }

#include "mylib/simd_choice.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pixmora::test {

// The levels above Plain for which tableFor gives a table here (built, and run by this CPU).
template<typename Table>
std::vector<SimdLevel> SimdLevelsOf(const Table* (*tableFor)(SimdLevel)) {
    std::vector<SimdLevel> levels;
    for (const SimdLevel level : kSimdLevels) {
        if (level != SimdLevel::Plain && tableFor(level) != nullptr) {
            levels.push_back(level);
        }
    }
    return levels;
}

// Checks a family's tables: Plain always there, every table of the level it was asked for and
// only where the CPU runs that level.
template<typename Table>
void ExpectTablesOfTheirLevels(const Table* (*tableFor)(SimdLevel)) {
    ASSERT_NE(tableFor(SimdLevel::Plain), nullptr);
    for (const SimdLevel level : kSimdLevels) {
        if (const Table* table = tableFor(level)) {
            EXPECT_EQ(table->level, level);
            EXPECT_TRUE(CpuRunsSimdLevel(level)) << SimdLevelName(level);
        }
    }
}

// Names the instances of a test parameterized over SimdLevelsOf(): "avx2", "avx512".
inline std::string SimdLevelTestName(const ::testing::TestParamInfo<SimdLevel>& info) {
    return SimdLevelName(info.param);
}

// Where a row lies in a GuardedBuffer: its last byte right before the trailing guard page, or its
// first byte right after the leading one; `shift` elements away from that page, which moves the
// row's start through the alignments a vector load can meet.
struct RowPlacement {
    bool atEnd;
    int shift;
};
inline constexpr RowPlacement kRowPlacements[] = {
    {true, 0}, {true, 1}, {true, 2}, {true, 3}, {false, 0}, {false, 1}, {false, 2}, {false, 3},
};

// Pages of readable and writable memory between two inaccessible guard pages.
class GuardedBuffer {
public:
    // Room for a row of `bytes` at any placement.
    explicit GuardedBuffer(size_t bytes) {
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t room = bytes + 64; // the placements' shifts
        m_dataSize = (room + m_page - 1) / m_page * m_page;
        m_size = m_dataSize + 2 * m_page;
        void* mem =
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem != MAP_FAILED) {
            m_base = static_cast<uint8_t*>(mem);
            if (mprotect(m_base, m_page, PROT_NONE) != 0 ||
                mprotect(m_base + m_page + m_dataSize, m_page, PROT_NONE) != 0) {
                munmap(m_base, m_size);
                m_base = nullptr;
            }
        }
    }
    ~GuardedBuffer() {
        if (m_base != nullptr) {
            munmap(m_base, m_size);
        }
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    bool valid() const { return m_base != nullptr; }

    // A row of `count` elements at placement p. Rows of 32-bit words stay 4-byte aligned.
    template<typename T = uint8_t>
    T* place(size_t count, RowPlacement p) {
        uint8_t* data = m_base + m_page;
        const size_t bytes = count * sizeof(T);
        const size_t shift = static_cast<size_t>(p.shift) * sizeof(T);
        return reinterpret_cast<T*>(p.atEnd ? data + m_dataSize - shift - bytes : data + shift);
    }
    // A row holding a copy of `values` at placement p.
    template<typename T>
    T* place(const std::vector<T>& values, RowPlacement p) {
        T* row = place<T>(values.size(), p);
        if (!values.empty()) {
            std::memcpy(row, values.data(), values.size() * sizeof(T));
        }
        return row;
    }

private:
    uint8_t* m_base = nullptr;
    size_t m_page = 0;
    size_t m_dataSize = 0;
    size_t m_size = 0;
};

} // namespace pixmora::test
