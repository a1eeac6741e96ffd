#include "sale/pendencias_inicio.h"

#include <QStringList>

#include "core/formatacao.h"
#include "core/formato_br.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadePendenciasInicio = "pendencias.inicio";

// The NFC-e issue marks the sale 'Finalizada' with its note before the send; finishing gives it its
// date. Authorised and dated is whole; authorised and undated was stopped in between.
constexpr const char* kSqlIncompletas =
    "select ven_idpk, ven_numero from venda where ven_empresa_idpk = :empresa and ven_status = 'Finalizada' "
    "and ven_nota_gerada = 'S' and ven_data_venda is null and exists (select 1 from nfce where nof_origem = 1 "
    "and nof_status = 3 and (nof_origem_id = cast(ven_idpk as varchar(32)) or (ven_idempotente is not null "
    "and origem_idempotente = ven_idempotente))) order by ven_idpk";

// An open sale with an active line marked paid by a recorded card or PIX movement, or an active line
// spending a credit voucher (the customer's credit is held by the line until the sale is finished:
// left to wait as an order nobody sees, it kept the voucher spent without a sale).
constexpr const char* kSqlCobrancaPaga =
    "select ven_idpk, ven_numero from venda where ven_idpk = :id and ven_empresa_idpk = :empresa and "
    "ven_status = 'Pendente' and exists (select 1 from venda_forma_pagamento vfp left outer join "
    "financeiro_movimento_cartao on fmc_idpk = vfp_antecipado_cartao_idpk left outer join financeiro_movimento_pix on "
    "fmp_idpk = vfp_antecipado_pix_idpk where vfp_venda_idpk = ven_idpk and vfp.situacao = 'A' and "
    "((vfp_antecipado_status = 2 and (fmc_status in ('Recebido', 'Confirmado') or fmp_status = 'Liquidado')) or "
    "(vfp_classificacao = 88 and vfp_vale_credito_idpk is not null)))";

}  // namespace

