// Nested and local classes, templates, constructor initializer lists and enums.
#include "x.h"

namespace app {

// expect: Outer 3
template <class T, int N = 3>
class Outer : public Base<T> {
public:
  Outer() : a_(1), b_{2}, c_{} {}
  Outer(int x) : Base<T>{x}, a_(x) { run(); }
  // expect: Outer::Inner 2
  struct Inner {
    Inner() = default;
    int one() const;
    void two() {}
    enum class Kind { A, B };
  };
  enum Mode { M1, M2 };
  void first();
  auto second() -> int { return 2; }
  Inner third() const noexcept;
private:
  int a_, b_, c_;
  struct { int x; } anon_;
};

// expect: Spec 1
template <>
struct Spec<int> {
  static int value();
};

void f(struct tm* t);
class Forward;
enum class Colour : int { Red, Green };

int g() {
  // expect: Local 2
  struct Local {
    int a() { return 1; }
    int b() { return 2; }
  };
  return Local().a();
}

}  // namespace app
