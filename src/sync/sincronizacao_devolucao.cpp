#include "sync/sincronizacao_devolucao.h"
#include "sync/sincronizacao_interno.h"

#include "core/dataset_json.h"
#include "core/db/record_editor.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_transacoes.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

using namespace transacoes;

namespace {
constexpr int kPagina = 1500;

void GravarResposta(TSincronizacaoPai& s, const std::string& sql, const TParametros& params) {
  core::DM().ExecInTransaction(*s.TransacaoSinc(), [&] {
    db::Query u(*s.ConexaoSinc(), s.TransacaoSinc());
    Exec(u, sql, params);
  }, false);
}
}  // namespace

bool TDevolucao::Get(const std::string& Idpk, const std::string& VendaIdpk, bool Excluidas) {
  return Receber(Idpk, VendaIdpk, Excluidas, "");
}

bool TDevolucao::Receber(const std::string& Idpk, const std::string& VendaIdpk, bool Excluidas,
                         const std::string& liberar) {
  auto trava = Travar();
  const std::string id = Aparar(Idpk), venda = Aparar(VendaIdpk);
  std::string campos = "&fields_remove=nfce,venda,cliente,forma_pagamento,financeiro_conta,financeiro_categoria";
  if (id.empty() && !venda.empty()) campos = "&fields_remove=nfce,venda,cliente,forma_pagamento,nfe_devolucao";
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.vazioEncerra = false;
  p.tagGravacao = "GetDevolucao";
  p.url = [&](long long inicial, const std::string& contar) {
    std::string url = UrlApi("Devolucao/Consultar" + (id.empty() ? std::string() : "/" + UrlEncode(id))) + PecaEmpresa();
    if (id.empty() && !venda.empty()) url += "&venda_idpk=" + UrlEncode(venda);
    url += campos + "&tipo_consulta=D" + PecaPaginas(inicial, kPagina, contar) + "&excluidos=" + (Excluidas ? "S" : "N");
    if (id.empty() && venda.empty()) url += PecaMarca();
    return url;
  };
  bool completo = true;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    for (const Json& r : registros) {
      if (!r.is_object()) continue;
      const std::string dev = Aparar(core::PegarJsonTexto(r, "dev_idpk"));
      // Fault mended: a record without its id would be stored under the empty id, each such return written
      // over the last and its items deleted with theirs.
      if (dev.empty()) continue;
      // Fault mended: one transaction for the page would let one return that never writes roll back the page's
      // good ones on every receive, so they would never be stored; each return is its own.
      try {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::RecordEditor e(*ConexaoSinc(), TransacaoSinc(), "devolucao");
          if (e.Load({{"dev_idpk", db::Value(dev)}})) {
            // Fault mended: the server's copy written over a return still waiting for upload would lose
            // the change made here (and mark it sent); the device's copy goes up first.
            if (e.Get("sincronizacao").AsInt64() == 1 && dev != liberar) return;
            e.Edit();
          } else {
            e.Append();
          }
          Json linha = r;
          linha.erase("itens");
          linha.erase("nfe_devolucao");
          core::PreencherCamposComJson(&e, &linha);
          if (r.contains("nfe_devolucao") && r["nfe_devolucao"].is_object()) {
            const Json& nfe = r["nfe_devolucao"];
            e.Set("gerar_nfe_devolucao", db::Value("S"));
            e.Set("nota_fiscal_status", db::Value(IdJson(nfe, "nof_status")));
            e.Set("nota_fiscal_pdf", db::Value(core::PegarJsonTexto(nfe, "nof_nfe_pdf")));
            // The server's id as it came (0 included); null only when it sent none.
            const Json* nfeId = core::BuscarJson(&nfe, "nof_idpk");
            e.Set("dev_nota_fiscal_devolucao_idpk",
                  nfeId && !nfeId->is_null() ? db::Value(IdJson(nfe, "nof_idpk")) : db::Value());
          } else {
            // Also a return already here: a receive by sale leaves the fiscal document out, and the
            // return keeps its stored fiscal state with "N".
            e.Set("gerar_nfe_devolucao", db::Value("N"));
          }
          e.Set("sincronizacao", db::Value(0));
          e.Set("metodo_sincronizacao", db::Value(0));
          e.Post();
          if (r.contains("itens") && r["itens"].is_array() && !r["itens"].empty()) {
            db::Query q(*ConexaoSinc(), TransacaoSinc());
            Exec(q, "delete from devolucao_item where (dei_devolucao_idpk = :d)", {{"d", dev}});
            for (const Json& item : r["itens"]) {
              if (!item.is_object()) continue;
              db::RecordEditor i(*ConexaoSinc(), TransacaoSinc(), "devolucao_item");
              i.Append();
              core::PreencherCamposComJson(&i, &item);
              // Fault mended: an item sent without its return's id would be stored apart from the return it
              // came in, lost to it and never replaced by the next receive.
              i.Set("dei_devolucao_idpk", db::Value(dev));
              i.Post();
            }
          }
        }, false);
      } catch (const std::exception& ex) {
        Registrar(ex.what(), "GetDevolucao");
        completo = false;
      }
    }
  });
  return ok && completo;
}

