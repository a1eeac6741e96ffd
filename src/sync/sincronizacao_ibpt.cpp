/*
 * Downloads one state's tax rows page by page and stores them with the version they belong to. The
 * device token is fetched first, since each page's address carries it. BaixarPaginas then hands
 * each page to a callback that reads the version from the first record, inserts its row if absent,
 * and bulk-writes the page. The query and the bulk writer are shared by all pages.
 */
#include "sync/sincronizacao_ibpt.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/formato_br.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"

namespace kv::sync {

namespace {

// Text that does not parse becomes DataHoraZero(), so an unreadable validity date does not stop
// the version row from being inserted.
db::Value DataHora(const std::string& texto) {
  QDateTime d;
  if (core::TryStrToDateTimeBR(texto, d)) return db::Value(d);
  return db::Value(core::DataHoraZero());
}

}  // namespace

bool TIbpt::get(const std::string& uf) {
  constexpr int kPagina = 5000;
  std::string token;
  try {
    token = core::PegarDeviceToken();
  } catch (const std::exception&) {
    return false;  // a failing set-up ends the download, with nothing asked and nothing logged
  }
  TGravadorLote linhas(*ConexaoSinc(), TransacaoSinc(), "ibpt", "ibp_ncm");
  db::Query q(*ConexaoSinc(), TransacaoSinc());
  TPaginas p;
  p.registraRequisicao = false;
  p.zeroReautentica = false;
  p.tamanhoPagina = kPagina;
  p.tagGravacao = "GetIbpt";
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("IBPT/Consultar") + "?uf=" + UrlEncode(uf) + PecaPaginas(inicial, kPagina, contar) + PecaMarca() +
           "&dispositivo_token=" + UrlEncode(token);
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    const Json& primeiro = registros[0];
    // Returning here skips this page only; the callback is void, so BaixarPaginas is told of no
    // failure.
    if (!primeiro.is_object() || !primeiro.contains("atualizacao") || !primeiro["atualizacao"].is_object()) return;
    const std::string versao = core::PegarJsonTexto(primeiro, "ibp_ibpt_atualizacao_idpk");
    if (versao.empty()) return;
    long long id = 0;
    // A version id that is no number would be stored as version 0: the page is refused and logged instead.
    if (!core::TryStrToInt64(versao, id))
      throw db::DbError("Versão do IBPT não numérica: ibp_ibpt_atualizacao_idpk = " + versao);
    // With version "12", the first page counts 0 and inserts row 12; a later page naming 12 counts
    // 1 and goes straight to its tax rows.
    q.SetSQL("select count(*) from ibpt_atualizacao where iba_idpk = :id");
    q.ParamByName("id").SetValue(id);
    q.Open();
    const bool existe = q.Fields(0).AsLargeInt() > 0;
    q.Close();
    if (!existe) {
      const Json& a = primeiro["atualizacao"];
      q.SetSQL("insert into ibpt_atualizacao (iba_idpk, iba_uf, iba_chave, iba_fonte, iba_versao, iba_vigenciafim, "
               "iba_vigenciainicio) values (:id, :uf, :chave, :fonte, :versao, :fim, :inicio)");
      q.ParamByName("id").SetValue(id);
      q.ParamByName("uf").SetValue(uf);
      q.ParamByName("chave").SetValue(core::PegarJsonTexto(a, "iba_chave"));
      q.ParamByName("fonte").SetValue(core::PegarJsonTexto(a, "iba_fonte"));
      q.ParamByName("versao").SetValue(core::PegarJsonTexto(a, "iba_versao"));
      q.ParamByName("fim").SetValue(DataHora(core::PegarJsonTexto(a, "iba_vigenciafim")));
      q.ParamByName("inicio").SetValue(DataHora(core::PegarJsonTexto(a, "iba_vigenciainicio")));
      q.ExecSQL();
    }
    // The writer outlives the page, so it is reset before taking this page's rows.
    linhas.Reiniciar();
    linhas.Reservar(static_cast<int>(registros.size()));
    // ibp_ncm is the key the upsert matches on, so a record with it empty is left out.
    for (const Json& r : registros)
      if (ChaveNaoVazia(r, "ibp_ncm")) linhas.Adicionar(r);
    linhas.Executar();
  });
}

}  // namespace kv::sync
