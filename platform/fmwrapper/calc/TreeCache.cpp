// The cache of parsed trees: a few entries per thread, least recently used evicted.
#include "TreeCache.h"

#include <algorithm>
#include <cstring>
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
    // The calculation whose literals the tree holds now, and where each of its text tokens
    // stands in it (content start and closing quote; Token::kNoContent for a "¶" outside a
    // literal), in the order of record.texts.
    std::u16string source;
    std::vector<std::pair<size_t, size_t>> spans;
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
    key.reserve(tokens.size() * 4);
    for (const Token& t : tokens) {
        key.push_back(static_cast<char16_t>(static_cast<int>(t.kind) + 1));
        if (t.kind == Tok::Name || t.kind == Tok::Number) {
            key += t.span;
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

// Records the calculation that the entry's literals now come from, with its literals' places.
void KeepSource(CachedTree& e, const std::u16string& calculation, const std::vector<Token>& tokens) {
    e.source = calculation;
    e.spans.clear();
    for (const Token& t : tokens)
        if (t.kind == Tok::Text) e.spans.emplace_back(t.contentBegin, t.contentEnd);
    if (e.spans.size() != e.record.texts.size()) e.source.clear();  // no quick reuse then
}

// How `calculation` can take over an entry's tree without being tokenized: it is the entry's
// source, or differs from it only inside the content of one text literal (the text before
// that literal's opening quote and from its closing quote on is the same, and the new content
// still ends at that closing quote). The new content is read as the tokenizer reads it.
struct SourceMatch {
    bool found = false;
    size_t literal = Token::kNoContent;  // the literal that changes; kNoContent: none does
    std::u16string text;                 // its new characters
    size_t close = 0;                    // the place of its closing quote in `calculation`
};

SourceMatch MatchSource(const CachedTree& e, const std::u16string& calculation) {
    SourceMatch match;
    const std::u16string& old = e.source;
    if (old.empty()) return match;
    const size_t n = calculation.size(), m = old.size();
    const size_t common = std::min(n, m);
    size_t prefix = 0;
    // Whole blocks first: a calculation is mostly the same text each time, and memcmp runs
    // through it many times faster than a loop over characters.
    constexpr size_t kBlock = 64;
    while (prefix + kBlock <= common &&
           std::memcmp(calculation.data() + prefix, old.data() + prefix, kBlock * sizeof(char16_t)) == 0)
        prefix += kBlock;
    while (prefix < common && calculation[prefix] == old[prefix]) ++prefix;
    if (prefix == n && n == m) {
        match.found = true;
        return match;
    }
    size_t suffix = 0;
    const size_t room = std::min(n, m) - prefix;
    while (suffix < room && calculation[n - 1 - suffix] == old[m - 1 - suffix]) ++suffix;
    const size_t oldChangeEnd = m - suffix;  // the change in the old text is [prefix, oldChangeEnd)
    for (size_t k = 0; k < e.spans.size(); ++k) {
        const auto [begin, close] = e.spans[k];
        if (begin == Token::kNoContent || begin > prefix || oldChangeEnd > close) continue;
        const size_t newClose = close + n - m;  // the closing quote is in the common suffix
        size_t readClose = 0;
        if (!ReadTextLiteral(calculation, begin, match.text, readClose) || readClose != newClose) return match;
        match.found = true;
        match.literal = k;
        match.close = newClose;
        return match;
    }
    return match;
}

void ApplySource(CachedTree& e, const std::u16string& calculation, SourceMatch& match) {
    if (match.literal == Token::kNoContent) return;
    const size_t k = match.literal;
    const size_t shift = calculation.size() - e.source.size();  // modulo 2^64 when shorter
    e.record.texts[k]->value.text = std::move(match.text);
    e.spans[k].second = match.close;
    for (size_t j = k + 1; j < e.spans.size(); ++j) {
        if (e.spans[j].first == Token::kNoContent) continue;
        e.spans[j].first += shift;
        e.spans[j].second += shift;
    }
    e.source = calculation;
}

}  // namespace

TreeLease::~TreeLease() {
    if (cached_) cached_->inUse = false;
}

const Node& AcquireTree(const std::u16string& calculation, TreeLease& lease) {
    Cache& cache = TheCache();
    for (auto& e : cache.entries) {
        if (e->inUse) continue;
        SourceMatch match = MatchSource(*e, calculation);
        if (!match.found || !StillValid(*e)) continue;
        ApplySource(*e, calculation, match);
        e->inUse = true;
        e->lastUse = ++cache.clock;
        lease.cached_ = e.get();
        return *e->tree;
    }
    std::vector<Token> tokens = Tokenize(calculation);
    std::u16string key = ShapeKey(tokens);
    for (auto& e : cache.entries) {
        if (e->inUse || e->key != key || !StillValid(*e)) continue;
        FillLiterals(*e, tokens);
        KeepSource(*e, calculation, tokens);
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
    KeepSource(*slot, calculation, tokens);
    slot->inUse = true;
    slot->lastUse = ++cache.clock;
    lease.cached_ = slot;
    return *slot->tree;
}

}  // namespace fmsim::calc
