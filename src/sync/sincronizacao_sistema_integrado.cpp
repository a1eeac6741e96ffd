#include "sync/sincronizacao_sistema_integrado.h"

#include "core/classe_empresa.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/mescla_registro.h"
#include "sync/sincronizacao_parent.h"

namespace kv::sync {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The flat form of a settings document as stored in dados_calculados; empty when it is not JSON.
std::string DadosCalculados(const std::string& dados) {
  bool ok = false;
  Json arvore = core::ParseJson(dados, &ok);
  if (!ok) return {};
  return core::JsonParaTexto(core::TDM::MontarPropriedades(arvore));
}

// The element's whole number under `membro`. A null, a word or a missing member would be stored as
// company or device 0 (settings no company finds): the element is refused with its log row instead.
long long IdDoElemento(const Json& r, const std::string& membro) {
  std::string texto;
  long long n = 0;
  const bool presente = core::TentarPegarJsonTexto(r, membro, texto) && !(r.contains(membro) && r[membro].is_null());
  if (!presente || !core::TryStrToInt64(Trim(texto), n))
    throw std::runtime_error("Valor numérico inválido nos parâmetros " + core::PegarJsonTexto(r, "sip_idpk") + ": " +
                             membro + " = " + (presente ? texto : std::string("null")));
  return n;
}

}  // namespace

bool TSistemaIntegrado::GetParametro() {
  const std::string dispositivo = core::TEmpresa::GetDispositivoIdpk(EmpresaIdpk());
  TPaginas p;
  p.vazioEncerra = true;
  p.tagGravacao = "GetSistemaIntegrado";
  p.url = [&](long long, const std::string&) {
    return UrlApi("SistemaIntegrado/Parametro") + PecaEmpresa() + "&sistema_integrado_idpk=" +
           std::to_string(kSistemaIntegradoIdpk) + "&where=" +
           UrlEncode("(sip_dispositivo_idpk=" + dispositivo + ") or (sip_dispositivo_idpk is null)") +
           "&orderby=" + UrlEncode("sip_dispositivo_idpk desc") + PecaMarca();
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro linhas(*ConexaoSinc(), TransacaoSinc(), "sistema_integrado_parametro", "sip_idpk");
    for (const Json& r : registros) {
      try {
        // The row is located by the record's own id: a record without one cannot be written.
        long long sip = 0;
        if (!core::TryStrToInt64(Trim(core::PegarJsonTexto(r, "sip_idpk")), sip))
          throw std::runtime_error("Parâmetros sem identificador.");
        const db::Value id(sip);
        const bool existe = linhas.Carregar(id);
        auto& e = linhas.Editor();
        // Changed on the device and not sent yet: the device's version goes up first. Overwritten
        // here and sent again, the operator's change would be lost and the server's copy sent back.
        if (existe && e.Get("sincronizacao").AsInt64() == 1) continue;
        if (existe) e.Edit();
        else e.Append();
        e.Set("sip_idpk", id);
        e.Set("sip_empresa_idpk", IdDoElemento(r, "sip_empresa_idpk"));
        if (!Trim(core::PegarJsonTexto(r, "sip_dispositivo_idpk")).empty())
          e.Set("sip_dispositivo_idpk", IdDoElemento(r, "sip_dispositivo_idpk"));
        QDateTime alteracao;
        if (!core::TryStrToDateTimeBR(Trim(core::PegarJsonTexto(r, "sip_ultima_alteracao")), alteracao))
          throw std::runtime_error("Data de alteração inválida nos parâmetros " + core::PegarJsonTexto(r, "sip_idpk") + ".");
        e.Set("sip_ultima_alteracao", alteracao);
        e.Set("sip_dispositivo_sistema_integrado_idpk", IdDoElemento(r, "sip_dispositivo_sistema_integrado_idpk"));
        if (r.contains("sip_dados") && r["sip_dados"].is_array()) e.Set("sip_dados", core::JsonParaTexto(r["sip_dados"]));
        const std::string dados = e.Get("sip_dados").AsString();
        if (!dados.empty()) e.Set("dados_calculados", DadosCalculados(dados));
        e.Post();
      } catch (const std::exception& ex) {
        // A failing page is written again record by record: only that single-record pass logs, so one
        // failing element gives one row.
        if (registros.size() == 1) Registrar(ex.what(), "GetParametro\\SalvandoParametro");
        throw;
      }
    }
  });
}

