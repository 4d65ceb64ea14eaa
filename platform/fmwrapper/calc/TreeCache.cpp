// The cache of parsed trees: a few entries per thread, the least recently used replaced.
#include "TreeCache.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Parser.h"

namespace fmsim::calc {

// Where a text token stands in the calculation (Token::at and Token::length).
struct Place {
    size_t at;
    size_t length;
};

struct CachedTree {
    std::u16string source;      // the calculation whose literals the tree holds now
    NodePtr tree;
    ParseRecord record;
    std::vector<Place> places;  // of the text tokens of `source`, in the order of record.texts
    bool inUse = false;
    uint64_t lastUse = 0;
};

namespace {

constexpr size_t kEntries = 16;

struct Cache {
    std::vector<std::unique_ptr<CachedTree>> entries;
    uint64_t clock = 0;
};

Cache& TheCache() {
    thread_local Cache cache;
    return cache;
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

// Takes `calculation` into the entry when it is the entry's source, or differs from it only
// inside one literal in quotes: the text before the literal's content and from its closing
// quote on is the same, and the new content, read as the tokenizer reads it, still ends at
// that quote. The tokens are then the same but for that literal, whose new text goes into
// the tree. False, leaving the entry as it was, otherwise.
bool TakeOver(CachedTree& e, const std::u16string& calculation) {
    const std::u16string& old = e.source;
    const size_t n = calculation.size(), m = old.size();
    const size_t prefix =
        std::mismatch(calculation.begin(), calculation.end(), old.begin(), old.end()).first - calculation.begin();
    if (prefix == n && n == m) return true;
    size_t suffix = 0;  // the common end, not reaching back into the common start
    while (suffix < std::min(n, m) - prefix && calculation[n - 1 - suffix] == old[m - 1 - suffix]) ++suffix;
    const size_t changeEnd = m - suffix;  // the change is old[prefix, changeEnd)
    for (size_t k = 0; k < e.places.size(); ++k) {
        const Place& p = e.places[k];
        const size_t close = p.at + p.length - 1;  // the literal's closing quote in `old`
        if (old[p.at] != u'"' || p.at >= prefix || changeEnd > close) continue;
        // The closing quote is in the common end, so it has moved by n - m (taken modulo
        // 2^64 when the calculation is shorter, which the sums below undo).
        Token literal;
        if (!ReadTextLiteral(calculation, p.at, literal) || p.at + literal.length != close + 1 + n - m) return false;
        e.record.texts[k]->value.text = std::move(literal.text);
        e.places[k].length = literal.length;
        for (size_t j = k + 1; j < e.places.size(); ++j) e.places[j].at += n - m;
        e.source = calculation;
        return true;
    }
    return false;
}

}  // namespace

TreeLease::~TreeLease() {
    if (cached_) cached_->inUse = false;
}

const Node& AcquireTree(const std::u16string& calculation, TreeLease& lease) {
    Cache& cache = TheCache();
    for (auto& e : cache.entries) {
        if (e->inUse || !TakeOver(*e, calculation) || !StillValid(*e)) continue;
        e->inUse = true;
        e->lastUse = ++cache.clock;
        lease.cached_ = e.get();
        return *e->tree;
    }

    std::vector<Token> tokens = Tokenize(calculation);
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
    slot->source = calculation;
    slot->tree = std::move(tree);
    slot->record = std::move(record);
    slot->places.clear();
    for (const Token& t : tokens)
        if (t.kind == Tok::Text) slot->places.push_back({t.at, t.length});
    slot->inUse = true;
    slot->lastUse = ++cache.clock;
    lease.cached_ = slot;
    return *slot->tree;
}

}  // namespace fmsim::calc
