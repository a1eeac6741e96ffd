#include "sync/sincronizacao_pdv.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/dataset_json.h"
#include "core/db/transaction.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/resource_base64.h"
#include "core/resource_json.h"
#include "sync/sincronizacao_transacoes.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

using namespace transacoes;

namespace {

const char* const kCobrancaPendente =
    "Não é possível sincronizar um pedido/venda com forma de pagamento de recebimento antecipado sem o recebimento!";

void Remover(Json& o, std::initializer_list<const char*> chaves) {
  for (const char* k : chaves) o.erase(k);
}

bool Parcelado(long long classificacao) { return classificacao == 5 || classificacao == 15 || classificacao == 66; }

Json Exclusao(const char* chave, const Json& id) {
  Json e = Json::object();
  e["excluir"] = "S";
  e[chave] = id;
  return e;
}

long long Inteiro(db::Query& q, const char* campo) { return q.FieldByName(campo).AsLargeInt(); }
std::string Texto(db::Query& q, const char* campo) { return q.FieldByName(campo).AsString(); }

// A row less its id when local (negative) and less the given keys.
Json Reduzir(db::Query& q, const char* id, std::initializer_list<const char*> chaves) {
  Json o = core::ConverterRegistroEmJson(&q);
  if (Inteiro(q, id) < 0) o.erase(id);
  Remover(o, chaves);
  return o;
}

// The sale open at the counter as the screen publishes it (with its key), else the id the caller
// read. Under TravaVendaAberta.
struct TVendaAberta {
  std::string id, chave, informada;
  bool Contem(long long venda, const std::string& chaveVenda) const {
    // An empty id or key names no sale.
    return (!id.empty() && Id(id) == venda) || (!informada.empty() && Id(informada) == venda) ||
           (!chave.empty() && Aparar(chaveVenda) == chave);
  }
};

TVendaAberta LerVendaAberta(const std::string& informada) {
  TVendaAberta a;
  a.informada = Aparar(informada);
  if (GanchosVendaSinc().VendaAberta) std::tie(a.id, a.chave) = GanchosVendaSinc().VendaAberta();
  else if (SincronizacaoUI().VendaAbertaIdpk) a.id = SincronizacaoUI().VendaAbertaIdpk();
  a.id = Aparar(a.id);
  a.chave = Aparar(a.chave);
  return a;
}

std::string Minusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

// ---- documents ----

namespace {

// The add-on lines of a document's items, through one statement prepared once per document.
class TAdicionais {
 public:
  TAdicionais(TSincronizacaoPai& s, const std::string& colunaItem, const std::string& colunaDoc)
      : q_(*s.ConexaoSinc(), s.TransacaoSinc()) {
    q_.SetSQL("select ita_idpk, ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_valor_unitario, "
              "ita_quantidade, ita_valor_total, situacao from item_adicional where (" +
              colunaItem + " = :i) and (" + colunaDoc + " = :d) order by ita_idpk");
  }
  Json De(long long item, long long documento);

