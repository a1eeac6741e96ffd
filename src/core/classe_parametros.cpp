/*
 * Keeps the settings in two forms guarded by one mutex: a tree of groups, which is edited and
 * stored, and a flat list derived from it, which answers lookups by key. The tree has to be loaded
 * with LoadJsonArr before VerificarAtualizarParametros runs, because that step completes and
 * stores the tree already in memory, then reloads the flat list from the device row. Acquirer
 * edits take the same route: copy the tree, change the copy, store both forms, then publish them
 * in memory. Database work runs on such copies, and the mutex is taken again only to swap the
 * result in.
 */
#include "core/classe_parametros.h"

#include <mutex>
#include <set>

#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/parametros_recuperacao.h"

namespace kv::core {

namespace {

// Recursion keeps array order, so a group's settings appear at the place where the group stood.
// With the built-in schema, "Configurações" opens into "Impressão" and the first entry out is
// tipo_impressao. Groups themselves are never copied, so their titles are lost in the flat form.
void Flatten(const Json& components, Json& out) {
  if (!components.is_array()) return;
  for (const auto& c : components) {
    if (!c.is_object()) continue;
    if (PegarJsonTexto(c, "type") == "group") {
      auto it = c.find("components");
      // A "components" that is not an array is dropped by the check at the top of the recursive
      // call, and a group without one contributes nothing.
      if (it != c.end()) Flatten(*it, out);
    } else {
      out.push_back(c);
    }
  }
}

bool IsGroup(const Json& c) { return c.is_object() && PegarJsonTexto(c, "type") == "group"; }

// Guards each later ["components"] access: on a const object that operator requires the key to
// exist, and on a mutable one it would insert a null.
bool HasComponents(const Json& c) {
  if (!c.is_object()) return false;
  auto it = c.find("components");
  return it != c.end() && it->is_array();
}

// Matching key for Merge only. FindChildByTitle compares the raw title, so there the accents have
// to agree.
std::string TitleKey(const Json& c) { return RemoverAcentos(PegarJsonTexto(c, "title")); }

// Search of UpdateJsonValue below a top-level group: `level` 1 and 2 enter child groups, level 3
// compares every child by name.
Json* FindSetting(Json& components, const std::string& key, int level) {
  for (auto& child : components) {
    if (!child.is_object()) continue;
    // Top-level components are searched as level 1, their child groups as level 2 and the groups
    // inside those as level 3. Above level 3 a group is entered but never matched by its own name;
    // at level 3 it is compared like a setting and not entered.
    if (level < 3 && IsGroup(child)) {
      if (HasComponents(child)) {
        if (Json* found = FindSetting(child["components"], key, level + 1)) return found;
      }
      continue;
    }
    auto it = child.find("name");
    // The result points into the caller's tree, so it lets the caller write in place and stays
    // valid only while the arrays holding it do not grow or shrink.
    if (it != child.end() && it->is_string() && it->get<std::string>() == key) return &child;
  }
  return nullptr;
}

// Only an object whose "components" is an array is returned, so callers can index it straight
// away. A same-titled setting or a group without that array is passed over.
Json* FindChildByTitle(Json& components, const std::string& title) {
  if (!components.is_array()) return nullptr;
  for (auto& c : components)
    if (c.is_object() && PegarJsonTexto(c, "title") == title && HasComponents(c)) return &c;
  return nullptr;
}

// Merge of `source` components into `target` components; true when something was appended.
bool Merge(const Json& source, Json& target) {
  if (!source.is_array() || !target.is_array()) return false;
  bool added = false;
  for (const auto& s : source) {
    const std::string key = TitleKey(s);
    Json* match = nullptr;
    // The search runs over the target as it stands now, including what this call has appended. Of
    // two new source siblings with the same title, the first is appended and the second then
    // matches it, so it is not added.
    for (auto& t : target) {
      if (TitleKey(t) == key) {
        match = &t;
        break;
      }
    }
    if (!match) {
      // A missing group is copied whole with everything below it. Growing the array here cannot
      // leave `match` dangling, since it is null on this branch and is looked up afresh for each
      // source component.
      target.push_back(s);
      added = true;
    } else if (HasComponents(s) && HasComponents(*match)) {
      // The recursive call stands on the left of || so that it runs even when `added` is already
      // true; the other way round, groups after the first addition would not be merged. When
      // either side has no components the target stays as it is, which is how stored values
      // survive.
      added = Merge(s["components"], (*match)["components"]) || added;
    }
  }
  return added;
}

// An id that parses as a 64-bit integer is bound as a number, anything else as text.
db::Value IdValue(const std::string& id) {
  long long n = 0;
  if (TryStrToInt64(id, n)) return db::Value(n);
  return db::Value(id);
}

// Issues its update on the write connection and write transaction; both callers run it inside
// ExecInTransaction.
void MarcarLinha(const std::string& rowId) {
  auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
  q->SetSQL("update sistema_integrado_parametro set sincronizacao = 1 where sip_idpk = :sip_idpk");
  q->ParamByName("sip_idpk").SetValue(IdValue(rowId));
  q->ExecSQL();
}

}  // namespace

Json MontarPropriedades(const Json& tree) {
  Json out = Json::array();
  Flatten(tree, out);
  return out;
}

TParametros::TParametros() {
  builtin_ = ParseJson(SchemaParametrosPadrao());
  // If the schema text did not parse to an array, the empty array would make every merge with it a
  // no-op. The constructor is the only place that sets builtin_, which is why it is read later
  // without the lock.
  if (!builtin_.is_array()) builtin_ = Json::array();
}

int TParametros::Count() const {
  std::shared_lock lock(mu_);
  return static_cast<int>(params_.size());
}

void TParametros::LoadJsonArr(const std::string& text) {
  Json parsed = Json::array();
  // Blank text is treated as "no settings" and not handed to the parser, so it empties the tree
  // without raising an error.
  bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!blank) {
    bool ok = false;
    parsed = ParseJson(text, &ok);
    if (!ok) {
      std::unique_lock lock(mu_);
      // The old tree is dropped before the exception leaves, so a caller that catches it does not
      // go on working with the previous settings. The flat list is not touched here.
      tree_ = Json::array();
      throw EParametros("JSON inválido");
    }
    if (!parsed.is_array()) {
      std::unique_lock lock(mu_);
      tree_ = Json::array();
      throw EParametros("JSON raiz não é array");
    }
  }
  std::unique_lock lock(mu_);
  tree_ = std::move(parsed);
}

