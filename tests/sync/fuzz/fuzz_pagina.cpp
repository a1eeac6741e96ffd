// Fuzz target for a page of master data as the server sends it, read the way the page writers read
// it: the answer envelope ("status", "mensagem", "registros", "total_registros"), the key filters,
// and every record's members bound to the typed parameters of an UPDATE OR INSERT (text, integers,
// money, dates, date-times and nested objects). No database is needed: binding is done in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/dataset_json.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/resource_json.h"
#include "sync/gravador_lote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kv::db::FieldKind;
  const std::string texto(reinterpret_cast<const char*>(data), size);
  bool ok = false;
  const kv::core::Json body = kv::core::ParseJson(texto, &ok);
  if (!ok || !body.is_object()) return 0;
  (void)kv::core::PegarJsonTexto(body, "status");
  (void)kv::core::PegarJsonTexto(body, "mensagem");
  (void)kv::core::PegarJsonInt64(body, "total_registros");
  const kv::core::Json* registros = nullptr;
  if (!kv::core::TentarPegarJsonArray(body, "registros", registros)) return 0;

  static kv::db::Connection conexao;  // never connected: parameters are bound in memory only
  kv::db::Query q(conexao);
  q.SetSQL(
      "update or insert into produto (pro_idpk, pro_descricao, pro_usa_balanca, pro_preco_venda, pro_estoque, "
      "pro_data_validade, pro_ultima_alteracao, pro_cod_barra, pro_extra) values (:pro_idpk, :pro_descricao, "
      ":pro_usa_balanca, :pro_preco_venda, :pro_estoque, :pro_data_validade, :pro_ultima_alteracao, :pro_cod_barra, "
      ":pro_extra) matching (pro_idpk)");
  const FieldKind tipos[] = {FieldKind::LargeInt, FieldKind::String,   FieldKind::SmallInt,
                             FieldKind::Bcd,      FieldKind::Float,    FieldKind::Date,
                             FieldKind::DateTime, FieldKind::String,   FieldKind::Unknown};
  for (size_t i = 0; i < q.Params().size() && i < sizeof tipos / sizeof tipos[0]; ++i) q.Params()[i].DataType = tipos[i];
  int linha = 0;
  for (const kv::core::Json& r : *registros) {
    if (linha >= 64) break;
    (void)kv::sync::ChaveNaoZero(r, "pro_idpk");
    (void)kv::sync::ChaveNaoVazia(r, "pro_cod_barra");
    kv::core::PreencherParametrosComJson(&q, &r, linha++);
    kv::core::PreencherParametrosComJsonTexto(&q, &r);
  }
  return 0;
}
