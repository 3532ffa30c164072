#pragma once
#include <algorithm>
#include <cmath>

// An int from a double that may come from outside values (device lens values, touches, a
// pan that kept drifting): out-of-range values saturate and NaN gives 0, instead of the
// undefined conversion.
inline int vrToInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -2147483520.0, 2147483520.0));
}
