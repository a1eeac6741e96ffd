/*
 * Checks a payment typed in by hand and writes it as a movement, together with the mark on the
 * sale's line. ValidarDadosCobrancaManual and InserirDadosCobranca do not call each other: the
 * caller validates first, because the writer repeats none of the checks. One branches on PainelPix
 * and the other on MovimentoPix, so those two must keep giving the same answer for a
 * classification. The lists and the default CNPJ are held in static locals shared by the whole
 * program.
 */
#include "payment/cobranca_manual.h"

#include "core/formas_pagamento.h"
#include "core/formatacao.h"
#include "payment/cobranca_registros.h"

namespace kv::payment {

namespace {

// Text of spaces only counts as empty, both in the checks and in the fallbacks of the writer.
bool Vazio(const QString& s) { return s.trimmed().isEmpty(); }

db::Value TextoOuNulo(const QString& s) { return Vazio(s) ? db::Value() : db::Value(s.trimmed()); }

QString Limpar(const QString& cnpj) { return QString::fromStdString(core::LimparCpfCnpj(cnpj.toStdString())); }

}  // namespace

// Returns the holder itself, so the same call serves to set the function and to reach it. Until it
// is set the std::function is empty and calling it throws std::bad_function_call, so test it
// first.
std::function<nlohmann::ordered_json()>& RedesCartao() {
  static std::function<nlohmann::ordered_json()> f;
  return f;
}

std::function<QString()>& CnpjCredenciadoraPixPadrao() {
  static std::function<QString()> f;
  return f;
}

// The entries are the texts themselves, not codes. The validation only asks that a brand is not
// blank and does not compare it with this list.
const QStringList& BandeirasCartao() {
  static const QStringList b = {
      "VISA", "MASTERCARD", "MAESTRO", "AMERICANEXPRESS", "SOROCRED", "DINERS", "ELO", "HIPERCARD", "AURA", "CABAL",
      "ALELO", "BANES", "CALCARD", "CREDZ", "DISCOVER", "GOODCARD", "GREENCARD", "HIPER", "JCB", "MAIS",
      "MAXVAN", "POLICAR", "REDECOMPRAS", "SODEXO", "VALECARD", "VEROCHEQUE", "VR", "TICKET", "OUTRO"};
  return b;
}

std::optional<TRecusaCobrancaManual> ValidarDadosCobrancaManual(int classificacao, const TDadosCobrancaManual& d) {
  using C = TCampoCobrancaManual;
  // This branch returns before the card checks, so the card fields may stay empty for a PIX line.
  // With everything blank, classification 7 is refused for DescricaoPix, while 17 is refused for
  // CodigoTransacaoPix.
  if (PainelPix(classificacao)) {
    // A PIX-service line (17) is recorded with the charge's own description: none is asked.
    if (classificacao != 17 && Vazio(d.DescricaoPix))
      return TRecusaCobrancaManual{QStringLiteral("É necessário preencher uma descrição para a cobrança!"), C::DescricaoPix};
    if (Vazio(d.CodigoTransacaoPix))
      return TRecusaCobrancaManual{QStringLiteral("É necessário preencher o código da transação (endToEndId)!"),
                                   C::CodigoTransacaoPix};
    // Required here although the writer has a default: for data that passed this check, the
    // default is reached only when Limpar leaves nothing of what was typed.
    if (Vazio(d.CnpjCredenciadoraPix))
      return TRecusaCobrancaManual{QStringLiteral("É necessário preencher o CNPJ da credenciadora da transação!"),
                                   C::CnpjCredenciadoraPix};
    return std::nullopt;
  }
  if (Vazio(d.Descricao))
    return TRecusaCobrancaManual{QStringLiteral("É necessário preencher uma descrição para a cobrança!"), C::Descricao};
  bool ok = false;
  // An empty text, "abc" or "2,5" leaves ok false; "0" and "-1" convert but fail the range test; "
  // 3 " is accepted as 3.
  const int parcelas = d.Parcelas.trimmed().toInt(&ok);
  if (!ok || parcelas <= 0)
    return TRecusaCobrancaManual{QStringLiteral("É necessário preencher as parcelas da cobrança!"), C::Parcelas};
  if (Vazio(d.Nsu)) return TRecusaCobrancaManual{QStringLiteral("É necessário preencher o NSU da transação!"), C::Nsu};
  if (Vazio(d.Rede)) return TRecusaCobrancaManual{QStringLiteral("É necessário preencher a rede da transação!"), C::Rede};
  if (Vazio(d.Bandeira))
    return TRecusaCobrancaManual{QStringLiteral("É necessário preencher a bandeira do cartão da transação!"), C::Bandeira};
  if (Vazio(d.CnpjCredenciadora))
    return TRecusaCobrancaManual{QStringLiteral("É necessário preencher o CNPJ da credenciadora da cobrança!"),
                                 C::CnpjCredenciadora};
  return std::nullopt;
}

TCobrancaGravada InserirDadosCobranca(sale::ContextoVenda& ctx, const TCobrancaManual& c, const TDadosCobrancaManual& d) {
  TCobrancaGravada r;
  const bool pix = MovimentoPix(c.Classificacao);
  const bool venda = c.Origem == QLatin1String("venda");
  r.Tipo = pix ? QStringLiteral("pix") : QStringLiteral("cartao");
  // The ids, the movement and the line's update share this transaction. An exception leaves
  // through it, so the caller gets a result only for a charge that was written.
  ctx.ExecInTransaction([&] {
    const QDateTime agora = ctx.Agora();
    // Both branches bind the id answered here as the movement's origin, not c.OrigemIdpk as it
    // came in.
    const QString origemId = VendaDaCobranca(ctx, c.Origem, c.OrigemIdpk, c.VendaFormaPgtoIdpk);
    // Declared outside the branches because the result and the line's update need the id of
    // whichever movement is written.
    qint64 id = 0;
    if (pix) {
      id = ctx.MinCode("fmp_idpk", "financeiro_movimento_pix");
      QString cnpj = Limpar(d.CnpjCredenciadoraPix);
      // The order is the typed CNPJ, then the default, then null through TextoOuNulo. The holder
      // is tested before its function is called, since it may be unset.
      if (Vazio(cnpj) && CnpjCredenciadoraPixPadrao()) cnpj = Limpar(CnpjCredenciadoraPixPadrao()());
      // The row is written as already settled, with no waiting state. :agora and :valor are bound
      // once and used twice, so the two dates are equal, and a charge of 80.00 has 80.00 both as
      // its value and as the amount received.
      ctx.Escrever(
          "insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_idempotente, fmp_financeiro_conta_idpk, fmp_origem, "
          "fmp_origem_id, fmp_forma_pagamento_idpk, fmp_status, fmp_pix_tipo, fmp_ziridov_tipo, fmp_taxa, fmp_descricao, "
          "fmp_transacao_id, fmp_data, fmp_pagamento_data, fmp_cnpj_credenciador, fmp_valor, fmp_cobranca_valor_recebido, "
          "fmp_pagamento_transacao_id, fmp_pagamento_endtoend_id) values (:id, :empresa, :idempotente, :conta, :origem, :origem_id, "
          ":forma, 'Liquidado', 'I', 'B', 0, :descricao, :transacao, :agora, :agora, :cnpj, :valor, :valor, '', "
          ":endtoend)",
          {{"id", db::Value(static_cast<long long>(id))},
           {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)},
           // Fault mended: without its idempotency key the server's upload refuses the movement ("Informe
           // fmp_idempotente.") and the recorded PIX would never go up (lost receipt).
           {"idempotente", db::Value(sale::NovoGuid())},
           {"conta", sale::IdOuNulo(c.FinanceiroContaIdpk)},
           {"origem", db::Value(venda ? 1 : 5)},
           {"origem_id", db::Value(origemId)},
           {"forma", sale::IdOuNulo(c.FormaPgtoIdpk)},
           {"descricao", db::Value(c.Classificacao == 17 || d.DescricaoPix.trimmed().isEmpty() ? c.DescricaoCobranca
                                                                                      : d.DescricaoPix.trimmed())},
           {"transacao", TextoOuNulo(c.IdCobrancaPosMaquininha)},
           {"agora", db::Value(agora)},
           {"cnpj", TextoOuNulo(cnpj)},
           {"valor", db::Value(c.Valor)},
           {"endtoend", db::Value(d.CodigoTransacaoPix.trimmed())}});
    } else {
      id = ctx.MinCode("fmc_idpk", "financeiro_movimento_cartao");
      QString contaNome, contaTipo;
      // The account's name and type are copied into the movement. An account that is not found
      // leaves both texts empty and does not stop the recording.
      auto conta = ctx.Ler("select fco_descricao, fco_tipo from financeiro_conta where fco_idpk = :id",
                                {{"id", sale::IdOuNulo(c.FinanceiroContaIdpk)}});
      if (!conta->IsEmpty()) {
        contaNome = sale::Texto(*conta, "fco_descricao");
        contaTipo = sale::Texto(*conta, "fco_tipo");
      }
      // The same table as TipoCartaoClassificacao, so a change to one belongs in both: debit,
      // classification 4, is stored as 1, and a classification not listed as 0.
      int tipo = 0;
      if (c.Classificacao == 3) tipo = 2;
      else if (c.Classificacao == 4) tipo = 1;
      else if (c.Classificacao == 10) tipo = 3;
      QString cnpj = Limpar(d.CnpjCredenciadora);
      // With no CNPJ left, the acquirer is looked up by the network's name in lower case; with no
      // network either, the column goes null.
      if (Vazio(cnpj) && !Vazio(d.Rede))
        cnpj = QString::fromStdString(core::BuscarCnpjCredenciadora(d.Rede.trimmed().toLower().toStdString()));
      // One row holds the whole charge whatever the instalments: 300.00 in 3 gives a single
      // movement with 3 in fmc_qtde_parcelas and 300.00 as value, received and net amount, since
      // both rates are 0. The card machine's id is bound only when its charge document opened the
      // overlay; otherwise it is null.
      ctx.Escrever(
          "insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_idempotente, fmc_financeiro_conta_idpk, fmc_conta_nome, "
          "fmc_conta_tipo, fmc_financeiro_banco_pos_idpk, fmc_origem, fmc_origem_id, fmc_forma_pagamento_idpk, fmc_status, "
          "fmc_tipo, fmc_taxa, fmc_antecipacao_taxa, fmc_descricao, fmc_identificador, fmc_data, fmc_transacao_data, "
          "fmc_qtde_parcelas, fmc_valor, fmc_transacao_valor_recebido, fmc_transacao_valor_liquido, fmc_transacao_nsu, "
          "fmc_transacao_rede, fmc_transacao_bandeira, fmc_transacao_codigo, fmc_transacao_cnpj_credenciador) values "
          "(:id, :empresa, :idempotente, :conta, :conta_nome, :conta_tipo, :pos, :origem, :origem_id, :forma, 'Recebido', :tipo, 0, 0, "
          ":descricao, :identificador, :agora, :agora, :parcelas, :valor, :valor, :valor, :nsu, :rede, :bandeira, '', "
          ":cnpj)",
          {{"id", db::Value(static_cast<long long>(id))},
           {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaIdpk)},
           // Fault mended: without its idempotency key the server's upload refuses the movement and the
           // recorded card payment would never go up (lost receipt).
           {"idempotente", db::Value(sale::NovoGuid())},
           {"conta", sale::IdOuNulo(c.FinanceiroContaIdpk)},
           {"conta_nome", db::Value(contaNome)},
           {"conta_tipo", db::Value(contaTipo)},
           {"pos", Vazio(c.IdCobrancaPosMaquininha) ? db::Value() : sale::IdOuNulo(c.BancoPosIdpk)},
           {"origem", db::Value(venda ? 1 : 5)},
           {"origem_id", db::Value(origemId)},
           {"forma", sale::IdOuNulo(c.FormaPgtoIdpk)},
           {"tipo", db::Value(tipo)},
           {"descricao", db::Value(d.Descricao.trimmed())},
           {"identificador", TextoOuNulo(c.IdCobrancaPosMaquininha)},
           {"agora", db::Value(agora)},
           {"parcelas", db::Value(d.Parcelas.trimmed().toInt())},
           {"valor", db::Value(c.Valor)},
           {"nsu", db::Value(d.Nsu.trimmed())},
           {"rede", db::Value(d.Rede)},
           {"bandeira", db::Value(d.Bandeira)},
           {"cnpj", TextoOuNulo(cnpj)}});
    }
    r.Idpk = QString::number(id);
    // The id goes into the column of its kind, PIX or card. Status 2 is the mark that the
    // settlement at start tests, so a line updated here is not asked for again. The line's account
    // is replaced by the charge's, even when that is blank.
    if (venda)
      ctx.Escrever(pix ? "update venda_forma_pagamento set vfp_antecipado_pix_idpk = :mov, vfp_antecipado_status = 2, "
                         "vfp_tipo = 2, vfp_financeiro_conta_idpk = :conta where vfp_idpk = :id"
                       : "update venda_forma_pagamento set vfp_antecipado_cartao_idpk = :mov, vfp_antecipado_status = 2, "
                         "vfp_tipo = 2, vfp_financeiro_conta_idpk = :conta where vfp_idpk = :id",
                   {{"mov", db::Value(static_cast<long long>(id))},
                    {"conta", sale::IdOuNulo(c.FinanceiroContaIdpk)},
                    {"id", sale::IdOuNulo(c.VendaFormaPgtoIdpk)}});
  });
  return r;
}

}  // namespace kv::payment
