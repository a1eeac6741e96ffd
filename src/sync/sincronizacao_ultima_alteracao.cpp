#include "sync/sincronizacao_ultima_alteracao.h"

#include "core/resource_json.h"
#include "sync/api_config.h"

namespace kv::sync {

std::vector<std::string> TUltimaAlteracao::Get(bool* completo) {
  std::vector<std::string> lista;
  bool ok = false;
  long long inicial = 0, total = 0;
  std::string pedirTotal = "S";
  for (;;) {
    std::string url = UrlApi("UltimaAlteracao/Consultar") + "?empresa_idpk=" + UrlEncode(EmpresaIdpk()) +
                      "&registro_inicial=" + std::to_string(inicial) + "&qtde_registros=" + std::to_string(kPagina) +
                      "&total_registros=" + pedirTotal + "&ultima_alteracao=" + UltimaAlteracaoQuery();
    TResultado r;
    try {
      r = EnviarAutenticado([&](IApi& api) { return api.Get(url); });
    } catch (const std::exception& e) {
      Registrar(e.what(), "GetUltimaAlteracao");
      break;
    }
    // A 401 still standing ends the pass as incomplete even with no re-login closure: read as a page, the
    // refusal would count as the end of the list and the mark would move past records never received.
    if (!r.Respondeu() || r.resposta->StatusCode() == 401) break;
    bool parsed = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &parsed);
    if (!parsed || !body.is_object()) {
      if (r.resposta->StatusCode() != 0)
        RegistrarRespostaNaoCompreendida(r.resposta->StatusCode(), r.resposta->GetResponseData(), "GetUltimaAlteracao",
                                         NomeUnidade());
      break;
    }
    if (core::PegarJsonTexto(body, "status") == "erro") {
      // The tag alone, on any page: added after the names of earlier pages it would not be the first
      // entry, the one the callers read, and a user who lost access to the company on the way would
      // have that company's tables received all the same.
      lista = {core::PegarJsonTexto(body, "tag")};
      break;
    }
    const Json* registros = nullptr;
    if (!core::TentarPegarJsonArray(body, "registros", registros) || registros->empty()) {
      // An error page without "registros" is not "nothing changed": taking it as complete would let the
      // caller move its mark past changes never listed, and those changes would be lost.
      ok = r.resposta->StatusCode() >= 200 && r.resposta->StatusCode() <= 299;
      break;
    }
    for (const Json& e : *registros) lista.push_back(core::PegarJsonTexto(e, "ula_tabela"));
    if (pedirTotal == "S") {
      pedirTotal = "N";
      total = core::PegarJsonInt64(body, "total_registros");
    }
    inicial += kPagina;
    if (inicial >= total) {
      ok = true;
      break;
    }
  }
  if (completo) *completo = ok;
  return lista;
}

}  // namespace kv::sync