 private:
  db::Query q_;
};

Json TAdicionais::De(long long item, long long documento) {
  db::Query* q = &q_;
  q_.ParamByName("i").SetValue(item);
  q_.ParamByName("d").SetValue(documento);
  q_.Open();
  Json lista = Json::array();
  for (; !q->Eof(); q->Next()) {
    if (Texto(*q, "situacao") == "C") {
      lista.push_back(Exclusao("ita_idpk", Texto(*q, "ita_idpk")));
      continue;
    }
    Json a = core::ConverterRegistroEmJson(q);
    a.erase("situacao");
    lista.push_back(std::move(a));
  }
  return lista;
}

}  // namespace

Json TPdv::MontarJsonVenda(db::Query& qrVenda) {
  Json venda = core::ConverterRegistroEmJson(&qrVenda);
  if (!venda.is_object()) return Json::object();
  const long long id = Inteiro(qrVenda, "ven_idpk");
  if (id < 0) venda.erase("ven_idpk");
  Remover(venda, {"ven_numero", "ven_vendedor_sequencial", "sincronizacao", "erro_sincronizacao", "ven_empresa_idpk",
                  "ven_sistema_integrado_idpk", "ven_sistema_integrado_referencia", "ven_link_compartilhamento",
                  "ven_ultima_alteracao", "ven_validade_ate", "ven_previsao_faturamento", "ven_previsao_entrega_de",
                  "ven_previsao_entrega_ate", "ven_transportador_idpk", "ven_transportador_nome",
                  "ven_transportador_documento"});
  if (Aparar(Texto(qrVenda, "ven_origem_id")).empty()) Remover(venda, {"ven_origem", "ven_origem_id"});
  if (Texto(qrVenda, "ven_status") == "Cancelada") return venda;

  auto itens = Abrir(*this,
                     "select * from venda_itens where (vei_item_pai_idpk is null) and (vei_venda_idpk = :v) "
                     "order by vei_idpk desc",
                     {{"v", id}});
  if (itens->IsEmpty()) return venda;
  auto reduzirItem = [](db::Query& q) {
    return Reduzir(q, "vei_idpk",
                   {"vei_venda_idpk", "vei_ultima_alteracao", "situacao", "origem_idpk", "origem_quantidade",
                    "origem_desconto_tipo", "origem_desconto_valor", "valor_unitario_tabela_preco"});
  };
  TAdicionais adicionais(*this, "ita_venda_itens_idpk", "ita_venda_idpk");
  Json lista = Json::array();
  for (; !itens->Eof(); itens->Next()) {
    const long long item = Inteiro(*itens, "vei_idpk");
    if (Texto(*itens, "situacao") == "C") {
      // Cancelled: the server deletes it when it holds it; a local line never reached it.
      if (item > 0) lista.push_back(Exclusao("vei_idpk", item));
      continue;
    }
    Json obj = reduzirItem(*itens);
    if (Texto(*itens, "vei_produto_tipo") == "K") {
      auto partes = Abrir(*this,
                          "select * from venda_itens where vei_venda_idpk = :v and vei_item_pai_idpk = :i "
                          "order by vei_idpk desc",
                          {{"v", Inteiro(*itens, "vei_venda_idpk")}, {"i", item}});
      if (!partes->IsEmpty()) {
        Json composicao = Json::array();
        for (; !partes->Eof(); partes->Next()) composicao.push_back(reduzirItem(*partes));
        obj["composicao"] = std::move(composicao);
      }
    }
    Json adicional = adicionais.De(item, id);
    if (!adicional.empty()) obj["adicional"] = std::move(adicional);
    lista.push_back(std::move(obj));
  }
  venda["itens"] = std::move(lista);

  auto formas = Abrir(*this, "select * from venda_forma_pagamento where (vfp_venda_idpk = :v) order by vfp_idpk",
                      {{"v", id}});
  Json pagamentos = Json::array();
  for (; !formas->Eof(); formas->Next()) {
    const long long linha = Inteiro(*formas, "vfp_idpk");
    const bool cancelada = Texto(*formas, "situacao") == "C";
    // Fault mended: a line cancelled before it reached the server, sent as an ordinary entry, would be
    // stored on the server as a live payment of the sale; it is left out, like such an item.
    if (cancelada && linha <= 0) continue;
    Json entrada = cancelada ? Exclusao("vfp_idpk", linha)
                             : Reduzir(*formas, "vfp_idpk",
                                       {"vfp_nfce_idpk", "vfp_empresa_idpk", "vfp_venda_idpk",
                                        "vfp_financeiro_conta_lancamento_idpk", "vfp_ultima_alteracao", "situacao"});
    if (Parcelado(Inteiro(*formas, "vfp_classificacao"))) {
      auto parcelas = Abrir(*this,
                            "select * from venda_forma_pagamento_parcela where vpp_venda_forma_pagamento_idpk = :l "
                            "order by vpp_idpk desc",
                            {{"l", linha}});
      if (!parcelas->IsEmpty()) {
        Json lp = Json::array();
        for (; !parcelas->Eof(); parcelas->Next()) {
          const long long p = Inteiro(*parcelas, "vpp_idpk");
          if (p > 0 && Texto(*parcelas, "situacao") == "C")
            lp.push_back(Exclusao("vpp_idpk", p));
          else
            lp.push_back(Reduzir(*parcelas, "vpp_idpk", {"vpp_venda_forma_pagamento_idpk"}));
        }
        const int quantidade = static_cast<int>(lp.size());
        entrada["parcelas"] = std::move(lp);
        core::SubstituirParJsonInteiro(&entrada, "vfp_forma_pagamento_parcelas", quantidade);
      }
    }
    pagamentos.push_back(std::move(entrada));
  }
  venda["formas_de_pagamento"] = std::move(pagamentos);
  return venda;
}

Json TPdv::MontarJsonNfce(db::Query& qrNfce) {
  Json nfce = core::ConverterRegistroEmJson(&qrNfce);
  if (!nfce.is_object()) return Json::object();
  for (const char* coluna : {"nof_xml", "nof_canc_xml"}) {
    const std::string caminho = Aparar(Texto(qrNfce, coluna));
    if (caminho.empty()) continue;
    const QFileInfo arquivo(QString::fromStdString(caminho));
    if (!arquivo.exists() || !arquivo.isFile()) continue;
    nfce[std::string(coluna) + "_filename"] = arquivo.fileName().toStdString();
    nfce[std::string(coluna) + "_base64"] = core::ConverterArquivoEmBase64(caminho);
  }
  const long long id = Inteiro(qrNfce, "nof_idpk");
  if (id < 0) nfce.erase("nof_idpk");
  Remover(nfce, {"nof_ambiente", "nof_xml", "nof_canc_xml", "nof_sistema_integrado_idpk", "nof_sistema_integrado_referencia",
                 "nof_ultima_alteracao", "nof_empresa_idpk", "nof_link_compartilhamento", "chave_contingencia",
                 "pedido_numero", "pre_validacao", "sincronizacao", "erro_sincronizacao", "recebimento",
                 "origem_idempotente"});
  if (Inteiro(qrNfce, "nof_status") == 4) return nfce;

  auto itens = Abrir(*this,
                     "select * from nfce_item where (nfi_item_pai_idpk is null) and (nfi_nfce_idpk = :n) and "
                     "(nfi_quantidade > 0) order by nfi_item asc",
                     {{"n", id}});
  if (itens->IsEmpty()) return nfce;
  auto reduzirItem = [](db::Query& q) { return Reduzir(q, "nfi_idpk", {"nfi_nfce_idpk", "nfi_ultima_alteracao"}); };
  TAdicionais adicionais(*this, "ita_nfce_item_idpk", "ita_nfce_idpk");
  Json lista = Json::array();
  for (; !itens->Eof(); itens->Next()) {
    const long long item = Inteiro(*itens, "nfi_idpk");
    Json obj = reduzirItem(*itens);
    if (Texto(*itens, "nfi_produto_tipo") == "K") {
      auto partes = Abrir(*this,
                          "select * from nfce_item where nfi_nfce_idpk = :n and nfi_item_pai_idpk = :i "
                          "order by nfi_item asc",
                          {{"n", Inteiro(*itens, "nfi_nfce_idpk")}, {"i", item}});
      if (!partes->IsEmpty()) {
        Json composicao = Json::array();
        for (; !partes->Eof(); partes->Next()) composicao.push_back(reduzirItem(*partes));
        obj["composicao"] = std::move(composicao);
      }
    }
    Json adicional = adicionais.De(item, id);
    if (!adicional.empty()) obj["adicional"] = std::move(adicional);
    lista.push_back(std::move(obj));
  }
  nfce["itens"] = std::move(lista);

  auto formas =
      Abrir(*this, "select * from nfce_forma_pagamento where (nfp_nfce_idpk = :n) order by nfp_idpk", {{"n", id}});
  Json pagamentos = Json::array();
  for (; !formas->Eof(); formas->Next()) {
    Json entrada = Reduzir(*formas, "nfp_idpk", {"nfp_nfce_idpk", "nfp_ultima_alteracao"});
    if (Parcelado(Inteiro(*formas, "nfp_classificacao"))) {
      auto parcelas = Abrir(*this,
                            "select * from nfce_forma_pagamento_parcela where (npp_nfce_forma_pagamento_idpk = :l) "
                            "order by npp_idpk",
                            {{"l", Inteiro(*formas, "nfp_idpk")}});
      if (!parcelas->IsEmpty()) {
        Json lp = Json::array();
        for (; !parcelas->Eof(); parcelas->Next())
          lp.push_back(Reduzir(*parcelas, "npp_idpk", {"npp_nfce_forma_pagamento_idpk"}));
        const int quantidade = static_cast<int>(lp.size());
        entrada["parcelas"] = std::move(lp);
        core::SubstituirParJsonInteiro(&entrada, "vfp_forma_pagamento_parcelas", quantidade);
      }
    }
    pagamentos.push_back(std::move(entrada));
  }
  nfce["formas_de_pagamento"] = std::move(pagamentos);
  return nfce;
}

Json TPdv::Cobrancas(const std::string& ligacao, long long documento, const std::string& tipo) {
  const bool venda = ligacao == "venda";
  const std::string tabelaLinha = venda ? "venda_forma_pagamento" : "nfce_forma_pagamento";
  const std::string prefixoLinha = venda ? "vfp" : "nfp";
  const std::string documentoLinha = venda ? "vfp_venda_idpk" : "nfp_nfce_idpk";
  std::string sql;
  // Each charge once, by "exists" rather than a join with the payment lines: a charge that two lines of the
  // document name would be sent twice by the join, and the server would record it twice.
  if (tipo == "cartao") {
    sql = "select fmc.* from financeiro_movimento_cartao fmc where (fmc.fmc_idpk < 0) and (fmc.fmc_empresa_idpk = :e) "
          "and exists (select 1 from " + tabelaLinha + " l where l." + prefixoLinha +
          "_antecipado_cartao_idpk = fmc.fmc_idpk and l." + documentoLinha + " = :d) order by fmc.fmc_idpk desc";
  } else {
    // Fault mended (receipt recorded twice): without its key the server takes the receipt sent alone for another.
    sql = "select fmp.fmp_idpk, fmp.fmp_financeiro_conta_idpk, fmp.fmp_data, fmp.fmp_pix_tipo, fmp.fmp_ziridov_tipo, "
          "fmp.fmp_status, fmp.fmp_valor, fmp.fmp_descricao, fmp.fmp_transacao_id, fmp.fmp_pagamento_data, "
          "fmp.fmp_pagamento_endtoend_id, fmp.fmp_pagamento_transacao_id, fmp.fmp_cobranca_valor_recebido, "
          "fmp.fmp_origem, fmp.fmp_origem_id, fmp.fmp_idempotente from financeiro_movimento_pix fmp where "
          "(fmp.fmp_idpk < 0) and (fmp.fmp_empresa_idpk = :e) and exists (select 1 from " + tabelaLinha + " l where l." +
          prefixoLinha + "_antecipado_pix_idpk = fmp.fmp_idpk and l." + documentoLinha +
          " = :d) order by fmp.fmp_idpk desc";
  }
  auto q = Abrir(*this, sql, {{"e", Id(EmpresaIdpk())}, {"d", documento}});
  return core::ConverterQueryEmJsonArray(q.get());
}

Json TPdv::MontarDocumentoVenda(long long vendaIdpk) {
  auto qrVenda = Abrir(*this, "select * from venda where ven_idpk = :v", {{"v", vendaIdpk}});
  if (qrVenda->Eof()) return Json();
  Json doc = Json::object();
  doc["venda"] = MontarJsonVenda(*qrVenda);
  auto qrNfce = Abrir(*this,
                      "select * from nfce where (sincronizacao = 1) and ((erro_sincronizacao = '') or "
                      "(erro_sincronizacao is null)) and (nof_empresa_idpk = :e) and (nof_origem = 1) and "
                      "(nof_origem_id = :v)",
                      {{"e", Id(EmpresaIdpk())}, {"v", std::to_string(vendaIdpk)}});
  if (!qrNfce->Eof()) doc["nfce"] = MontarJsonNfce(*qrNfce);
  for (const char* tipo : {"cartao", "banco_pix"}) {
    Json lista = Cobrancas("venda", vendaIdpk, std::string(tipo) == "cartao" ? "cartao" : "pix");
    if (!lista.empty()) doc[tipo] = std::move(lista);
  }
  return doc;
}

// ---- sale pass ----

void TPdv::RecusarNfce(long long nfce, long long venda, const std::string& mensagem, bool geral) {
  if (Minusculas(core::RemoverAcentos(mensagem)).find("ja existe outra nfce com mesmo numero e serie") !=
          std::string::npos &&
      ExisteNfce) {
    try {
      auto q = Abrir(*this, "select nof_serie, nof_numero, nof_total_nota from nfce where nof_idpk = :n", {{"n", nfce}});
      if (!q->Eof() &&
          !ExisteNfce(std::to_string(nfce), q->Fields(0).AsString(), q->Fields(1).AsString(), q->Fields(2).AsFloat())
               .empty())
        return;  // handed over to the server's NFC-e
    } catch (const std::exception& e) {
      Registrar(e.what(), geral ? "AtualizaDadosVenda10" : "AtualizaDadosVenda8");
    }
  }
  try {
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      db::Query q(*ConexaoSinc(), TransacaoSinc());
      Exec(q, "update nfce set erro_sincronizacao = :erro where nof_idpk = :n", {{"erro", Cortar8000(mensagem)}, {"n", nfce}});
      Exec(q,
           "update venda set erro_sincronizacao = COALESCE(erro_sincronizacao, '') || 'Erro sincronizacao NFCe', "
           "sincronizacao = 1 where ven_idpk = :v",
           {{"v", venda}});
    }, false);
    core::DM().RegistrarErroSincronizacao(mensagem, geral ? "PostPdv/ErroSincronizacao4" : "PostPdv/ErroSincronizacao3");
  } catch (const std::exception& e) {
    Registrar(e.what(), geral ? "AtualizaDadosVenda11" : "AtualizaDadosVenda9");
  }
}