std::string TDevolucao::Post(const std::string& Idpk) {
  auto trava = Travar();
  std::string resultado;
  std::string sql =
      "select * from devolucao where (sincronizacao = 1) and (dev_empresa_idpk = :e) and (metodo_sincronizacao = 1)";
  TParametros params = {{"e", Id(EmpresaIdpk())}};
  if (!Aparar(Idpk).empty()) {
    sql += " and (dev_idpk = :k)";
    params.emplace_back("k", Aparar(Idpk));
  } else {
    sql += " and ((erro_sincronizacao = '') or (erro_sincronizacao is null))";
  }
  auto q = Abrir(*this, sql + " order by dev_data_insercao asc", params);
  for (; !q->Eof(); q->Next()) {
    const std::string id = q->FieldByName("dev_idpk").AsString();
    // Fault mended (return names a sale the server never had): a return of a sale still local waits, as cash
    // postings do, until the sale, its NFC-e and its items carry the server's ids.
    if (q->FieldByName("dev_venda_idpk").AsLargeInt() < 0 || q->FieldByName("dev_nfce_idpk").AsLargeInt() < 0 ||
        !Abrir(*this, "select first 1 1 from devolucao_item where (dei_devolucao_idpk = :d) and (dei_venda_itens_idpk < 0)",
               {{"d", id}})->Eof())
      continue;
    Json corpo = core::ConverterRegistroEmJson(q.get());
    for (const char* k : {"sincronizacao", "erro_sincronizacao", "metodo_sincronizacao", "gerar_nfe_devolucao",
                          "acao_nfe_devolucao", "nota_fiscal_status", "nota_fiscal_pdf"})
      corpo.erase(k);
    auto itens = Abrir(*this, "select * from devolucao_item where (dei_devolucao_idpk = :d)", {{"d", id}});
    if (itens->Eof()) continue;  // a return without items is never sent
    corpo["itens"] = core::ConverterQueryEmJsonArray(itens.get());
    std::string url = UrlApi("Devolucao/Inserir") + PecaEmpresa() + "&nfe_gerar=" +
                      UrlEncode(q->FieldByName("gerar_nfe_devolucao").AsString());
    const std::string acao = Aparar(q->FieldByName("acao_nfe_devolucao").AsString());
    if (!acao.empty()) url += "&nfe_acao=" + UrlEncode(acao);
    bool parar = false;
    // Under a status whose decimal text lacks "20" the return stays untouched (here and in the change and the
    // removal).
    const auto resposta = EnviarLinha(*this, [&](IApi& api) { return api.Post(url, corpo); }, parar, false, TLeitura::Contem20);
    if (parar) break;
    if (!resposta) continue;
    const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    try {
      if (core::PegarJsonTexto(*resposta, "status") == "sucesso") {
        const Json* nfe = core::BuscarJson(&*resposta, "registros[0].nfe_devolucao");
        const long long nfeId = nfe && nfe->is_object() ? IdJson(*nfe, "nof_idpk") : 0;
        // Fault mended: an error kept after the return was accepted would go on showing it as refused.
        GravarResposta(*this,
                       "update devolucao set sincronizacao = 0, metodo_sincronizacao = 0, erro_sincronizacao = null, "
                       "dev_nota_fiscal_devolucao_idpk = :n where dev_idpk = :k",
                       {{"n", nfeId > 0 ? db::Value(nfeId) : db::Value()}, {"k", id}});
        resultado = id;
      } else if (mensagem.find("dev_idpk_UNIQUE") != std::string::npos) {
        // Fault mended: a return the server already holds (an earlier answer was lost) would be refused as a
        // duplicate on every send and stay in error for good; the server's copy settles it.
        if (Receber(id, "", false, id)) resultado = id;
      } else if (!mensagem.empty()) {
        GravarResposta(*this, "update devolucao set erro_sincronizacao = :erro where dev_idpk = :k",
                       {{"erro", Cortar8000(mensagem)}, {"k", id}});
      }
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostDevolucao");
    }
  }
  return resultado;
}

