// OpenSet: the A* frontier, a binary heap in a growable array ordered by least f = g + h.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "grid/point.hpp"

namespace quorvane {

// A search record: a position, the cost of the path that reached it, the
// straight-line distance left to the target, and the record it came from.
struct Node {
  Point point;
  double g = 0.0;
  double h = 0.0;
  const Node* parent = nullptr;
};

// Which of two equal-f entries comes out first decides which path is
// returned, so both heap operations are spelled out here rather than left to
// a library whose tie order differs between platforms. Ties have no second
// key: a parent of equal f stays above its child, and on removal the right
// child moves up when the children's f are equal.
class OpenSet {
 public:
  bool empty() const { return heap_.empty(); }
  std::size_t size() const { return heap_.size(); }
  const Node& top() const { return heap_.front(); }

  void push(const Node& node) {
    heap_.push_back(node);
    siftUp(heap_.size() - 1);
  }

  void pop() {
    Node last = heap_.back();
    heap_.pop_back();
    const std::size_t len = heap_.size();
    if (len == 0) return;
    std::size_t hole = 0;
    while (2 * hole + 2 < len) {
      std::size_t child = 2 * hole + 2;                    // right
      if (f(heap_[child]) > f(heap_[child - 1])) --child;  // left only if strictly less
      heap_[hole] = heap_[child];
      hole = child;
    }
    if (len % 2 == 0 && hole == (len - 2) / 2) {
      heap_[hole] = heap_[2 * hole + 1];
      hole = 2 * hole + 1;
    }
    heap_[hole] = last;
    siftUp(hole);
  }

 private:
  static double f(const Node& n) { return n.g + n.h; }

  void siftUp(std::size_t index) {
    const Node value = heap_[index];
    while (index > 0) {
      const std::size_t parent = (index - 1) / 2;
      if (!(f(heap_[parent]) > f(value))) break;
      heap_[index] = heap_[parent];
      index = parent;
    }
    heap_[index] = value;
  }

  std::vector<Node> heap_;
};

}  // namespace quorvane