bool TPdv::EnviarVenda(long long venda, const std::string& caixa, const std::string& url, std::string& resultado,
                       const std::string* aberta) {
  // The run's read-only transaction, when there is one, serves the reads below.
  std::optional<TComTransacao> naLeitura;
  if (FLeitura) {
    if (!FLeitura->Active()) FLeitura->StartTransaction();
    naLeitura.emplace(*this, *FLeitura);
  }
  const bool cobrancaPendente =
      GanchosVendaSinc().ExisteCobrancaPendenteVenda &&
      GanchosVendaSinc().ExisteCobrancaPendenteVenda(*ConexaoSinc(), *TransacaoSinc(), std::to_string(venda));
  if (cobrancaPendente) {
    naLeitura.reset();
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      db::Query q(*ConexaoSinc(), TransacaoSinc());
      Exec(q, "update venda set erro_sincronizacao = :erro_sincronizacao where ven_idpk = :v",
           {{"erro_sincronizacao", std::string(kCobrancaPendente)}, {"v", venda}});
    }, false);
    return true;
  }
  // The reads that build the document share one transaction: one commit per sale, not one per query.
  Json doc;
  bool retida = false;
  long long nfce = 0;
  std::string chaveNfce;
  // An order loaded into the sale screen since the list was taken is the open sale now.
  std::unique_lock<std::mutex> publicacao(TravaVendaAberta(), std::defer_lock);
  if (aberta) publicacao.lock();
  const auto ler = [&] {
    // A register the server has not numbered yet holds its sales back.
    if (!Aparar(caixa).empty()) {
      auto q = Abrir(*this, "select cai_numero from caixa where cai_idpk = :c", {{"c", caixa}});
      if (!q->Eof() && q->Fields(0).AsLargeInt() < 0) {
        retida = true;
        return;
      }
    }
    // Fault mended (sale names a customer the server never had): a customer registered at the counter holds
    // its sales back until it has the server's id, which the customer's renumbering then gives the sale.
    {
      auto q = Abrir(*this, "select ven_cliente_idpk from venda where ven_idpk = :v", {{"v", venda}});
      if (!q->Eof() && !q->Fields(0).IsNull() && q->Fields(0).AsLargeInt() < 0) {
        retida = true;
        return;
      }
    }
    doc = MontarDocumentoVenda(venda);
    if (!doc.is_object() || !doc.contains("nfce")) return;
    auto q = Abrir(*this,
                   "select nof_idpk, nof_idempotente from nfce where (sincronizacao = 1) and (nof_origem = 1) and "
                   "(nof_origem_id = :v) and (nof_empresa_idpk = :e) and ((erro_sincronizacao = '') or "
                   "(erro_sincronizacao is null))",
                   {{"v", std::to_string(venda)}, {"e", Id(EmpresaIdpk())}});
    if (!q->Eof()) {
      nfce = q->Fields(0).AsLargeInt();
      chaveNfce = q->Fields(1).AsString();
    }
  };
  if (naLeitura) {
    // Nothing is written here: a failure leaves the run's transaction as it was (and the
    // synchroniser's own one comes back as the guard goes out of scope).
    ler();
    naLeitura.reset();
  } else {
    core::DM().ExecInTransaction(*TransacaoSinc(), ler, false);
  }
  if (retida || !doc.is_object()) return true;
  const std::string chave = core::PegarJsonTexto(doc, "venda.ven_idempotente");
  if (aberta && LerVendaAberta(*aberta).Contem(venda, chave)) return true;
  if (publicacao.owns_lock()) publicacao.unlock();

  TResultado r;
  try {
    // No re-authentication in the sale pass: an answer of 0 or 401 leaves the sale waiting for the next run.
    r.resposta = EnviarSemReautenticar([&](IApi& api) { return api.Post(url, doc); });
  } catch (const std::exception& e) {
    Registrar(e.what(), "postPdv");
    return true;
  }
  // Read when the status in decimal contains "20", as in the NFC-e passes below: a 420 or 520 refusal with a
  // message is recorded; a success-shaped body outside 2xx reads as a refusal (see Corpo).
  const auto corpo = Corpo(r, this, TLeitura::Contem20);
  if (!corpo) return true;
  // Fault mended (voucher spent twice): a sent sale's use no longer counts here, so its vouchers are received again.
  // Whatever the server made of a finished sale (stored it now or before), it counts its voucher lines. (An open
  // order's lines are left to the next receive: the counter still counts them here while the order waits to be
  // finished, and the server's count would have them twice.)
  if (const Json* formas = core::BuscarJson(&doc, "venda.formas_de_pagamento");
      formas && formas->is_array() && core::PegarJsonTexto(doc, "venda.ven_status") == "Finalizada")
    for (const Json& f : *formas)
      if (const std::string vale = Aparar(core::PegarJsonTexto(f, "vfp_vale_credito_idpk")); !vale.empty())
        FValesUsados.insert(vale);
  const Json& b = *corpo;
  const Json* registro = core::BuscarJson(&b, "registros[0]");
  const std::string mensagemGeral = core::PegarJsonTexto(b, "mensagem");
  const std::string statusVenda = core::PegarJsonTexto(b, "registros[0].venda.status");
  const std::string mensagemVenda = core::PegarJsonTexto(b, "registros[0].venda.mensagem");
  const Json* nfceResposta = core::BuscarJson(&b, "registros[0].nfce");
  const bool nfceAceita = nfce != 0 && nfceResposta && nfceResposta->is_object() &&
                          core::PegarJsonTexto(*nfceResposta, "status") == "sucesso";
  const long long nfceNovo = nfceAceita ? IdJson(*nfceResposta, "nof_idpk") : 0;

  if (statusVenda == "sucesso") {
    const long long novo = IdJson(b, "registros[0].venda.ven_idpk");
    if (novo <= 0) {
      // Accepted without a usable id: the run ends here. The row is not given the answer's 0 as its id: a second
      // such sale would collide on 0, and its items, payments and NFC-e would lose their link to it. It stays as it
      // was; the server's copy comes by key and takes its place (the next run's duplicate refusal would do the same).
      if (ReceberVendaPorChave && !Aparar(chave).empty()) ReceberVendaPorChave(chave);
      return false;
    } else {
      // Written as its answer arrives, committed before the next sale is sent; its NFC-e (below) in a
      // transaction of its own once the sale holds the new id.
      const std::string numero = core::PegarJsonTexto(b, "registros[0].venda.ven_numero");
      // A bulk run checked the open sale before sending; the counter may have loaded this order since (its
      // answer on the way). It is not renumbered under the screen: it stays as if its answer had been lost, and
      // a later run, once the counter lets it go, takes the server's copy by its key.
      std::unique_lock<std::mutex> publicacaoAceite(TravaVendaAberta(), std::defer_lock);
      if (aberta) {
        publicacaoAceite.lock();
        if (LerVendaAberta(*aberta).Contem(venda, chave)) return true;
      }
      // The new id and the reference rewrite commit together: a rewrite failing after the id was committed
      // would leave items, payments and the NFC-e naming an id no sale has.
      try {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          AceitarVendaComRecebimentos(venda, novo, numero,
                                      core::PegarJsonTexto(b, "registros[0].venda.ven_link_compartilhamento"),
                                      registro ? *registro : Json());
        }, false);
        if (publicacaoAceite.owns_lock()) publicacaoAceite.unlock();
        resultado = std::to_string(novo);
        if (GanchosVendaSinc().OrigemAlterada) GanchosVendaSinc().OrigemAlterada(std::to_string(venda), resultado);
      } catch (const std::exception& e) {
        RegistrarFalhaAceite(e);
        resultado.clear();  // this sale's acceptance failed: the run names no sale for it
      }
    }
  } else if (!mensagemVenda.empty()) {
    if (mensagemVenda.find("ven_idempotente_UNIQUE") != std::string::npos ||
        mensagemVenda.find("pedido CANCELADO") != std::string::npos) {
      // The server holds this sale already (or cancelled the order there): its copy, fetched by key, replaces the
      // local one, and the id it was stored under is the run's result. A local copy changed after the send whose
      // answer was lost keeps its changes under the server's id and goes up with the next run.
      if (ReceberVendaPorChave) {
        resultado = ReceberVendaPorChave(chave);
      }
    } else {
      try {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query q(*ConexaoSinc(), TransacaoSinc());
          Exec(q, "update venda set erro_sincronizacao = :erro_sincronizacao where ven_idpk = :v",
               {{"erro_sincronizacao", Cortar8000(mensagemVenda)}, {"v", venda}});
        }, false);
        core::DM().RegistrarErroSincronizacao(mensagemVenda, "PostPdv/ErroSincronizacao1");
      } catch (const std::exception& e) {
        Registrar(e.what(), "AtualizaDadosVenda3");
      }
    }
  } else if (!mensagemGeral.empty()) {
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        db::Query q(*ConexaoSinc(), TransacaoSinc());
        Exec(q, "update venda set erro_sincronizacao = :erro_sincronizacao where ven_idpk = :v",
             {{"erro_sincronizacao", Cortar8000(mensagemGeral)}, {"v", venda}});
      }, false);
      core::DM().RegistrarErroSincronizacao(mensagemGeral, "PostPdv/ErroSincronizacao2");
    } catch (const std::exception& e) {
      Registrar(e.what(), "AtualizaDadosVenda4");
    }
  }

  // The NFC-e part of the answer, whatever happened to the sale.
  if (nfce == 0 || !nfceResposta || !nfceResposta->is_object()) return true;
  if (nfceAceita) {
    if (nfceNovo <= 0) {
      // Not written with the answer's 0 as its id: a second such NFC-e would collide on 0, and its items, add-ons
      // and payment lines would be pointed to 0. It stays as it was; the server's copy comes by key.
      if (ReceberNfcePorChave && !Aparar(chaveNfce).empty()) ReceberNfcePorChave(chaveNfce);
      return true;
    }
    try {
      // The NFC-e's new id and the rewrite of the rows that point to it commit together: a rewrite failing after
      // the id was committed would leave items, add-ons and payment lines naming an id no NFC-e has.
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] { AceitarNfce(*this, nfce, *nfceResposta, true); }, false);
    } catch (const std::exception& e) {
      RegistrarFalhaAceite(e);
    }
    return true;
  }
  // The refusal marks the sale under the id it was read with: a sale the same answer accepted (renumbered)
  // is not marked; the refusal stays on its NFC-e row, which still waits.
  const std::string mensagemNfce = core::PegarJsonTexto(*nfceResposta, "mensagem");
  if (!mensagemNfce.empty())
    RecusarNfce(nfce, venda, mensagemNfce, false);
  else if (!mensagemGeral.empty())
    RecusarNfce(nfce, venda, mensagemGeral, true);
  return true;
}

