/*
 * Keeps the open company's row in step with the server in both directions, with two marks in that
 * row as the shared state. The download reads the marks before it merges, so that values still
 * waiting to go up survive it. The upload selects by the same marks, sends the CSC settings first
 * and the certificate second, and clears each mark on its own acceptance. One refused upload
 * therefore does not undo the other or stop it from being tried.
 */
#include "sync/sincronizacao_empresa.h"

#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/dataset_json.h"
#include "core/db/query.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/mescla_registro.h"

namespace kv::sync {

namespace {

// The same four columns that put() sends under sincronizacao_certificado_csc. A column sent there
// but absent here would be overwritten by a download while it still waits.
const char* const kColunasCsc[] = {"emp_certificado_csc", "emp_certificado_csc_id", "emp_fiscal_ambiente",
                                   "emp_fiscal_tipo_emissao"};
const char* const kColunasCertificado[] = {"emp_certificado", "emp_certificado_senha"};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool TEmpresa::get() {
  TPaginas p;
  p.vazioEncerra = false;
  p.tagGravacao = "GetEmpresa";
  p.url = [&](long long, const std::string&) {
    return UrlApi("Empresa/Empresa") + PecaEmpresa() + "&tipo_consulta=D" + PecaMarca();
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro empresas(*ConexaoSinc(), TransacaoSinc(), "empresa", "emp_idpk");
    TMesclaRegistro ramos(*ConexaoSinc(), TransacaoSinc(), "empresa_ramo_atividade", "era_idpk");
    TMesclaRegistro slugs(*ConexaoSinc(), TransacaoSinc(), "empresa_slug", "ems_empresa_idpk");
    for (const Json& r : registros) {
      // Also serves as the key of the slug row below, so the slug record need not carry the
      // company's id.
      const db::Value id = ValorChave(r.contains("emp_idpk") ? &r["emp_idpk"] : nullptr, "empresa");
      // What waits to be sent stays as the device has it, marked: a download that cleared the marks
      // (or took the server's values) would drop the CSC or certificate the operator changed from the
      // upload queue, and the server would never get it.
      std::vector<std::pair<std::string, db::Value>> guardar;
      bool cscEspera = false, certificadoEspera = false;
      if (empresas.Carregar(id)) {
        const auto& e = empresas.Editor();
        cscEspera = e.Get("sincronizacao_certificado_csc").AsInt64() == 1;
        certificadoEspera = e.Get("sincronizacao_certificado").AsInt64() == 1;
        if (cscEspera)
          for (const char* c : kColunasCsc) guardar.emplace_back(c, e.Get(c));
        if (certificadoEspera)
          for (const char* c : kColunasCertificado) guardar.emplace_back(c, e.Get(c));
      }
      // Puts the kept values back and writes both marks explicitly. With a CSC mark of 1 and a
      // certificate mark of 0, the four CSC columns stay as the device has them, the two
      // certificate columns come from the server, and the marks end as 1 and 0. A company not
      // stored yet gets 0 in both.
      empresas.MesclarPorChave(id, r, [&](db::RecordEditor& e) {
        for (const auto& [c, v] : guardar) e.Set(c, v);
        e.Set("sincronizacao_certificado_csc", cscEspera ? 1 : 0);
        e.Set("sincronizacao_certificado", certificadoEspera ? 1 : 0);
      });
      if (r.contains("empresa_ramo_atividade") && r["empresa_ramo_atividade"].is_object() &&
          !r["empresa_ramo_atividade"].empty())
        ramos.Mesclar(r["empresa_ramo_atividade"]);
      if (r.contains("empresa_slug") && r["empresa_slug"].is_object()) slugs.MesclarPorChave(id, r["empresa_slug"]);
    }
  });
}

bool TEmpresa::put() {
  if (core::Empresa().PermissoesUsuario().Configuracao == core::tpBloqueado) {
    core::ExibirToast("Usuário sem permissão para alterar configurações da empresa!", "aviso", "TopCentro", 4);
    return false;
  }
  long long empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  db::Query leitura(*ConexaoSinc(), TransacaoSinc());
  // Separate from leitura because the mark is cleared while leitura is still open on the row being
  // sent.
  db::Query marca(*ConexaoSinc(), TransacaoSinc());
  // Once false it stays false, so a refused CSC still makes put() return false after an accepted
  // certificate.
  bool tudoAceito = true;

  // Sends one upload; false when the whole upload must end (a failed re-login).
  auto enviar = [&](const std::string& url, const Json& corpo, const char* coluna) -> bool {
    TResultado r;
    try {
      // An exception counts as no answer: the mark stays for a later upload, and the lambda still
      // returns true so that the next upload is tried.
      r = EnviarAutenticado([&](IApi& api) { return api.Put(url, corpo); });
    } catch (const std::exception&) {
      r = TResultado{};
    }
    if (r.reautenticacaoFalhou) {
      tudoAceito = false;
      return false;
    }
    bool ok = false;
    Json body = r.Respondeu() ? core::ParseJson(r.resposta->GetResponseData(), &ok) : Json();
    const int status = r.Respondeu() ? r.resposta->StatusCode() : 0;
    if (r.Respondeu() && (!ok || !body.is_object()) && !PedeReautenticacao(r.resposta))
      RegistrarRespostaNaoCompreendida(status, r.resposta->GetResponseData(), "PutEmpresa", NomeUnidade());
    // Only a 2xx answer accepts: an error answer whose body still reads "sucesso" would clear the mark
    // of an upload the server did not take (a failure reported as success).
    if (ok && status >= 200 && status <= 299 && core::PegarJsonTexto(body, "status") == "sucesso") {
      // A column name cannot be a bound parameter, so it is joined into the text; it comes only
      // from the two literals passed below.
      marca.SetSQL(std::string("update empresa set ") + coluna + " = 0 where emp_idpk = :empresa");
      marca.ParamByName("empresa").SetValue(empresa);
      marca.ExecSQL();
    } else {
      tudoAceito = false;
    }
    return true;
  };

  leitura.SetSQL("select emp_certificado_csc, emp_certificado_csc_id, emp_fiscal_ambiente, emp_fiscal_tipo_emissao "
                 "from empresa where (sincronizacao_certificado_csc = 1) and (emp_idpk = :empresa)");
  leitura.ParamByName("empresa").SetValue(empresa);
  leitura.Open();
  for (leitura.First(); !leitura.Eof(); leitura.Next()) {
    const Json corpo = core::ConverterRegistroEmJson(&leitura);
    if (!enviar(UrlApi("Empresa/Empresa/" + EmpresaIdpk()) + PecaEmpresa(), corpo, "sincronizacao_certificado_csc"))
      return false;
  }
  // Closed before the same query object takes the certificate's select.
  leitura.Close();

  leitura.SetSQL("select emp_certificado_senha, emp_certificado from empresa "
                 "where (sincronizacao_certificado = 1) and (emp_idpk = :empresa)");
  leitura.ParamByName("empresa").SetValue(empresa);
  leitura.Open();
  for (leitura.First(); !leitura.Eof(); leitura.Next()) {
    const std::string certificado = leitura.FieldByName("emp_certificado").AsString();
    // A blank certificate is not sent: put() ends with false and the mark stays set, while a CSC
    // accepted above keeps its cleared mark.
    if (Trim(certificado).empty()) return false;
    Json corpo = Json::object();
    corpo["certificado_base64"] = certificado;
    corpo["certificado_nome"] = "file";
    corpo["certificado_senha"] = leitura.FieldByName("emp_certificado_senha").AsString();
    if (!enviar(UrlApi("Empresa/Certificado") + PecaEmpresa(), corpo, "sincronizacao_certificado")) return false;
  }
  return tudoAceito;
}

}  // namespace kv::sync
