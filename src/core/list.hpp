#pragma once
// A list that remembers whether it is absent (Go's nil slice) or present and
// empty. A default-made list is absent; any list with items is present.
#include <initializer_list>
#include <vector>

namespace kov::core {

template <class T>
class List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  List() = default;
  List(std::initializer_list<T> il) : std::vector<T>(il), present_(true) {}
  List(const std::vector<T>& v) : std::vector<T>(v), present_(true) {}
  List(std::vector<T>&& v) : std::vector<T>(std::move(v)), present_(true) {}

  // A present list with no items (Go's []T{}).
  static List Empty() {
    List l;
    l.present_ = true;
    return l;
  }
  bool IsNil() const noexcept { return !present_ && this->empty(); }
  void MarkPresent() noexcept { present_ = true; }

  friend bool operator==(const List& a, const List& b) {
    return a.IsNil() == b.IsNil() && static_cast<const std::vector<T>&>(a) == static_cast<const std::vector<T>&>(b);
  }

 private:
  bool present_ = false;
};

}  // namespace kov::core
