#include "sync/sincronizacao_cobrancas.h"

#include "core/dataset_json.h"
#include "core/db/record_editor.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

using namespace transacoes;

namespace {

// One request whose answer is returned. `pedeLogin` picks the answers that run the re-authentication; after
// it the request is sent again only when `repetir`, else nothing is returned.
std::optional<Json> Chamar(TSincronizacaoPai& s, const std::function<IResponsePtr(IApi&)>& enviar, bool repetir,
                           bool (*pedeLogin)(const IResponsePtr&) = SemRespostaOuPedeLogin,
                           TLeitura leitura = TLeitura::QualquerStatus) {
  const auto r = EnviarReautenticando(s, enviar, pedeLogin, repetir);
  return Corpo(r, &s, leitura);
}

struct TRecibo {
  const char* tipo;       // "pix" / "cartao"
  const char* tabela;
  const char* pre;
  const char* recurso;
  int pagina;
  const char* tagElemento;
  const char* tagPagina;
};

const TRecibo kPix{"pix", "financeiro_movimento_pix", "fmp", "FinanceiroMovimento/PixInstantaneo", 2000,
                   "FinanceiroMovimentoPix", "FinanceiroMovimentoPix"};
const TRecibo kCartao{"cartao", "financeiro_movimento_cartao", "fmc", "Cartao/Consultar", 1500,
                      "FinanceiroMovimentoCartao", "GetFinanceiroMovimentoCartao"};

// Downloads the receipts, each matched to the device's own receipt and written in its own savepoint.
bool BaixarRecibos(TSincronizacaoPai& s, const TRecibo& t) {
  auto trava = Travar();
  const std::string pre = t.pre, id = pre + "_idpk", chave = pre + "_idempotente", descricao = pre + "_descricao";
  TPaginas p;
  p.tamanhoPagina = t.pagina;
  p.vazioEncerra = false;
  p.tagGravacao = t.tagPagina;
  p.url = [&](long long inicial, const std::string& contar) {
    return s.UrlApi(t.recurso) + s.PecaEmpresa() + TSincronizacaoPai::PecaPaginas(inicial, t.pagina, contar) + s.PecaMarca();
  };
  const bool cartao = std::string(t.tipo) == "cartao";
  bool completo = true;
  const bool ok = s.BaixarPaginas(p, [&](const Json&, const Json& registros) {
    for (const Json& r : registros) {
      if (!r.is_object() || !r.contains("pagamento") || !r["pagamento"].is_object()) continue;
      if (cartao && (!r.contains("origem") || !r["origem"].is_object())) continue;
      const long long novo = IdJson(r, id);
      // Fault mended (corrupted data): a record without a server id would renumber the device's receipt of
      // its description to 0 (or a local id) and move the payment lines' links with it.
      if (novo <= 0) continue;
      try {
        core::DM().ExecInTransaction(*s.TransacaoSinc(), [&] {
          const std::string k = Aparar(core::PegarJsonTexto(r, chave));
          const std::string d = core::PegarJsonTexto(r, descricao);
          long long local = 0;
          auto buscar = [&](const std::string& sql, const TParametros& params) {
            if (local != 0) return;
            auto q = Abrir(s, sql, params);
            if (!q->Eof()) local = q->Fields(0).AsLargeInt();
          };
          if (!k.empty())
            buscar("select first 1 " + id + " from " + t.tabela + " where " + chave + " = :k order by " + id + " desc",
                   {{"k", k}});
          buscar("select " + id + " from " + t.tabela + " where " + id + " = :id", {{"id", novo}});
          // Fault mended (receipt taken over): another counter's charge of the same second has the same
          // description; a description match counts only where the keys do not contradict.
          if (!Aparar(d).empty()) {
            TParametros params = {{"d", d}};
            std::string chaves;
            if (!k.empty()) {
              chaves = " and (" + chave + " is null or trim(" + chave + ") = '' or " + chave + " = :k)";
              params.emplace_back("k", k);
            }
            buscar("select first 1 " + id + " from " + t.tabela + " where " + id + " < 0 and " + descricao + " = :d" +
                       chaves + " order by " + id + " desc",
                   params);
          }
          // The device's receipt takes the server's id (and gives way to a copy already under it). The key first,
          // and by description only a receipt not yet on the server: a receipt already holding another server id
          // would be renumbered onto this one (corrupted data).
          if (local < 0) RenumerarRecebimento(s, t.tipo, local, novo);
          db::RecordEditor e(*s.ConexaoSinc(), s.TransacaoSinc(), t.tabela);
          if (e.Load({{id, db::Value(novo)}})) e.Edit();
          else e.Append();
          Json linha = r;
          linha.erase("pagamento");
          linha.erase("origem");
          core::PreencherCamposComJson(&e, &linha);
          core::PreencherCamposComJson(&e, &r["pagamento"]);
          e.Set(id, db::Value(novo));
          if (cartao) e.Set("fmc_antecipacao_taxa", db::Value(0.0));
          e.Post();
        }, false);
      } catch (const std::exception& ex) {
        // Only this receipt is skipped, not its page: a page dropped for one bad card receipt would keep every
        // other receipt of it off the device on every download, the device's copies left on their local ids.
        RegistrarExcecaoSinc(ex.what(), t.tagElemento, s.NomeUnidade());
        completo = false;
      }
    }
  });
  return ok && completo;
}

// Uploads the receipts still local; the server id of the last one accepted.
std::string EnviarRecibos(TSincronizacaoPai& s, const TRecibo& t, const std::string& recurso, const std::string& Idpk,
                          const char* tag) {
  auto trava = Travar();
  const std::string pre = t.pre, id = pre + "_idpk";
  std::string resultado;
  // Origin 1 is a sale's receipt and 5 a receivable's, as the charges are recorded: both go up here, except a
  // sale's receipt whose sale is still local.
  // A receipt of a sale not yet on the server goes up inside that sale's document, which gives it the
  // sale's server id; alone it would carry the local id for good. One recorded after its sale went up
  // (a charge settled at the restart) names the server's sale already and goes up alone.
  const std::string daVendaLocal = "(" + pre + "_origem = 1 and " + pre + "_origem_id like '-%')";
  // Only local ids go up, with an id too: a receipt the server holds already would be posted again as
  // a duplicate on the server.
  auto q = Aparar(Idpk).empty()
               ? Abrir(s,
                       "select * from " + std::string(t.tabela) + " where (" + pre + "_origem in (1, 5)) and not " +
                           daVendaLocal + " and (" + id + " < 0) and (" + pre + "_empresa_idpk = :e) order by " + id +
                           " asc",
                       {{"e", Id(s.EmpresaIdpk())}})
               : Abrir(s, "select * from " + std::string(t.tabela) + " where " + id + " = :id and " + id + " < 0 and not " +
                              daVendaLocal,
                       {{"id", Id(Idpk)}});
  for (; !q->Eof(); q->Next()) {
    const long long antigo = q->FieldByName(id).AsLargeInt();
    Json corpo = core::ConverterRegistroEmJson(q.get());
    corpo.erase(id);
    corpo.erase(pre + "_ultima_alteracao");
    bool parar = false;
    const auto resposta =
        EnviarLinha(s, [&](IApi& api) { return api.Post(s.UrlApi(recurso) + s.PecaEmpresa(), corpo); }, parar);
    if (parar) break;
    // A refusal leaves the receipt local; one held already is settled by the receipts download.
    if (!resposta || core::PegarJsonTexto(*resposta, "status") != "sucesso") continue;
    const long long novo = IdJson(*resposta, "registros[0]." + id);
    // Fault mended (corrupted data): an acceptance without the receipt's id would give it the id 0 and move
    // its payment lines' links to 0; it stays local and is settled by the receipts download.
    if (novo <= 0) continue;
    try {
      core::DM().ExecInTransaction(*s.TransacaoSinc(), [&] { RenumerarRecebimento(s, t.tipo, antigo, novo); }, false);
      resultado = std::to_string(novo);
    } catch (const std::exception& e) {
      RegistrarExcecaoSinc(e.what(), tag, s.NomeUnidade());
    }
  }
  return resultado;
}

}  // namespace