void TPdv::AceitarVendaComRecebimentos(long long venda, long long novo, const std::string& numero,
                                       const std::string& link, const Json& registro) {
  AceitarVenda(*this, venda, novo, numero, link);
  if (!registro.is_object()) return;
  // Fault mended (receipt stuck local): left on its local id, its own upload is refused as a duplicate on every run.
  // The receipts sent with the sale take the server's ids the answer lists.
  try {
    RenumerarRecebimentosDaResposta(*this, registro);
  } catch (const std::exception& e) {
    throw EReferenciasVenda(e.what());
  }
}

void TPdv::RegistrarFalhaAceite(const std::exception& e) {
  if (const auto* nfce = dynamic_cast<const EAceiteNfce*>(&e)) {
    Registrar(e.what(), nfce->tag);
    Registrar(e.what(), "AtualizaDadosVenda7");
    return;
  }
  Registrar(e.what(), dynamic_cast<const EReferenciasVenda*>(&e) ? "AtualizaDadosVenda2" : "AtualizaDadosVenda1");
  Registrar(e.what(), "AtualizaDadosVenda");
}

void TPdv::ReceberValesUsados() {
  std::set<std::string> vales;
  vales.swap(FValesUsados);
  if (!ReceberValePorId) return;
  for (const std::string& vale : vales) {
    try {
      ReceberValePorId(vale);
    } catch (const std::exception& e) {
      Registrar(e.what(), "GetValeCredito");
    }
  }
}

