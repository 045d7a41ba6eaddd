// The list of a relationship set: entries in document order, shared between
// copies. A copy of a list is one reference; a change copies the list of
// entry pointers (never an entry's strings) and only an entry that is
// edited in place is copied. Two lists that came from one another tell
// their common entries apart by identity, so comparing them costs a pointer
// per entry until one differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn::opc {

struct Relationship {
  std::string id;
  std::string rel_type;
  std::string target;  // as written; resolving it is the package's job
  // The TargetMode attribute exactly as written; absent means internal. Not
  // interpreted here: any value read from a part is kept as it is.
  std::optional<std::string> target_mode;

  bool operator==(const Relationship&) const = default;
};

// Entries copied (an edit in place of a shared entry, or a list made from
// plain values) and entries compared by value (two distinct entries) since
// the process started; tests read it to see that an edit's work on a list
// does not grow with the list.
struct RelationshipListWork {
  std::uint64_t entries_copied = 0;
  std::uint64_t entries_compared = 0;
};
[[nodiscard]] RelationshipListWork relationship_list_work();

class RelationshipList {
 public:
  using Entry = std::shared_ptr<const Relationship>;
  using value_type = Relationship;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Relationship;
    using difference_type = std::ptrdiff_t;
    using pointer = const Relationship*;
    using reference = const Relationship&;

    const_iterator() = default;
    explicit const_iterator(const Entry* at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++at_; return old; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { auto old = *this; --at_; return old; }
    const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }
    // The shared entry itself, for a caller that keeps it in another list.
    [[nodiscard]] const Entry& entry() const { return *at_; }

   private:
    const Entry* at_ = nullptr;
  };
  using iterator = const_iterator;
  using reverse_iterator = std::reverse_iterator<const_iterator>;

  RelationshipList() = default;
  // Implicit, so plain lists are assigned and compared as lists.
  RelationshipList(std::vector<Relationship> values);  // NOLINT(google-explicit-constructor)
  RelationshipList(std::initializer_list<Relationship> values)
      : RelationshipList(std::vector<Relationship>(values)) {}
  template <std::input_iterator It>
  RelationshipList(It first, It last) : RelationshipList(std::vector<Relationship>(first, last)) {}

  [[nodiscard]] std::size_t size() const { return entries_ ? entries_->size() : 0; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] const_iterator begin() const { return const_iterator(data()); }
  [[nodiscard]] const_iterator end() const { return const_iterator(data() + size()); }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }
  [[nodiscard]] reverse_iterator rbegin() const { return reverse_iterator(end()); }
  [[nodiscard]] reverse_iterator rend() const { return reverse_iterator(begin()); }
  [[nodiscard]] const Relationship& operator[](std::size_t i) const { return *(*entries_)[i]; }
  [[nodiscard]] const Relationship& front() const { return (*this)[0]; }
  [[nodiscard]] const Relationship& back() const { return (*this)[size() - 1]; }
  [[nodiscard]] const Entry& entry(std::size_t i) const { return (*entries_)[i]; }

  // A plain copy of the values, for code that wants a vector of its own.
  [[nodiscard]] std::vector<Relationship> values() const;

  void push_back(Relationship value);
  void push_back(Entry entry);
  void reserve(std::size_t n);
  void clear() { entries_.reset(); }
  void pop_back() { erase(size() - 1, size()); }
  // Removes the entries at [first, last).
  void erase(std::size_t first, std::size_t last);
  void erase(const_iterator at) { erase(std::size_t(at - begin()), std::size_t(at - begin()) + 1); }
  void erase(const_iterator first, const_iterator last) {
    erase(std::size_t(first - begin()), std::size_t(last - begin()));
  }
  void insert(std::size_t at, Relationship value);
  // Removes every entry the predicate holds for; the number removed.
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    // In order, as std::erase_if visits, for predicates that note what
    // they drop.
    std::vector<Entry> kept;
    kept.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
      if (!pred(std::as_const((*this)[i]))) kept.push_back(entry(i));
    }
    const std::size_t removed = size() - kept.size();
    if (removed != 0) entries_ = std::make_shared<std::vector<Entry>>(std::move(kept));
    return removed;
  }
  // Entry i made this list's own, to change in place.
  Relationship& edit(std::size_t i);
  // Gives each entry to `fn` to change; only the entries it changes are
  // copied.
  template <class Fn>
  void edit_each(Fn&& fn) {
    for (std::size_t i = 0; i < size(); ++i) {
      Relationship value = (*this)[i];
      fn(value);
      if (!(value == (*this)[i])) edit(i) = std::move(value);
    }
  }

  // Whether both hold the same entries (identity), as a copy does until
  // either changes.
  [[nodiscard]] bool shares(const RelationshipList& other) const { return entries_ == other.entries_; }
  // Whether entry i of each is the same relationship: identity first, the
  // values only for distinct entries.
  [[nodiscard]] static bool same_entry(const RelationshipList& a, std::size_t i,
                                       const RelationshipList& b, std::size_t j);
  // How many entries the two hold in common (identity) at their fronts, and
  // then at their backs among the rest: an edit's change lies between.
  struct SharedEnds {
    std::size_t front = 0;
    std::size_t back = 0;
  };
  [[nodiscard]] static SharedEnds shared_ends(const RelationshipList& a, const RelationshipList& b);
  friend bool operator==(const RelationshipList& a, const RelationshipList& b);

 private:
  [[nodiscard]] const Entry* data() const { return entries_ ? entries_->data() : nullptr; }
  std::vector<Entry>& own();
  std::shared_ptr<std::vector<Entry>> entries_;  // null: empty
};

}  // namespace quarn::opc
