/*
 * Keeps the table personalizacao in step with the server in both directions. Get downloads the
 * company's records page by page and merges each one by per_idpk, while Post sends local rows up
 * one at a time and writes each answer back. The two share the column sincronizacao: 1 marks a row
 * still to be sent, which Get leaves untouched, and an accepted send sets it back to 0, after
 * which Get may overwrite the row again.
 */
#include "sync/sincronizacao_personalizacao.h"

#include "core/dataset_json.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/mescla_registro.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

namespace {

// Used both for the page size given to the pager and for the paging piece of the URL, which must
// agree.
constexpr int kPagina = 50;

// Text made only of blanks returns early, because substr with npos as its start would throw. For "
// 12\r\n" the first kept position is 2 and the last is 3, so two characters are taken: "12".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// Turns a JSON value of whatever type into the text stored in per_valor. A null pointer (key
// absent) and a JSON null both become empty text, booleans become "True" or "False" instead of
// JSON's lowercase, strings lose their quotes, and numbers keep their JSON form, so 1.5 is stored
// as "1.5".
std::string TPersonalizacao::TextoValor(const Json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_array() || v->is_object()) return core::JsonTextoParametro(*v);
  if (v->is_boolean()) return v->get<bool>() ? "True" : "False";
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

bool TPersonalizacao::Get() {
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.sucessoPorPagina = true;
  // A successful page with no records still pages on to the total.
  p.vazioEncerra = false;
  p.sucessoSemRegistrosSegue = true;
  // With a new token after a 401 the whole download runs again from its first page.
  p.reautenticacaoRecomeca = true;
  p.tagGravacao = "GetPersonalizacao";
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("Personalizacao/Consultar") + PecaEmpresa() + PecaPaginas(inicial, kPagina, contar) + PecaMarca();
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro valores(*ConexaoSinc(), TransacaoSinc(), "personalizacao", "per_idpk");
    for (const Json& r : registros) {
      try {
        const std::string id = core::PegarJsonTexto(r, "per_idpk");
        const bool existe = valores.Carregar(db::Value(id));
        auto& e = valores.Editor();
        // Changed on the device and not sent yet: kept, to go up with the next send. Overwritten here,
        // the operator's change would be lost without ever reaching the server.
        if (existe && e.Get("sincronizacao").AsInt64() == 1) continue;
        // Edits the row found by Carregar or appends a new one; the fields set below apply to
        // either case.
        if (existe) e.Edit();
        else e.Append();
        e.Set("sincronizacao", 0);
        e.Clear("erro_sincronizacao");
        e.Set("metodo_sincronizacao", 0);
        e.Set("per_idpk", id);
        e.Set("per_referencia", core::PegarJsonTexto(r, "per_referencia"));
        // An empty mark is stored as no date; one that does not read as a date-time fails the page.
        const std::string alteracao = Trim(core::PegarJsonTexto(r, "per_ultima_alteracao"));
        QDateTime marca;
        if (alteracao.empty())
          e.Clear("per_ultima_alteracao");
        else if (core::TryStrToDateTimeBR(alteracao, marca))
          e.Set("per_ultima_alteracao", marca);
        else
          throw std::runtime_error("Data de alteração inválida na personalização " + id + ".");
        e.Set("per_empresa_idpk", static_cast<long long>(core::PegarJsonInt64(r, "per_empresa_idpk")));
        e.Set("per_usuario_idpk", static_cast<long long>(core::PegarJsonInt64(r, "per_usuario_idpk")));
        // The key is tested first because reading a missing key from a const JSON object is not
        // allowed; an absent value is stored as empty text.
        e.Set("per_valor", TextoValor(r.contains("per_valor") ? &r["per_valor"] : nullptr));
        e.Post();
      } catch (const std::exception& ex) {
        // Logged here and thrown on, so one bad record fails its page instead of being skipped.
        Registrar(ex.what(), "GetParametro\\SalvandoPersonalizacao");
        throw;
      }
    }
  });
}

