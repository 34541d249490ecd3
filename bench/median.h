#pragma once
// The median of a benchmark's samples: one slow iteration on a busy machine does not move it.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace pictorra {

// The middle sample (the upper of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace pictorra
