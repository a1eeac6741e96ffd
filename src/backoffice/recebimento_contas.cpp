#include "backoffice/recebimento_contas.h"

#include "core/validacao.h"

#include <algorithm>
#include <map>

#include "core/arredondamento.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/valor_monetario.h"

namespace kv::backoffice {

namespace {

using sale::IdOuNulo;
using sale::Texto;
using sale::TextoOuNulo;

const std::string kSqlSelecionadas =
    std::string("select fmo_idpk, fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_status, fmo_data_vencimento, "
                "fmo_valor, fmo_quitada_valor_bruto, fmo_quitada_valor_liquido, fmo_multa, fmo_juros_mes, "
                "fmo_carencia_dias, fmo_excluido, ") +
    sale::kSqlQuitacoesConta +
    " from financeiro_movimento where selecionado = 1 and fmo_empresa_idpk = :empresa";
// The amount is spread smallest first.
const std::string kSqlSelecionadasPorValor = kSqlSelecionadas + " order by fmo_valor asc, fmo_idpk";

constexpr const char* kSqlLancamento =
    "insert into financeiro_movimento_lancamento (sincronizacao, fml_idpk, fml_financeiro_movimento_idpk, "
    "fml_empresa_idpk, fml_idempotente, fml_data, fml_descricao, fml_financeiro_conta_idpk, fml_forma_pagamento_idpk, "
    "fml_tipo, fml_valor, fml_financeiro_lancar, fml_estorno_aceita) values (:sincronizacao, :fml_idpk, "
    ":fml_financeiro_movimento_idpk, :fml_empresa_idpk, :fml_idempotente, :fml_data, :fml_descricao, "
    ":fml_financeiro_conta_idpk, :fml_forma_pagamento_idpk, :fml_tipo, :fml_valor, :fml_financeiro_lancar, "
    ":fml_estorno_aceita)";

QString Assinatura(db::Query& q) {
  return Texto(q, "fmo_status") + '|' + Texto(q, "fmo_excluido") + '|' + Texto(q, "fmo_cliente_idpk") + '|' +
         QString::number(core::ParaCentavos(q.FieldByName("fmo_valor").AsFloat())) + '|' +
         QString::number(core::ParaCentavos(q.FieldByName("fmo_quitada_valor_bruto").AsFloat())) + '|' +
         QString::number(core::ParaCentavos(q.FieldByName("fmo_quitada_valor_liquido").AsFloat())) + '|' +
         q.FieldByName("fmo_data_vencimento").AsDate().toString(Qt::ISODate) + '|' +
         QString::number(q.FieldByName("fmo_multa").AsFloat(), 'g', 15) + '|' +
         QString::number(q.FieldByName("fmo_juros_mes").AsFloat(), 'g', 15) + '|' +
         QString::number(q.FieldByName("fmo_carencia_dias").AsInteger());
}

void Preencher(sale::TContaReceber& c, db::Query& q) {
  c.MovimentoIdpk = Texto(q, "fmo_idpk");
  c.ClienteIdpk = Texto(q, "fmo_cliente_idpk");
  c.ClienteNome = Texto(q, "fmo_sacado_nome");
  c.Descricao = Texto(q, "fmo_descricao");
  c.Status = Texto(q, "fmo_status");
  c.DataVencimento = QDateTime(q.FieldByName("fmo_data_vencimento").AsDate(), QTime(0, 0));
  c.ValorOriginal = q.FieldByName("fmo_valor").AsFloat();
  c.DefinirQuitado(q.FieldByName("fmo_quitada_valor_bruto").AsFloat(), q.FieldByName("fmo_quitada_valor_liquido").AsFloat());
  c.DefinirQuitacoes(Texto(q, "quitacoes"));
  c.PercentualMulta = q.FieldByName("fmo_multa").AsFloat();
  c.PercentualJurosMes = q.FieldByName("fmo_juros_mes").AsFloat();
  c.CarenciaDias = q.FieldByName("fmo_carencia_dias").AsInteger();
}

bool EhCartao(int c) { return c == 3 || c == 4 || c == 10; }

}  // namespace

bool FormaCobraIntegrada(int classificacao, bool integrada) {
  return classificacao == 17 || (integrada && (EhCartao(classificacao) || classificacao == 7));
}

// Fault mended (wrong posting): a receivable the list may not receive (Prevista, Quitada, Cancelada) is refused.
bool StatusPermiteRecebimento(const QString& status) {
  return status == QStringLiteral("Aberta") || status == QStringLiteral("Perdida");
}

QString EntradaContaRecebida(const QString& idpk, double valor) {
  QString v = QString::number(core::ArredondarABNT(valor, 2), 'g', 15);
  v.replace('.', ',');
  return idpk + ';' + v;
}

void TRecebimentoContas::ListarContasSelecionadas() {
  ClienteIdpk.clear();
  ContasReceberMesmoCliente = true;
  auto q = ctx_.Ler(kSqlSelecionadas.c_str(), {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  std::vector<std::unique_ptr<sale::TContaReceber>> novas;
  assinaturas_.clear();
  ContaReceberIdpk = q->RecordCount() == 1 ? Texto(*q, "fmo_idpk") : QString();
  for (q->First(); !q->Eof(); q->Next()) {
    const QString id = Texto(*q, "fmo_idpk");
    std::unique_ptr<sale::TContaReceber> c;
    auto it = std::find_if(contas_.begin(), contas_.end(), [&](const auto& p) { return p && p->MovimentoIdpk == id; });
    if (it != contas_.end())
      c = std::move(*it);
    else
      c = std::make_unique<sale::TContaReceber>(*ctx_.Relogio);
    Preencher(*c, *q);
    assinaturas_.emplace_back(id, Assinatura(*q));
    const QString cliente = Texto(*q, "fmo_cliente_idpk");
    // A row without a customer does not clear the one seen: cleared, the next customer's row counted
    // as the same customer's, and a part payment was spread over two customers' receivables.
    if (!ClienteIdpk.isEmpty() && !cliente.isEmpty() && cliente != ClienteIdpk)
      ContasReceberMesmoCliente = false;
    else if (!cliente.isEmpty())
      ClienteIdpk = cliente;
    novas.push_back(std::move(c));
  }
  contas_ = std::move(novas);
}

sale::TContaReceber* TRecebimentoContas::BuscarContaReceber(const QString& movimentoIdpk) {
  for (auto& c : contas_)
    if (c->MovimentoIdpk == movimentoIdpk) return c.get();
  return nullptr;
}

TRecebimentoContas::TTotais TRecebimentoContas::Totalizar() {
  TTotais t;
  for (auto& c : contas_) {
    t.Original += c->ValorOriginal;
    t.JurosMulta += c->ValorJurosMulta();
    t.Quitado += c->ValorQuitado;
    // Each to the cent it is settled at: unrounded, the total could round below their sum and leave the last one "Aberta".
    t.Atualizado += core::DeCentavos(core::ParaCentavos(c->ValorAtualizado()));
  }
  return t;
}

double TRecebimentoContas::TotalValorAtualizado() { return core::ArredondarABNT(Totalizar().Atualizado, 2); }

std::vector<TFormaRecebimento> TRecebimentoContas::CarregarFormasPagamento(bool cartaoBloqueado, bool pixBloqueado) {
  std::vector<TFormaRecebimento> r;
  auto q = ctx_.Ler(
      "select fop_idpk, fop_descricao, fop_classificacao, fop_cobranca_integrada, fop_financeiro_conta_idpk from "
      "forma_pagamento where (fop_empresa_idpk = :empresa) and (fop_status = 1) order by fop_idpk",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    const int c = q->FieldByName("fop_classificacao").AsInteger();
    if (c == 5 || c == 6 || c == 15 || c == 66 || c == 77) continue;
    // A credit voucher is spent by a sale's payment screen, which takes it off the voucher; here nothing
    // would, and the same voucher could pay again.
    if (c == 88) continue;
    if (cartaoBloqueado && EhCartao(c)) continue;
    if (pixBloqueado && c == 17) continue;
    TFormaRecebimento f;
    f.Idpk = Texto(*q, "fop_idpk");
    f.Descricao = Texto(*q, "fop_descricao");
    f.Classificacao = c;
    f.Integrada = Texto(*q, "fop_cobranca_integrada") == QStringLiteral("S");
    f.ContaPadraoIdpk = Texto(*q, "fop_financeiro_conta_idpk");
    if (f.ContaPadraoIdpk == QStringLiteral("0")) f.ContaPadraoIdpk.clear();
    r.push_back(f);
  }
  return r;
}

std::vector<TContaFinanceiraItem> TRecebimentoContas::CarregarContas() {
  std::vector<TContaFinanceiraItem> r;
  auto q = ctx_.Ler(
      "select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and "
      "(fco_tipo <> 'P') order by fco_descricao",
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) r.push_back({Texto(*q, "fco_idpk"), Texto(*q, "fco_descricao")});
  return r;
}

QString TRecebimentoContas::ContaDaForma(const TFormaRecebimento& f, const QString& contaZiridov, bool tefAtivo,
                                         bool posAtivo, const QString& contaPos) const {
  if (f.Classificacao == 17) return contaZiridov == QStringLiteral("0") ? QString() : contaZiridov;
  if (f.Integrada && (EhCartao(f.Classificacao) || f.Classificacao == 7) && !tefAtivo && posAtivo &&
      !contaPos.isEmpty() && contaPos != QStringLiteral("0"))
    return contaPos;
  return f.ContaPadraoIdpk;
}

void TRecebimentoContas::Desmarcar(const QString& movimentoIdpk) {
  ctx_.ExecInTransaction([&] {
    ctx_.Escrever("update financeiro_movimento set selecionado = 0 where fmo_idpk = :id and fmo_empresa_idpk = :empresa",
                  {{"id", sale::IdInteiro(movimentoIdpk)}, {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  });
  contas_.erase(std::remove_if(contas_.begin(), contas_.end(),
                               [&](const auto& c) { return c->MovimentoIdpk == movimentoIdpk; }),
                contas_.end());
}

double TRecebimentoContas::ValorInformado(const TDadosRecebimento& d) {
  if (d.CobrancaRecebida) return core::ArredondarABNT(d.ValorCobrado, 2);
  return ValorDoTexto(d.ValorTexto);
}

double TRecebimentoContas::ValorDoTexto(const QString& texto) {
  const std::string t = texto.trimmed().toStdString();
  // What the field keeps on leaving is what is received: "1,234" left in it would otherwise be read as
  // no amount at all.
  if (core::ValidarNumeroDecimal(t)) return core::ArredondarABNT(core::StrToFloatDefBR(t), 2);
  const auto v = core::LerValorMonetario(t);
  return v.Valido ? v.Valor : 0;
}

QString TRecebimentoContas::Validar(const TDadosRecebimento& d) {
  if (contas_.empty()) return QStringLiteral("Nenhuma conta a receber selecionada!");
  for (auto& c : contas_)
    if (!StatusPermiteRecebimento(c->Status))
      return QStringLiteral("Não é possível receber a conta \"%1\": ela está %2.")
          .arg(c->Descricao, c->Status == QStringLiteral("Cancelada") ? QStringLiteral("CANCELADA") : c->Status.toUpper());
  const long long valor = core::ParaCentavos(ValorInformado(d));
  if (valor > core::ParaCentavos(TotalValorAtualizado()))
    return QStringLiteral("Não é permitido informar o valor a receber maior que o total a receber!");
  if (d.FinanceiroContaIdpk.trimmed().isEmpty()) return QStringLiteral("Obrigatório informar uma conta!");
  if (d.FormaPagamentoIdpk.trimmed().isEmpty()) return QStringLiteral("Obrigatório informar uma forma de pagamento!");
  if (valor <= 0) return QStringLiteral("Obrigatório informar um valor a receber!");
  if (d.CobrancaVisivel && !d.CobrancaRecebida)
    return QStringLiteral("Não é possível finalizar sem ter RECEBIDO a transação!");
  return {};
}

void TRecebimentoContas::InserirCobrancaNaoIntegrada(const char* tipo, const TDadosRecebimento& d,
                                                     const QString& contaReceberIdpk, double valor) {
  const QDateTime agora = ctx_.Agora();
  const QString carimbo = agora.toString(QStringLiteral("yyyyMMddHHmmss"));
  const db::Value empresa = IdOuNulo(ctx_.Sessao.EmpresaIdpk.isEmpty() ? ctx_.Sessao.EmpresaAbertaIdpk
                                                                         : ctx_.Sessao.EmpresaIdpk);
  if (QString::fromLatin1(tipo) == QStringLiteral("pix")) {
    const qint64 id = ctx_.MinCode("fmp_idpk", "financeiro_movimento_pix");
    ctx_.Escrever(
        "insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_idempotente, fmp_financeiro_conta_idpk, "
        "fmp_origem, fmp_origem_id, fmp_forma_pagamento_idpk, fmp_status, fmp_pix_tipo, fmp_ziridov_tipo, fmp_taxa, "
        "fmp_descricao, fmp_transacao_id, fmp_data, fmp_pagamento_data, fmp_valor, fmp_pagamento_transacao_id, "
        "fmp_pagamento_endtoend_id, fmp_cobranca_valor_recebido) values (:id, :empresa, :guid, :conta, 5, :origem, "
        ":forma, 'Liquidado', 'I', 'B', 0, :descricao, '', :agora, :agora, :valor, '', '', :valor)",
        {{"id", db::Value(static_cast<long long>(id))},
         {"empresa", empresa},
         {"guid", db::Value(sale::NovoGuid())},
         {"conta", IdOuNulo(d.FinanceiroContaIdpk)},
         {"origem", db::Value(contaReceberIdpk)},
         {"forma", IdOuNulo(d.FormaPagamentoIdpk)},
         {"descricao", db::Value(QStringLiteral("COBRANÇA PIX - ") + carimbo)},
         {"agora", db::Value(agora)},
         {"valor", db::Value(valor)}});
    return;
  }
  auto conta = ctx_.Escrever("select fco_descricao, fco_tipo from financeiro_conta where fco_idpk = :id",
                             {{"id", IdOuNulo(d.FinanceiroContaIdpk)}});
  const int fmcTipo = d.Classificacao == 3 ? 2 : d.Classificacao == 4 ? 1 : 3;
  const qint64 id = ctx_.MinCode("fmc_idpk", "financeiro_movimento_cartao");
  // fmc_origem_id names this row's own receivable, not the screen's single one: with several receivables
  // listed that is empty, and the card charge could not be traced back to what it paid. The POS id is an
  // integer column: an empty text there is null (no terminal), not text the engine would have to reject.
  ctx_.Escrever(
      "insert into financeiro_movimento_cartao (fmc_idpk, fmc_empresa_idpk, fmc_idempotente, fmc_financeiro_conta_idpk, "
      "fmc_financeiro_banco_pos_idpk, fmc_origem, fmc_origem_id, fmc_forma_pagamento_idpk, fmc_status, fmc_conta_nome, "
      "fmc_conta_tipo, fmc_tipo, fmc_taxa, fmc_antecipacao_taxa, fmc_descricao, fmc_identificador, fmc_data, "
      "fmc_qtde_parcelas, fmc_valor, fmc_transacao_nsu, fmc_transacao_rede, fmc_transacao_bandeira, "
      "fmc_transacao_cnpj_credenciador, fmc_transacao_codigo, fmc_transacao_valor_recebido, fmc_transacao_valor_liquido) "
      "values (:id, :empresa, :guid, :conta, null, 5, :origem, :forma, 'Recebido', :nome, :tipoconta, :tipo, 0, 0, "
      ":descricao, '', :agora, 0, :valor, '', '', '', '', '', :valor, :valor)",
      {{"id", db::Value(static_cast<long long>(id))},
       {"empresa", empresa},
       {"guid", db::Value(sale::NovoGuid())},
       {"conta", IdOuNulo(d.FinanceiroContaIdpk)},
       {"origem", db::Value(contaReceberIdpk)},
       {"forma", IdOuNulo(d.FormaPagamentoIdpk)},
       {"nome", conta->IsEmpty() ? db::Value() : TextoOuNulo(Texto(*conta, "fco_descricao"))},
       {"tipoconta", conta->IsEmpty() ? db::Value() : TextoOuNulo(Texto(*conta, "fco_tipo"))},
       {"tipo", db::Value(fmcTipo)},
       {"descricao", db::Value(QStringLiteral("COBRANÇA CARTÃO - ") + carimbo)},
       {"agora", db::Value(agora)},
       {"valor", db::Value(valor)}});
}

QStringList TRecebimentoContas::Receber(const TDadosRecebimento& d) {
  const QString erro = Validar(d);
  if (!erro.isEmpty()) throw ERecebimentoConta(erro.toStdString());
  const bool controlaCaixa = ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S");
  if (controlaCaixa && (!caixa_ || !caixa_->ExisteCaixaAberto()))
    throw ERecebimentoConta(
        "Nenhum caixa aberto, é necessário abrir um caixa para fazer recebimento de conta!");

  QStringList recebidas;
  const bool lancarDois = ((EhCartao(d.Classificacao) || d.Classificacao == 7) && !d.Integrada) ||
                          (d.CobrancaVisivel && d.CobrancaRecebida);
  ctx_.ExecInTransaction([&] {
    recebidas.clear();
    // The marked rows as they are now, in the order the amount is spread: the open company's only. Taking
    // every company's marks would either stop every receipt here while another company has a row marked
    // (it is not among the listed ones), or post this payment to that company's receivable and rewrite its
    // status and settled amounts ("Perdida" reopened, a paid date cleared) and drop its mark.
    auto q = ctx_.Escrever(kSqlSelecionadasPorValor.c_str(), {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    std::map<QString, QString> listadas(assinaturas_.begin(), assinaturas_.end());
    if (static_cast<size_t>(q->RecordCount()) != listadas.size()) throw EContasAlteradas();
    std::vector<QString> ordem;
    for (q->First(); !q->Eof(); q->Next()) {
      const QString id = Texto(*q, "fmo_idpk");
      auto it = listadas.find(id);
      if (it == listadas.end() || it->second != Assinatura(*q) || !BuscarContaReceber(id)) throw EContasAlteradas();
      ordem.push_back(id);
    }
    const std::vector<TContaLancada> lancadas = LancarMovimentoFinanceiro(d, ordem, lancarDois, controlaCaixa, recebidas);
    AtualizarCabecalhoContasReceber(lancadas);
  });
  if (EtapaRecebimento) EtapaRecebimento("gravado");
  return recebidas;
}

std::vector<TRecebimentoContas::TContaLancada> TRecebimentoContas::LancarMovimentoFinanceiro(
    const TDadosRecebimento& d, const std::vector<QString>& ordem, bool lancarDois, bool controlaCaixa,
    QStringList& recebidas) {
  std::vector<TContaLancada> lancadas;
  const bool agrupado = ordem.size() >= 2;
  long long resta = core::ParaCentavos(ValorInformado(d));
  for (const QString& id : ordem) {
    sale::TContaReceber& c = *BuscarContaReceber(id);
    TContaLancada l;
    l.Idpk = id;
    // Owed to the cent: whole cents received never reach an unrounded value, which stayed "Aberta" for a fraction of a cent.
    l.Atualizado = core::ParaCentavos(c.ValorAtualizado());
    l.Aplicado = resta <= 0 ? 0 : std::min(l.Atualizado, resta);
    resta -= l.Aplicado;
    // All paid so far: the gross, or the net where an earlier receipt kept the fine and interest apart.
    l.PagoAntes = core::ParaCentavos(c.ValorQuitado + c.JurosMultaPagos);
    lancadas.push_back(l);
    const long long aplicado = l.Aplicado;
    if (aplicado <= 0) continue;
    const qint64 fml = ctx_.MinCode("fml_idpk", "financeiro_movimento_lancamento");
    ctx_.Escrever(kSqlLancamento,
                  {{"sincronizacao", db::Value(1)},
                   {"fml_idpk", db::Value(static_cast<long long>(fml))},
                   {"fml_financeiro_movimento_idpk", sale::IdInteiro(id)},
                   {"fml_empresa_idpk", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
                   {"fml_idempotente", db::Value(sale::NovoGuid())},
                   {"fml_data", db::Value(d.DataQuitacao.isValid() ? d.DataQuitacao : ctx_.Agora().date())},
                   {"fml_descricao", TextoOuNulo(d.Descricao.left(150))},
                   {"fml_financeiro_conta_idpk", IdOuNulo(d.FinanceiroContaIdpk)},
                   {"fml_forma_pagamento_idpk", IdOuNulo(d.FormaPagamentoIdpk)},
                   {"fml_tipo", db::Value(QStringLiteral("Quitação"))},
                   {"fml_valor", db::Value(-core::DeCentavos(aplicado))},
                   {"fml_financeiro_lancar", db::Value(lancarDois ? 2 : 1)},
                   {"fml_estorno_aceita", db::Value(1)}});
    const auto cobranca = [&](const char* tipo, const char* texto, const char* tag) {
      try {
        InserirCobrancaNaoIntegrada(tipo, d, id, core::DeCentavos(aplicado));
      } catch (const std::exception& e) {
        ctx_.Aviso(QString::fromUtf8(texto) + QStringLiteral("\r\n") + QString::fromStdString(core::MensagemOperador(e)),
                   "erro", 3);
        ctx_.Registrar(e, tag, "frame.conta.receber.recebimento");
        throw;
      }
    };
    if (!d.Integrada && d.Classificacao == 7)
      cobranca("pix", "Não foi possivel salvar a transação do PIX!", "RecebimentoPixNaoIntegrado");
    else if (!d.Integrada && EhCartao(d.Classificacao))
      cobranca("cartao", "Não foi possivel salvar a transação do cartão!", "RecebimentoCartaoNaoIntegrado");
    if (EtapaRecebimento) EtapaRecebimento("lancamento");
    // Posted in the receipt's own transaction: posted apart, a failed posting left the money received
    // but not in the register.
    if (controlaCaixa) caixa_->PostarFinanceiroRecebimentoConta(id, QString::number(fml), agrupado);
    if (controlaCaixa && EtapaRecebimento) EtapaRecebimento("caixa");
    recebidas << EntradaContaRecebida(id, core::DeCentavos(aplicado));
  }
  return lancadas;
}

void TRecebimentoContas::AtualizarCabecalhoContasReceber(const std::vector<TContaLancada>& lancadas) {
  // The whole amount received is what is settled, fine and interest included, in the gross as in the net:
  // the server records it so, and a receipt that kept only the principal showed a balance that changed
  // at the next synchronisation. Summed from the amounts stored plus this payment rather than from the
  // entries here: payments made elsewhere have no entry on this counter and would be wiped.
  // Every marked row, also one the amount did not reach: it is written back from its own settled amounts
  // (a lost one among them opens again, "Aberta").
  for (const TContaLancada& l : lancadas) {
    const bool quitada = l.Aplicado >= l.Atualizado;
    const double quitado = core::DeCentavos(l.PagoAntes + l.Aplicado);
    ctx_.Escrever(
        "update financeiro_movimento set fmo_status = :status, fmo_quitada_data = :data, "
        "fmo_quitada_valor_liquido = :quitado, fmo_quitada_valor_bruto = :quitado, selecionado = 0 "
        "where fmo_idpk = :id",
        {{"status", db::Value(quitada ? QStringLiteral("Quitada") : QStringLiteral("Aberta"))},
         {"data", quitada ? db::Value(ctx_.Agora()) : db::Value()},
         {"quitado", db::Value(quitado)},
         {"id", sale::IdInteiro(l.Idpk)}});
    if (EtapaRecebimento) EtapaRecebimento("status");
  }
}

}  // namespace kv::backoffice
