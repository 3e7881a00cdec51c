#pragma once
// Small operations on the program's containers.
#include <cstddef>
#include <utility>
#include <vector>

namespace orv {

// Takes the element at `index` out of the vector by moving the last element into its place: constant time,
// and the order of the others changes (the aircraft lists rely on exactly this).
template <class T>
void gf_eraseUnordered(std::vector<T>& items, std::size_t index) {
    if (index + 1 != items.size()) {
        items[index] = std::move(items.back());
    }
    items.pop_back();
}

template <class T>
void gf_eraseUnordered(std::vector<T>& items, typename std::vector<T>::iterator at) {
    gf_eraseUnordered(items, static_cast<std::size_t>(at - items.begin()));
}

}  // namespace orv