std::vector<TVendaRetomar> VendasComCobrancaPaga(ContextoVenda& ctx, const std::vector<QString>& candidatas) {
  std::vector<TVendaRetomar> r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  for (const QString& c : candidatas) {
    bool ok = false;
    const qint64 id = c.trimmed().toLongLong(&ok);
    if (!ok || id == 0) continue;
    bool repetida = false;
    for (const auto& v : r) repetida = repetida || v.Idpk.toLongLong() == id;
    if (repetida) continue;
    auto q = ctx.Ler(kSqlCobrancaPaga, {{"id", db::Value(static_cast<long long>(id))},
                                        {"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
    if (q->IsEmpty()) continue;
    const QString numero = Texto(*q, "ven_numero").trimmed();
    r.push_back({Texto(*q, "ven_idpk"),
                 numero.isEmpty() ? Texto(*q, "ven_idpk")
                                  : QString::fromStdString(kv::core::FormatarNumeroVenda(numero.toStdString()))});
  }
  return r;
}

QString TextoVendasRetomadas(const std::vector<TVendaRetomar>& vendas) {
  if (vendas.empty()) return {};
  QString texto = QStringLiteral("A venda %1 já tem pagamento recebido (cartão, PIX ou vale-crédito) e não foi finalizada quando o "
                                 "programa parou: ela voltou ao caixa. Confira e finalize a venda.")
                      .arg(vendas.front().Numero);
  if (vendas.size() > 1) {
    QStringList outras;
    for (size_t i = 1; i < vendas.size(); ++i) outras << vendas[i].Numero;
    texto += QStringLiteral(" Também têm pagamento recebido e aguardam a finalização: %1 (em Pedidos em aberto).")
                 .arg(outras.join(QStringLiteral(", ")));
  }
  return texto;
}

std::vector<std::pair<QString, QString>> VendasNfceIncompletas(ContextoVenda& ctx) {
  std::vector<std::pair<QString, QString>> r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  auto q = ctx.Ler(kSqlIncompletas, {{"empresa", IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) r.emplace_back(Texto(*q, "ven_idpk"), Texto(*q, "ven_numero"));
  return r;
}

TPendenciasInicio ConcluirPendenciasInicio(ContextoVenda& ctx, TCaixa& caixa, const std::vector<QString>& candidatas) {
  TPendenciasInicio p;
  try {
    p.Retomar = VendasComCobrancaPaga(ctx, candidatas);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "VendasComCobrancaPaga", kUnidadePendenciasInicio);
  }
  std::vector<std::pair<QString, QString>> vendas;
  try {
    vendas = VendasNfceIncompletas(ctx);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "VendasNfceIncompletas", kUnidadePendenciasInicio);
  }
  if (!vendas.empty()) caixa.PreencheCaixaAberto();
  // The finishing's own toasts would say "could not finish" once per sale; the notice says it once.
  INotificador* notificador = ctx.Notificador;
  ctx.Notificador = &NotificadorNulo();
  for (const auto& [id, numero] : vendas) {
    TVenda venda(ctx, &caixa);
    venda.VendaIdpk = id;
    try {
      auto q = ctx.Ler("select ven_data_pedido from venda where ven_idpk = :id", {{"id", IdOuNulo(id)}});
      venda.EditandoPedido = !q->IsEmpty() && !q->FieldByName("ven_data_pedido").IsNull();
    } catch (const std::exception& e) {
      ctx.Registrar(e, "VendasNfceIncompletas", kUnidadePendenciasInicio);
    }
    const bool ok = venda.FinalizarVenda();
    const QString nome = numero.trimmed().isEmpty() ? id : QString::fromStdString(kv::core::FormatarNumeroVenda(numero.toStdString()));
    (ok ? p.Concluidas : p.Pendentes).push_back(nome);
  }
  ctx.Notificador = notificador;
  p.AvisoCaixa = AvisoFechamentoInterrompido(ctx, caixa, caixa.PegaIdpkCaixaAberto());
  return p;
}

std::optional<QString> AvisoFechamentoInterrompido(ContextoVenda& ctx, TCaixa& caixa, const QString& caixaIdpk) {
  try {
    const auto retirado = caixa.RetiradaFechamentoInterrompido(caixaIdpk);
    if (!retirado) return std::nullopt;
    auto q = ctx.Ler("select cai_numero from caixa where cai_idpk = :id", {{"id", db::Value(caixaIdpk)}});
    const QString numero =
        q->IsEmpty() ? QString() : QString::fromStdString(kv::core::FormatarNumeroCaixa(q->FieldByName("cai_numero").AsLargeInt()));
    return QStringLiteral("O fechamento do caixa %1 foi interrompido: a retirada de fechamento de %2 já está lançada, "
                          "mas o caixa continua aberto. Confira o saldo antes de fechar e não lance essa retirada de novo.")
        .arg(numero, QString::fromStdString(kv::core::FormatarMoedaBR(*retirado)));
  } catch (const std::exception& e) {
    ctx.Registrar(e, "FechamentoInterrompido", kUnidadePendenciasInicio);
    return std::nullopt;
  }
}

QString TextoPendenciasInicio(const TPendenciasInicio& p) {
  QStringList partes;
  if (!p.Concluidas.empty())
    partes << QStringLiteral("Vendas com NFC-e autorizada concluídas ao iniciar (lançamentos de caixa e estoque): %1.")
                  .arg(QStringList(p.Concluidas.begin(), p.Concluidas.end()).join(QStringLiteral(", ")));
  if (!p.Pendentes.empty())
    partes << QStringLiteral("Vendas com NFC-e autorizada ainda não concluídas: %1. Serão concluídas ao abrir o caixa ou ao iniciar "
                                  "o programa de novo.")
                  .arg(QStringList(p.Pendentes.begin(), p.Pendentes.end()).join(QStringLiteral(", ")));
  if (p.AvisoCaixa) partes << *p.AvisoCaixa;
  if (!p.Retomar.empty()) partes << TextoVendasRetomadas(p.Retomar);
  return partes.join(QStringLiteral("\r\n\r\n"));
}

}  // namespace kv::sale