// A sale its NFC-e issue marked finished (note generated) whose finishing (date, cash lines, stock)
// has not committed yet is not sent: the start completes it first, and the server would otherwise
// get a finished sale without its cash lines.
#define kVendaCompleta "not (ven_status = 'Finalizada' and ven_data_venda is null and ven_nota_gerada = 'S')"
#define kVendaCompletaVen \
  "not (ven.ven_status = 'Finalizada' and ven.ven_data_venda is null and ven.ven_nota_gerada = 'S')"

std::string TPdv::Post(const std::string& AVendaIdpk, const std::string& AVendaIdpkAberta) {
  auto trava = Travar();
  std::string resultado;
  const std::string url = UrlApi("PDV/Venda") + PecaEmpresa();
  const long long empresa = Id(EmpresaIdpk());
  const bool porId = !Aparar(AVendaIdpk).empty();

  struct TListada {
    long long venda;
    std::string caixa;
  };
  std::vector<TListada> vendas;
  {
    // The open sale is read with the rows it is compared to: no sale can be opened in between.
    std::lock_guard publicacao(TravaVendaAberta());
    const TVendaAberta aberta = LerVendaAberta(AVendaIdpkAberta);
    if (GanchosVendaSinc().ExcluirVendasVazias) {
      try {
        GanchosVendaSinc().ExcluirVendasVazias(*ConexaoSinc(), *TransacaoSinc(),
                                               aberta.id.empty() ? aberta.informada : aberta.id);
      } catch (const std::exception& e) {
        Registrar(e.what(), "ExcluirVendasVazias");
      }
    }
    std::unique_ptr<db::Query> lista;
    if (porId) {
      const long long id = Id(AVendaIdpk);
      if (id != 0)
        lista = Abrir(*this,
                      "select ven_idpk, ven_caixa_idpk, ven_idempotente, ven_origem_id from venda where (sincronizacao = 1) and "
                      "(ven_empresa_idpk = :e) and (ven_idpk = :v) and " kVendaCompleta " order by ven_idpk desc",
                      {{"e", empresa}, {"v", id}});
    } else {
      lista = Abrir(*this,
                    "SELECT DISTINCT ven.ven_idpk, ven.ven_caixa_idpk, ven.ven_idempotente, ven.ven_origem_id FROM venda ven "
                    "LEFT JOIN "
                    "nfce nof ON nof.nof_origem_id = CAST(ven.ven_idpk AS VARCHAR(20)) WHERE (ven.erro_sincronizacao "
                    "IS NULL or ven.erro_sincronizacao = '') AND (nof.erro_sincronizacao IS NULL or "
                    "nof.erro_sincronizacao = '') AND ven.ven_empresa_idpk = :e AND (ven.sincronizacao = 1 OR "
                    "nof.sincronizacao = 1) AND " kVendaCompletaVen " ORDER BY ven.ven_idpk DESC",
                    {{"e", empresa}});
    }
    for (; lista && !lista->Eof(); lista->Next()) {
      const long long venda = lista->Fields(0).AsLargeInt();
      if (!porId && aberta.Contem(venda, lista->Fields(2).AsString())) continue;
      vendas.push_back({venda, lista->Fields(1).AsString()});
    }
  }
  FValesUsados.clear();
  bool parar = false;
  // Read committed: each document is read as the last commit left it, the acceptances included.
  db::Transaction leitura(*ConexaoSinc(), {db::Isolation::ReadCommitted, true});
  struct TFimLeitura {
    TPdv& pdv;
    db::Transaction& t;
    ~TFimLeitura() {
      pdv.FLeitura = nullptr;
      if (t.Active() && t.OwnedByCurrentThread()) t.Abandon();
    }
  } fimLeitura{*this, leitura};
  if (vendas.size() > 1) FLeitura = &leitura;
  for (const TListada& l : vendas) {
    bool seguir = true;
    try {
      seguir = EnviarVenda(l.venda, l.caixa, url, resultado, porId ? nullptr : &AVendaIdpkAberta);
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostPdv");
    }
    if (!seguir) {
      // A sale accepted without a usable id ends the run.
      parar = true;
      break;
    }
  }
  FLeitura = nullptr;
  if (leitura.Active()) leitura.Commit();
  ReceberValesUsados();
  if (parar) return resultado;

  // The NFC-e the server already holds that changed since (a cancellation, for instance).
  auto notas = Abrir(*this,
                     "select * from nfce where (sincronizacao = 1) and (nof_idpk > 0) and ((erro_sincronizacao = '') "
                     "or (erro_sincronizacao is null)) and (nof_empresa_idpk = :e) order by nof_idpk desc",
                     {{"e", empresa}});
  for (; !notas->Eof(); notas->Next()) {
    const long long id = notas->FieldByName("nof_idpk").AsLargeInt();
    Json doc = Json::object();
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] { doc["nfce"] = MontarJsonNfce(*notas); }, false);
    bool parar = false;
    // No answer, 0 or 401: the re-authentication runs and this NFC-e waits for the next run.
    const auto corpo = EnviarLinha(*this, [&](IApi& api) { return api.Post(url, doc); }, parar, false, TLeitura::Contem20);
    if (parar) break;
    if (!corpo) continue;
    const Json* resposta = core::BuscarJson(&*corpo, "registros[0].nfce");
    if (!resposta || !resposta->is_object()) continue;
    if (core::PegarJsonTexto(*resposta, "status") == "sucesso") {
      try {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query q(*ConexaoSinc(), TransacaoSinc());
          Exec(q, "update nfce set sincronizacao = 0, erro_sincronizacao = null where nof_idpk = :n", {{"n", id}});
        }, false);
      } catch (const std::exception& e) {
        Registrar(e.what(), "AtualizaDadosNfce1");
      }
      continue;
    }
    std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    const bool geral = mensagem.empty();
    if (geral) mensagem = core::PegarJsonTexto(*corpo, "mensagem");
    if (mensagem.empty()) continue;
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        db::Query q(*ConexaoSinc(), TransacaoSinc());
        // The whole message: this pass stores the refusal uncut.
        Exec(q, "update nfce set erro_sincronizacao = :erro where nof_idpk = :n", {{"erro", mensagem}, {"n", id}});
      }, false);
      core::DM().RegistrarErroSincronizacao(mensagem, geral ? "PostPdv/ErroSincronizacao6" : "PostPdv/ErroSincronizacao5");
    } catch (const std::exception& e) {
      Registrar(e.what(), geral ? "AtualizaDadosNfce3" : "AtualizaDadosNfce2");
    }
  }
  return resultado;
}