void TParametros::LoadParams(const std::string& text) {
  // Parsing happens before the lock is taken, so readers wait only for the swap.
  Json parsed = ParseJson(text);
  std::unique_lock lock(mu_);
  params_ = parsed.is_array() ? std::move(parsed) : Json::array();
}

std::string TParametros::GetJsonArr() const {
  std::shared_lock lock(mu_);
  // An empty tree gives empty text, not "[]", so callers can test the result for emptiness.
  if (tree_.empty()) return {};
  return JsonParaTexto(tree_);
}

std::string TParametros::GetValueByProperty(const std::string& key) const {
  if (key.empty()) return {};
  std::shared_lock lock(mu_);
  for (const auto& e : params_) {
    if (!e.is_object()) continue;
    auto it = e.find("name");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == key) return PegarJsonTexto(e, "value");
  }
  return {};
}

// A key that is not in the list is ignored, not added. The tree keeps its old value, so the next
// LoadParams replaces this change with whatever text it is given.
void TParametros::SetValueByProperty(const std::string& key, const std::string& value) {
  std::unique_lock lock(mu_);
  for (auto& e : params_) {
    if (!e.is_object()) continue;
    auto it = e.find("name");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == key) {
      e["value"] = value;
      return;
    }
  }
}

// Changes the first match and stores the value as text, even where the schema has a number:
// intervalo_tempo_sincronizacao_automatica goes from 2 to "5", for example. GetValueByProperty
// does not see the change until the flat list is rebuilt from the tree.
void TParametros::UpdateJsonValue(const std::string& key, const std::string& value) {
  std::unique_lock lock(mu_);
  for (auto& top : tree_) {
    if (!IsGroup(top) || !HasComponents(top)) continue;
    if (Json* found = FindSetting(top["components"], key, 1)) {
      (*found)["value"] = value;
      return;
    }
  }
}

