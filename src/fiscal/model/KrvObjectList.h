// The owning list under every list of the fiscal model: an ordered list of heap items that the
// list owns. New() creates an item (whose own groups exist at once), appends it and returns a
// reference that stays valid until the item is removed or the list cleared or destroyed.
// Invariants: no item is shared between two lists; copying a list copies every item (deep copy);
// indexed access outside 0..Count()-1 raises EArgumentOutOfRange and leaves the list unchanged.
// Items made after Reserve(n) share one block of memory; they behave as any other item.
#pragma once

#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::fiscal {

class EArgumentOutOfRange : public std::out_of_range {
 public:
  explicit EArgumentOutOfRange(const std::string& msg) : std::out_of_range(msg) {}
};

template <class T>
class TKrvObjectList {
  // An item made by New() after Reserve lives in the list's block and is only destroyed there; any
  // other item was allocated alone and is deleted.
  struct Apagador {
    bool sozinho = true;
    void operator()(T* p) const {
      if (sozinho) delete p;
      else p->~T();
    }
  };
  using Ptr = std::unique_ptr<T, Apagador>;
  using Vec = std::vector<Ptr>;
  struct Bloco {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the block takes the default alignment");
    struct Liberar {
      void operator()(T* p) const { ::operator delete(p); }
    };
    std::unique_ptr<T, Liberar> memoria;
    int tamanho = 0;
    int usados = 0;
  };

 public:
  template <class It, class V>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = V;
    using difference_type = std::ptrdiff_t;
    using pointer = V*;
    using reference = V&;
    Iter() = default;
    explicit Iter(It it) : it_(it) {}
    V& operator*() const { return **it_; }
    V* operator->() const { return it_->get(); }
    Iter& operator++() {
      ++it_;
      return *this;
    }
    Iter operator++(int) {
      Iter t = *this;
      ++it_;
      return t;
    }
    bool operator==(const Iter& o) const { return it_ == o.it_; }
    bool operator!=(const Iter& o) const { return it_ != o.it_; }

   private:
    It it_{};
  };
  using iterator = Iter<typename Vec::iterator, T>;
  using const_iterator = Iter<typename Vec::const_iterator, const T>;

  TKrvObjectList() = default;
  TKrvObjectList(const TKrvObjectList& o) { Assign(o); }
  TKrvObjectList& operator=(const TKrvObjectList& o) {
    Assign(o);
    return *this;
  }
  TKrvObjectList(TKrvObjectList&&) noexcept = default;
  TKrvObjectList& operator=(TKrvObjectList&& o) noexcept {
    if (this != &o) {
      items_.clear();  // before the blocks they may live in
      blocos_ = std::move(o.blocos_);
      items_ = std::move(o.items_);
    }
    return *this;
  }
  ~TKrvObjectList() = default;

  // Creates an item, appends it and returns it.
  T& New() {
    if (!blocos_.empty() && blocos_.back().usados < blocos_.back().tamanho) {
      Bloco& b = blocos_.back();
      items_.reserve(items_.size() + 1);
      T* p = new (b.memoria.get() + b.usados) T();
      ++b.usados;
      items_.push_back(Ptr(p, Apagador{false}));
      return *p;
    }
    items_.push_back(Ptr(new T(), Apagador{}));
    return *items_.back();
  }
  // Room for `n` more items in one block: the next New() calls build their items there instead of
  // allocating each one apart (a reader that knows how many items follow asks for them at once).
  void Reserve(int n) {
    if (n <= 0) return;
    items_.reserve(items_.size() + static_cast<size_t>(n));
    Bloco b;
    b.memoria.reset(static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(n))));
    b.tamanho = n;
    blocos_.push_back(std::move(b));
  }
  T& Add() { return New(); }
  // Appends an existing item; the list owns it from then on. Returns its index.
  int Add(std::unique_ptr<T> item) {
    if (!item) item = std::make_unique<T>();
    items_.push_back(Ptr(item.release(), Apagador{}));
    return static_cast<int>(items_.size()) - 1;
  }
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  T& GetItem(int index) {
    Check(index);
    return *items_[static_cast<size_t>(index)];
  }
  const T& GetItem(int index) const {
    Check(index);
    return *items_[static_cast<size_t>(index)];
  }
  T& operator[](int index) { return GetItem(index); }
  const T& operator[](int index) const { return GetItem(index); }
  // Puts the item at the index, freeing the one it replaces.
  void SetItem(int index, std::unique_ptr<T> item) {
    Check(index);
    if (!item) item = std::make_unique<T>();
    items_[static_cast<size_t>(index)] = Ptr(item.release(), Apagador{});
  }
  void Clear() {
    items_.clear();
    blocos_.clear();
  }
  // Makes this list a deep copy of the source.
  void Assign(const TKrvObjectList& src) {
    if (this == &src) return;
    Vec copia;
    copia.reserve(src.items_.size());
    for (const auto& it : src.items_) copia.push_back(Ptr(new T(*it), Apagador{}));
    items_ = std::move(copia);
    blocos_.clear();  // the items that lived there are gone
  }

  iterator begin() { return iterator(items_.begin()); }
  iterator end() { return iterator(items_.end()); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) {
      std::string msg = "Índice de lista fora dos limites (" + std::to_string(index) + "); ";
      if (items_.empty())
        msg += "a lista está vazia";
      else
        msg += "válido de 0 a " + std::to_string(Count() - 1);
      throw EArgumentOutOfRange(msg);
    }
  }

  // Declared first, so it goes last: the items are destroyed before their blocks are freed.
  std::vector<Bloco> blocos_;
  Vec items_;
};

}  // namespace kv::fiscal
