#pragma once
// A page of rows and the count of all rows that matched.
#include <cstdint>
#include <vector>

namespace pos::processor {

template <class E>
struct ListResult {
    std::vector<E> rows;
    int64_t total = 0;
};

}  // namespace pos::processor