bool TParametros::AtualizarJsonParametros(const Json& source, Json& target, const std::string& deviceRowId) {
  const bool added = Merge(source, target);
  // The merge works on the caller's own objects, so no lock is needed, and without an addition the
  // database is not touched.
  if (added && !deviceRowId.empty())
    DM().ExecInTransaction(DM().transacaoEscrita, [&] { MarcarLinha(deviceRowId); }, true);
  return added;
}

void TParametros::VerificarAtualizarParametros(const std::string& deviceRowId) {
  Json tree = ArvoreAgrupada();
  // An empty tree is deliberately left unmerged: the built-in defaults complete a loaded tree but
  // do not stand in for one that was never loaded.
  const bool added = !tree.empty() && Merge(builtin_, tree);
  const std::string dados = tree.empty() ? std::string() : JsonParaTexto(tree);
  const std::string calculados = tree.empty() ? std::string() : JsonParaTexto(MontarPropriedades(tree));
  std::string flat;
  bool lido = false;
  // Every company load comes here; the row rewritten with what it holds already would cost a write
  // transaction (its start and its commit write synchronously) on the start's path.
  if (!added && !DM().transacaoEscrita.OwnedByCurrentThread()) {
    auto atual = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    atual->SetSQL("select sip_dados, dados_calculados from sistema_integrado_parametro where sip_idpk = :sip_idpk");
    atual->ParamByName("sip_idpk").SetValue(IdValue(deviceRowId));
    atual->Open();
    // With an empty tree there is nothing to write, so an existing row is enough. Otherwise both
    // stored texts must equal the freshly built ones; a difference in either sends the call down
    // the write path.
    if (!atual->Eof() && (tree.empty() || (atual->FieldByName("sip_dados").AsString() == dados &&
                                           atual->FieldByName("dados_calculados").AsString() == calculados))) {
      flat = atual->FieldByName("dados_calculados").AsString();
      lido = true;
    }
  }
  // Reached when the merge added something, this thread owns the write transaction, the row is
  // missing or its texts differ.
  if (!lido)
    DM().ExecInTransaction(
        DM().transacaoEscrita,
        [&] {
          if (!tree.empty()) {
            // Marking and storing share one transaction, so the upload mark goes with the data it
            // announces.
            if (added && !deviceRowId.empty()) MarcarLinha(deviceRowId);
            auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
            q->SetSQL(
                "update sistema_integrado_parametro set dados_calculados = :dados_calculados, sip_dados = :sip_dados "
                "where sip_idpk = :sip_idpk");
            q->ParamByName("dados_calculados").SetValue(calculados);
            q->ParamByName("sip_dados").SetValue(dados);
            q->ParamByName("sip_idpk").SetValue(IdValue(deviceRowId));
            q->ExecSQL();
          }
          // Reading back also covers the empty tree, for which nothing was written above. A
          // missing row gives empty text, and LoadParams then leaves the flat list empty.
          auto s = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
          s->SetSQL("select dados_calculados from sistema_integrado_parametro where sip_idpk = :sip_idpk");
          s->ParamByName("sip_idpk").SetValue(IdValue(deviceRowId));
          s->Open();
          flat = s->Eof() ? std::string() : s->FieldByName("dados_calculados").AsString();
        },
        true);
  {
    // The inner scope releases the lock before LoadParams, which locks the same non-recursive
    // mutex; holding it across that call would block the thread on itself.
    std::unique_lock lock(mu_);
    if (!tree.empty()) tree_ = tree;
  }
  LoadParams(flat);
}

