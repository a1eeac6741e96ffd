// A statement kept read and prepared between uses, for the lists' openings: their texts run to some
// thousands of characters, and reading them again for the parameters and the long names costs a good
// part of what a page costs the engine. Each kept statement lives in a thread_local of its user, so
// that the threads never share a query; a connection closed since (or another one) gets a new query.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"

namespace kv::db {

class TConsultaMantida {
 public:
  // The kept query on `conexao` holding `sql` (the same text keeps its parsing and its prepared
  // statement; another text replaces them).
  Query& Em(Connection& conexao, const std::string& sql) {
    if (!q_ || conexao_ != &conexao || viva_.expired()) {
      q_ = std::make_unique<Query>(conexao);
      conexao_ = &conexao;
      viva_ = conexao.Alive();
    }
    q_->SetSQL(sql);
    return *q_;
  }

 private:
  Connection* conexao_ = nullptr;
  std::weak_ptr<int> viva_;
  std::unique_ptr<Query> q_;
};

// A list's page read walking `indice` when `nomear` (the plan names it), else as the engine chooses.
// A database without the index (an update stopped half way) lists all the same: the engine refuses
// the plan, what was read is undone (`desfazer`) and the page read again without naming it.
inline void LerPeloIndice(bool nomear, const char* indice, const std::function<void(const char*)>& ler,
                          const std::function<void()>& desfazer) {
  if (!nomear) return ler(nullptr);
  try {
    ler(indice);
  } catch (const DbError&) {
    desfazer();
    ler(nullptr);
  }
}

}  // namespace kv::db