// ---- bank slips ----

bool TFinanceiroMovimentoBoleto::Get() {
  auto trava = Travar();
  TDownloadTabela d;
  d.recurso = "Boleto/Consultar";
  d.url = [this](long long inicial, const std::string& contar) {
    return UrlApi("Boleto/Consultar") + PecaEmpresa() + PecaPaginas(inicial, 2000, contar) + PecaMarca();
  };
  d.tabela = "financeiro_movimento_boleto";
  d.chave = "fmb_idpk";
  d.tamanhoPagina = 2000;
  d.tagGravacao = "GetFinanceiroMovimentoBoleto";
  d.zeroReautentica = false;
  return BaixarTabela(d);
}

std::optional<Json> TFinanceiroMovimentoBoleto::Post(const std::string& FinanceiroMovimentoIdpk, const Json* JsonObj) {
  if (!JsonObj) return std::nullopt;
  auto trava = Travar();
  return Chamar(*this, [&](IApi& api) {
    return api.Post(UrlApi("FinanceiroMovimento/Boleto") + PecaEmpresa() + "&financeiro_movimento_idpk=" +
                        UrlEncode(FinanceiroMovimentoIdpk), *JsonObj);
  }, false);
}

std::optional<Json> TFinanceiroMovimentoBoleto::Delete(const std::string& BoletoIdpk) {
  if (Aparar(BoletoIdpk).empty()) return std::nullopt;
  auto trava = Travar();
  const auto r = EnviarReautenticando(*this, [&](IApi& api) {
    return api.Delete(UrlApi("FinanceiroMovimento/Boleto/" + UrlEncode(Aparar(BoletoIdpk))) + PecaEmpresa());
  }, SemRespostaOuPedeLogin, false);
  // After a new login the slip is not removed again: the slips come as the server has them.
  if (r.reautenticou) {
    Get();
    return std::nullopt;
  }
  return Corpo(r, this);
}