// Rebuilds a grouped tree from a flat list by laying the flat values over a copy of the schema.
// Titles, types and group structure come from the schema, and an ordinary entry whose name is not
// found there is dropped.
Json ArvoreDaListaPlana(const Json& schema, const Json& plana) {
  Json tree = schema;
  if (!plana.is_array()) return tree;
  Json* conf = FindChildByTitle(tree, "Configurações");
  // This pointer stays usable through the loop because only the array inside "Adquirentes" grows,
  // not the arrays that hold the group.
  Json* adq = conf ? FindChildByTitle((*conf)["components"], "Adquirentes") : nullptr;
  std::set<std::string> vistos;
  for (const auto& e : plana) {
    if (!e.is_object()) continue;
    const auto nome = e.find("name");
    const auto valor = e.find("value");
    // Entries without a value are skipped before their name is recorded, so a later entry of the
    // same name that has one still counts.
    if (nome == e.end() || !nome->is_string() || valor == e.end()) continue;
    // Acquirer entries have no counterpart in the schema, so they are appended whole and repeated
    // names are all kept.
    if (PegarJsonTexto(e, "title") == "adquirentes") {
      if (adq) (*adq)["components"].push_back(e);
      continue;
    }
    // The first entry of a name wins, as in GetValueByProperty: timeout_sefaz with "45" and later
    // "60" ends as "45".
    if (!vistos.insert(nome->get<std::string>()).second) continue;
    for (auto& top : tree) {
      if (!IsGroup(top) || !HasComponents(top)) continue;
      if (Json* found = FindSetting(top["components"], nome->get<std::string>(), 1)) {
        (*found)["value"] = *valor;
        break;
      }
    }
  }
  return tree;
}

// Stores both forms and the upload mark in one update, so the row's flat text matches its tree.
// Callers pass an edited copy; tree_ takes it over only after the database work, so an exception
// that leaves that work keeps the previous tree in memory.
void TParametros::GravarArvoreAdquirentes(const Json& tree) {
  // The open company's row for this device, read at each call.
  const std::string empresa = Empresa().DadosEmpresa().Idpk;
  const std::string dispositivo = TEmpresa::GetDispositivoIdpk(empresa);
  std::string flat;
  DM().ExecInTransaction(
      DM().transacaoEscrita,
      [&] {
        auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        q->SetSQL(
            "update sistema_integrado_parametro set sip_dados = :sip_dados, dados_calculados = :dados_calculados, "
            "sincronizacao = 1 where (sip_empresa_idpk = :empresa) and (sip_dispositivo_idpk = :dispositivo)");
        q->ParamByName("sip_dados").SetValue(JsonParaTexto(tree));
        q->ParamByName("dados_calculados").SetValue(JsonParaTexto(MontarPropriedades(tree)));
        q->ParamByName("empresa").SetValue(IdValue(empresa));
        q->ParamByName("dispositivo").SetValue(IdValue(dispositivo));
        q->ExecSQL();
        auto s = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        s->SetSQL(
            "select dados_calculados from sistema_integrado_parametro where sip_dispositivo_idpk = :dispositivo "
            "and (sip_empresa_idpk = :empresa)");
        s->ParamByName("empresa").SetValue(IdValue(empresa));
        s->ParamByName("dispositivo").SetValue(IdValue(dispositivo));
        s->Open();
        flat = s->Eof() ? std::string() : s->FieldByName("dados_calculados").AsString();
      },
      true);
  {
    std::unique_lock lock(mu_);
    tree_ = tree;
  }
  LoadParams(flat);
}