void TDevolucao::Put(const std::string& Idpk) {
  auto trava = Travar();
  std::string sql =
      "select dev_idpk, dev_observacao from devolucao where (sincronizacao = 1) and ((erro_sincronizacao = '') or "
      "(erro_sincronizacao is null)) and (dev_empresa_idpk = :e) and (metodo_sincronizacao = 2)";
  TParametros params = {{"e", Id(EmpresaIdpk())}};
  if (!Aparar(Idpk).empty()) {
    sql += " and (dev_idpk = :k)";
    params.emplace_back("k", Aparar(Idpk));
  }
  auto q = Abrir(*this, sql + " order by dev_data_insercao asc", params);
  for (; !q->Eof(); q->Next()) {
    const std::string id = q->Fields(0).AsString();
    Json corpo = {{"dev_observacao", q->Fields(1).AsString()}};
    bool parar = false;
    const auto resposta = EnviarLinha(*this, [&](IApi& api) { return api.Put(UrlApi("Devolucao/Alterar/" + UrlEncode(id)) + PecaEmpresa(), corpo); }, parar, false, TLeitura::Contem20);
    if (parar) break;
    if (!resposta) continue;
    const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    if (core::PegarJsonTexto(*resposta, "status") == "sucesso")
      GravarResposta(*this, "update devolucao set sincronizacao = 0, metodo_sincronizacao = 0 where dev_idpk = :k", {{"k", id}});
    else if (!mensagem.empty())
      GravarResposta(*this, "update devolucao set erro_sincronizacao = :erro where dev_idpk = :k",
                     {{"erro", Cortar8000(mensagem)}, {"k", id}});
  }
}

bool TDevolucao::Delete(const std::string& Idpk) {
  auto trava = Travar();
  auto q = Abrir(*this, "select dev_idpk from devolucao where (dev_empresa_idpk = :e) and (dev_idpk = :k)",
                 {{"e", Id(EmpresaIdpk())}, {"k", Aparar(Idpk)}});
  bool resultado = false;
  // Fault mended: an answer the cancel cannot read would end it with no word, and the screen then says
  // "Sincronização concluida!" (a failure shown as success); the operator is told here, and the return
  // stays as it is on both sides.
  bool naoCompreendida = false;
  for (; !q->Eof(); q->Next()) {
    const std::string id = q->Fields(0).AsString();
    bool parar = false;
    IResponsePtr bruta;
    const auto resposta = EnviarLinha(*this, [&](IApi& api) {
      bruta = api.Delete(UrlApi("Devolucao/Remover/" + UrlEncode(id)) + PecaEmpresa());
      return bruta;
    }, parar, false, TLeitura::Contem20);
    if (parar) break;
    if (!resposta) {
      bool ok = false;
      if (bruta && !PedeReautenticacao(bruta) && !core::ParseJson(bruta->GetResponseData(), &ok).is_object())
        naoCompreendida = true;
      continue;
    }
    if (core::PegarJsonTexto(*resposta, "status") != "sucesso") {
      const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
      if (!mensagem.empty())
        ChamarUI(SincronizacaoUI().Toast, "Não foi possível cancelar a devolução!\r\n\r\nMotivo: " + mensagem,
                 std::string("aviso"), std::string("TopCentro"), 5);
      continue;
    }
    resultado = true;
    try {
      GravarResposta(*this,
                     "update devolucao set sincronizacao = 0, metodo_sincronizacao = 0, dev_excluido = 'S' where dev_idpk = :k",
                     {{"k", id}});
    } catch (const std::exception& e) {
      Registrar(e.what(), "DeleteDevolucao");
    }
  }
  if (naoCompreendida)
    ChamarUI(SincronizacaoUI().Toast, MensagemRespostaNaoCompreendida(), std::string("aviso"), std::string("TopCentro"), 6);
  return resultado;
}

}  // namespace kv::sync