// ---- receipt NFC-e ----

std::string TPdv::PostNfceRecebimento(const std::string& NfceIdpk) {
  auto trava = Travar();
  std::string resultado;
  const std::string url = UrlApi("PDV/Venda") + PecaEmpresa();
  std::unique_ptr<db::Query> notas;
  if (!Aparar(NfceIdpk).empty()) {
    const long long id = Id(NfceIdpk);
    if (id == 0) return resultado;
    notas = Abrir(*this,
                  "select * from nfce where (sincronizacao = 1) and (recebimento = 'S') and (nof_idpk = :n) "
                  "order by nof_idpk desc",
                  {{"n", id}});
  } else {
    notas = Abrir(*this,
                  "select * from nfce where (sincronizacao = 1) and (recebimento = 'S') and ((erro_sincronizacao = '') "
                  "or (erro_sincronizacao is null)) and (nof_empresa_idpk = :e) order by nof_idpk desc",
                  {{"e", Id(EmpresaIdpk())}});
  }
  for (; !notas->Eof(); notas->Next()) {
    const long long id = notas->FieldByName("nof_idpk").AsLargeInt();
    const std::string chave = notas->FieldByName("nof_idempotente").AsString();
    Json doc = Json::object();
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      doc["nfce"] = MontarJsonNfce(*notas);
      for (const char* tipo : {"cartao", "banco_pix"}) {
        Json lista = Cobrancas("nfce", id, std::string(tipo) == "cartao" ? "cartao" : "pix");
        if (!lista.empty()) doc[tipo] = std::move(lista);
      }
    }, false);
    bool parar = false;
    const auto corpo = EnviarLinha(*this, [&](IApi& api) { return api.Post(url, doc); }, parar, false, TLeitura::Contem20);
    if (parar) break;
    if (!corpo) continue;
    const Json* resposta = core::BuscarJson(&*corpo, "registros[0].nfce");
    if (!resposta || !resposta->is_object()) continue;
    if (core::PegarJsonTexto(*resposta, "status") == "sucesso") {
      const long long novo = IdJson(*resposta, "nof_idpk");
      if (novo <= 0) {
        // Not written with the answer's 0 as its id: a second such NFC-e would collide on 0, and its items and
        // payment lines would be pointed to 0. It stays as it was; the server's copy comes by key.
        if (ReceberNfcePorChave && !Aparar(chave).empty()) ReceberNfcePorChave(chave);
        continue;
      }
      try {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          AceitarNfce(*this, id, *resposta, false);
          // Its receipts take the server's ids: left local, their own upload would send them a second time.
          RenumerarRecebimentosDaResposta(*this, *core::BuscarJson(&*corpo, "registros[0]"));
        }, false);
        resultado = std::to_string(novo);
      } catch (const std::exception& e) {
        Registrar(e.what(), "AtualizaDadosNfceRecebimento");
      }
      continue;
    }
    std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    if (mensagem.empty()) mensagem = core::PegarJsonTexto(*corpo, "mensagem");
    if (mensagem.empty()) continue;
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      db::Query q(*ConexaoSinc(), TransacaoSinc());
      Exec(q, "update nfce set erro_sincronizacao = :erro where nof_idpk = :n", {{"erro", Cortar8000(mensagem)}, {"n", id}});
    }, false);
  }
  return resultado;
}

}  // namespace kv::sync
