// Parsed trees of recent calculations, reused for the same calculation, or for one that
// differs from a kept one only inside one text literal. The listener's calculation differs
// from one request to the next only in the request line placed into its literal, and the
// idle path evaluates the same few calculations over and over.
#pragma once

#include <string>

#include "Ast.h"

namespace fmsim::calc {

struct CachedTree;

// Holds a tree for one evaluation: a cached one is not handed out again (to a nested
// evaluation) until the lease ends.
class TreeLease {
public:
    TreeLease() = default;
    ~TreeLease();
    TreeLease(const TreeLease&) = delete;
    TreeLease& operator=(const TreeLease&) = delete;

private:
    friend const Node& AcquireTree(const std::u16string& calculation, TreeLease& lease);
    CachedTree* cached_ = nullptr;
    NodePtr owned_;  // a tree that could not be cached
};

// The tree of `calculation`, with its own literals in place: a kept one when it is not in
// use and every registered function it calls is still registered with its count; else
// parsed and kept. Fails as parsing does.
const Node& AcquireTree(const std::u16string& calculation, TreeLease& lease);

}  // namespace fmsim::calc
