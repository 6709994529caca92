#pragma once

#include <string>
#include <utility>

namespace vorlan_test {

// A move-only return address: a moved-from one is empty, like the real one.
struct FakeAddress {
    std::string tag;

    FakeAddress() = default;
    explicit FakeAddress(std::string t) : tag(std::move(t)) {}
    FakeAddress(FakeAddress&& other) noexcept : tag(std::move(other.tag)) { other.tag.clear(); }
    FakeAddress& operator=(FakeAddress&& other) noexcept {
        tag = std::move(other.tag);
        other.tag.clear();
        return *this;
    }
    FakeAddress(const FakeAddress&) = delete;
    FakeAddress& operator=(const FakeAddress&) = delete;
};

}  // namespace vorlan_test
