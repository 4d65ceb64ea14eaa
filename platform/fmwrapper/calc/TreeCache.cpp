// The cache of parsed trees: a few entries per thread, least recently used evicted.
#include "TreeCache.h"

#include <memory>
#include <vector>

#include "Parser.h"

namespace fmsim::calc {

struct CachedTree {
    std::u16string key;
    NodePtr tree;
    ParseRecord record;
    bool inUse = false;
    uint64_t lastUse = 0;
};

namespace {

constexpr size_t kEntries = 16;
constexpr char16_t kSeparator = u'\uFFFF';  // never part of a name or a number

struct Cache {
    std::vector<std::unique_ptr<CachedTree>> entries;
    uint64_t clock = 0;
};

Cache& TheCache() {
    thread_local Cache cache;
    return cache;
}

// The tokens with the contents of text literals left out.
std::u16string ShapeKey(const std::vector<Token>& tokens) {
    std::u16string key;
    for (const Token& t : tokens) {
        key.push_back(static_cast<char16_t>(static_cast<int>(t.kind) + 1));
        if (t.kind == Tok::Name || t.kind == Tok::Number) {
            key += t.text;
            key.push_back(kSeparator);
        }
    }
    return key;
}

// Whether every registered function the tree calls is still registered and takes its count.
bool StillValid(const CachedTree& e) {
    for (const Node* n : e.record.plugins) {
        const RegisteredFunction* f = FindFunction(n->name);
        if (!f) return false;
        long count = static_cast<long>(n->kids.size());
        if (count < f->minParameters || (f->maxParameters >= 0 && count > f->maxParameters)) return false;
    }
    return true;
}

void FillLiterals(CachedTree& e, std::vector<Token>& tokens) {
    size_t next = 0;
    for (Token& t : tokens)
        if (t.kind == Tok::Text && next < e.record.texts.size()) e.record.texts[next++]->value.text = std::move(t.text);
}

}  // namespace

TreeLease::~TreeLease() {
    if (cached_) cached_->inUse = false;
}

const Node& AcquireTree(const std::u16string& calculation, TreeLease& lease) {
    Cache& cache = TheCache();
    std::vector<Token> tokens = Tokenize(calculation);
    std::u16string key = ShapeKey(tokens);
    for (auto& e : cache.entries) {
        if (e->inUse || e->key != key || !StillValid(*e)) continue;
        FillLiterals(*e, tokens);
        e->inUse = true;
        e->lastUse = ++cache.clock;
        lease.cached_ = e.get();
        return *e->tree;
    }

    ParseRecord record;
    NodePtr tree = Parse(tokens, record);
    CachedTree* slot = nullptr;
    if (cache.entries.size() < kEntries) {
        cache.entries.push_back(std::make_unique<CachedTree>());
        slot = cache.entries.back().get();
    } else {
        for (auto& e : cache.entries)
            if (!e->inUse && (!slot || e->lastUse < slot->lastUse)) slot = e.get();
    }
    if (!slot) {
        lease.owned_ = std::move(tree);
        return *lease.owned_;
    }
    slot->key = std::move(key);
    slot->tree = std::move(tree);
    slot->record = std::move(record);
    slot->inUse = true;
    slot->lastUse = ++cache.clock;
    lease.cached_ = slot;
    return *slot->tree;
}

}  // namespace fmsim::calc
