/*
 * Splits an amount into dated instalments, rebalances them after an edit and stores the agreed
 * plan of a payment line. The free functions work on lists in memory and touch no database; only
 * Salvar writes. It reads the customer back from the stored sale, goes through its refusals before
 * the first write, then updates the payment line and inserts the instalment rows in one write
 * transaction. It also sums the list it is given again, so a plan that no longer matches the
 * charge is stopped there.
 */
#include "sale/crediario.h"

#include <stdexcept>

#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/validacao.h"
#include "sale/arredondamento.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeCrediario = "frame.venda.parcelas.gerar";

// Raises when the text is not an integer. Inside Salvar's transaction that becomes a rollback and
// an error toast; in the two customer reads nothing catches it, so it reaches the caller.
db::Value Id(const QString& id) { return IdInteiro(id); }

}  // namespace

// 100.00 in 3 gives 33.33, 33.33 and 33.34. A count below 1 gives an empty list, which Salvar
// refuses.
std::vector<TParcela> GerarParcelas(double valor, int quantidade, const QDate& base) {
  std::vector<TParcela> r;
  if (quantidade < 1) return r;
  const double parte = Arredondar2(valor / quantidade);
  // The remainder can be negative: 200.00 in 3 rounds each part up to 66.67, which makes 200.01,
  // so the last one gets 66.67 - 0.01 = 66.66.
  const double resto = Arredondar2(valor - Arredondar2(parte * quantidade));
  for (int k = 1; k <= quantidade; ++k) {
    TParcela p;
    p.Parcela = k;
    p.Dias = 30 * k;
    p.Vencimento = base.addDays(p.Dias);
    p.Valor = k == quantidade ? Arredondar2(parte + resto) : parte;
    r.push_back(p);
  }
  return r;
}

double SomaParcelas(const std::vector<TParcela>& parcelas) {
  double s = 0;
  for (const auto& p : parcelas) s += p.Valor;
  // Rounded once at the end, so that the binary noise of adding doubles does not reach the
  // comparison or the toast.
  return Arredondar2(s);
}

bool RedistribuirParcelas(std::vector<TParcela>& parcelas, int k, double valor, double total) {
  if (k < 1 || k > static_cast<int>(parcelas.size()) || Arredondar2(valor) <= 0) return false;
  const int depois = static_cast<int>(parcelas.size()) - k;
  // The last instalment has no later one to take the difference, so the list may stop adding up to
  // `total`; Salvar's sum check then decides.
  if (depois == 0) {
    parcelas[k - 1].Valor = Arredondar2(valor);
    return true;
  }
  double antes = Arredondar2(valor);
  for (int i = 0; i < k - 1; ++i) antes += parcelas[i].Valor;
  const double saldo = Arredondar2(total - antes);
  const double minimo = Arredondar2(depois * 0.01);
  // The second test lets a balance of exactly the minimum through (0.03 for three later
  // instalments) even if the doubles differ by noise.
  if (saldo < minimo && !MesmoCentavo(saldo, minimo)) return false;
  parcelas[k - 1].Valor = Arredondar2(valor);
  const double parte = Arredondar2(saldo / depois);
  double dado = 0;
  // `k` is 1-based and `i` 0-based, so starting at `k` skips the edited instalment.
  for (int i = k; i < static_cast<int>(parcelas.size()); ++i) {
    const bool ultima = i == static_cast<int>(parcelas.size()) - 1;
    parcelas[i].Valor = ultima ? Arredondar2(saldo - dado) : parte;
    dado = Arredondar2(dado + parte);
  }
  return true;
}

QString TCrediario::TextoValorCobranca(double valor) {
  return QString::fromStdString(kv::core::FormatFloat("R$###,###,###,##0.00", Arredondar2(valor)));
}

TCrediario::Cliente TCrediario::ClienteVenda() {
  Cliente c;
  // Without an open sale the id is empty and could not be converted, so this return must come
  // before the query.
  if (venda_.VendaIdpk.isEmpty()) return c;
  auto q = ctx_.Ler(
      "select ven_cliente_idpk, ven_cliente_nome, ven_cliente_documento, cli_situacaocadastro from venda "
      "left outer join cliente on cli_idpk = ven_cliente_idpk where ven_idpk = :id",
      {{"id", Id(venda_.VendaIdpk)}});
  if (q->IsEmpty()) return c;
  // An id of 0 counts as no customer, the same as null.
  if (q->FieldByName("ven_cliente_idpk").IsNull() || q->FieldByName("ven_cliente_idpk").AsLargeInt() == 0) return c;
  c.Idpk = Texto(*q, "ven_cliente_idpk");
  c.Nome = Texto(*q, "ven_cliente_nome");
  c.Documento = QString::fromStdString(kv::core::FormatarCpfCnpj(q->FieldByName("ven_cliente_documento").AsString()));
  // The outer join gives a null status when the customer has no row in cliente; that reads as not
  // blocked.
  c.Bloqueado = !q->FieldByName("cli_situacaocadastro").IsNull() && q->FieldByName("cli_situacaocadastro").AsInteger() == 2;
  return c;
}

