#include "sync/sincronizacao_financeiro_movimento.h"

#include <QString>

#include "core/dataset_json.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

using namespace transacoes;

namespace {

constexpr int kPagina = 1500;

// Entries are upserted by id. A waiting entry keeps its row (the shared rule of the transaction
// downloads); it only ever has a local id, as one the server holds is settled first (AjustarPorChave).
TDownloadProtegido Lancamentos(TSincronizacaoPai& s, const std::string& tag) {
  TDownloadProtegido d;
  d.tabela = "financeiro_movimento_lancamento";
  d.chave = "fml_idpk";
  d.tag = tag;
  return d;
}

// Settles local entries by key before a page is written: a local entry (negative id) that the server
// holds under its key (the answer to its upload was lost) takes the server's id and is marked sent, so
// the page's upsert writes the server's copy over it; written by id alone, that copy would land beside
// the local entry and the payment would count twice.
void AjustarPorChave(TSincronizacaoPai& s, const Json& entradas) {
  db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
  for (const Json& e : entradas) {
    const std::string chave = Aparar(core::PegarJsonTexto(e, "fml_idempotente"));
    const long long id = IdJson(e, "fml_idpk");
    if (chave.empty() || id <= 0) continue;
    auto existe = Abrir(s, "select count(*) from financeiro_movimento_lancamento where fml_idpk = :id", {{"id", id}});
    if (existe->Fields(0).AsLargeInt() > 0) continue;
    Exec(q, "update financeiro_movimento_lancamento set fml_idpk = :id, sincronizacao = 0, erro_sincronizacao = null "
            "where fml_idempotente = :k and fml_idpk < 0",
         {{"id", id}, {"k", chave}});
  }
}

}  // namespace

bool TFinanceiroMovimento::Get(bool ARenegociadas) {
  auto trava = Travar();
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.tagGravacao = "GetFinanceiroMovimento";
  p.zeroReautentica = false;
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("FinanceiroMovimento/ContaReceber") + PecaEmpresa() +
           "&fields_remove=pix,boleto,cartao,financeiro,financeiro_movimento_log,financeiro_movimento_anexo" +
           "&renegociadas=" + (ARenegociadas ? "S" : "N") + "&tipo_consulta=D" + PecaPaginas(inicial, kPagina, contar) +
           PecaMarca();
  };
  const std::string empresa = EmpresaIdpk();
  bool completo = true;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TGravadorLote contas(*ConexaoSinc(), TransacaoSinc(), "financeiro_movimento", "fmo_idpk");
    contas.Reservar(static_cast<int>(registros.size()));
    Json entradas = Json::array();
    for (const Json& r : registros) {
      if (!r.is_object() || IdJson(r, "fmo_idpk") == 0) continue;
      Json conta = r;
      const std::string status = QString::fromStdString(core::PegarJsonTexto(conta, "fmo_status")).toUpper().toStdString();
      if (status == "VENCIDA" || status == "VENCENDO") {
        conta.erase("fmo_status");
        conta["fmo_status"] = "Aberta";
      }
      if (!conta.contains("selecionado")) conta["selecionado"] = 0;
      const Json* lista = nullptr;
      if (core::TentarPegarJsonArray(r, "financeiro_movimento_lancamento", lista))
        for (const Json& e : *lista) {
          if (!e.is_object() || IdJson(e, "fml_idpk") == 0) continue;
          Json linha = e;
          auto vazio = [&](const char* k) { return !linha.contains(k) || Aparar(core::PegarJsonTexto(linha, k)).empty(); };
          if (vazio("fml_financeiro_lancar")) linha["fml_financeiro_lancar"] = 1;
          if (vazio("fml_financeiro_movimento_idpk")) linha["fml_financeiro_movimento_idpk"] = core::PegarJsonTexto(r, "fmo_idpk");
          if (!linha.contains("fml_empresa_idpk")) linha["fml_empresa_idpk"] = empresa;
          if (!linha.contains("sincronizacao")) linha["sincronizacao"] = 0;
          entradas.push_back(std::move(linha));
        }
      conta.erase("financeiro_movimento_lancamento");
      contas.Adicionar(conta);
    }
    contas.Executar();
    AjustarPorChave(*this, entradas);
    if (!GravarPaginaProtegida(*this, Lancamentos(*this, "GetFinanceiroMovimento"), entradas)) completo = false;
  });
  return ok && completo;
}

bool TFinanceiroMovimentoLancamento::Get() {
  auto trava = Travar();
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.tagRequisicao = p.tagGravacao = "GetFinanceiroMovimentoLancamento";
  p.zeroReautentica = false;
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("FinanceiroMovimentoLancamento/Lancamento") + PecaEmpresa() + "&fields_remove=forma_pagamento" +
           PecaPaginas(inicial, kPagina, contar) + PecaMarca();
  };
  TDownloadProtegido d = Lancamentos(*this, "GetFinanceiroMovimentoLancamento");
  // The column is not null and records are expected to carry it; a record without it is stored as
  // not waiting.
  d.padroes = {{"fml_financeiro_lancar", 1}, {"fml_empresa_idpk", EmpresaIdpk()}, {"sincronizacao", 0}};
  bool completo = true;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    AjustarPorChave(*this, registros);
    if (!GravarPaginaProtegida(*this, d, registros)) completo = false;
  });
  return ok && completo;
}