// Names are not checked for duplicates, so a second call with the same one adds a second entry.
// Without the "Adquirentes" group the call returns with nothing stored.
void TParametros::CriarPropriedadeAdquirente(const std::string& nome, const std::string& contaIdpk,
                                             const std::string& /*dispositivo*/) {
  Json tree = ArvoreAgrupada();
  Json* conf = FindChildByTitle(tree, "Configurações");
  Json* adq = conf ? FindChildByTitle((*conf)["components"], "Adquirentes") : nullptr;
  if (!adq) return;
  Json entry = Json::object();
  entry["name"] = nome;
  entry["type"] = "input";
  entry["value"] = contaIdpk;
  // This exact lowercase title is what PegarAdquirentes and ArvoreDaListaPlana recognise an
  // acquirer entry by; the group's own title is "Adquirentes".
  entry["title"] = "adquirentes";
  (*adq)["components"].push_back(std::move(entry));
  GravarArvoreAdquirentes(tree);
}

void TParametros::ExcluirPropriedadeAdquirente(const std::string& nome) {
  Json tree = ArvoreAgrupada();
  Json* conf = FindChildByTitle(tree, "Configurações");
  Json* adq = conf ? FindChildByTitle((*conf)["components"], "Adquirentes") : nullptr;
  if (!adq) return;
  Json& items = (*adq)["components"];
  // Walks from the end with an unsigned index: the test compares before decrementing, so three
  // items are visited as 2, 1, 0 and an empty array is never indexed.
  for (std::size_t i = items.size(); i-- > 0;) {
    if (PegarJsonTexto(items[i], "name") == nome && items[i].is_object() && items[i].contains("name")) {
      items.erase(i);
      GravarArvoreAdquirentes(tree);
      return;
    }
  }
}

// Searches from the front, while ExcluirPropriedadeAdquirente searches from the back. With two
// entries of one name, this changes the first and the removal takes the second.
bool TParametros::AtualizarPropriedadeAdquirente(const std::string& nome, const std::string& contaIdpk) {
  Json tree = ArvoreAgrupada();
  Json* conf = FindChildByTitle(tree, "Configurações");
  Json* adq = conf ? FindChildByTitle((*conf)["components"], "Adquirentes") : nullptr;
  if (!adq) return false;
  for (auto& item : (*adq)["components"]) {
    if (item.is_object() && item.contains("name") && PegarJsonTexto(item, "name") == nome) {
      item["value"] = contaIdpk;
      GravarArvoreAdquirentes(tree);
      return true;
    }
  }
  return false;
}

// The two empty results differ: null means that no flat list is loaded, an empty array that the
// list holds no acquirer.
Json TParametros::PegarAdquirentes() const {
  std::shared_lock lock(mu_);
  if (params_.empty()) return Json();
  Json out = Json::array();
  for (const auto& e : params_)
    if (PegarJsonTexto(e, "title") == "adquirentes") out.push_back(e);
  return out;
}

// Returns a copy made under the lock, so the caller can edit it or use the database without
// holding the mutex; changes to it do not reach this object.
Json TParametros::ArvoreAgrupada() const {
  std::shared_lock lock(mu_);
  return tree_;
}

Json TParametros::ListaPlana() const {
  std::shared_lock lock(mu_);
  return params_;
}

TParametros& Parametros() {
  // Built on the first call, and the language guarantees that concurrent first calls construct it
  // only once.
  static TParametros instance;
  return instance;
}

uint32_t IntervaloSincronizacaoAutomaticaMs(const std::string& minutos) {
  int n = 2;
  // Sets the default again so that the result does not depend on what a failed conversion leaves
  // in n.
  if (!TryStrToInt(minutos, n)) n = 2;
  // "5" gives 300,000 and "abc" gives 120,000. The product wraps at 32 bits: 71,582 minutes is the
  // largest value that fits, and 71,583 gives 12,704 ms.
  return static_cast<uint32_t>(n) * 60000u;
}

}  // namespace kv::core
