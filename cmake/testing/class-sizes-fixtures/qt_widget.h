// A Qt screen: macros, access sections, slots counted, signals not, inline bodies, comments
// and strings that look like code.
#pragma once
// Sample declarations for a check of method counts: each "expect:" line gives a class and its
// total, and the numbered trailing comments show which declarations make up Screen's 9. The rest
// are near misses that must leave the total alone.
#define DECLARE_THING(x) int x##_;
#include <functional>

// expect: Screen 9
class SHELL_EXPORT Screen final : public QWidget, private Helper<int, std::pair<int, int>> {
  Q_OBJECT
  Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
public:
  // Constructors, the deleted assignment and the destructor carry no number.
  explicit Screen(QWidget* parent = nullptr);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() override;
  Q_INVOKABLE int value() const { return value_; }          // 1
  void setValue(int v) { if (v != value_) { value_ = v; } }  // 2
  // The brace and semicolon inside the string must not end the declaration or open a body.
  static Screen* make(const char* text = "void f(); {");     // 3
  // Defaulted, yet counted, unlike the deleted operator= above.
  bool operator==(const Screen& o) const = default;          // 4
  int operator()(int a) const;                               // 5
  // Split over two lines, but one method.
  [[nodiscard]] std::vector<int> rows(int from,
                                      int to) const;         // 6
  template <typename T>
  T as() const { return T(); }                               // 7
  /* void commented(); */
  // void alsoCommented();

public slots:
  void refresh();                                            // 8
signals:
  void valueChanged(int);
  void tapped();
  Q_SIGNALS:
  void moreSignal();
private Q_SLOTS:
  void onTimer();                                            // 9

private:
  int value_ = 0;
  int other_{3};
  std::function<void(int)> callback_;
  // Parentheses here belong to a function pointer, a data member.
  void (*raw_)(int) = nullptr;
  QString name_ = QString("x");
  using Row = std::pair<int, int>;
  typedef int Count;
  friend class Other;
  // A friend declaration names a non-member, so it adds nothing.
  friend void swap(Screen&, Screen&);
  static constexpr int kLimit = 4;
  Q_DISABLE_COPY_MOVE(Screen)
};

// expect: Plain 0
struct Plain {
  int a;
  double b = 1.0;
};