// Returns true only when each selected row was accepted, which includes the case of no rows at
// all.
bool TPersonalizacao::Post(const std::string& Idpk) {
  long long empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  db::Query linhas(*ConexaoSinc(), TransacaoSinc());
  if (!Trim(Idpk).empty()) {
    // Asked for by id, a row is sent even when sincronizacao is not 1; the company filter still
    // applies.
    linhas.SetSQL("select * from personalizacao where (per_idpk = :id) and (per_empresa_idpk = :empresa)");
    linhas.ParamByName("id").SetValue(Trim(Idpk));
  } else {
    linhas.SetSQL("select * from personalizacao where (sincronizacao = 1) and (per_empresa_idpk = :empresa)");
  }
  linhas.ParamByName("empresa").SetValue(empresa);
  linhas.Open();
  bool tudoAceito = true;
  // A second query, since linhas is still being walked while the answers are written.
  db::Query marca(*ConexaoSinc(), TransacaoSinc());
  for (linhas.First(); !linhas.Eof(); linhas.Next()) {
    const std::string id = linhas.FieldByName("per_idpk").AsString();
    Json corpo = Json::object();
    corpo["per_idpk"] = id;
    corpo["per_referencia"] = linhas.FieldByName("per_referencia").AsString();
    bool json = false;
    Json valor = core::ParseJson(linhas.FieldByName("per_valor").AsString(), &json);
    if (json) corpo["per_valor"] = valor;
    // Only 2 goes as a change, by PUT with the id in the URL; any other value goes as an insert,
    // by POST.
    const bool alterar = linhas.FieldByName("metodo_sincronizacao").AsInteger() == 2;
    const std::string url = alterar ? UrlApi("Personalizacao/Alterar/" + UrlEncode(id)) + PecaEmpresa()
                                    : UrlApi("Personalizacao/Inserir") + PecaEmpresa();
    TResultado r = EnviarAutenticado(
        [&](IApi& api) { return alterar ? api.Put(url, corpo) : api.Post(url, corpo); });
    // Without a valid login the remaining rows are not tried; they keep their mark for a later
    // run.
    if (r.reautenticacaoFalhou) return false;
    // No answer leaves the row as it was, and the loop goes on to the next one.
    if (!r.Respondeu()) {
      tudoAceito = false;
      continue;
    }
    bool ok = false;
    Json body = core::ParseJson(r.resposta->GetResponseData(), &ok);
    const int status = r.resposta->StatusCode();
    if ((!ok || !body.is_object()) && !PedeReautenticacao(r.resposta))
      RegistrarRespostaNaoCompreendida(status, r.resposta->GetResponseData(), "PostPersonalizacao", NomeUnidade());
    // Only a 2xx answer accepts: an error answer whose body still reads "sucesso" would put in step a
    // value the server did not take (a failure reported as success).
    if (ok && status >= 200 && status <= 299 && core::PegarJsonTexto(body, "status") == "sucesso") {
      marca.SetSQL("update personalizacao set sincronizacao = 0, metodo_sincronizacao = 0 where per_idpk = :id");
      marca.ParamByName("id").SetValue(id);
      marca.ExecSQL();
      continue;
    }
    tudoAceito = false;
    const std::string mensagem = ok ? core::PegarJsonTexto(body, "mensagem") : "";
    // A refusal without a readable message writes nothing, so an error stored earlier stays.
    if (mensagem.empty()) continue;
    // sincronizacao is not touched, so a refused row is picked up again by the next bulk run,
    // whose select does not look at the error.
    marca.SetSQL("update personalizacao set erro_sincronizacao = :erro where per_idpk = :id");
    marca.ParamByName("erro").SetValue(transacoes::Cortar8000(mensagem));
    marca.ParamByName("id").SetValue(id);
    marca.ExecSQL();
  }
  return tudoAceito;
}

}  // namespace kv::sync
