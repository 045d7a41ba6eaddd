// The shared relationship list and its work counter.
#include "opc/relationship_list.hh"

#include <algorithm>
#include <atomic>

namespace quarn::opc {

namespace {

// Process-wide tallies that order no other memory, so relaxed access is enough; the two are read
// separately and need not match one instant.
std::atomic<std::uint64_t> relationship_entries_copied{0};
std::atomic<std::uint64_t> relationship_entries_compared{0};

}  // namespace

RelationshipListWork relationship_list_work() {
  return {relationship_entries_copied.load(std::memory_order_relaxed),
          relationship_entries_compared.load(std::memory_order_relaxed)};
}

RelationshipList::RelationshipList(std::vector<Relationship> values) {
  // An empty list holds no vector, so any two lists built empty share at once.
  if (values.empty()) return;
  entries_ = std::make_shared<std::vector<Entry>>();
  entries_->reserve(values.size());
  for (Relationship& value : values) entries_->push_back(std::make_shared<Relationship>(std::move(value)));
}

std::vector<Relationship> RelationshipList::values() const {
  relationship_entries_copied.fetch_add(size(), std::memory_order_relaxed);
  return std::vector<Relationship>(begin(), end());
}

// Every change to the entry pointers goes through here first. It may replace the vector, which
// leaves iterators and entry references taken earlier pointing into the former one.
std::vector<RelationshipList::Entry>& RelationshipList::own() {
  if (!entries_) {
    entries_ = std::make_shared<std::vector<Entry>>();
  } else if (entries_.use_count() > 1) {
    // Only the pointers: the entries stay shared with the other lists.
    entries_ = std::make_shared<std::vector<Entry>>(*entries_);
  }
  return *entries_;
}

void RelationshipList::push_back(Relationship value) {
  own().push_back(std::make_shared<Relationship>(std::move(value)));
}

void RelationshipList::push_back(Entry entry) { own().push_back(std::move(entry)); }

void RelationshipList::reserve(std::size_t n) {
  // A request that needs no growth returns before own(), which would end the sharing for nothing.
  if (n > size()) own().reserve(n);
}

void RelationshipList::erase(std::size_t first, std::size_t last) {
  // An empty range leaves the list shared.
  if (first >= last) return;
  auto& list = own();
  list.erase(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(last));
}

// `at` may be size(), which appends.
void RelationshipList::insert(std::size_t at, Relationship value) {
  auto& list = own();
  list.insert(list.begin() + std::ptrdiff_t(at), std::make_shared<Relationship>(std::move(value)));
}

Relationship& RelationshipList::edit(std::size_t i) {
  // own() must run before the count is read: two lists sharing one vector hold each entry once,
  // and only copying the pointers raises the count to 2 and shows that the entry is shared.
  Entry& entry = own()[i];
  if (entry.use_count() > 1) {
    relationship_entries_copied.fetch_add(1, std::memory_order_relaxed);
    entry = std::make_shared<Relationship>(*entry);
  }
  // The entry is this list's alone now, so changing it shows nowhere else.
  return const_cast<Relationship&>(*entry);
}

RelationshipList::SharedEnds RelationshipList::shared_ends(const RelationshipList& a,
                                                          const RelationshipList& b) {
  // With a = [p, q, r] and b = [p, x, q, r], front is 1 and back is 2, leaving only x between them
  // in b.
  SharedEnds ends;
  const std::size_t fewer = std::min(a.size(), b.size());
  // Copies that neither changed hold the very same entries.
  if (a.shares(b)) {
    ends.front = fewer;
    return ends;
  }
  while (ends.front < fewer && a.entry(ends.front) == b.entry(ends.front)) ++ends.front;
  // The bound keeps the two ends from overlapping in the shorter list when one entry occurs
  // repeatedly.
  while (ends.back < fewer - ends.front &&
         a.entry(a.size() - 1 - ends.back) == b.entry(b.size() - 1 - ends.back)) {
    ++ends.back;
  }
  return ends;
}

bool RelationshipList::same_entry(const RelationshipList& a, std::size_t i, const RelationshipList& b,
                                  std::size_t j) {
  const Entry& x = a.entry(i);
  const Entry& y = b.entry(j);
  if (x == y) return true;
  // Counted only when the pointers differ, so entries still shared add nothing.
  relationship_entries_compared.fetch_add(1, std::memory_order_relaxed);
  return *x == *y;
}

bool operator==(const RelationshipList& a, const RelationshipList& b) {
  if (a.shares(b)) return true;
  // A list emptied by erase keeps its vector, yet equals one without: both sizes are 0 and the
  // loop does not run.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!RelationshipList::same_entry(a, i, b, i)) return false;
  }
  return true;
}

}  // namespace quarn::opc