long long TFinanceiroMovimentoLancamento::IdNoServidor(const std::string& chave) {
  if (Aparar(chave).empty()) return 0;
  const auto corpo = ConsultarJson(UrlApi("FinanceiroMovimentoLancamento/Lancamento") + PecaEmpresa() +
                                   "&fml_idempotente=" + UrlEncode(chave));
  const Json* registros = nullptr;
  if (!corpo || !core::TentarPegarJsonArray(*corpo, "registros", registros)) return 0;
  // Fault mended: a server that ignores the key answers with other entries; the first one's id would be
  // given to this entry, or (held here already) have this entry deleted as its copy: a lost payment.
  for (const Json& e : *registros)
    if (e.is_object() && Aparar(core::PegarJsonTexto(e, "fml_idempotente")) == Aparar(chave))
      return IdJson(e, "fml_idpk");
  return 0;
}

void TFinanceiroMovimentoLancamento::Post(const std::string& FinanceiroMovimentoIdpk) {
  auto trava = Travar();
  // Only the open company's waiting entries: the query sends every entry under that company, so another
  // company's entry would be posted to the wrong company's receivable (corrupted data).
  auto q = Aparar(FinanceiroMovimentoIdpk).empty()
               ? Abrir(*this,
                       "select * from financeiro_movimento_lancamento where sincronizacao = 1 and fml_empresa_idpk = :e "
                       "order by fml_idpk asc",
                       {{"e", Id(EmpresaIdpk())}})
               : Abrir(*this, "select * from financeiro_movimento_lancamento where fml_idpk = :id order by fml_idpk asc",
                       {{"id", Id(FinanceiroMovimentoIdpk)}});
  for (; !q->Eof(); q->Next()) {
    const long long id = q->FieldByName("fml_idpk").AsLargeInt();
    const std::string chave = q->FieldByName("fml_idempotente").AsString();
    Json corpo = core::ConverterRegistroEmJson(q.get());
    for (const char* k : {"fml_idpk", "erro_sincronizacao", "sincronizacao", "fml_ultima_alteracao"}) corpo.erase(k);
    const std::string url = UrlApi("FinanceiroMovimentoLancamento/Lancamento") + PecaEmpresa() +
                            "&financeiro_movimento_idpk=" + q->FieldByName("fml_financeiro_movimento_idpk").AsString();
    bool parar = false;
    const auto resposta = EnviarLinha(*this, [&](IApi& api) { return api.Post(url, corpo); }, parar);
    if (parar) break;
    if (!resposta) continue;
    const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    try {
      long long novo = 0;
      if (core::PegarJsonTexto(*resposta, "status") == "sucesso") {
        novo = IdJson(*resposta, "registros[0].fml_idpk");
        // Accepted without an id: the id is looked up by key; written as is, 0 would become the entry's id.
        if (novo <= 0) novo = IdNoServidor(chave);
      } else if (mensagem.find("fml_idempotente_UNIQUE") != std::string::npos) {
        // A resend after a lost answer, refused as held: it takes the server's id, or it would wait (and be
        // refused) for good beside the server's downloaded copy, the payment counting twice.
        novo = IdNoServidor(chave);
      }
      // A refusal stores its message; one naming the key whose id could not be found too (the entry
      // would wait with no sign of the failure).
      if (core::PegarJsonTexto(*resposta, "status") != "sucesso" && novo <= 0 && !mensagem.empty()) {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query u(*ConexaoSinc(), TransacaoSinc());
          Exec(u, "update financeiro_movimento_lancamento set erro_sincronizacao = :erro where fml_idpk = :id",
               {{"erro", Cortar8000(mensagem)}, {"id", id}});
        }, false);
        continue;
      }
      if (novo <= 0) continue;
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        db::Query u(*ConexaoSinc(), TransacaoSinc());
        // The message goes too: the receivable's detail marks any entry with one as a failed sync.
        if (novo != id) {
          // The server's copy is here already (downloaded before the answer): the local copy goes, as
          // moving it onto that id would fail on the key.
          auto existe = Abrir(*this, "select count(*) from financeiro_movimento_lancamento where fml_idpk = :n", {{"n", novo}});
          if (existe->Fields(0).AsLargeInt() > 0) {
            Exec(u, "delete from financeiro_movimento_lancamento where fml_idpk = :id", {{"id", id}});
            Exec(u, "update financeiro_movimento_lancamento set sincronizacao = 0, erro_sincronizacao = null where fml_idpk = :n",
                 {{"n", novo}});
            return;
          }
        }
        Exec(u, "update financeiro_movimento_lancamento set sincronizacao = 0, erro_sincronizacao = null, fml_idpk = :n "
                "where fml_idpk = :id",
             {{"n", novo}, {"id", id}});
      }, false);
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostFinanceiroMovimentoLancamento");
    }
  }
}

}  // namespace kv::sync
