// Parsed trees of recent calculations, reused for a calculation of the same shape:
// the same tokens but for the contents of its text literals. The listener's
// calculation differs from one request to the next only inside its literal, and the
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

// The tree of `calculation`, with its own literals in place: reused when a tree of the same
// shape is cached, its registered functions are still registered and it is not in use; else
// parsed and kept. Fails as parsing does.
const Node& AcquireTree(const std::u16string& calculation, TreeLease& lease);

}  // namespace fmsim::calc
