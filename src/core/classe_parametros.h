// The settings set of the open company on this device: a JSON tree of groups and settings (the
// grouped form, stored and edited) and its flattening (the flat list, read by key).
//
// Invariants:
// - Every key reads as text: flags "S"/"N", numbers as their digits, a missing key (or no company
//   loaded yet) as empty text. The first flat entry of a name answers.
// - Merging the built-in schema into a stored tree only adds: missing groups and settings are
//   appended with their defaults at the end of their group (matched by title, accents ignored), stored
//   values are never overwritten and nothing stored is removed; the device row is marked for upload
//   only when something was added.
// - Reads may come from any thread; the object's lock is never held while the database is used.
#pragma once

#include <shared_mutex>
#include <stdexcept>
#include <cstdint>
#include <string>

#include "core/resource_json.h"

namespace kv::core {

class EParametros : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The built-in schema as JSON text.
const char* SchemaParametrosPadrao();

// The flattening of a grouped tree: every non-group component, depth first in array order.
Json MontarPropriedades(const Json& tree);

class TParametros {
 public:
  TParametros();

  int Count() const;
  // Replaces the grouped tree; blank text empties it. Raises EParametros "JSON inválido" or
  // "JSON raiz não é array" (the tree is then empty).
  void LoadJsonArr(const std::string& text);
  // Replaces the flat list; text that does not parse as an array leaves it empty.
  void LoadParams(const std::string& text);
  // The grouped tree as compact JSON text; empty when there is none.
  std::string GetJsonArr() const;
  std::string GetValueByProperty(const std::string& key) const;
  // In memory only, on the flat list.
  void SetValueByProperty(const std::string& key, const std::string& value);
  // In memory only, on the grouped tree (down to the third group level below the top).
  void UpdateJsonValue(const std::string& key, const std::string& value);

  // Merges the built-in schema into the tree, stores both forms in the device row and reloads the
  // flat list from it, in one write transaction.
  void VerificarAtualizarParametros(const std::string& deviceRowId);
  // Merges `source` into `target`; when something was added and `deviceRowId` is set, the row is
  // marked for upload. Returns whether something was added.
  bool AtualizarJsonParametros(const Json& source, Json& target, const std::string& deviceRowId);

  // The acquirer operations store into the row of the open company and of this device for it.
  // Appends an acquirer entry under "Configurações" / "Adquirentes" and stores. `dispositivo` is not
  // used (callers pass the device id).
  void CriarPropriedadeAdquirente(const std::string& nome, const std::string& contaIdpk,
                                  const std::string& dispositivo = {});
  // Removes the last entry of that name and stores; nothing is stored when there is none.
  void ExcluirPropriedadeAdquirente(const std::string& nome);
  // Points the first entry of that name at another account and stores; false when there is none.
  bool AtualizarPropriedadeAdquirente(const std::string& nome, const std::string& contaIdpk);
  // Copies of the flat entries titled "adquirentes"; null when the flat list is empty.
  Json PegarAdquirentes() const;

  Json ArvoreAgrupada() const;
  Json ListaPlana() const;
  const Json& SchemaPadrao() const { return builtin_; }

 private:
  void GravarArvoreAdquirentes(const Json& tree);

  mutable std::shared_mutex mu_;
  Json params_ = Json::array();
  Json tree_ = Json::array();
  Json builtin_;
};

// The process-wide settings set.
TParametros& Parametros();

// The automatic synchronisation interval from its setting: whole minutes (2 when the text is not a
// whole number) times 60,000, in unsigned 32-bit arithmetic. The start and the settings screen both
// take it from here.
uint32_t IntervaloSincronizacaoAutomaticaMs(const std::string& minutos);

}  // namespace kv::core