std::string TSistemaIntegrado::PostParametro(const std::string& Idpk) {
  std::string resultado;
  db::Query linhas(*ConexaoSinc(), TransacaoSinc());
  long long id = 0, empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  if (!Trim(Idpk).empty()) {
    if (!core::TryStrToInt64(Trim(Idpk), id)) return resultado;
    linhas.SetSQL("select * from sistema_integrado_parametro where (sincronizacao = 1) and (sip_idpk = :id)");
    linhas.ParamByName("id").SetValue(id);
  } else {
    linhas.SetSQL("select * from sistema_integrado_parametro where (sincronizacao = 1) and (sip_empresa_idpk = :empresa)");
    linhas.ParamByName("empresa").SetValue(empresa);
  }
  linhas.Open();
  for (linhas.First(); !linhas.Eof(); linhas.Next()) {
    const long long enviado = linhas.FieldByName("sip_idpk").AsLargeInt();
    const std::string dados = linhas.FieldByName("sip_dados").AsString();
    const std::string dispositivo =
        core::TEmpresa::GetDispositivoIdpk(linhas.FieldByName("sip_empresa_idpk").AsString());
    Json corpo = Json::object();
    bool json = false;
    Json arvore = core::ParseJson(dados, &json);
    if (json) corpo["sip_dados"] = arvore;
    const std::string url = UrlApi("SistemaIntegrado/Parametro") + PecaEmpresa() + "&sistema_integrado_idpk=" +
                            std::to_string(kSistemaIntegradoIdpk) + "&dispositivo_idpk=" + UrlEncode(dispositivo);
    TResultado r = EnviarAutenticado([&](IApi& api) { return api.Post(url, corpo); });
    if (r.reautenticacaoFalhou) break;
    if (!r.Respondeu() || PedeReautenticacao(r.resposta)) continue;
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    if (!ok || !body.is_object()) {
      RegistrarRespostaNaoCompreendida(r.resposta->StatusCode(), r.resposta->GetResponseData(), "PostParametro",
                                       NomeUnidade());
      continue;
    }
    // Only a 2xx answer accepts: an error answer whose body still reads "sucesso" would put in step a
    // row the server did not take (a failure reported as success).
    if (r.resposta->StatusCode() < 200 || r.resposta->StatusCode() > 299) continue;
    if (core::PegarJsonTexto(body, "status") != "sucesso") continue;
    const std::string servidor = core::PegarJsonTexto(body, "sip_idpk");
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        long long novo = 0;
        if (!core::TryStrToInt64(servidor, novo)) throw std::runtime_error("Código de parâmetros inválido: " + servidor);
        db::Query q(*ConexaoSinc(), TransacaoSinc());
        q.SetSQL("select count(*) from sistema_integrado_parametro where sip_idpk = :novo");
        q.ParamByName("novo").SetValue(novo);
        q.Open();
        const bool existe = q.Fields(0).AsLargeInt() > 0;
        q.Close();
        q.SetSQL(existe ? "update sistema_integrado_parametro set sincronizacao = 0, dados_calculados = :dados_calculados "
                          "where sip_idpk = :enviado"
                        : "update sistema_integrado_parametro set sip_idpk = :sip_idpk, sincronizacao = 0, "
                          "dados_calculados = :dados_calculados where sip_idpk = :enviado");
        if (!existe) q.ParamByName("sip_idpk").SetValue(novo);
        q.ParamByName("enviado").SetValue(enviado);
        // A row without settings keeps no flat form of them.
        q.ParamByName("dados_calculados").SetValue(dados.empty() ? db::Value() : db::Value(DadosCalculados(dados)));
        q.ExecSQL();
      });
      resultado = servidor;
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostSistemaIntegrado");
    }
  }
  return resultado;
}

std::optional<Json> TSistemaIntegrado::GetSqlAtualizacao() {
  try {
    auto api = TApi::New("", TempoLimiteSincronizacao(), TempoLimiteSincronizacao());
    auto r = api->Get(UrlApi("SistemaIntegrado/Consultar") + "?where=" +
                      UrlEncode("sii_idpk=" + std::to_string(kSistemaIntegradoIdpk)));
    if (!r || PedeReautenticacao(r)) return std::nullopt;
    bool ok = false;
    Json body = core::ParseJson(r->GetResponseData(), &ok);
    if (!ok) return std::nullopt;
    return body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kv::sync
