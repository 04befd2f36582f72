#pragma once
// Counts every call of the ordinary operator new in the test program that links
// pixmora_test_alloc_counter (which replaces operator new and delete), to show that work on frames
// of a stable size allocates nothing; and can make operator new fail, to simulate running out of
// memory.
//
//   const long before = test::AllocationCount();
//   ... convert frames ...
//   EXPECT_EQ(test::AllocationCount() - before, 0);

namespace pixmora::test {

// Calls of operator new since the program started, from every thread.
long AllocationCount();

// While an AllocationFailure exists, every operator new throws std::bad_alloc.
class AllocationFailure {
public:
    AllocationFailure();
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

} // namespace pixmora::test