// ---- PIX ----

bool TFinanceiroMovimentoPix::GetPixCobranca() {
  auto trava = Travar();
  TDownloadTabela d;
  d.recurso = "Pix/Cobranca";
  d.url = [this](long long inicial, const std::string& contar) {
    return UrlApi("Pix/Cobranca") + PecaEmpresa() + PecaPaginas(inicial, 2000, contar) + PecaMarca();
  };
  d.tabela = "financeiro_movimento_pix";
  d.chave = "fmp_idpk";
  d.tamanhoPagina = 2000;
  d.tagGravacao = "GetFinanceiroMovimentoBoleto";
  d.zeroReautentica = false;
  return BaixarTabela(d);
}

std::optional<Json> TFinanceiroMovimentoPix::GetPixInstantaneo(const std::string& PixIdpk) {
  if (Aparar(PixIdpk).empty()) {
    FCompleto = BaixarRecibos(*this, kPix);
    return std::nullopt;
  }
  auto trava = Travar();
  // Under 2xx only: an error page read as the charge's state would open a second charge (customer charged twice).
  return Chamar(*this, [&](IApi& api) {
    return api.Get(UrlApi("Pix/Instantaneo/" + UrlEncode(Aparar(PixIdpk))) + PecaEmpresa());
  }, true, SoNaoAutorizado, TLeitura::So2xx);
}

std::optional<Json> TFinanceiroMovimentoPix::PostPixCobranca(const std::string& FinanceiroMovimentoIdpk, const Json* JsonObj) {
  if (!JsonObj) return std::nullopt;
  auto trava = Travar();
  return Chamar(*this, [&](IApi& api) {
    return api.Post(UrlApi("FinanceiroMovimento/PixCobranca") + PecaEmpresa() + "&financeiro_movimento_idpk=" +
                        UrlEncode(FinanceiroMovimentoIdpk), *JsonObj);
  }, false);
}

std::optional<Json> TFinanceiroMovimentoPix::PostPixInstantaneo(const Json& ObjPix) {
  auto trava = Travar();
  return Chamar(*this, [&](IApi& api) { return api.Post(UrlApi("Pix/Instantaneo") + PecaEmpresa(), ObjPix); }, true);
}

std::string TFinanceiroMovimentoPix::PostPixRecebido(const std::string& Idpk) {
  return EnviarRecibos(*this, kPix, "FinanceiroMovimento/PixInstantaneo", Idpk, "PostFinanceiroMovimentoPix");
}

std::optional<Json> TFinanceiroMovimentoPix::Delete(const std::string& PixIdpk) {
  if (Aparar(PixIdpk).empty()) return std::nullopt;
  auto trava = Travar();
  return Chamar(*this, [&](IApi& api) {
    return api.Delete(UrlApi("FinanceiroMovimento/Pix/" + UrlEncode(Aparar(PixIdpk))) + PecaEmpresa());
  }, true);
}

std::optional<Json> TFinanceiroMovimentoPix::DeletePixInstantaneo(const std::string& PixIdpk) {
  auto trava = Travar();
  return Chamar(*this, [&](IApi& api) {
    return api.Delete(UrlApi("Pix/Remover/" + UrlEncode(Aparar(PixIdpk))) + PecaEmpresa());
  }, true, SoNaoAutorizado);
}

// ---- cards ----

bool TFinanceiroMovimentoCartao::Get() { return BaixarRecibos(*this, kCartao); }

std::string TFinanceiroMovimentoCartao::Post(const std::string& Idpk) {
  return EnviarRecibos(*this, kCartao, "Cartao/Inserir", Idpk, "PostFinanceiroMovimentoCartao");
}

}  // namespace kv::sync