bool TCrediario::ValidarDadosClienteCobranca(QString& m) {
  m.clear();
  auto q = ctx_.Ler("select * from venda where ven_idpk = :id", {{"id", Id(venda_.VendaIdpk)}});
  if (q->IsEmpty()) return false;
  // Text made only of blanks counts as missing.
  const auto vazio = [&](const char* c) { return Texto(*q, c).trimmed().isEmpty(); };
  if (vazio("ven_cliente_nome")) m += QStringLiteral("Obrigatório informar o nome do cliente.\r\n");
  if (vazio("ven_cliente_documento"))
    m += QStringLiteral("Obrigatório informar o documento do cliente.\r\n");
  else if (!kv::core::ValidarCpfCnpj(q->FieldByName("ven_cliente_documento").AsString()))
    m += QStringLiteral("Documento do cliente inválido.\r\n");
  if (vazio("ven_cliente_cep")) m += QStringLiteral("Obrigatório informar o CEP do cliente.\r\n");
  if (vazio("ven_cliente_logradouro")) m += QStringLiteral("Obrigatório informar o logradouro do cliente.\r\n");
  if (vazio("ven_cliente_bairro")) m += QStringLiteral("Obrigatório informar o bairro do cliente.\r\n");
  if (vazio("ven_cliente_cidade")) m += QStringLiteral("Obrigatório informar a cidade do cliente.\r\n");
  if (vazio("ven_cliente_uf")) m += QStringLiteral("Obrigatório informar a UF do cliente.");
  return m.isEmpty();
}

bool TCrediario::Salvar(const QString& vfpIdpk, int classificacao, double valorCobranca,
                        const std::vector<TParcela>& parcelas, const QString& condicao) {
  // Store credit needs a registered customer, whatever name the sale carries: instalments of a name
  // only would become receivables of nobody, which no customer's list, limit or charge ever shows.
  // The customer's status is read as stored now: one blocked since being chosen gets no credit.
  const Cliente cliente = ClienteVenda();
  if (cliente.Idpk.isEmpty()) {
    ctx_.Aviso(QStringLiteral("É necessário informar o cliente para gerar o crediário!"), "aviso", 3);
    return false;
  }
  // Either source is enough to refuse: the status just read from the database or the one the sale
  // holds in memory.
  if (cliente.Bloqueado || venda_.ClienteSituacao == TSituacaoCliente::scBloqueado) {
    ctx_.Aviso(QStringLiteral("O cliente informado está com a situação cadastral bloqueada, não é possível fazer vendas "
                              "parceladas!"),
               "info", 5);
    return false;
  }
  if (classificacao == 15 || classificacao == 66) {
    QString falta;
    if (!ValidarDadosClienteCobranca(falta)) {
      // An empty text here means the sale's row was not found, so there is no list to show.
      if (falta.isEmpty()) return false;
      ctx_.Aviso(QStringLiteral("Falha na validação dos dados do cliente informado para geração do Boleto/Pix "
                                "Cobrança!\r\n\r\n") +
                     falta,
                 "aviso", 10);
      return false;
    }
  }
  if (parcelas.empty()) {
    ctx_.Aviso(QStringLiteral("É necessário gerar as parcelas para confirmar o crediário!"), "aviso", 3);
    return false;
  }
  const int n = static_cast<int>(parcelas.size());
  const double soma = SomaParcelas(parcelas);
  if (!MesmoCentavo(soma, valorCobranca)) {
    // The charge as the plan shows it ("R$" and the figure, no blank); the instalments' total with one.
    ctx_.Aviso(QStringLiteral("Total das parcelas não é igual ao valor da total da cobrança\r\n\r\nValor da cobrança: ") +
                   TCrediario::TextoValorCobranca(valorCobranca) +
                   QStringLiteral("\r\nTotal das parcelas: ") +
                   QString::fromStdString(kv::core::FormatarMoedaBR(soma)),
               "aviso", 3);
    return false;
  }
  try {
    // An error in any statement undoes them all and arrives at the catch below. The logging flag
    // stays off because that catch records the error itself.
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever(
          "update venda_forma_pagamento set vfp_fixar_parcelas = :fixar, vfp_condicao_pagamento = :condicao, "
          "vfp_forma_pagamento_parcelas = :parcelas where vfp_idpk = :id",
          {{"fixar", db::Value(1)}, {"condicao", db::Value(condicao)}, {"parcelas", db::Value(n)}, {"id", Id(vfpIdpk)}});
      for (const auto& p : parcelas) {
        // Asked again for each row, since the insert before it lowered the minimum: with -4 as the
        // lowest id, the rows get -5, -6 and so on.
        const qint64 id = ctx_.MinCode("vpp_idpk", "venda_forma_pagamento_parcela");
        ctx_.Escrever(
            "insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_vencimento, vpp_dias, vpp_parcela, vpp_valor, "
            "vpp_venda_forma_pagamento_idpk) values (:id, :vencimento, :dias, :parcela, :valor, :vfp)",
            {{"id", db::Value(static_cast<long long>(id))},
             {"vencimento", db::Value(p.Vencimento)},
             {"dias", db::Value(p.Dias)},
             {"parcela", db::Value(p.Parcela)},
             {"valor", db::Value(Arredondar2(p.Valor))},
             {"vfp", Id(vfpIdpk)}});
      }
    });
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível salvar as parcelas no banco de dados\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "SalvarParcelamento", kUnidadeCrediario);
    return false;
  }
  // Set only once the transaction call has returned without raising; a refusal or failure leaves
  // the flag as it was.
  venda_.ExisteCrediario = true;
  return true;
}

}  // namespace kv::sale
